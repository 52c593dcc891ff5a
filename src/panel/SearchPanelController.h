#pragma once
// Owner of the palette window for the life of the process. show(mode) and
// hide() are the only ways in and out:
//   - show raises the hide generation (voiding a fade-out in flight),
//     prepares the model (preparePaletteModel), sizes the window, places it
//     on the screen under the pointer and fades it in over 0.12 s;
//   - hide closes the preview and fades out over 0.08 s; only when no show
//     came in between is the window then hidden and the model told
//     (handlePanelDismissal).
// It follows the model: after each change the panel takes its new height
// (top edge fixed, 0.18 s; inside a window of the largest height, see
// SearchPanel.h) and once more 0.3 s after the last change; a change of the
// interface language resizes the window and re-centres it. It routes the palette's keys
// (KeyRouting.h), owns the preview (QuickLookController), and hides the
// palette (and the preview) when the keyboard goes to another application's
// window; the preview window of its own and the desktop's previewer do not
// count; the keyboard coming back during
// the fade-out keeps it. With reduced motion there is no fade-out to take
// back, so the palette waits a moment (`focusLossHideMilliseconds`) before
// it goes: the display can report the focus lost at the last hide only after
// the palette is shown again, just before the focus it now has.
//
// It is also the object the QML views talk to ("panelController" in the QML
// context): `view` holds every decision the views draw, `rows` the result
// rows, and the invokable methods forward clicks and edits to the model;
// the banners, layers and AI views forward theirs through "panelActions".
//
// Main thread only. `model` and `localization` must outlive the controller.

#include "panel/PaletteGeometry.h"
#include "panel/KeyRoute.h"
#include "panel/PaletteModel.h"
#include "panel/ResultRowsModel.h"
#include "platform/files/FileTypeDescriber.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;
class QPropertyAnimation;
class QVariantAnimation;
class QWindow;

namespace tavrin {

class AppLocalization;
class FileIconImageProvider;
class PanelActions;
class QuickLookController;
class SearchPanel;

class SearchPanelController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap view READ view NOTIFY viewChanged)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    // The latest text for screen readers (a notice, the selected row).
    Q_PROPERTY(QString announcement READ announcement NOTIFY announcementChanged)

public:
    // How long a palette with reduced motion stays after a focus loss,
    // waiting for the keyboard to come back (a focus loss reported late).
    static constexpr int focusLossHideMilliseconds = 80;

    struct Options {
        // The process id of the application in front, read when the palette opens.
        std::function<std::optional<std::int32_t>()> frontProcessID;
        // Called for Ctrl+Q.
        std::function<void()> quit;
        // Skip fades and animated resizing (the desktop asks for reduced motion).
        bool reduceMotion = false;
        // Dark appearance; nothing follows the application palette.
        std::optional<bool> darkAppearance;
        // Finds the kinds of the files the preview shows as a card, as the
        // file details card does (QuickLookController::fileTypes).
        std::shared_ptr<const platform::FileTypeDescriber> fileTypes;
        // Called when the palette goes quiet: the typed query's search has
        // ended and the frame with its rows is out (or a moment has passed
        // for a window that draws nothing new), or the palette was hidden.
        // Never while a search of the typed query waits or runs, nor within
        // the turn that changed the view; a key that comes first cancels it.
        std::function<void()> whenQuiet;
    };

    SearchPanelController(PaletteModel& model, AppLocalization& localization, Options options);
    ~SearchPanelController() override;

    void show(SearchMode mode);
    void hide();
    bool isVisible() const;
    // Takes the palette and the preview off the screen at once, without a
    // fade, for a screenshot, and calls `gone` once the desktop shows none
    // of it (at once when it is not shown): the still of the screen is taken
    // right after. Under Wayland the palette first draws itself transparent
    // and waits for the compositor to show that frame (a compositor may
    // animate a closing window from its last frame), then hides; under X11
    // it waits for the server to unmap the window, and a moment for the
    // windows under it to draw again. A request made while one is under way
    // waits for the same moment; a show in between ends the wait.
    void orderOutForCapture(std::function<void()> gone);
    // Builds ahead, hidden, what the first showing would otherwise wait
    // for: the native window now, the list part and the icon indexes at
    // the event loop's next turn. Once only; nothing after a show.
    void prepare();
    SearchPanel& window() { return *panel_; }
    QuickLookController& quickLook() { return *quickLook_; }
    void setDarkAppearance(bool dark);
    // Hands `text` to screen readers through Qt's accessibility layer: the
    // palette's hidden alert item takes it as its name and an alert event
    // follows, which the desktop's screen reader speaks.
    void announce(const QString& text);
    QString announcement() const { return announcement_; }
    // The desktop's reduced-motion setting changed.
    void setReduceMotion(bool reduce) { options_.reduceMotion = reduce; }

    QVariantMap view() const { return view_; }
    QObject* rows() { return &rows_; }

    // From the views.
    Q_INVOKABLE void setQuery(const QString& text);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void switchMode(int position);
    Q_INVOKABLE void selectRow(int index);
    Q_INVOKABLE void activateRow(int index);
    Q_INVOKABLE void showActionsForRow(int index);
    Q_INVOKABLE void setResultFilter(int position);
    Q_INVOKABLE void copyCalculationResult();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void diagnose();
    // `action` is a DiagnosticSafeAction as a number.
    Q_INVOKABLE void performDiagnosticAction(int action);
    Q_INVOKABLE void closeDiagnosticReport();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void requestScreenshot();
    Q_INVOKABLE void setBannerFocused(bool focused);

Q_SIGNALS:
    void viewChanged();
    void announcementChanged();
    // The query field is to take the keyboard (after one turn of the event loop).
    void focusQueryField();
    // The palette was just shown: the query field takes the keyboard with
    // its text selected, so typing replaces a query kept from before.
    void queryFieldShown();
    // The first banner control is to take the keyboard (after one turn of the event loop).
    void focusBanner();
    // Scroll the list so the row is centred.
    void scrollToRow(int index);
    // The palette's window has the keyboard back from a popup window of its
    // own (the web engine menu), which closes.
    void keyboardBackFromPopup();
    // Build ahead, hidden, the views a query shows (the list part), once
    // the palette's first frame is out: the first key then waits for none.
    void prepareViews();

private:
    void configureWindow();
    void refresh();
    void resize(bool animated);
    void place();
    bool handleKey(QKeyEvent* event, bool fromPreview);
    void run(const KeyRoute& route);
    // Ends the preview and gives the keyboard back to the palette, which stays.
    void closePreviewAndRefocus();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fadeTo(double opacity, int milliseconds, std::function<void()> done);
    // The window, or its content where the window's opacity cannot be set.
    QObject* fadeTarget();
    void setFade(double opacity);
    void focusWindowChanged(QWindow* window);
    void trackSlowLoading(bool isSearching);
    void prepareAhead();
    // Calls options_.whenQuiet after the palette's next frame (or a bound),
    // unless the palette gets busy again first.
    void callWhenQuietAfterFrame();
    void callWhenQuietLater();
    std::function<void()> quietCall();
    PanelViewState currentState() const;
    // The steps of orderOutForCapture, each dropped when a show came between.
    void hideForCapture(std::int64_t generation);
    void goneForCapture();

    PaletteModel& model_;
    AppLocalization& localization_;
    QString announcement_;
    Options options_;
    std::unique_ptr<SearchPanel> panel_;
    std::unique_ptr<QuickLookController> quickLook_;
    std::unique_ptr<PanelActions> actions_;  // "panelActions" in the QML context
    FileIconImageProvider* fileIcons_ = nullptr;  // owned by the window's QML engine
    ResultRowsModel rows_;
    QVariantMap view_;
    PanelViewState lastState_;
    std::vector<SearchResultItem> previousRowsForTrace_;  // only while steps are traced
    bool darkAppearance_ = false;
    bool showsSlowLoading_ = false;
    bool preparesAhead_ = true;
    bool popupHasKeyboard_ = false;  // a popup window of the palette (the engine menu) has the keyboard
    bool hidingForFocusLoss_ = false;  // fading out since the keyboard went elsewhere
    QTimer focusLossHide_;              // reduced motion: the hide a focus loss asks for, a moment later
    std::int64_t hideGeneration_ = 0;
    std::int64_t quietGeneration_ = 0;  // a pending whenQuiet of an older generation is dropped
    bool quietPending_ = false;         // a whenQuiet waits for the palette's next frame
    QTimer settledResize_;
    QTimer slowLoading_;
    QPropertyAnimation* fade_ = nullptr;
    QVariantAnimation* sizeAnimation_ = nullptr;
    std::vector<Subscription> subscriptions_;
    bool orderingOutForCapture_ = false;
    std::vector<std::function<void()>> goneForCapture_;  // waiting for the palette to leave the screen
};

}  // namespace tavrin
