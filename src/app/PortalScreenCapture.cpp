#include "app/PortalScreenCapture.h"

#include "app/FocusedClipboardOffer.h"

#include "capture/ScreenRegionCaptureCoordinator.h"
#include "core/i18n/AppLocalization.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>

namespace tavrin {

namespace {
constexpr const char* failureTitle = "截图失败";
constexpr const char* failureMessage = "截图未完成，请重试。";
}  // namespace

PortalScreenCapture::PortalScreenCapture(std::unique_ptr<platform::InteractiveScreenshots> screenshots,
                                         AppLocalization& localization,
                                         std::function<void(const std::string&, const std::string&)> presentAlert,
                                         platform::SystemSounds* sounds)
    : screenshots_(std::move(screenshots)),
      localization_(localization),
      presentAlert_(std::move(presentAlert)),
      sounds_(sounds) {
    if (!presentAlert_) {
        AppLocalization* l10n = &localization_;
        presentAlert_ = [l10n](const std::string& title, const std::string& message) {
            QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title));
            box.setInformativeText(QString::fromStdString(message));
            box.setTextFormat(Qt::PlainText);
            box.addButton(QString::fromStdString(l10n->localized("好")), QMessageBox::AcceptRole);
            box.exec();
        };
    }
}

void PortalScreenCapture::fail(const char* message) {
    presentAlert_(localization_.localized(failureTitle), localization_.localized(message));
}

void PortalScreenCapture::beginCapture(Purpose purpose) {
    if (purpose == Purpose::scrolling) return fail(kNoScrolling);
    if (busy_) return;  // the desktop's dialog is open
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    screenshots_->takeScreenshot([this, alive](platform::ScreenshotAnswer answer) {
        const auto token = alive.lock();
        if (!token || !*token) return;
        busy_ = false;
        if (answer.kind == platform::ScreenshotAnswer::Kind::cancelled) return;
        QImage image;
        if (answer.kind == platform::ScreenshotAnswer::Kind::taken) {
            image.load(QFile::decodeName(answer.file.c_str()));
        }
        if (image.isNull()) return fail(failureMessage);
        // The desktop's dialog had the keyboard; the compositor takes the
        // clipboard only from a focused window of ours.
        auto encoded = std::make_shared<ScreenRegionCaptureCoordinator::EncodedImage>(
            ScreenRegionCaptureCoordinator::encode(image, true));
        FocusedClipboardOffer::offer([encoded] { return ScreenRegionCaptureCoordinator::copyImage(*encoded); },
                                     [this, alive](bool published, bool) {
                                         const auto token = alive.lock();
                                         if (!token || !*token) return;
                                         if (!published) return fail(failureMessage);
                                         ScreenRegionCaptureCoordinator::playCopiedSound(sounds_);
                                     });
    });
}

}  // namespace tavrin
