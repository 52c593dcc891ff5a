// Screenshots taken by the desktop (Wayland): the saved image reaches the
// clipboard as PNG and TIFF with the screenshot sound; a cancel says nothing; a scrolling capture and an
// unreadable file say why not. Where the desktop casts its screen, a scrolling capture asks for a cast
// once at a time, shows the selection overlay on its frames and ends the cast with the capture.

#include "app/PortalScreenCapture.h"

#include "capture/ScreenSelectionWindow.h"
#include "core/i18n/AppLocalization.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/workspace/RecordingSounds.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

class StandInScreenshots final : public platform::InteractiveScreenshots {
public:
    void takeScreenshot(std::function<void(platform::ScreenshotAnswer)> completion) override {
        ++asked;
        completion(answer);
    }
    platform::ScreenshotAnswer answer;
    int asked = 0;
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
    StandInScreenshots& desktop = *screenshots;
    std::vector<std::string> alerts;
    testing::RecordingSounds sounds;
    PortalScreenCapture capture(
        std::move(screenshots), localization,
        [&](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); },
        &sounds);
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
    EXPECT_TRUE(tiff.convertToFormat(QImage::Format_RGB32) == saved);
    EXPECT_EQ(sounds.played, std::vector{platform::SystemSound::screenshotCopied});
    EXPECT_TRUE(alerts.empty());

    desktop.answer = {.kind = platform::ScreenshotAnswer::Kind::cancelled, .file = {}};
    capture.beginCapture(ScreenCapturing::Purpose::region);
    EXPECT_TRUE(alerts.empty()) << "the user cancelled: nothing to say";

    desktop.answer = {.kind = platform::ScreenshotAnswer::Kind::taken, .file = folder / "gone.png"};
    capture.beginCapture(ScreenCapturing::Purpose::region);
    EXPECT_EQ(alerts, (std::vector<std::string>{"截图失败: 截图未完成，请重试。"}));

    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    EXPECT_EQ(alerts.back(), std::string("截图失败: ") + PortalScreenCapture::kNoScrolling);
    EXPECT_EQ(desktop.asked, 3) << "a scrolling capture never asks the desktop";
    EXPECT_EQ(sounds.played.size(), 1u) << "only a copied screenshot sounds";
}

class QueuedExecutor final : public Executor {
public:
    void post(std::function<void()> job) override {
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    }
};

class StandInScreenCasts final : public platform::ScreenCasting {
public:
    void startCast(std::function<void(platform::ScreenCastAnswer)> completion) override {
        ++asked;
        pending = std::move(completion);
    }
    void answer(platform::ScreenCastAnswer answer) {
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
        return platform::ScreenImage{width, height, std::vector<std::uint8_t>(std::size_t(width * height * 4), 128)};
    }
    int grabs = 0;
};

TEST(PortalScreenCapture, AScrollingCaptureRunsOnTheDesktopsCastAndEndsIt) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    QueuedExecutor main;
    std::vector<std::string> alerts;
    PortalScreenCapture capture(
        std::make_unique<StandInScreenshots>(), localization,
        [&](const std::string& title, const std::string& message) { alerts.push_back(title + ": " + message); });
    auto casts = std::make_unique<StandInScreenCasts>();
    StandInScreenCasts& desktop = *casts;
    capture.enableScrolling(std::move(casts), main, nullptr);
    ASSERT_TRUE(capture.scrollingCoordinator());

    // One dialog at a time; the user's refusal says nothing.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    EXPECT_EQ(desktop.asked, 1);
    desktop.answer({.kind = platform::ScreenCastAnswer::Kind::cancelled, .frames = {}});
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(capture.scrollingCoordinator()->selectionWindow());

    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    desktop.answer({});
    EXPECT_EQ(alerts, (std::vector<std::string>{"截图失败: 截图未完成，请重试。"}));

    // Granted: the overlay shows the cast's frame; cancelling it ends the cast.
    capture.beginCapture(ScreenCapturing::Purpose::scrolling);
    EXPECT_EQ(desktop.asked, 3);
    auto frames = std::make_shared<GreyFrames>();
    std::weak_ptr<GreyFrames> cast = frames;
    desktop.answer({.kind = platform::ScreenCastAnswer::Kind::granted, .frames = std::move(frames)});
    ScreenSelectionWindow* overlay = capture.scrollingCoordinator()->selectionWindow();
    ASSERT_TRUE(overlay);
    ASSERT_FALSE(cast.expired());
    EXPECT_EQ(cast.lock()->grabs, 1);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(overlay, &escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.scrollingCoordinator()->selectionWindow());
    EXPECT_TRUE(cast.expired()) << "the cast outlived the capture";
    EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace
}  // namespace tavrin
