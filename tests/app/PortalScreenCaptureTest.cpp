// Screenshots taken by the desktop (Wayland): the saved image reaches the
// clipboard as PNG and TIFF with the screenshot sound; a cancel says nothing; a scrolling capture and an
// unreadable file say why not. Where the desktop casts its screen, a scrolling capture asks for a cast
// once at a time, shows the selection overlay on its frames and ends the cast with the capture.

#include "app/PortalScreenCapture.h"

#include "capture/ScreenSelectionWindow.h"
#include "capture/ScrollingScreenshotSession.h"
#include "core/i18n/AppLocalization.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/workspace/RecordingSounds.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QMimeData>
#include <QMouseEvent>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Answers inside the call itself, so a test can check the outcome right after beginCapture()
// returns. The test sets the answers beforehand and reads the two counters to tell the desktop's
// own dialog from the silent whole-screen still.
class StandInScreenshots final : public platform::InteractiveScreenshots {
public:
    void takeScreenshot(std::function<void(platform::ScreenshotAnswer)> completion) override {
        ++asked;
        completion(answer);
    }
    // Without a file: refused, as the base does.
    void takeWholeScreen(std::function<void(platform::ScreenshotAnswer)> completion) override {
        ++askedWhole;
        if (!whole) return completion({});
        completion({.kind = platform::ScreenshotAnswer::Kind::taken, .file = *whole});
    }
    platform::ScreenshotAnswer answer;
    // The same path is handed out on each call. The capture removes the file once it has used it,
    // so a test must save it again before the next capture.
    std::optional<std::filesystem::path> whole;
    int asked = 0;
    int askedWhole = 0;
};

TEST(PortalScreenCapture, CopiesTheDesktopsScreenshotAndExplainsWhatItCannotDo) {
    testing::TemporaryFolder folder;
    QImage saved(40, 30, QImage::Format_RGB32);
    saved.fill(QColor(10, 120, 200));
    const auto file = folder / "Screenshot from today.png";
    ASSERT_TRUE(saved.save(QString::fromStdString(file.string()), "PNG"));

    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    auto screenshots = std::make_unique<StandInScreenshots>();
    // The capture takes ownership in the move below, but the object stays where it is, so this
    // reference remains usable as long as the capture lives.
    StandInScreenshots& desktop = *screenshots;
    std::vector<std::string> alerts;
    testing::RecordingSounds sounds;
    PortalScreenCapture capture(
        std::move(screenshots), localization,
        [&](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); },
        &sounds);
    // Emptied first, so that an image found later can only come from the capture.
    QGuiApplication::clipboard()->clear();

    desktop.answer = {.kind = platform::ScreenshotAnswer::Kind::taken, .file = file};
    capture.beginCapture(ScreenCapturing::Purpose::region);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat("image/png"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(copied->data("image/png"), "PNG"));
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(10, 120, 200));
    QImage tiff;
    ASSERT_TRUE(copied->hasFormat("image/tiff"));
    ASSERT_TRUE(tiff.loadFromData(copied->data("image/tiff"), "TIFF"));
    // QImage equality also compares the pixel format, so the decoded image is brought to the
    // format of the original before the comparison.
    EXPECT_TRUE(tiff.convertToFormat(QImage::Format_RGB32) == saved);
    EXPECT_EQ(sounds.played, std::vector{platform::SystemSound::screenshotCopied});
    EXPECT_TRUE(alerts.empty());

    desktop.answer = {.kind = platform::ScreenshotAnswer::Kind::cancelled, .file = {}};
    capture.beginCapture(ScreenCapturing::Purpose::region);
    EXPECT_TRUE(alerts.empty()) << "the user cancelled: nothing to say";

    // The desktop reports success but no such file exists, so loading it fails and the user gets
    // an alert, unlike after a cancel.
    desktop.answer = {.kind = platform::ScreenshotAnswer::Kind::taken, .file = folder / "gone.png"};
    capture.beginCapture(ScreenCapturing::Purpose::region);
    EXPECT_EQ(alerts, (std::vector<std::string>{"截图失败: 截图未完成，请重试。"}));

    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    EXPECT_EQ(alerts.back(), std::string("截图失败: ") + PortalScreenCapture::kNoScrolling);
    // The three requests are the copied, the cancelled and the unreadable screenshot above.
    EXPECT_EQ(desktop.asked, 3) << "a scrolling capture never asks the desktop";
    EXPECT_EQ(sounds.played.size(), 1u) << "only a copied screenshot sounds";
}

// Jobs run later from the Qt event loop, not inside post(), so a test has to process events before
// it can see their effect.
class QueuedExecutor final : public Executor {
public:
    void post(std::function<void()> job) override {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    }
};

// Keeps the completion instead of calling it, so a test can act while the desktop's dialog is
// still open and decide when and how it is answered.
class StandInScreenCasts final : public platform::ScreenCasting {
public:
    void startCast(std::function<void(platform::ScreenCastAnswer)> completion) override {
        ++asked;
        pending = std::move(completion);
    }
    void answer(platform::ScreenCastAnswer answer) {
        // The completion is moved out and the field cleared before the call, so a new request made
        // from inside the completion is not wiped afterwards. The explicit null is needed because
        // a moved-from std::function has no specified state, and tests wait on this field being
        // non-null. Call it only with a request pending: an empty std::function throws.
        auto completion = std::move(pending);
        pending = nullptr;
        completion(std::move(answer));
    }
    std::function<void(platform::ScreenCastAnswer)> pending;
    int asked = 0;
};

// A cast whose every frame is one grey.
class GreyFrames final : public platform::ScreenGrabbing {
public:
    std::optional<platform::ScreenImage> grab(std::int64_t, std::int64_t, std::int64_t width,
                                              std::int64_t height) override {
        ++grabs;
        // The position is ignored and each pixel takes four bytes, so a 200 by 150 grab returns
        // 120000 bytes, all 128.
        return platform::ScreenImage{width, height, std::vector<std::uint8_t>(std::size_t(width * height * 4), 128)};
    }
    int grabs = 0;
};

TEST(PortalScreenCapture, AScrollingCaptureRunsOnTheDesktopsCastAndEndsIt) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    QueuedExecutor main;
    std::vector<std::string> alerts;
    // The screenshots here offer no whole-screen still, so the cast is requested directly from
    // beginCapture() and the overlay has to take its picture from the cast.
    PortalScreenCapture capture(
        std::make_unique<StandInScreenshots>(), localization,
        [&](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); });
    auto casts = std::make_unique<StandInScreenCasts>();
    StandInScreenCasts& desktop = *casts;
    capture.enableScrolling(std::move(casts), main, nullptr);
    ASSERT_TRUE(capture.scrollingCoordinator());

    // One dialog at a time; the user's refusal says nothing.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    // Asked again while the first request is still unanswered; it must not open a second dialog.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    EXPECT_EQ(desktop.asked, 1);
    desktop.answer({.kind = platform::ScreenCastAnswer::Kind::cancelled, .frames = {}});
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(capture.scrollingCoordinator()->selectionWindow());

    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    // A default answer is neither granted nor cancelled and counts as a failure, which the user is
    // told about.
    desktop.answer({});
    EXPECT_EQ(alerts, (std::vector<std::string>{"截图失败: 截图未完成，请重试。"}));

    // Granted: the overlay shows the cast's frame; cancelling it ends the cast.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    // Four captures were begun but the first two shared one request, which leaves three.
    EXPECT_EQ(desktop.asked, 3);
    auto frames = std::make_shared<GreyFrames>();
    // The only strong reference is moved into the answer below, so the weak pointer expires
    // exactly when the capture side lets go of the frames.
    std::weak_ptr<GreyFrames> cast = frames;
    desktop.answer({.kind = platform::ScreenCastAnswer::Kind::granted, .frames = std::move(frames)});
    ScreenSelectionWindow* overlay = capture.scrollingCoordinator()->selectionWindow();
    ASSERT_TRUE(overlay);
    ASSERT_FALSE(cast.expired());
    // One frame is enough for the overlay; it must not keep reading from the cast while the user
    // selects.
    EXPECT_EQ(cast.lock()->grabs, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &escape);
    // sendEvent() delivers the key at once, but cleanup posted to the executor runs only when
    // events are processed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.scrollingCoordinator()->selectionWindow());
    EXPECT_TRUE(cast.expired()) << "the cast outlived the capture";
    // Still the single alert from the failed request: neither the grant nor the Escape added one.
    EXPECT_EQ(alerts.size(), 1u);
}

// Processes events until the condition holds, for at most about 20 seconds, and returns false
// after that. Events run before each check, so the condition sees the effects of jobs that were
// already queued. The condition may be evaluated many times and must tolerate that.
template <class Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void mouse(QWindow* window, QEvent::Type type, double x, double y) {
    // Qt reports the buttons still down after the event, so a release of the left button carries
    // none, while press and move carry the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(x, y), window->mapToGlobal(QPointF(x, y)), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// Drags out (100,100)-(300,250) on the overlay and presses one of its buttons.
void selectAndChoose(ScreenSelectionWindow& overlay, bool scrolling) {
    mouse(&overlay, QEvent::MouseButtonPress, 100, 100);
    mouse(&overlay, QEvent::MouseMove, 200, 180);
    // The release point sets the final corner, not the last move, which stopped at (200,180); the
    // selection is therefore 200 by 150.
    mouse(&overlay, QEvent::MouseButtonRelease, 300, 250);
    // A failed ASSERT returns from this helper only. The calling test goes on and fails at its
    // next own check.
    ASSERT_TRUE(overlay.state().isArmed());
    const CaptureRect button = scrolling ? overlay.buttons().scroll : overlay.buttons().still;
    // The press alone makes the choice, so no release is sent to the overlay afterwards.
    mouse(&overlay, QEvent::MouseButtonPress, button.midX(), button.midY());
}

// Where the desktop casts its screen, the screenshot key shows our overlay
// over a still the desktop took without its dialog (so a scrolling capture
// can be chosen there); "只截这一张" copies the still's rectangle, "滚动截图"
// asks for the cast only then and runs the session on its frames.
TEST(PortalScreenCapture, TheKeyShowsOurOverlayOverTheDesktopsStillAndOffersTheScrollingCapture) {
    testing::TemporaryFolder folder;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    // As large as the screen, so that a point on the overlay is the same pixel in the still.
    QImage desktopStill(screen->geometry().size(), QImage::Format_RGB32);
    desktopStill.fill(QColor(240, 240, 240));
    // The block covers exactly the rectangle dragged out later. The temporary painter ends with
    // this statement, so the image is no longer being painted on when it is saved.
    QPainter(&desktopStill).fillRect(100, 100, 200, 150, QColor(200, 40, 90));
    const auto file = folder / "whole.png";

    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    QueuedExecutor main;
    std::vector<std::string> alerts;
    auto screenshots = std::make_unique<StandInScreenshots>();
    StandInScreenshots& desktop = *screenshots;
    desktop.whole = file;
    PortalScreenCapture capture(std::move(screenshots), localization,
                                [&](const std::string& title, const std::string& message) {
                                    alerts.push_back(title + ": " + message);
                                });
    auto casts = std::make_unique<StandInScreenCasts>();
    StandInScreenCasts& desktopCasts = *casts;
    capture.enableScrolling(std::move(casts), main, nullptr);
    // The coordinator belongs to the capture and serves all three rounds below; its window and
    // session are asked for anew each time, since they come and go with a capture.
    ScreenRegionCaptureCoordinator& coordinator = *capture.scrollingCoordinator();
    QGuiApplication::clipboard()->clear();

    // "只截这一张": the still's rectangle, and no dialog of the desktop at all.
    ASSERT_TRUE(desktopStill.save(QString::fromStdString(file.string()), "PNG"));
    capture.beginCapture(ScreenCapturing::Purpose::region);
    ASSERT_TRUE(coordinator.selectionWindow()) << "no overlay";
    EXPECT_TRUE(coordinator.selectionWindow()->background().convertToFormat(QImage::Format_RGB32) == desktopStill);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the desktop's still stays on the disk";
    selectAndChoose(*coordinator.selectionWindow(), false);
    QImage copied;
    // The copy may arrive after the button press, so the clipboard is polled. The check also
    // decodes the picture into the variable used below.
    ASSERT_TRUE(eventually([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat("image/png") && copied.loadFromData(data->data("image/png"), "PNG");
    })) << "nothing was copied";
    EXPECT_EQ(copied.size(), QSize(200, 150));
    // The centre of the crop, which is (200,175) in the still and so inside the coloured block; a
    // crop taken from elsewhere could show the light grey background instead.
    EXPECT_EQ(copied.pixelColor(100, 75), QColor(200, 40, 90));
    EXPECT_EQ(desktop.asked, 0);
    EXPECT_EQ(desktopCasts.asked, 0);

    // "滚动截图": the cast is asked for once the rectangle is chosen.
    ASSERT_TRUE(desktopStill.save(QString::fromStdString(file.string()), "PNG"));
    capture.beginCapture(ScreenCapturing::Purpose::region);
    ASSERT_TRUE(coordinator.selectionWindow());
    selectAndChoose(*coordinator.selectionWindow(), true);
    // The request may come through the queue after the press, so it has to be waited for before it
    // can be answered.
    ASSERT_TRUE(eventually([&] { return desktopCasts.pending != nullptr; })) << "no cast was asked for";
    auto frames = std::make_shared<GreyFrames>();
    std::weak_ptr<GreyFrames> cast = frames;
    desktopCasts.answer({.kind = platform::ScreenCastAnswer::Kind::granted, .frames = std::move(frames)});
    ASSERT_TRUE(eventually([&] {
        // The stitched width equals the width of the selection, which shows that the session has
        // processed frames of the chosen rectangle and not of the whole screen.
        return capture.hasScrollingSession() && coordinator.scrollingSession()->stitchedWidth() == 200;
    })) << "the session did not run on the cast";
    EXPECT_GT(cast.lock()->grabs, 0);
    coordinator.scrollingSession()->cancel();
    // Both must happen: the session is gone and the last reference to the frames is released.
    EXPECT_TRUE(eventually([&] { return !capture.hasScrollingSession() && cast.expired(); })) << "the cast outlived the capture";

    // Refused in the desktop's dialog: nothing runs, nothing is said.
    ASSERT_TRUE(desktopStill.save(QString::fromStdString(file.string()), "PNG"));
    // With a still available, a capture begun as scrolling also starts with the overlay, and the
    // cast again waits for the button.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    ASSERT_TRUE(coordinator.selectionWindow());
    selectAndChoose(*coordinator.selectionWindow(), true);
    ASSERT_TRUE(eventually([&] { return desktopCasts.pending != nullptr; }));
    desktopCasts.answer({.kind = platform::ScreenCastAnswer::Kind::cancelled, .frames = {}});
    // Gives queued jobs a chance to run, so that a session or an alert started late would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.hasScrollingSession());
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // One still per round: two region captures and one scrolling capture.
    EXPECT_EQ(desktop.askedWhole, 3);
}

}  // namespace
}  // namespace tavrin
