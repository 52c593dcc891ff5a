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

namespace {

// One user of the cast's frames.
class CastFramesUser final : public platform::ScreenGrabbing {
public:
    explicit CastFramesUser(std::shared_ptr<platform::ScreenGrabbing> frames) : frames_(std::move(frames)) {}
    std::optional<platform::ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                              std::int64_t height) override {
        return frames_->grab(x, y, width, height);
    }
    bool blendsTranslucentWindows() override { return frames_->blendsTranslucentWindows(); }

private:
    std::shared_ptr<platform::ScreenGrabbing> frames_;
};

}  // namespace

PortalScreenCapture::~PortalScreenCapture() {
    *alive_ = false;
    scrolling_.reset();
}

void PortalScreenCapture::enableScrolling(std::unique_ptr<platform::ScreenCasting> casts, Executor& mainExecutor,
                                          platform::HotKeyEngine* hotKeys) {
    casts_ = std::move(casts);
    if (!casts_) return;
    scrolling_ = std::make_unique<ScreenRegionCaptureCoordinator>(ScreenRegionCaptureCoordinator::Environment{
        .mainExecutor = mainExecutor,
        .localization = localization_,
        .makeGrabber = [this]() -> std::unique_ptr<platform::ScreenGrabbing> {
            if (!castFrames_) return nullptr;
            return std::make_unique<CastFramesUser>(castFrames_);
        },
        .front = nullptr,
        .currentProcessIdentifier = 0,
        .hotKeys = hotKeys,
        .presentAlert = presentAlert_,
        .sounds = sounds_,
        // The compositor takes the clipboard only from a focused window of ours.
        .publishClipboard =
            [](std::function<bool()> publish, std::function<void(bool)> done) {
                FocusedClipboardOffer::offer(std::move(publish),
                                             [done = std::move(done)](bool published, bool) { done(published); });
            },
    });
    scrolling_->onScrollingCaptureWillStart = [this] {
        if (onScrollingCaptureWillStart) onScrollingCaptureWillStart();
    };
    // The cast ends once nothing reads it any more.
    scrolling_->onCaptureEnded = [this] {
        castFrames_.reset();
        scrolling_->releaseGrabber();
    };
}

void PortalScreenCapture::finishScrollingSession() {
    if (scrolling_) scrolling_->finishScrollingSession();
}

void PortalScreenCapture::beginScrolling() {
    if (casting_) return;  // the desktop's dialog is open
    if (castFrames_) return scrolling_->beginCapture(ScreenSelectionPurpose::scrolling);
    casting_ = true;
    std::weak_ptr<bool> alive = alive_;
    casts_->startCast([this, alive](platform::ScreenCastAnswer answer) {
        const auto token = alive.lock();
        if (!token || !*token) return;
        casting_ = false;
        if (answer.kind == platform::ScreenCastAnswer::Kind::cancelled) return;
        if (answer.kind != platform::ScreenCastAnswer::Kind::granted || !answer.frames) return fail(failureMessage);
        castFrames_ = std::move(answer.frames);
        scrolling_->beginCapture(ScreenSelectionPurpose::scrolling);
    });
}

void PortalScreenCapture::fail(const char* message) {
    presentAlert_(localization_.localized(failureTitle), localization_.localized(message));
}

void PortalScreenCapture::beginCapture(Purpose purpose) {
    if (purpose == Purpose::scrolling) return scrolling_ ? beginScrolling() : fail(kNoScrolling);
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
