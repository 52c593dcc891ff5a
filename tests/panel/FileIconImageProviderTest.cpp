// The result rows' icons, read on the provider's loader thread: each
// application entry gets its own picture, also when more icons were asked
// for since than the provider remembers (it reads the picture again).
#include "panel/FileIconImageProvider.h"

#include "support/OffscreenGuiApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <stdlib.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

QRgb colourOfEntry(int i) { return qRgb(i * 3 % 256, 255 - i * 3 % 256, 40); }

// The picture the provider answers for the file `path`, waited for.
QImage requestIcon(FileIconImageProvider& provider, const fs::path& path) {
    const QString id = QStringLiteral("f/") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(path.string())));
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(72, 72)));
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&finished] { finished = true; });
    QElapsedTimer timer;
    timer.start();
    while (!finished && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!finished) return {};
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

TEST(FileIconImageProvider, EachEntryKeepsItsOwnPictureAfterManyOthers) {
    test::ensureOffscreenGuiApplication();
    char pattern[] = "/tmp/tavrin-file-icons-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    // More entries, each with a picture of its own colour, than the provider remembers.
    constexpr int kEntries = 80;
    for (int i = 0; i < kEntries; ++i) {
        const fs::path picture = root / ("icon-" + std::to_string(i) + ".png");
        QImage image(72, 72, QImage::Format_RGB32);
        image.fill(colourOfEntry(i));
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
        std::ofstream(root / ("app-" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=App\nIcon=" << picture.string() << "\n";
    }
    {
        FileIconImageProvider provider;
        const auto colourShown = [&](int i) {
            const QImage image = requestIcon(provider, root / ("app-" + std::to_string(i) + ".desktop"));
            return image.isNull() ? QRgb(0) : image.pixel(36, 36);
        };
        for (int i = 0; i < kEntries; ++i) EXPECT_EQ(colourShown(i), colourOfEntry(i)) << "entry " << i;
        for (const int i : {0, 1, kEntries / 2, kEntries - 1}) EXPECT_EQ(colourShown(i), colourOfEntry(i)) << "again, entry " << i;
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace tavrin
