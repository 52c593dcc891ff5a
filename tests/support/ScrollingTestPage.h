#pragma once
// A tall page for scrolling captures: lines of blocks in varied colours,
// every row different from its neighbours, so a stitch that joins two
// frames at the wrong row shows.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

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

// A list of numbered rows, "row 0000", "row 0001", …, each `rowHeight`
// tall, the text at the left and the rest of the row blank: rows that look
// alike but for their digits, as a list in a real program does.
inline QImage numberedRowsPage(int width, int height, int rowHeight = 28) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int row = 0; row * rowHeight < height; ++row) {
        painter.drawText(QRect(16, row * rowHeight, width - 16, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QString("row %1").arg(row, 4, 10, QChar('0')));
    }
    return image;
}

}  // namespace tavrin::testing
