// A scrolling capture on the frames of a screen cast that the desktop's
// ScreenCast portal grants through PipeWire, on a headless KDE Plasma
// desktop under Wayland (run by scroll_capture_test.py, which answers the
// desktop's screen-sharing dialog). The headless KWin (its virtual output)
// never sends frames of a screen, so the cast is of a window: the window
// shows a page that then scrolls by itself, the capture reads the page's
// rectangle from the cast every 60 ms and must stitch the whole page it
// scrolled through, row for row.
//
// Then a wheel flick over a list of numbered rows, far faster than the
// frames: what is stitched must be the list from its top, row for row, and
// where it is not the whole list the panel's status must be the one that
// says the scroll outran the capture.
//
// Then a second cast, refused in the dialog, must be answered as cancelled.
//
// Prints "asking for a cast" (then "asking for a cast to be refused") once
// the portal's dialog is due, one line per check, and exits 0 only when
// every check held.

#include "support/ScrollingTestPage.h"
#include "capture/ScrollingScreenshotSession.h"
#include "core/async/SerialExecutor.h"
#include "platform/linux/pipewire/PipeWireFrameStream.h"
#include "platform/linux/portal/PortalScreenCast.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

int failures = 0;
const auto started = std::chrono::steady_clock::now();

bool check(bool condition, const std::string& what) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%5.1f s %s%s\n", seconds, condition ? "ok   " : "FAIL ", what.c_str());
    std::fflush(stdout);
    if (!condition) ++failures;
    return condition;
}

class QueuedExecutor final : public Executor {
public:
    void post(std::function<void()> job) override {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    }
};

template <class Condition>
bool eventually(Condition condition, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

constexpr QRgb kBorder = qRgb(255, 0, 255);
constexpr int kBorderWidth = 4;

// A page seen through a window with a magenta frame, from a row that moves.
class PageWindow final : public QRasterWindow {
public:
    explicit PageWindow(QImage picture) : picture_(std::move(picture)) {}
    void setOffset(int offset) {
        offset_ = offset;
        update();
    }
    void setPicture(QImage picture) {
        picture_ = std::move(picture);
        setOffset(0);
    }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(kBorder));
        painter.drawImage(QPoint(kBorderWidth, kBorderWidth), picture_,
                          QRect(0, offset_, width() - 2 * kBorderWidth, height() - 2 * kBorderWidth));
        ++painted;
    }

private:
    QImage picture_;
    int offset_ = 0;
};

// The largest difference of one channel between two rows.
int rowDifference(const QImage& a, int ya, const QImage& b, int yb, int width) {
    int worst = 0;
    for (int x = 0; x < width; ++x) {
        const QRgb p = a.pixel(x, ya), q = b.pixel(x, yb);
        worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))});
    }
    return worst;
}

// One user of the cast's frames.
class SharedFrames final : public platform::ScreenGrabbing {
public:
    explicit SharedFrames(std::shared_ptr<platform::ScreenGrabbing> frames) : frames_(std::move(frames)) {}
    std::optional<platform::ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                              std::int64_t height) override {
        return frames_->grab(x, y, width, height);
    }

private:
    std::shared_ptr<platform::ScreenGrabbing> frames_;
};

// The top-left corner of the page inside the magenta frame, in a cast frame.
std::optional<QPoint> findPage(platform::ScreenGrabbing& frames) {
    const auto image = frames.grab(0, 0, 4000, 4000);
    if (!image) return std::nullopt;
    auto magenta = [&](std::int64_t x, std::int64_t y) {
        const std::uint8_t* p = image->pixels.data() + (y * image->width + x) * 4;
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    for (std::int64_t y = 0; y + kBorderWidth < image->height; ++y) {
        for (std::int64_t x = 0; x + kBorderWidth < image->width; ++x) {
            if (magenta(x, y) && magenta(x + kBorderWidth - 1, y + kBorderWidth - 1) &&
                !magenta(x + kBorderWidth, y + kBorderWidth)) {
                return QPoint(int(x + kBorderWidth), int(y + kBorderWidth));
            }
        }
    }
    return std::nullopt;
}

int run(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QueuedExecutor main;

    auto openFrames = [](int remoteFd, std::uint32_t nodeId)
        -> std::expected<std::unique_ptr<platform::ScreenGrabbing>, std::string> {
        auto stream = platform::PipeWireFrameStream::open(remoteFd, nodeId);
        if (!stream) return std::unexpected(stream.error());
        if (!(*stream)->waitForFrame(std::chrono::seconds(5))) return std::unexpected(std::string("no frame came"));
        return std::unique_ptr<platform::ScreenGrabbing>(std::move(*stream));
    };
    auto casts = platform::PortalScreenCast::connect(main, openFrames, platform::PortalScreenCast::Source::window);
    if (!check(casts != nullptr, "the desktop's portal casts windows")) return 1;

    const QImage content = testing::scrollingTestPage(600, 1000);
    PageWindow window(content);
    window.resize(600 + 2 * kBorderWidth, 300 + 2 * kBorderWidth);
    window.show();
    if (!check(eventually([&] { return window.isExposed() && window.painted > 0; }, 20000), "the page is shown")) {
        return 1;
    }

    std::optional<platform::ScreenCastAnswer> answer;
    casts->startCast([&](platform::ScreenCastAnswer given) { answer = std::move(given); });
    std::printf("asking for a cast\n");
    std::fflush(stdout);
    if (!check(eventually([&] { return answer.has_value(); }, 60000), "the desktop answered")) return 1;
    if (!check(answer->kind == platform::ScreenCastAnswer::Kind::granted && answer->frames,
               "the desktop granted the cast and its first frame came through PipeWire")) {
        return 1;
    }
    std::shared_ptr<platform::ScreenGrabbing> castFrames = answer->frames;

    // The page inside its frame: the compositor sends a frame when the window changes.
    std::optional<QPoint> origin;
    int nudge = 0;
    const bool found = eventually([&] {
        window.setOffset(++nudge % 2);
        return (origin = findPage(*answer->frames)).has_value();
    }, 10000);
    if (!check(found, "the page's frame is in the cast")) return 1;
    window.setOffset(0);

    // A rectangle of the page, 20 pixels in from its top-left corner.
    const PixelRect rectangle{origin->x() + 20, origin->y() + 20, 500, 220};
    SerialExecutor queue("tavrin-scroll");
    ScrollCaptureEngine engine(queue, main, std::make_unique<SharedFrames>(answer->frames), rectangle);
    answer.reset();
    std::int64_t stitchedHeight = 0;
    int missed = 0;
    bool reading = false;
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (reading) return;
        reading = true;
        engine.captureFrame([&](ScrollCaptureEngine::FrameResult result) {
            reading = false;
            if (!result.outcome) ++missed;
            stitchedHeight = result.height;
        });
    });
    frames.start(ScrollingScreenshotSession::frameIntervalMilliseconds);
    if (!check(eventually([&] { return stitchedHeight > 0; }, 10000), "the capture reads the cast")) return 1;

    int offset = 0;
    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if (offset < 300) window.setOffset(offset += 10);
    });
    scroller.start(100);
    const bool stitched = eventually([&] { return offset >= 300 && stitchedHeight >= 220 + 300; }, 30000);
    check(stitched, "the capture stitched what the page scrolled through (" + std::to_string(stitchedHeight) +
                        " rows, " + std::to_string(missed) + " frames missed)");
    frames.stop();
    std::optional<std::optional<ScrollPixelImage>> finished;
    engine.finish([&](std::optional<ScrollPixelImage> image) { finished = std::move(image); });
    if (!check(eventually([&] { return finished.has_value(); }, 10000) && *finished, "the stitched image came")) {
        return 1;
    }
    const ScrollPixelImage& image = **finished;
    QImage copied(int(image.width), int(image.height), QImage::Format_RGBA8888);
    for (int y = 0; y < copied.height(); ++y) {
        std::memcpy(copied.scanLine(y), image.pixels.data() + std::size_t(y) * std::size_t(image.width) * 4,
                    std::size_t(image.width) * 4);
    }
    copied = copied.convertToFormat(QImage::Format_RGB32);
    // The page's columns under the rectangle; the image must be rows 20 to
    // 20 + its height of the page.
    const QImage columns = content.copy(20, 0, int(image.width), content.height());
    int wrong = 0;
    for (int y = 0; y < copied.height() && 20 + y < columns.height(); ++y) {
        if (rowDifference(copied, y, columns, 20 + y, copied.width()) > 2) ++wrong;
    }
    check(copied.width() == 500 && copied.height() >= 500 && wrong == 0,
          "the image is the page it scrolled through, row for row (" + std::to_string(copied.width()) + " x " +
              std::to_string(copied.height()) + ", " + std::to_string(wrong) + " rows wrong)");
    engine.discard();

    // The flick: 12 notches of 86 rows 30 ms apart, a pause, 12 more.
    constexpr int notch = 86;
    constexpr int notches = 24;
    const QImage rows = testing::numberedRowsPage(600, 300 + notch * notches + 28);
    window.setPicture(rows);
    const int paintedBefore = window.painted;
    eventually([&] { return window.painted > paintedBefore; }, 5000);
    ScrollCaptureEngine flickEngine(queue, main, std::make_unique<SharedFrames>(castFrames), rectangle);
    castFrames.reset();
    ScrollCaptureProgress progress;
    std::string status;
    stitchedHeight = 0;
    QObject::disconnect(&frames, nullptr, nullptr, nullptr);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        if (reading) return;
        reading = true;
        flickEngine.captureFrame([&](ScrollCaptureEngine::FrameResult result) {
            reading = false;
            if (!result.outcome) return;
            stitchedHeight = result.height;
            status = progress.apply(*result.outcome, result.width, result.height).status;
        });
    });
    frames.start(ScrollingScreenshotSession::frameIntervalMilliseconds);
    check(eventually([&] { return stitchedHeight > 0; }, 10000), "the capture reads the list");
    int turned = 0;
    QTimer wheel;
    QObject::connect(&wheel, &QTimer::timeout, [&] {
        window.setOffset(++turned * notch);
        wheel.setInterval(turned == notches / 2 ? 300 : 30);
        if (turned == notches) wheel.stop();
    });
    wheel.start(30);
    const int whole = 220 + notch * notches;
    const bool settled = eventually([&] {
        return turned == notches && (stitchedHeight == whole || status == ScrollCaptureProgress::outranStatus);
    }, 30000);
    check(settled, "after the flick the capture has the whole list, or says that the scroll outran it (" +
                       std::to_string(stitchedHeight) + " of " + std::to_string(whole) + " rows)");
    frames.stop();
    finished.reset();
    flickEngine.finish([&](std::optional<ScrollPixelImage> image) { finished = std::move(image); });
    if (!check(eventually([&] { return finished.has_value(); }, 10000) && *finished, "the flick's image came")) {
        return 1;
    }
    const ScrollPixelImage& flicked = **finished;
    QImage joined(int(flicked.width), int(flicked.height), QImage::Format_RGBA8888);
    for (int y = 0; y < joined.height(); ++y) {
        std::memcpy(joined.scanLine(y), flicked.pixels.data() + std::size_t(y) * std::size_t(flicked.width) * 4,
                    std::size_t(flicked.width) * 4);
    }
    joined = joined.convertToFormat(QImage::Format_RGB32);
    const QImage listColumns = rows.copy(20, 0, int(flicked.width), rows.height());
    int misplaced = 0;
    for (int y = 0; y < joined.height() && 20 + y < listColumns.height(); ++y) {
        if (rowDifference(joined, y, listColumns, 20 + y, joined.width()) > 2) ++misplaced;
    }
    check(joined.width() == 500 && joined.height() >= 220 && misplaced == 0,
          "the flick's image is the list from its top, row for row (" + std::to_string(joined.height()) + " rows, " +
              std::to_string(misplaced) + " rows wrong)");
    flickEngine.discard();
    queue.shutdown();

    // Refused in the dialog: the answer says so and carries no frames.
    answer.reset();
    casts->startCast([&](platform::ScreenCastAnswer given) { answer = std::move(given); });
    std::printf("asking for a cast to be refused\n");
    std::fflush(stdout);
    check(eventually([&] { return answer.has_value(); }, 60000) &&
              answer->kind == platform::ScreenCastAnswer::Kind::cancelled && !answer->frames,
          "a cast refused in the desktop's dialog is answered as cancelled");
    return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) { return tavrin::run(argc, argv); }
