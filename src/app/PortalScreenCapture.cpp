/*
 * Gets pictures of the screen from the desktop and hands them to the selection overlay, the
 * scrolling session or the clipboard. With casts enabled, beginCapture() asks for a still,
 * whenAnswered() reads it, and the coordinator opens its overlay on it. Without a still, a region
 * falls back to the desktop's dialog and a scrolling capture to a cast. busy_ and casting_ mark
 * requests that wait for an answer, and alive_ lets answers that come after destruction be
 * dropped.
 */
#include "app/PortalScreenCapture.h"

#include "app/FocusedClipboardOffer.h"

#include "capture/ScreenRegionCaptureCoordinator.h"
#include "core/i18n/AppLocalization.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMessageBox>

#include <cstring>
#include <filesystem>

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
        // The lambda holds the localization and not this object, because enableScrolling() gives
        // the coordinator a copy of it.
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
    // The coordinator wants a grabber of its own, while the cast's frames are shared: each wrapper
    // holds one share and keeps the frames alive as long as it exists.
    explicit CastFramesUser(std::shared_ptr<platform::ScreenGrabbing> frames) : frames_(std::move(frames)) {}
    std::optional<platform::ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                              std::int64_t height) override {
        return frames_->grab(x, y, width, height);
    }
    bool blendsTranslucentWindows() override { return frames_->blendsTranslucentWindows(); }

private:
    std::shared_ptr<platform::ScreenGrabbing> frames_;
};

// The still of the whole screen that the overlay shows and "只截这一张" crops.
class StillScreen final : public platform::ScreenGrabbing {
public:
    explicit StillScreen(std::shared_ptr<const platform::ScreenImage> still) : still_(std::move(still)) {}
    std::optional<platform::ScreenImage> grab(std::int64_t x, std::int64_t y, std::int64_t width,
                                              std::int64_t height) override {
        // Clips the request to the still, so the result can be smaller than asked. On a 1920 ×
        // 1080 still, a grab of 100 × 200 at (-10, 1000) gives left 0, top 1000, right 90 and
        // bottom 1080: an image of 90 × 80. A rectangle wholly outside gives nullopt.
        const std::int64_t left = std::max<std::int64_t>(x, 0), top = std::max<std::int64_t>(y, 0);
        const std::int64_t right = std::min(x + width, still_->width), bottom = std::min(y + height, still_->height);
        if (right <= left || bottom <= top) return std::nullopt;
        platform::ScreenImage part{right - left, bottom - top, {}};
        part.pixels.resize(std::size_t(part.width * part.height * 4));
        // Both buffers are packed at 4 bytes a pixel, but their rows differ in length, so each row
        // is copied by itself. In the example above, the first row starts at byte (1000 × 1920 +
        // 0) × 4 = 7,680,000 of the still.
        for (std::int64_t row = 0; row < part.height; ++row) {
            std::memcpy(part.pixels.data() + std::size_t(row * part.width * 4),
                        still_->pixels.data() + std::size_t(((top + row) * still_->width + left) * 4),
                        std::size_t(part.width * 4));
        }
        return part;
    }
    bool blendsTranslucentWindows() override { return true; }  // a compositor drew it

private:
    std::shared_ptr<const platform::ScreenImage> still_;
};

std::shared_ptr<const platform::ScreenImage> screenImageOf(const QImage& loaded) {
    const QImage image = loaded.convertToFormat(QImage::Format_RGBA8888);
    // Covers a null input as well as a failed conversion; beginCapture() takes the null pointer as
    // "no still".
    if (image.isNull()) return nullptr;
    auto still = std::make_shared<platform::ScreenImage>();
    still->width = image.width();
    still->height = image.height();
    still->pixels.resize(std::size_t(image.width()) * std::size_t(image.height()) * 4);
    for (int row = 0; row < image.height(); ++row) {
        // constScanLine() follows the image's own stride, so the copy comes out packed, as
        // StillScreen::grab() expects.
        std::memcpy(still->pixels.data() + std::size_t(row) * std::size_t(image.width()) * 4, image.constScanLine(row),
                    std::size_t(image.width()) * 4);
    }
    return still;
}

}  // namespace

PortalScreenCapture::~PortalScreenCapture() {
    *alive_ = false;
    // castFrames_ and still_ are declared after scrolling_ and would otherwise be destroyed before
    // it, although the coordinator's callbacks use them. The flag is lowered first, so an answer
    // arriving during the teardown does nothing.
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
            // Cast frames come first: once the user goes from the still to scrolling, both are
            // set, and the still no longer shows what is on the screen.
            if (castFrames_) return std::make_unique<CastFramesUser>(castFrames_);
            if (still_) return std::make_unique<StillScreen>(still_);
            return nullptr;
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
        // The rectangle is chosen on a still; the cast is asked for then.
        .openScrollingFrames =
            [this](std::function<void(std::unique_ptr<platform::ScreenGrabbing>)> ready) { openCast(std::move(ready)); },
    });
    scrolling_->onScrollingCaptureWillStart = [this] {
        if (onScrollingCaptureWillStart) onScrollingCaptureWillStart();
    };
    // The cast ends once nothing reads it any more.
    scrolling_->onCaptureEnded = [this] {
        castFrames_.reset();
        still_.reset();
        // A grabber from makeGrabber holds its own share of the frames or the still, so clearing
        // the two members alone would not free them.
        scrolling_->releaseGrabber();
    };
}

void PortalScreenCapture::finishScrollingSession() {
    if (scrolling_) scrolling_->finishScrollingSession();
}

void PortalScreenCapture::openCast(std::function<void(std::unique_ptr<platform::ScreenGrabbing>)> ready) {
    // A running cast is shared, so the desktop does not ask the user again.
    if (castFrames_) return ready(std::make_unique<CastFramesUser>(castFrames_));
    // A second request while the desktop is still asking is not queued; it gets null at once.
    if (casting_) return ready(nullptr);
    casting_ = true;
    std::weak_ptr<bool> alive = alive_;
    casts_->startCast([this, alive, ready = std::move(ready)](platform::ScreenCastAnswer answer) {
        // The weak pointer is empty once this object is gone, and the flag is already false while
        // it is being destroyed. Holding the token lets the flag be read again after the alert
        // below.
        const auto token = alive.lock();
        if (!token || !*token) return;
        casting_ = false;
        if (answer.kind == platform::ScreenCastAnswer::Kind::granted && answer.frames) {
            castFrames_ = std::move(answer.frames);
            return ready(std::make_unique<CastFramesUser>(castFrames_));
        }
        // Cancelling is the user's choice and stays silent. Any other answer is reported,
        // including a grant that came without frames.
        if (answer.kind != platform::ScreenCastAnswer::Kind::cancelled) fail(failureMessage);
        // The default alert runs its own event loop, in which this object may be destroyed, so the
        // flag is checked again before `ready` runs.
        if (*token) ready(nullptr);
    });
}

// Without a still of the screen: the cast first, then the overlay on its frames.
void PortalScreenCapture::beginScrolling() {
    openCast([this](std::unique_ptr<platform::ScreenGrabbing> frames) {
        // openCast() has stored castFrames_ by now, and makeGrabber hands those out to the
        // overlay. The grabber passed in only tells that the cast was granted.
        if (frames) scrolling_->beginCapture(ScreenSelectionPurpose::scrolling);
    });
}

void PortalScreenCapture::fail(const char* message) {
    presentAlert_(localization_.localized(failureTitle), localization_.localized(message));
}

// The desktop's answer, alike on every path: nothing once we are gone or the
// user cancelled; else its picture (null when the desktop failed), read and,
// when `deleteFile`, removed from the disk.
std::function<void(platform::ScreenshotAnswer)> PortalScreenCapture::whenAnswered(
    bool deleteFile, std::function<void(QImage)> then) {
    std::weak_ptr<bool> alive = alive_;
    return [this, alive, deleteFile, then = std::move(then)](platform::ScreenshotAnswer answer) {
        const auto token = alive.lock();
        if (!token || !*token) return;
        // Cleared before anything else, so that a cancelled request does not block the next one
        // and `then` can start another: takeInDesktopDialog(), the fallback for a missing still,
        // returns at once while busy_ is set.
        busy_ = false;
        if (answer.kind == platform::ScreenshotAnswer::Kind::cancelled) return;
        // Stays null when the desktop failed and also when the file cannot be read, so `then` has
        // a single failure case to handle.
        QImage image;
        if (answer.kind == platform::ScreenshotAnswer::Kind::taken) {
            image.load(QFile::decodeName(answer.file.c_str()));
            if (deleteFile) {
                // With an error code given, a file that cannot be removed does not throw and the
                // picture is still used.
                std::error_code ignored;
                std::filesystem::remove(answer.file, ignored);
            }
        }
        then(std::move(image));
    };
}

void PortalScreenCapture::beginCapture(Purpose purpose) {
    if (!scrolling_) return purpose == Purpose::scrolling ? fail(kNoScrolling) : takeInDesktopDialog();
    if (busy_ || casting_ || scrolling_->selectionWindow()) return;  // one at a time
    busy_ = true;
    // The desktop saved the still only for us: images stay off the disk.
    screenshots_->takeWholeScreen(whenAnswered(true, [this, purpose](QImage image) {
        // Replaces the still of an earlier capture, also with null, so that makeGrabber cannot
        // hand out an old picture.
        still_ = image.isNull() ? nullptr : screenImageOf(image);
        if (!still_) return purpose == Purpose::scrolling ? beginScrolling() : takeInDesktopDialog();
        // An earlier grabber would go on holding the older picture, so it is released before the
        // overlay opens on this one.
        scrolling_->releaseGrabber();
        scrolling_->beginCapture(purpose == Purpose::scrolling ? ScreenSelectionPurpose::scrolling
                                                               : ScreenSelectionPurpose::region);
    }));
}

void PortalScreenCapture::takeInDesktopDialog() {
    if (busy_) return;  // the desktop's dialog is open
    busy_ = true;
    std::weak_ptr<bool> alive = alive_;
    // False keeps the file that the desktop's dialog saved.
    screenshots_->takeScreenshot(whenAnswered(false, [this, alive](QImage image) {
        if (image.isNull()) return fail(failureMessage);
        // The desktop's dialog had the keyboard; the compositor takes the
        // clipboard only from a focused window of ours.
        auto encoded = std::make_shared<ScreenRegionCaptureCoordinator::EncodedImage>(
            ScreenRegionCaptureCoordinator::encode(image, true));
        FocusedClipboardOffer::offer([encoded] { return ScreenRegionCaptureCoordinator::copyImage(*encoded); },
                                     [this, alive](bool published, bool) {
                                         // The offer can finish after this object is gone, so the
                                         // flag is checked before fail() or sounds_ is used. The
                                         // sound plays only when the clipboard has the image.
                                         const auto token = alive.lock();
                                         if (!token || !*token) return;
                                         if (!published) return fail(failureMessage);
                                         ScreenRegionCaptureCoordinator::playCopiedSound(sounds_);
                                     });
    }));
}

}  // namespace tavrin
