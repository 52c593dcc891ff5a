// Screenshots taken by the desktop (Wayland): the saved image reaches the
// clipboard as PNG and TIFF with the screenshot sound; a cancel says nothing; a scrolling capture and an
// unreadable file say why not.

#include "app/PortalScreenCapture.h"

#include "core/i18n/AppLocalization.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/workspace/RecordingSounds.h"

#include <QClipboard>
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

}  // namespace
}  // namespace tavrin
