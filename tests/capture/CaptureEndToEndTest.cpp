// Screenshots on the virtual display, end to end: the screenshot key opens
// the overlay, xdotool drags a region over a window of known colours and
// presses "只截这一张", and the clipboard's PNG and TIFF must hold those
// colours, with the screenshot sound; a
// scrolling capture over a window that scrolls by itself must come out as
// the whole page it scrolled through, pixel for pixel, while the rest of
// the screen is dimmed and the rectangle itself is left as it is.

#include "support/ScrollingTestPage.h"
#include "capture/ScreenRegionCaptureCoordinator.h"
#include "capture/ScreenSelectionWindow.h"
#include "capture/ScrollCaptureHighlight.h"
#include "capture/ScrollingScreenshotSession.h"
#include "core/config/HotKeyConfiguration.h"
#include "core/i18n/AppLocalization.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "platform/linux/x11/XcbScreenGrabber.h"
#include "support/FakePreferences.h"
#include "support/workspace/RecordingSounds.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QLabel>
#include <QPainter>
#include <QRasterWindow>
#include <QWidget>
#include <QTimer>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <thread>

// Sends real key and mouse input through xdotool child processes and checks what the capture code
// leaves on the clipboard or the screen. The coordinator gets its executor, alerts, sounds and hot
// key engine from the fixture, and its work advances while Qt events are processed, so the tests
// wait through eventually() instead of sleeping. A typical run shows a painted window, opens the
// overlay, drags a region, clicks a button once the selection is armed, and compares the copied
// image with the source pixels. Session keys need hotKeys set before environment() is called. The
// children inherit this environment, and with it the display.
extern char** environ;

namespace tavrin {
namespace {

// Queues each job on the application's thread. A job never runs inside post() itself, only when
// events are processed later, so a test that stops processing events also stops the capture code
// that posts here.
class QtExecutor final : public Executor {
public:
    void post(std::function<void()> job) override {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    }
};

// Runs a program to its end and returns its exit code, or -1 if it could not be started or was
// killed by a signal. The call blocks, so no Qt event is handled meanwhile; the input xdotool
// sends is dealt with at the next event processing. The arguments are taken by value because argv
// needs writable strings that outlive the spawn.
int run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    // The argument array must end in a null pointer.
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp searches PATH and returns the error number itself, so anything but 0 is a
    // failure, and there is then no child to wait for.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeats three steps until the time is up: process events for up to 20 ms, test the condition,
// sleep 10 ms. It returns as soon as the condition holds, so the long default costs time only on
// failure. The condition runs many times and must bear that; several tests use it to store the
// value they waited for. The steady clock keeps changes of the system time out of the deadline.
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
        // Without a frame or a window manager the window lies exactly at the given geometry, so
        // the tests can turn screen coordinates into picture coordinates by subtraction.
        setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        setGeometry(geometry);
    }
    void setOffset(int offset) {
        offset_ = offset;
        // update() only schedules a paint. Several offsets set before the next paint merge into
        // one, so the screen may skip positions.
        update();
    }
    // Counts finished paints. Tests wait for the first one, because an exposed window need not
    // have drawn its picture yet.
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Copies a window-sized part starting at row offset_: with offset 10 and height 200, rows
        // 10 to 209. The picture must reach at least offset plus height.
        painter.drawImage(QPoint(0, 0), picture_, QRect(0, offset_, width(), height()));
        ++painted;
    }

private:
    QImage picture_;
    int offset_ = 0;
};

// Four squares of 100 pixels: red and green above, blue and yellow below. A region around the
// centre holds a part of each, so a shifted or flipped capture shows up as a wrong colour.
QImage quadrants() {
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 100, 100, QColor(220, 30, 30));
    painter.fillRect(100, 0, 100, 100, QColor(30, 200, 60));
    painter.fillRect(0, 100, 100, 100, QColor(40, 60, 230));
    painter.fillRect(100, 100, 100, 100, QColor(240, 220, 20));
    return image;
}

// Claims the display's compositing-manager selection without compositing:
// windows then believe translucency is blended, and what they draw lands
// on the screen as it is (premultiplied), so translucent black reads black.
class PretendCompositor {
public:
    PretendCompositor() : c_(xcb_connect(nullptr, &screenNumber_)) {
        // xcb_connect returns an object even when it fails, so the error has to be asked for.
        // claimed_ then stays false, and the test stops on it.
        if (xcb_connection_has_error(c_)) return;
        const xcb_setup_t* setup = xcb_get_setup(c_);
        auto screens = xcb_setup_roots_iterator(setup);
        // The iterator starts at screen 0; stepping screenNumber_ times reaches the one the
        // connection was opened for.
        for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&screens);
        const xcb_window_t owner = xcb_generate_id(c_);
        // A selection needs a window as its owner. This one is input-only and never mapped, so it
        // does not appear in any screenshot.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, owner, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // The selection has the screen's number in its name, as in _NET_WM_CM_S0 for screen 0.
        const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
        auto* atom = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
        if (!atom) return;
        xcb_set_selection_owner(c_, owner, atom->atom, XCB_CURRENT_TIME);
        // Setting the owner brings no reply, so the owner is read back. This waits until the
        // server has handled the claim and shows whether it took effect.
        auto* reply = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr);
        claimed_ = reply && reply->owner == owner;
        std::free(reply);
        std::free(atom);
    }
    // Closing the connection makes the server destroy the owner window and release the selection,
    // which ends the pretence for whatever comes after.
    ~PretendCompositor() { xcb_disconnect(c_); }
    bool claimed() const { return claimed_; }

private:
    // Must stay declared before c_: members are initialized in this order, and xcb_connect writes
    // the screen number here while c_ is being set. The other way round, the 0 would overwrite it.
    int screenNumber_ = 0;
    xcb_connection_t* c_;
    bool claimed_ = false;
};

// Reads part of the screen over a connection of its own and returns an empty image if connecting
// or grabbing fails.
QImage grabScreen(int x, int y, int width, int height) {
    auto grabber = platform::XcbScreenGrabber::connect();
    if (!grabber) return {};
    const auto image = (*grabber)->grab(x, y, width, height);
    if (!image) return {};
    QImage result(int(image->width), int(image->height), QImage::Format_RGBA8888);
    for (int row = 0; row < result.height(); ++row) {
        // Copied row by row because QImage may pad its lines while the source rows lie close
        // together: at width 300, row 2 starts at byte 2400.
        std::memcpy(result.scanLine(row), image->pixels.data() + std::size_t(row) * std::size_t(image->width) * 4,
                    std::size_t(image->width) * 4);
    }
    // QImage treats images of different formats as unequal, so both sides of the comparisons are
    // brought to RGB32.
    return result.convertToFormat(QImage::Format_RGB32);
}

// Holds what the coordinator refers to. The coordinators are locals of the tests and so are
// destroyed before these members.
class CaptureEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so nothing tries to reach a
        // display that is not there.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
        localization.setLanguage(AppLanguage::zhHans);
        // An image found later must come from this test, not from the one before.
        QGuiApplication::clipboard()->clear();
    }

    // Takes hotKeys as it is at the moment of the call, so a test that uses the session keys sets
    // it first. The alert callback keeps a pointer to the fixture and writes to alerts, which lets
    // tests check that no message was shown. A failed connection gives a null grabber.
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
                .hotKeys = hotKeys,
                .presentAlert = [this](const std::string& title, const std::string& message) {
                    alerts.push_back(title + ": " + message);
                },
                .sounds = &sounds};
    }

    // The type serves twice: in lower case as the MIME type, "PNG" giving image/png, and as the
    // format for decoding, so mislabelled data does not load. Missing and undecodable data both
    // give nullopt, which lets eventually() keep trying.
    std::optional<QImage> clipboardImage(const char* type = "PNG") {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        const QString mime = QString("image/") + QString(type).toLower();
        if (!data || !data->hasFormat(mime)) return std::nullopt;
        QImage image;
        if (!image.loadFromData(data->data(mime), type)) return std::nullopt;
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Clicks the middle of the button. The rectangle is used directly as screen coordinates, which
    // fits as long as the overlay starts at the screen's origin.
    void click(const CaptureRect& button) {
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(int(button.midX())), std::to_string(int(button.midY())),
                       "click", "1"}),
                  0);
    }

    // Opens the overlay for a scrolling capture, selects the test window's
    // rectangle (100,120 to 400,320) and starts scrolling.
    void startScrollingCapture(ScreenRegionCaptureCoordinator& coordinator) {
        coordinator.beginCapture(ScreenSelectionPurpose::scrolling);
        // The overlay may not exist yet, hence the null check. Waiting until it is exposed keeps
        // the drag from landing on the window below.
        ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->isExposed(); }));
        drag(100, 120, 400, 320);
        // The drag has ended in xdotool, but the overlay still has to handle its events; the
        // buttons are used only once the selection is armed.
        ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->state().isArmed(); }));
        click(coordinator.selectionWindow()->buttons().scroll);
    }

    // One xdotool call does the whole drag, so the button is released even though this process is
    // blocked. The stop at the midpoint gives the overlay a movement with the button held, not
    // just a jump to the end.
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
    // Not owned. It points into an engine local to a test, so a test that goes on after its engine
    // is gone must clear it.
    platform::HotKeyEngine* hotKeys = nullptr;
    testing::RecordingSounds sounds;
};

TEST_F(CaptureEndToEnd, TheScreenshotKeyCopiesTheDraggedRegionAsPNG) {
    PictureWindow window(quadrants(), QRect(100, 100, 200, 200));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    // Declared before the key manager, whose callback refers to it, and so destroyed after it.
    ScreenRegionCaptureCoordinator coordinator(environment());
    auto engine = platform::makeXcbHotKeyEngine(main);
    ASSERT_TRUE(engine);
    platform::GlobalHotKeyManager screenshotKey(**engine, main);
    ASSERT_TRUE(screenshotKey.registerHotKey(HotKeyConfiguration::screenshotDefault(),
                                             [&] { coordinator.beginCapture(ScreenSelectionPurpose::region); }));
    ASSERT_EQ(run({"xdotool", "key", "super+shift+s"}), 0);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->isExposed(); }))
        << "the key opened no overlay";

    // The window starts at 100,100, so this region is picture pixels 50 to 150 each way: 50 by 50
    // pixels of every colour.
    drag(150, 150, 250, 250);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->state().isArmed(); }));
    click(coordinator.selectionWindow()->buttons().still);

    std::optional<QImage> copied;
    // The assignment inside the condition keeps the very image that ended the wait.
    ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(copied->size(), QSize(100, 100));
    // Pixel 25,25 of the copy is 75,75 of the picture, in the red square. The other three points
    // lie in the middle of their colours in the same way.
    EXPECT_EQ(copied->pixelColor(25, 25), QColor(220, 30, 30));
    EXPECT_EQ(copied->pixelColor(75, 25), QColor(30, 200, 60));
    EXPECT_EQ(copied->pixelColor(25, 75), QColor(40, 60, 230));
    EXPECT_EQ(copied->pixelColor(75, 75), QColor(240, 220, 20));
    const auto tiff = clipboardImage("TIFF");
    ASSERT_TRUE(tiff) << "no TIFF beside the PNG";
    // Both formats must decode to the same pixels, so neither may lose anything on the way.
    EXPECT_TRUE(*tiff == *copied);
    EXPECT_EQ(sounds.played, std::vector{platform::SystemSound::screenshotCopied});
    EXPECT_FALSE(coordinator.selectionWindow());
}

TEST_F(CaptureEndToEnd, AScrollingCaptureStitchesThePageTheWindowScrolledThrough) {
    // The window shows 200 of the 700 rows. Scrolling by 300 brings rows 0 to 499 into view, hence
    // the 500 expected below.
    const QImage content = testing::scrollingTestPage(300, 700);
    PictureWindow window(content, QRect(100, 120, 300, 200));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    auto engine = platform::makeXcbHotKeyEngine(main);
    ASSERT_TRUE(engine);
    // Set before environment() copies it; otherwise the finish key further down would have no
    // engine behind it.
    hotKeys = engine->get();
    ScreenRegionCaptureCoordinator coordinator(environment());
    startScrollingCapture(coordinator);
    // An ASSERT inside a helper returns from the helper only, so the test has to ask whether it
    // failed before going on.
    ASSERT_FALSE(HasFatalFailure());
    // The page must stand still until its first frame is read, or the top rows would be missing
    // from the result.
    ASSERT_TRUE(eventually([&] { return coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() > 0; }))
        << "no frame was read";

    // The window scrolls 10 rows at a time, 300 rows in all.
    int offset = 0;
    QTimer scroller;
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if (offset < 300) window.setOffset(offset += 10);
    });
    // The timer fires while eventually() processes events. Each step moves 10 of 200 rows, so
    // neighbouring positions share 190 rows by which they can be joined.
    scroller.start(100);
    // Both conditions are needed: the window may have reached its last position before the session
    // has read and joined that frame.
    ASSERT_TRUE(eventually([&] {
        return offset >= 300 && coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() >= 500;
    })) << "stitched " << (coordinator.scrollingSession() ? coordinator.scrollingSession()->stitchedHeight() : -1);
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+Return"}), 0);  // the finish key

    std::optional<QImage> copied;
    ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_FALSE(coordinator.hasScrollingSession());
    ASSERT_EQ(copied->size(), QSize(300, 500));
    EXPECT_TRUE(*copied == content.copy(0, 0, 300, 500).convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(clipboardImage("TIFF")) << "a scrolling capture goes as PNG only";
    EXPECT_EQ(sounds.played, std::vector{platform::SystemSound::screenshotCopied});
}

// A wheel flick over a list of numbered rows, as a real one goes: 12
// notches of 86 rows 30 ms apart, a pause, 12 more, far faster than the
// frames. Whatever was stitched must be the page from its top, row for row
// (nothing joined at a wrong row, nothing skipped), and where it is not the
// whole page the panel must say that the scroll outran the capture.
TEST_F(CaptureEndToEnd, AFlickThatOutrunsTheCaptureKeepsOnlyWhatJoinedAndSaysSo) {
    constexpr int notch = 86;
    constexpr int notches = 24;
    // The page has 200 + 86 * 24 + 28 = 2292 rows. The last notch shows rows up to 2263, so the
    // window never runs past the page's end.
    const QImage content = testing::numberedRowsPage(300, 200 + notch * notches + 28);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        SCOPED_TRACE(language == AppLanguage::en ? "in English" : "in Chinese");
        localization.setLanguage(language);
        // SetUp cleared the clipboard only once; the first round's image would otherwise end the
        // second round's wait.
        QGuiApplication::clipboard()->clear();
        PictureWindow window(content, QRect(100, 120, 300, 200));
        window.show();
        ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

        auto engine = platform::makeXcbHotKeyEngine(main);
        ASSERT_TRUE(engine);
        hotKeys = engine->get();
        ScreenRegionCaptureCoordinator coordinator(environment());
        startScrollingCapture(coordinator);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(eventually([&] { return coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() > 0; }))
            << "no frame was read";

        int turned = 0;
        QTimer wheel;
        QObject::connect(&wheel, &QTimer::timeout, [&] {
            // The offset is worked out from the count of notches, so paints that merge do not
            // shorten the way travelled.
            window.setOffset(++turned * notch);
            // The pause between the two bursts.
            wheel.setInterval(turned == notches / 2 ? 300 : 30);
            if (turned == notches) wheel.stop();
        });
        wheel.start(30);
        const int whole = 200 + notch * notches;
        // Good only until the finish key is pressed. After that the test asks the coordinator
        // again and does not touch this pointer.
        auto* session = coordinator.scrollingSession();
        // How many frames fall between the notches depends on the machine, so two ends are
        // accepted: all 2264 rows joined, or the status that the scroll outran the capture.
        // Stopping short without saying so runs into the timeout.
        ASSERT_TRUE(eventually([&] {
            return turned == notches && (session->stitchedHeight() == whole ||
                                         session->statusText() == ScrollCaptureProgress::outranStatus);
        })) << "stitched " << session->stitchedHeight() << " of " << whole
            << " rows without saying the scroll outran it (" << session->statusText() << ")";
        // Kept now because the session goes away on finishing; the copied image must have exactly
        // this height.
        const std::int64_t stitched = session->stitchedHeight();
        if (stitched < whole) {
            auto* status = session->panel() ? session->panel()->findChild<QLabel*>("status") : nullptr;
            ASSERT_TRUE(status);
            EXPECT_EQ(status->text().toStdString(), localization.localized(ScrollCaptureProgress::outranStatus));
            if (language == AppLanguage::en) {
                // The status constant is itself the lookup key, so seeing it unchanged in English
                // means that no translation was found.
                EXPECT_NE(status->text().toStdString(), ScrollCaptureProgress::outranStatus) << "no English entry";
            }
        }
        ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+Return"}), 0);  // the finish key

        std::optional<QImage> copied;
        ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        ASSERT_EQ(copied->width(), 300);
        EXPECT_EQ(copied->height(), stitched);
        EXPECT_TRUE(*copied == content.copy(0, 0, 300, copied->height()).convertToFormat(QImage::Format_RGB32))
            << "the image is not the page from its top, row for row";
        // The session may end a little after the image reaches the clipboard, so this is waited
        // for as well.
        EXPECT_TRUE(eventually([&] { return !coordinator.hasScrollingSession(); }));
    }
}

// Over a white backdrop, the screen around the rectangle must be dimmed
// (translucent black where the display blends it, every other row black
// where it does not), the rectangle must show the window below untouched,
// and Ctrl+Shift+Esc must still end the session without copying.
TEST_F(CaptureEndToEnd, TheScrollingHighlightDimsOnlyAroundTheRectangleAndTheCancelKeyEndsIt) {
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "with a compositing manager" : "without a compositing manager");
        // Claimed before the windows and the session of this round are made, and destroyed after
        // them at the round's end, being declared first.
        std::optional<PretendCompositor> compositor;
        if (compositing) {
            compositor.emplace();
            ASSERT_TRUE(compositor->claimed());
        }
        QImage white(420, 320, QImage::Format_RGB32);
        white.fill(Qt::white);
        // Shown before the test window so that it lies beneath. It reaches from 40,60 to 460,380
        // and so leaves 60 white pixels on each side of the rectangle.
        PictureWindow backdrop(white, QRect(40, 60, 420, 320));
        backdrop.show();
        const QImage content = testing::scrollingTestPage(300, 200);
        PictureWindow window(content, QRect(100, 120, 300, 200));
        window.show();
        ASSERT_TRUE(eventually([&] { return window.painted > 0 && backdrop.painted > 0; }));

        auto engine = platform::makeXcbHotKeyEngine(main);
        ASSERT_TRUE(engine);
        hotKeys = engine->get();
        QGuiApplication::clipboard()->clear();
        ScreenRegionCaptureCoordinator coordinator(environment());
        startScrollingCapture(coordinator);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(eventually([&] { return coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() > 0; }));
        ScrollCaptureHighlight* highlight = coordinator.scrollingSession()->highlight();
        ASSERT_TRUE(highlight);
        EXPECT_EQ(highlight->dimming(), compositing ? ScrollCaptureHighlight::Dimming::translucent
                                                    : ScrollCaptureHighlight::Dimming::rows);
        EXPECT_EQ(highlight->uncovered(), QRect(100, 120, 300, 200));

        // Away from the frame lines and the panel, every pixel of the
        // backdrop outside the rectangle.
        const QRect frame = QRect(100, 120, 300, 200).adjusted(-14, -14, 14, 14);
        ASSERT_TRUE(coordinator.scrollingSession()->panel());
        // The panel may lie over the backdrop, so its area is left out of the check.
        const QRect panel = coordinator.scrollingSession()->panel()->geometry();
        // Takes screen coordinates and subtracts the corner of the shot. With compositing every
        // pixel must be black; without it, even rows must be black and odd rows still white, so
        // row 62 is dimmed and row 61 is not.
        auto dimmed = [&](const QImage& shot, int x, int y) {
            const QColor seen = shot.pixelColor(x - 40, y - 60);
            const bool black = seen == QColor(0, 0, 0);
            return compositing || y % 2 == 0 ? black : seen == QColor(255, 255, 255);
        };
        // Runs silently while polling and with report set once at the end, so half-drawn states do
        // not count as failures. Only the first three wrong pixels are reported, to keep a total
        // miss readable.
        auto check = [&](const QImage& shot, bool report) {
            int wrong = 0;
            for (int y = 60; y < 380; ++y) {
                for (int x = 40; x < 460; ++x) {
                    if (frame.contains(x, y) || panel.contains(x, y) || dimmed(shot, x, y)) continue;
                    if (report && wrong < 3) {
                        ADD_FAILURE() << "not dimmed at " << x << "," << y;
                    }
                    ++wrong;
                }
            }
            // The rectangle starts at 100,120 on the screen, which is 60,60 in the shot.
            const bool inside = shot.copy(60, 60, 300, 200) == content.convertToFormat(QImage::Format_RGB32);
            if (report) {
                EXPECT_TRUE(inside) << "the rectangle is covered";
            }
            return wrong == 0 && inside;
        };
        QImage shot;
        // The highlight reaches the screen some time after the session starts, hence the polling.
        // The last shot is kept, so the report describes what was actually seen.
        if (!eventually([&] { return check(shot = grabScreen(40, 60, 420, 320), false); }, 10000)) {
            check(shot, true);
        }

        ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+Escape"}), 0);
        EXPECT_TRUE(eventually([&] { return !coordinator.hasScrollingSession(); })) << "the cancel key did nothing";
        // One more pass over the events gives a copy that was still queued the chance to show up
        // before the clipboard is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(clipboardImage().has_value());
        EXPECT_TRUE(sounds.played.empty());
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        // This round's engine is destroyed at the closing brace, and the fixture must not keep a
        // pointer to it.
        hotKeys = nullptr;
    }
}

// A selection over nearly the whole screen leaves no room beside it: the
// panel must still show, with its buttons, and lie outside what is read, so
// the copied image is the page alone.
TEST_F(CaptureEndToEnd, ASelectionOverNearlyTheWholeScreenKeepsThePanelInSightAndOutOfTheImage) {
    // Fills a screen of 1440 by 900, which this test takes as the display's size.
    const QImage content = testing::scrollingTestPage(1440, 900);
    PictureWindow window(content, QRect(0, 0, 1440, 900));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    ScreenRegionCaptureCoordinator coordinator(environment());
    coordinator.beginCapture(ScreenSelectionPurpose::scrolling);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->isExposed(); }));
    // Leaves 4 pixels at the left and right, 30 above and 20 below, too little for the panel. The
    // selection measures 1432 by 850.
    drag(4, 30, 1436, 880);
    ASSERT_TRUE(eventually([&] { return coordinator.selectionWindow() && coordinator.selectionWindow()->state().isArmed(); }));
    click(coordinator.selectionWindow()->buttons().scroll);
    ASSERT_TRUE(eventually([&] {
        return coordinator.scrollingSession() && coordinator.scrollingSession()->stitchedHeight() > 0 &&
               coordinator.scrollingSession()->panel() && coordinator.scrollingSession()->panel()->isVisible();
    })) << "no panel tells how to finish or cancel";
    QWidget* panel = coordinator.scrollingSession()->panel();
    // The area that is really read, which may be smaller than the selection. It is copied here
    // because the highlight ends with the session.
    const QRect read = coordinator.scrollingSession()->highlight()->uncovered();
    EXPECT_TRUE(QRect(0, 0, 1440, 900).contains(panel->geometry())) << "the panel is off the screen";
    EXPECT_FALSE(panel->geometry().intersects(read)) << "the panel lies over the rectangle that is read";
    EXPECT_TRUE(panel->findChild<QWidget*>("finish")->isVisible());
    EXPECT_TRUE(panel->findChild<QWidget*>("cancel")->isVisible());
    EXPECT_EQ(read.width(), 1432);
    // The panel's band may take at most 142 rows from the selection, so at least 708 must remain;
    // the width above must be whole.
    EXPECT_GE(read.height(), 850 - 142) << "more than the panel's band was left out";

    // hotKeys is null in this test, so the session is finished by a direct call instead of a key.
    coordinator.finishScrollingSession();
    std::optional<QImage> copied;
    ASSERT_TRUE(eventually([&] { return (copied = clipboardImage()).has_value(); })) << "nothing was copied";
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // The window starts at the screen's origin, so the screen rectangle serves unchanged as the
    // picture rectangle.
    EXPECT_TRUE(*copied == content.copy(read).convertToFormat(QImage::Format_RGB32)) << "the image is not the page alone";
}

// The overlay's buttons hold their titles whole in either language.
TEST_F(CaptureEndToEnd, TheOverlayButtonsHoldTheirTitlesInBothLanguages) {
    const QFontMetricsF metrics(ScreenSelectionWindow::buttonFont());
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        localization.setLanguage(language);
        // Never shown: the layout can be asked for without a display image or callbacks. A new
        // overlay is made for each language, after the switch.
        ScreenSelectionWindow overlay(QGuiApplication::primaryScreen(), QImage(), ScreenSelectionPurpose::region,
                                      localization, {}, {});
        const ScreenSelectionButtons row = overlay.buttons();
        const auto titles = overlay.buttonTitles();
        // Must stand in the same order as buttonTitles(), and from left to right, since each
        // button is compared with the title of the same index and with its left neighbour.
        const CaptureRect* rects[] = {&row.scroll, &row.still, &row.cancel};
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // The button must be at least 16 wider than its measured title, so the text does not
            // touch the edges.
            EXPECT_GE(rects[i]->width, metrics.horizontalAdvance(titles[i]) + 16) << titles[i].toStdString();
            if (i > 0) {
                EXPECT_GE(rects[i]->x, rects[i - 1]->x + rects[i - 1]->width) << "buttons overlap";
            }
        }
        EXPECT_LE(row.cancel.x + row.cancel.width, overlay.width());
    }
    // The loop ended in English, so the lookup must give the English title.
    EXPECT_EQ(localization.localized("滚动截图"), "Scrolling Screenshot");
}

// A session key that another program holds is named on the panel in place
// of the hint; the other key still works.
TEST_F(CaptureEndToEnd, AScrollingKeyAnotherProgramHoldsIsNamedOnThePanel) {
    const QImage content = testing::scrollingTestPage(300, 200);
    PictureWindow window(content, QRect(100, 120, 300, 200));
    window.show();
    ASSERT_TRUE(eventually([&] { return window.isExposed() && window.painted > 0; }));

    // A second engine plays the other program: X grants a key grab to one client at a time, so the
    // session's own attempt is refused.
    auto other = platform::makeXcbHotKeyEngine(main);
    ASSERT_TRUE(other);
    platform::GlobalHotKeyManager held(**other, main);
    // Has to be held before the session starts, because the session registers its keys then.
    ASSERT_TRUE(held.registerHotKey(ScrollingScreenshotSession::finishKey(), [] {}));
    auto engine = platform::makeXcbHotKeyEngine(main);
    ASSERT_TRUE(engine);
    hotKeys = engine->get();
    ScreenRegionCaptureCoordinator coordinator(environment());
    startScrollingCapture(coordinator);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(eventually([&] { return coordinator.scrollingSession() && coordinator.scrollingSession()->panel(); }));
    // The notice is in Chinese because SetUp chose that language. The panel's hint must show this
    // same text.
    EXPECT_EQ(coordinator.scrollingSession()->keyNotice(), "Ctrl+Shift+Return 已被其他程序占用，请点按钮。");
    auto* hint = coordinator.scrollingSession()->panel()->findChild<QLabel*>("hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text().toStdString(), coordinator.scrollingSession()->keyNotice());

    // Losing the finish key must not cost the session its cancel key.
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+Escape"}), 0);
    EXPECT_TRUE(eventually([&] { return !coordinator.hasScrollingSession(); })) << "the cancel key did nothing";
    EXPECT_FALSE(clipboardImage().has_value());
    held.unregister();
    hotKeys = nullptr;
}

}  // namespace
}  // namespace tavrin

// The platform has to be chosen before QApplication is constructed. Without a display the
// offscreen plugin is enough to list the tests; running them still fails in SetUp, which asks for
// DISPLAY.
int main(int argc, char** argv) {
    // Listing the tests at build time happens without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
