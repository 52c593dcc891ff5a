#pragma once
// The palette window as the shell drives it: the search panel controller
// over the search model. Both are built, hidden, once the launch has drawn
// what it shows (prepareOnceLaunchSettles), or on first use when that comes
// sooner, since the model may be built only once the launch sequence has
// loaded the persistence key; until then the palette is not visible. Main
// thread only.

#include "app/PanelControlling.h"
#include "model/shell/AccessibilityAnnouncer.h"
#include "platform/files/FileTypeDescriber.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class AppLocalization;
class Executor;
class SearchAppModel;
class SearchAppModelPalette;
class SearchPanelController;

class PalettePanel final : public PanelControlling, public AccessibilityAnnouncer {
public:
    using ModelFactory = std::function<SearchAppModel&()>;

    PalettePanel(ModelFactory model, Executor& mainExecutor, AppLocalization& localization,
                 std::function<void()> quit);
    ~PalettePanel() override;

    void show(SearchMode mode) override;
    void hide() override;
    bool isVisible() const override;
    void bringToFront() override;
    void orderOutForCapture(std::function<void()> gone) override;
    // The model's announcements reach screen readers through the palette
    // (dropped while the palette is not built yet).
    void announce(std::string_view text) override;

    // Gives the window a taskbar entry (a regular application).
    void showInTaskbar();
    // Light or dark as the desktop prefers; until set, the palette follows
    // the application palette.
    void setDarkAppearance(bool dark);
    // Reads the program in front as the palette opens.
    void setFrontProcessReader(std::function<std::optional<std::int32_t>()> reader) { frontProcess_ = std::move(reader); }
    // Finds the kinds of the files the preview shows as a card, from any
    // thread (QuickLookController::fileTypes); set before the palette is first shown.
    void setFileTypes(std::shared_ptr<const platform::FileTypeDescriber> fileTypes) { fileTypes_ = std::move(fileTypes); }
    // The desktop asks for reduced motion: fades and animated resizing stop.
    void setReduceMotion(bool reduce);
    // Runs `action` from the event loop once the palette's first frame is on
    // screen, or at the loop's next turn when the palette is not showing:
    // work the first frame does not need waits for it.
    void afterFirstFrame(std::function<void()> action);
    // Builds the palette, hidden (its window, its views, then its list part),
    // once every window the launch showed has drawn its first frame (or
    // waited a second for it) and the event loop has had a turn of its own:
    // the first summon then only shows it, and no frame of the launch
    // waits for the build. Call once the launch sequence has run.
    void prepareOnceLaunchSettles();
    // Builds the palette, hidden, now (nothing when it is built).
    void prepare();

private:
    SearchPanelController& controller();

    ModelFactory model_;
    Executor& mainExecutor_;
    AppLocalization& localization_;
    std::function<void()> quit_;
    std::function<std::optional<std::int32_t>()> frontProcess_;
    bool showInTaskbar_ = false;
    std::optional<bool> darkAppearance_;
    bool reduceMotion_ = false;
    std::shared_ptr<const platform::FileTypeDescriber> fileTypes_;
    std::unique_ptr<SearchAppModelPalette> palette_;
    std::unique_ptr<SearchPanelController> controller_;
};

}  // namespace tavrin
