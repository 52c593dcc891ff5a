// Screenshots on the virtual display, end to end: the screenshot key opens
// the overlay, xdotool drags a region over a window of known colours and
// presses "只截这一张", and the clipboard's PNG must hold those colours; a
// scrolling capture over a window that scrolls by itself must come out as
// the whole page it scrolled through, pixel for pixel.

#include "capture/ScreenRegionCaptureCoordinator.h"
#include "capture/ScreenSelectionWindow.h"
#include "capture/ScrollingScreenshotSession.h"
#include "core/config/HotKeyConfiguration.h"
#include "core/i18n/AppLocalization.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "platform/linux/x11/XcbScreenGrabber.h"
#include "support/FakePreferences.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace tavrin {
namespace {

class QtExecutor final : public Executor {
public:
    void post(std::function<void()> job) override {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    }
};

int run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class Condition>
bool eventually(Condition condition, int milliseconds = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A window that shows part of an image, from a row that can move.
class PictureWindow final : public QRasterWindow {
public:
    PictureWindow(QImage picture, QRect geometry) : picture_(std::move(picture)) {
        setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        setGeometry(geometry);
    }
    void setOffset(int offset) {
        offset_ = offset;
        update();
    }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), picture_, QRect(0, offset_, width(), height()));
        ++painted;
    }

private:
    QImage picture_;
    int offset_ = 0;
};

QImage quadrants() {
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, QColor(220, 30, 30));
    painter.fillRect(100, 0, 100, 100, QColor(30, 200, 60));
    painter.fillRect(0, 100, 100, 100, QColor(40, 60, 230));
    painter.fillRect(100, 100, 100, 100, QColor(240, 220, 20));
    return image;
}

// Lines of blocks in varied colours, every row different from its neighbours.
QImage page(int width, int height) {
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

class CaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
        QGuiApplication::clipboard()->clear();
    }

    ScreenRegionCaptureCoordinator::Environment environment() {
        return {.mainExecutor = main,
                .localization = localization,
                .makeGrabber = []() -> std::unique_ptr<platform::ScreenGrabbing> {
                    auto grabber = platform::XcbScreenGrabber::connect();
                    if (!grabber) return nullptr;
                    return std::move(*grabber);
                },
                .front = nullptr,
                .currentProcessIdentifier = 0,
                .hotKeys = nullptr,
                .presentAlert = [this](const std::string& title, const std::string& message) {
                    alerts.push_back(title + ": " + message);
                }};
    }

    std::optional<QImage> clipboardImage() {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasFormat("image/png")) return std::nullopt;
        QImage image;
        if (!image.loadFromData(data->data("image/png"), "PNG")) return std::nullopt;
        return image.convertToFormat(QImage::Format_RGB32);
    }

    void click(const CaptureRect& button) {
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(int(button.midX())), std::to_string(int(button.midY())),
                       "click", "1"}),
                  0);
    }

    void drag(int x0, int y0, int x1, int y1) {
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(x0), std::to_string(y0), "mousedown", "1", "mousemove",
                       std::to_string((x0 + x1) / 2), std::to_string((y0 + y1) / 2), "mousemove", std::to_string(x1),
                       std::to_string(y1), "mouseup", "1"}),
                  0);
    }

    QtExecutor main;
    testing::FakePreferences defaults;
    AppLocalization localization{defaults};
    std::vector<std::string> alerts;
};

TEST_F(CaptureEndToEnd, TheScreenshotKeyCopiesTheDraggedRegionAsPNG) {
    PictureWindow window(quadrants(), QRect(100, 100, 200, 200));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    ScreenRegionCaptureCoordinator coordinator(environment());
    auto engine = platform::makeXcbHotKeyEngine(main);
    ASSERT_TRUE(engine);
    platform::GlobalHotKeyManager screenshotKey(**engine, main);
    ASSERT_TRUE(screenshotKey.registerHotKey(HotKeyConfiguration::screenshotDefault(),
                                             [&] { coordinator.beginCapture(ScreenSelectionPurpose::region); }));
    ASSERT_EQ(run({"xdotool", "key", "super+shift+s"}), 0);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->isExposed(); }))
        << "the key opened no overlay";

    drag(150, 150, 250, 250);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->state().isArmed(); }));
    click(coordinator.selectionWindow()->buttons().still);

    std::optional<QImage> copied;
    ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(copied->size(), QSize(100, 100));
    EXPECT_EQ(copied->pixelColor(25, 25), QColor(220, 30, 30));
    EXPECT_EQ(copied->pixelColor(75, 25), QColor(30, 200, 60));
    EXPECT_EQ(copied->pixelColor(25, 75), QColor(40, 60, 230));
    EXPECT_EQ(copied->pixelColor(75, 75), QColor(240, 220, 20));
    EXPECT_FALSE(coordinator.selectionWindow());
}

TEST_F(CaptureEndToEnd, AScrollingCaptureStitchesThePageTheWindowScrolledThrough) {
    const QImage content = page(300, 700);
    PictureWindow window(content, QRect(100, 120, 300, 200));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    ScreenRegionCaptureCoordinator coordinator(environment());
    coordinator.beginCapture(ScreenSelectionPurpose::scrolling);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->isExposed(); }));
    drag(100, 120, 400, 320);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->state().isArmed(); }));
    click(coordinator.selectionWindow()->buttons().scroll);
    ASSERT_TRUE(eventually([&] { return coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() > 0; }))
        << "no frame was read";

    // The window scrolls 10 rows at a time, 300 rows in all.
    int offset = 0;
    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if (offset < 300) window.setOffset(offset += 10);
    });
    scroller.start(100);
    ASSERT_TRUE(eventually([&] {
        return offset >= 300 && coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() >= 500;
    })) << "stitched " << (coordinator.scrollingSession() ? coordinator.scrollingSession()->stitchedHeight() : -1);
    coordinator.finishScrollingSession();

    std::optional<QImage> copied;
    ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_FALSE(coordinator.hasScrollingSession());
    ASSERT_EQ(copied->size(), QSize(300, 500));
    EXPECT_TRUE(*copied == content.copy(0, 0, 300, 500).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // Listing the tests at build time happens without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
