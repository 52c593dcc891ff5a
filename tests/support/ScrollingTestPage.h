#pragma once
// A tall page for scrolling captures: lines of blocks in varied colours,
// every row different from its neighbours, so a stitch that joins two
// frames at the wrong row shows.

#include <QColor>
#include <QImage>

namespace tavrin::testing {

inline QImage scrollingTestPage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        const int line = y / 14;
        if (y % 14 < 3) continue;
        for (int x = 10; x < width - 10; ++x) {
            const unsigned h = unsigned(line * 2654435761u) ^ unsigned(x / 7) * 40503u ^ unsigned(y % 14) * 977u;
            if ((h >> 3) % 3 == 0) continue;
            image.setPixelColor(x, y, QColor(int(h % 200), int((h >> 8) % 200), int((h >> 16) % 200)));
        }
    }
    return image;
}

}  // namespace tavrin::testing
