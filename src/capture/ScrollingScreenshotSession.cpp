/*
 * Grabs one screen rectangle again and again, stitches the frames and passes the result to the
 * owner's callbacks. The engine does its work on a queue and answers through the main executor;
 * the session asks for the next frame only after the last answer, so its requests never pile up.
 * The first good frame brings up the panel, and later ones update its labels and the highlight's
 * notice. Finishing, cancelling or repeated misses set ended_ before the windows and hot keys are
 * taken down, and onCancelSession comes last because the owner may destroy the session in it.
 */
#include "capture/ScrollingScreenshotSession.h"

#include "capture/ScrollCaptureHighlight.h"
#include "core/config/HotKeyConfiguration.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/i18n/AppLocalization.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/workspace/SystemSounds.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

namespace tavrin {

// ---- The engine -----------------------------------------------------------

struct ScrollCaptureEngine::State {
    // After construction only operations posted to the queue touch this state. It has no lock, so
    // the queue must run them one at a time.
    std::unique_ptr<platform::ScreenGrabbing> grabber;
    PixelRect captureRect;
    ScrollImageStitcher stitcher;
    bool started = false;
    // Set by finish() as well as discard(); frame requests that run afterwards grab nothing and
    // only report a size.
    bool discarded = false;

    FrameResult size() const { return {.outcome = std::nullopt, .width = stitcher.width(), .height = stitcher.height()}; }
};

// The executors are held by reference and posted work goes on using the main one, so both must
// outlive the engine and its pending operations.
ScrollCaptureEngine::ScrollCaptureEngine(Executor& queue, Executor& mainExecutor,
                                         std::unique_ptr<platform::ScreenGrabbing> grabber, PixelRect captureRect)
    : queue_(queue), main_(mainExecutor), state_(std::make_shared<State>()) {
    state_->grabber = std::move(grabber);
    state_->captureRect = captureRect;
}

void ScrollCaptureEngine::captureFrame(std::function<void(FrameResult)> done) {
    // The closure shares the state and does not capture the engine, which may be destroyed while
    // the operation waits or runs.
    queue_.post([state = state_, &main = main_, done = std::move(done)]() mutable {
        FrameResult result = state->size();
        if (!state->discarded && state->grabber) {
            const PixelRect r = state->captureRect;
            auto image = state->grabber->grab(r.x, r.y, r.width, r.height);
            std::optional<ScrollPixelImage> frame;
            if (image) frame = ScrollPixelImage::make(image->width, image->height, std::move(image->pixels));
            // A failed grab or a frame that make() rejects leaves the outcome empty and the size
            // as it was; the session counts that as a miss.
            if (frame) {
                if (!state->started) {
                    state->stitcher.start(*frame);
                    state->started = true;
                    // There is nothing to compare the first frame with, so it is reported as
                    // Unchanged, which the session takes as a successful read.
                    result.outcome = scroll_stitch::Unchanged{};
                } else {
                    result.outcome = state->stitcher.append(*frame);
                }
                result.width = state->stitcher.width();
                result.height = state->stitcher.height();
            }
        }
        main.post([done = std::move(done), result]() mutable { done(result); });
    });
}

void ScrollCaptureEngine::finish(std::function<void(std::optional<ScrollPixelImage>)> done) {
    queue_.post([state = state_, &main = main_, done = std::move(done)]() mutable {
        std::optional<ScrollPixelImage> image;
        // Only the first finish() gets an image. After a discard() or an earlier finish() the
        // answer is empty, which the session reports as a failure.
        if (!state->discarded) {
            state->discarded = true;
            image = state->stitcher.stitchedImage();
        }
        main.post([done = std::move(done), image = std::move(image)]() mutable { done(std::move(image)); });
    });
}

void ScrollCaptureEngine::discard() {
    queue_.post([state = state_] {
        state->discarded = true;
        state->stitcher = ScrollImageStitcher{};  // the canvas goes at once
    });
}

// ---- The session ------------------------------------------------------------

namespace {

QString localized(const AppLocalization& l10n, const char* chinese) {
    return QString::fromStdString(l10n.localized(chinese));
}

QString sizeText(const AppLocalization& l10n, std::int64_t width, std::int64_t height) {
    QString format = localized(l10n, "已拼接 %@ × %@");
    // Each replace takes the first "%@" still left, so the width must go in before the height. A
    // translation has to keep both placeholders in that order.
    format.replace(format.indexOf("%@"), 2, QString::number(width));
    format.replace(format.indexOf("%@"), 2, QString::number(height));
    return format;
}

QImage toImage(const ScrollPixelImage& pixels) {
    // A null image stands for failure here: end() tests for it and calls onFailure.
    if (pixels.width < 2 || pixels.height < 2 || !pixels.isUsable()) return {};
    QImage image(int(pixels.width), int(pixels.height), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return {};
    for (int y = 0; y < image.height(); ++y) {
        // Source rows are packed without gaps at 4 bytes a pixel, so with a width of 100 row 2
        // starts at byte 800. scanLine() finds the target row by the image's own stride.
        std::memcpy(image.scanLine(y), pixels.pixels.data() + std::size_t(y) * std::size_t(pixels.width) * 4,
                    std::size_t(pixels.width) * 4);
    }
    return image;
}

}  // namespace

ScrollingScreenshotSession::ScrollingScreenshotSession(Executor& mainExecutor, const AppLocalization& localization,
                                                       QScreen* screen, CaptureRect selectionInScreen,
                                                       std::unique_ptr<ScrollCaptureEngine> engine,
                                                       platform::HotKeyEngine* hotKeys, Callbacks callbacks)
    : main_(mainExecutor),
      localization_(localization),
      screen_(screen),
      selection_(selectionInScreen),
      engine_(std::move(engine)),
      hotKeys_(hotKeys),
      callbacks_(std::move(callbacks)) {}

ScrollingScreenshotSession::~ScrollingScreenshotSession() {
    *alive_ = false;
    // Once the session has ended, a finish may still be under way in the engine, so it is left to
    // deliver its image. Destroying a running session drops the frames and calls none of the
    // owner's callbacks.
    if (!ended_) {
        ended_ = true;
        engine_->discard();
    }
}

QWidget* ScrollingScreenshotSession::panel() const { return panel_.get(); }

// A button or hot key runs its operation in a later turn of the main loop:
// ending destroys the panel and the hot keys whose handler is running.
std::function<void()> ScrollingScreenshotSession::later(void (ScrollingScreenshotSession::*operation)()) {
    // The token is tested when the timer fires, not when the button is pressed, because the
    // session may be destroyed between the two.
    std::weak_ptr<bool> alive = alive_;
    return [this, alive, operation] {
        QTimer::singleShot(0, [this, alive, operation] {
            if (const auto token = alive.lock(); token && *token) (this->*operation)();
        });
    };
}

// Ctrl+Shift+Return and Ctrl+Shift+Esc.
HotKeyConfiguration ScrollingScreenshotSession::finishKey() {
    return {.keyCode = 36,
            .modifierFlagsRawValue = HotKeyConfiguration::commandFlag | HotKeyConfiguration::shiftFlag,
            .keyLabel = "Return"};
}

HotKeyConfiguration ScrollingScreenshotSession::cancelKey() {
    return {.keyCode = 53,
            .modifierFlagsRawValue = HotKeyConfiguration::commandFlag | HotKeyConfiguration::shiftFlag,
            .keyLabel = "Esc"};
}

void ScrollingScreenshotSession::start() {
    // screen_ becomes null when the screen is removed. The session then runs without highlight and
    // panel, but still reads frames.
    if (screen_) {
        highlight_ = std::make_unique<ScrollCaptureHighlight>(
            screen_, selection_,
            translucentWindows_ ? ScrollCaptureHighlight::Dimming::translucent : ScrollCaptureHighlight::Dimming::rows);
        highlight_->show();
    }
    if (hotKeys_) {
        std::weak_ptr<bool> alive = alive_;
        finishHotKey_ = std::make_unique<platform::GlobalHotKeyManager>(*hotKeys_, main_);
        cancelHotKey_ = std::make_unique<platform::GlobalHotKeyManager>(*hotKeys_, main_);
        // The panel's buttons do the same; a key another program holds is
        // named on the panel so that the user knows to use them.
        std::vector<std::string> refused;
        if (!finishHotKey_->registerHotKey(finishKey(), later(&ScrollingScreenshotSession::finish))) {
            refused.emplace_back("Ctrl+Shift+Return");
        }
        if (!cancelHotKey_->registerHotKey(cancelKey(), later(&ScrollingScreenshotSession::cancel))) {
            refused.emplace_back("Ctrl+Shift+Esc");
        }
        if (!refused.empty()) {
            std::string keys;
            for (const auto& key : refused) keys += (keys.empty() ? "" : "、") + key;
            const std::string values[] = {keys};
            // Kept as text because the panel does not exist yet; showPanel() puts it in place of
            // the hint when the first frame arrives.
            keyNotice_ = formatPlaceholders(localization_.localized("%@ 已被其他程序占用，请点按钮。"), values);
        }
    }
    frameLoop(0);
}

void ScrollingScreenshotSession::frameLoop(int misses) {
    if (ended_) return;
    std::weak_ptr<bool> alive = alive_;
    // The next request is made from this answer, so the interval is 60 ms plus the time the grab
    // and the stitching take.
    engine_->captureFrame([this, alive, misses](ScrollCaptureEngine::FrameResult result) {
        const auto token = alive.lock();
        // The user may have finished or cancelled while the engine was working; such a late answer
        // is dropped.
        if (!token || !*token || ended_) return;
        if (!result.outcome) {
            // misses counts the failures in a row before this one: with 0, 1 or 2 the read is
            // tried again, with 3 the session ends.
            if (misses < missesBeforeStop) {
                QTimer::singleShot(frameIntervalMilliseconds, [this, alive, misses] {
                    if (const auto t = alive.lock(); t && *t) frameLoop(misses + 1);
                });
            } else {
                // What was stitched so far is still delivered, marked as interrupted only if a
                // frame had been read before. The session may be gone when end() returns, so
                // nothing may follow but the return.
                end(true, presentedPanel_);
            }
            return;
        }
        if (!presentedPanel_) {
            presentedPanel_ = true;
            // Status and size are set before showPanel(), which builds its labels from them.
            status_ = ScrollCaptureProgress::workingStatus;
            lastWidth_ = result.width;
            lastHeight_ = result.height;
            showPanel();
            if (callbacks_.onReady) callbacks_.onReady();
        }
        apply(result);
        if (std::holds_alternative<scroll_stitch::LimitReached>(*result.outcome)) {
            // The same result is applied a second time so that progress_ works out the status with
            // the limit flag set.
            progress_.reachedLimit = true;
            apply(result);
            return;  // no more frames; the user finishes or cancels
        }
        // A good frame starts the count of misses again at 0.
        QTimer::singleShot(frameIntervalMilliseconds, [this, alive] {
            if (const auto t = alive.lock(); t && *t) frameLoop(0);
        });
    });
}

// The outcome must hold a value, as it is dereferenced below; frameLoop() has already turned away
// results without one.
void ScrollingScreenshotSession::apply(const ScrollCaptureEngine::FrameResult& result) {
    lastWidth_ = result.width;
    lastHeight_ = result.height;
    // Copied first, because progress_ may change its notice in apply(). The comparison below
    // spares the highlight a new mask and repaint on every frame.
    const auto previousNotice = progress_.notice;
    const auto update = progress_.apply(*result.outcome, result.width, result.height);
    status_ = update.status;
    if (update.limitJustAnnounced && sounds_) sounds_->play(platform::SystemSound::limitReached);
    if (highlight_ && update.notice != previousNotice) {
        highlight_->setNotice(update.notice ? std::optional<QString>(localized(localization_, update.notice->c_str()))
                                            : std::nullopt);
    }
    if (!panel_) return;
    if (auto* size = panel_->findChild<QLabel*>("size")) size->setText(sizeText(localization_, lastWidth_, lastHeight_));
    if (auto* status = panel_->findChild<QLabel*>("status")) status->setText(localized(localization_, status_.c_str()));
    // The highlight covers the whole screen and also stays on top, so the panel is lifted above it
    // again with each frame.
    if (panel_->isHidden() == false) panel_->raise();
}

void ScrollingScreenshotSession::showPanel() {
    if (!screen_) return;
    const QRect screenGeometry = screen_->geometry();
    // The selection is relative to the screen, so the bounds start at 0, 0. The screen's own
    // origin is added only when the geometry is set: on a screen starting at x 1920, a frame at x
    // 12 lands at 1932.
    const CaptureRect bounds{0, 0, double(screenGeometry.width()), double(screenGeometry.height())};
    // Beside the rectangle (the owner has left room for it): X11 reads
    // the panel into the frames.
    const CaptureRect frame = scrollCaptureHUDFrame(selection_, bounds, panelWidth, panelHeight, panelMargin);

    // The panel refuses the focus so that the program being scrolled keeps it.
    auto panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                         Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAccessibleName(localized(localization_, "正在滚动截图"));
    panel->setStyleSheet("QWidget#panel { background: rgba(30,30,30,235); border-radius: 12px; }"
                         "QLabel { color: white; } QLabel#size, QLabel#hint { color: #bbbbbb; }");
    panel->setObjectName("panel");
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(14, 10, 14, 10);
    // The inner layouts and the widgets have no parent until addLayout() and addWidget() hand them
    // to the panel, which then deletes them.
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(localized(localization_, "正在滚动截图"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* size = new QLabel(sizeText(localization_, lastWidth_, lastHeight_));
    // Object names link the labels to the style sheet above, and apply() finds "size" and "status"
    // by them. Renaming one here alone would silently stop its updates.
    size->setObjectName("size");
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(title);
    top->addWidget(size);
    auto* status = new QLabel(localized(localization_, status_.c_str()));
    status->setObjectName("status");
    status->setWordWrap(true);
    // Plain text keeps Qt from reading a message as rich text.
    status->setTextFormat(Qt::PlainText);
    auto* bottom = new QHBoxLayout;
    auto* done = new QPushButton(localized(localization_, "完成"));
    auto* cancelButton = new QPushButton(localized(localization_, "取消"));
    done->setObjectName("finish");
    cancelButton->setObjectName("cancel");
    done->setAccessibleName(done->text());
    cancelButton->setAccessibleName(cancelButton->text());
    auto* hint = new QLabel(keyNotice_.empty() ? localized(localization_, "点「完成」复制到剪贴板，点「取消」放弃。")
                                               : QString::fromStdString(keyNotice_));
    hint->setObjectName("hint");
    hint->setWordWrap(true);
    hint->setTextFormat(Qt::PlainText);
    bottom->addWidget(done);
    bottom->addWidget(cancelButton);
    bottom->addWidget(hint, 1);
    layout->addLayout(top);
    layout->addWidget(status, 1);
    layout->addLayout(bottom);
    // The click must go through later(), since finishing destroys the panel and with it the button
    // still sending the signal.
    QObject::connect(done, &QPushButton::clicked, later(&ScrollingScreenshotSession::finish));
    QObject::connect(cancelButton, &QPushButton::clicked, later(&ScrollingScreenshotSession::cancel));
    panel->setGeometry(QRect(int(screenGeometry.x() + frame.x), int(screenGeometry.y() + frame.y), int(frame.width),
                             int(frame.height)));
    panel->show();
    panel_ = std::move(panel);
}

void ScrollingScreenshotSession::finish() { end(true, false); }

void ScrollingScreenshotSession::cancel() {
    if (ended_) return tearDown();
    // Set before anything else, so that a frame answer still on its way is ignored.
    ended_ = true;
    engine_->discard();
    tearDown();
}

// Ends the session and hands over what was stitched. The answer of the
// engine holds only copies of the callbacks and of the engine's state,
// never the session, which the owner may destroy in `onCancelSession`.
void ScrollingScreenshotSession::end(bool deliver, bool interrupted) {
    if (ended_) return tearDown();
    ended_ = true;
    // Looked up now and captured by value, because the answer may arrive when the session is gone.
    const std::string failure = localization_.localized("截图未完成，请重试。");
    auto onImage = callbacks_.onImage;
    auto onFailure = callbacks_.onFailure;
    if (deliver) {
        engine_->finish([onImage, onFailure, failure, interrupted](std::optional<ScrollPixelImage> stitched) {
            QImage image = stitched ? toImage(*stitched) : QImage();
            // A missing, unusable or too small image, or an owner without onImage, leads to
            // onFailure instead.
            if (!image.isNull() && onImage) {
                onImage(std::move(image), interrupted, [] {});
            } else if (onFailure) {
                onFailure(failure);
            }
        });
    }
    // Does not wait for the engine: the windows disappear at once and the image follows when the
    // queue has got to it.
    tearDown();
}

void ScrollingScreenshotSession::tearDown() {
    // The keys are released first. The windows are reset after closing, so a repeated call finds
    // none left to close.
    if (finishHotKey_) finishHotKey_->unregister();
    if (cancelHotKey_) cancelHotKey_->unregister();
    if (panel_) panel_->close();
    panel_.reset();
    if (highlight_) highlight_->close();
    highlight_.reset();
    if (callbacks_.onCancelSession) {
        // The owner may destroy this session here: nothing of it is used after.
        auto onCancelSession = callbacks_.onCancelSession;
        // The local copy is what runs: destroying the session destroys callbacks_, and with it a
        // function called from there.
        onCancelSession();
    }
}

}  // namespace tavrin
