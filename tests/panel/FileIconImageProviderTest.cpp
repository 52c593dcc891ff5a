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

// A one-colour PNG picture, written without Qt's image writer (which loads
// every image plugin to find one that writes PNG).
void writePng(const fs::path& path, QRgb colour) {
    constexpr int side = 16;
    QByteArray pixels;
    for (int y = 0; y < side; ++y) {
        pixels.append('\0');  // no filter
        for (int x = 0; x < side; ++x) pixels.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    }
    const auto crc = [](const QByteArray& bytes) {
        quint32 c = 0xffffffffu;
        for (const char byte : bytes) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto big = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        return big(quint32(data.size())) + typed + big(crc(typed));
    };
    const QByteArray header = big(side) + big(side) + QByteArray("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    const QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                            chunk("IDAT", qCompress(pixels).mid(4)) + chunk("IEND", {});
    std::ofstream(path, std::ios::binary).write(file.constData(), file.size());
}

// Whether the process maps an image plugin of a format no icon theme uses.
bool mapsUnusedPictureReaders() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        for (const char* reader : {"libqtiff", "libqjpeg", "libqgif", "libqmng", "libqico", "libqicns", "libqtga", "libqwbmp"}) {
            if (line.find(reader) != std::string::npos) return true;
        }
    }
    return false;
}

// Reading a PNG or an SVG icon loads no other format's reader; a picture
// whose name says the wrong format is still shown.
TEST(FileIconImageProvider, IconsAreReadWithoutLoadingOtherPictureFormats) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own: no reader loaded before
    EXPECT_EXIT(
        {
            test::ensureOffscreenGuiApplication();
            char pattern[] = "/tmp/tavrin-file-icons-XXXXXX";
            const fs::path root = ::mkdtemp(pattern);
            writePng(root / "icon.png", colourOfEntry(7));
            writePng(root / "named-wrongly.svg", colourOfEntry(7));
            std::ofstream(root / "symbol.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                                  R"(<rect width="16" height="16" fill="#ff0000"/></svg>)";
            bool unusedReadersLoaded = false;
            int shown = 0;
            {
                FileIconImageProvider provider;
                for (const std::string name : {"icon.png", "symbol.svg", "named-wrongly.svg"}) {
                    if (name == "named-wrongly.svg") unusedReadersLoaded = mapsUnusedPictureReaders();
                    std::ofstream(root / (name + ".desktop"))
                        << "[Desktop Entry]\nType=Application\nName=App\nIcon=" << (root / name).string() << "\n";
                    const QImage icon = requestIcon(provider, root / (name + ".desktop"));
                    const QRgb expected = name == "symbol.svg" ? qRgb(255, 0, 0) : colourOfEntry(7);
                    if (!icon.isNull() && icon.pixel(icon.width() / 2, icon.height() / 2) == expected) ++shown;
                }
            }
            fs::remove_all(root);
            std::exit(shown != 3 ? 1 : unusedReadersLoaded ? 2 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrin
