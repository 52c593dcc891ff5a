/*
 * Maps one key press and the panel's state to a command, without carrying it out. `routeKey` asks
 * the early rows first, then handles the arrows and Esc, and leaves the rest to the shortcuts. The
 * order is part of the behaviour, since an early row can take a key that a later one would also
 * accept. An empty optional from the early rows means that none decided; a passed route is a
 * decision and ends the search.
 */
#include "panel/KeyRouting.h"

#include <charconv>
#include <optional>

namespace tavrin {

namespace {

// Masks the flags for the Tab rows, so bits other than these four do not get in the way there,
// unlike in `exactly`.
constexpr std::uint64_t holdModifiers =
    PaletteKey::commandFlag | PaletteKey::optionFlag | PaletteKey::controlFlag | PaletteKey::shiftFlag;
// Shift is left out: with file details open, a key held with Shift alone counts as plain and is
// swallowed.
constexpr std::uint64_t commandLikeModifiers = PaletteKey::commandFlag | PaletteKey::optionFlag | PaletteKey::controlFlag;

// With no command the key is swallowed: nothing happens, and the focused control does not see it
// either.
KeyRoute consumed(KeyCommand command = KeyCommand::none) { return {command, true}; }
KeyRoute passed() { return {KeyCommand::none, false}; }

std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number that fits an int. "1a" stops early and is refused, as is an
    // empty text; "-1" is read, and the callers' range checks turn it away.
    if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

bool exactly(const PaletteKey& key, std::uint64_t flag) { return key.flags == flag; }

// Rows 1 to 9: the preview, other windows, composition, Tab and file details.
std::optional<KeyRoute> routeBeforeCommands(const PaletteKey& key, const PanelViewState& state) {
    const bool escape = key.keyCode == PaletteKey::escapeKey;
    const bool arrow = key.keyCode == PaletteKey::upKey || key.keyCode == PaletteKey::downKey;
    // The preview comes first, so none of the palette's state affects its keys.
    if (key.target == PaletteKey::Target::preview) {
        const bool commandY = exactly(key, PaletteKey::commandFlag) && key.characters == "y";
        return escape || commandY ? consumed(KeyCommand::closePreviewAndRefocus) : passed();
    }
    // The confirmation of AI context is a sheet over the palette: its keys are its own.
    if (key.target == PaletteKey::Target::otherWindow || state.pendingAIContext) return passed();
    // Only Esc and the arrows stop here. Other keys go on, so Ctrl+K still reaches its row while
    // the action list is open.
    if ((key.isComposing || state.isShowingActions) && (escape || arrow)) {
        return state.isShowingActions && escape ? consumed(KeyCommand::closeActions) : passed();
    }
    if (key.keyCode == PaletteKey::tabKey && key.queryFieldFocused && !key.isComposing && !state.isShowingActions) {
        const std::uint64_t held = key.flags & holdModifiers;
        if (held == 0) {
            // A held Tab is swallowed after its first press, so it does not run through the modes.
            // Tab with Ctrl or Alt matches neither branch and goes on.
            if (key.isRepeat) return consumed();
            return consumed(state.hasFocusableBanner ? KeyCommand::focusBanner : KeyCommand::cycleModeForward);
        }
        if (held == PaletteKey::shiftFlag) return consumed(key.isRepeat ? KeyCommand::none : KeyCommand::cycleModeBackward);
    }
    if (state.fileDetails) {
        if (key.keyCode == PaletteKey::returnKey && key.flags == 0) return consumed(KeyCommand::openFileDetailsTarget);
        if (escape) return consumed(KeyCommand::closeFileDetails);
        if ((key.flags & commandLikeModifiers) == 0) return consumed();
    }
    return std::nullopt;
}

// Rows 13 to 23: the modifier shortcuts.
KeyRoute routeShortcut(const PaletteKey& key, const PanelViewState& state) {
    const bool command = exactly(key, PaletteKey::commandFlag);
    if (command) {
        // Ctrl+3 gives index 2. Ctrl+5 fails the range, matches no later row and is passed.
        if (auto n = wholeNumber(key.characters); n && *n >= 1 && *n <= 4) {
            KeyRoute route = consumed(KeyCommand::switchMode);
            route.mode = allSearchModes[static_cast<std::size_t>(*n - 1)];
            return route;
        }
    }
    if (exactly(key, PaletteKey::optionFlag)) {
        if (auto n = wholeNumber(key.characters); n && *n >= 1 && *n <= 5) {
            const LocalResultFilter filter = allLocalResultFilters[static_cast<std::size_t>(*n - 1)];
            // A type without results is swallowed rather than passed, so the digit does not reach
            // the query field. `all` may be chosen even with no results.
            if (filter != LocalResultFilter::all && state.localResultCount(filter) <= 0) return consumed();
            KeyRoute route = consumed(KeyCommand::setResultFilter);
            route.filter = filter;
            return route;
        }
    }
    if (command && key.characters == "y") return consumed(KeyCommand::togglePreview);
    if (command && key.characters == "q") return consumed(KeyCommand::quitApplication);
    if (command && key.characters == ",") return consumed(KeyCommand::openSettings);
    if (command && key.characters == "i") return consumed(state.selectedResult() ? KeyCommand::showFileDetails : KeyCommand::none);
    if (command && key.characters == "k") return consumed(KeyCommand::toggleActions);
    // If a condition fails, the key ends up passed, which leaves Ctrl+C to the focused control,
    // for example to copy selected text.
    if (command && key.characters == "c" && state.calculation && key.queryFieldFocused && key.queryFieldSelectionEmpty) {
        return consumed(KeyCommand::copyCalculationResult);
    }
    if (command && key.keyCode == PaletteKey::returnKey) {
        return consumed(state.selectedResult() ? KeyCommand::revealSelection : KeyCommand::none);
    }
    if (exactly(key, PaletteKey::controlFlag) && key.keyCode == PaletteKey::returnKey) {
        // The order is the priority when several are possible. With none possible the key is
        // passed, unlike Ctrl+Return without a selection, which is swallowed.
        if (state.canExecuteResolvedIntentPlan) return consumed(KeyCommand::confirmIntentPlan);
        if (state.canRequestCloudSemanticEnhancement) return consumed(KeyCommand::requestCloudSemanticEnhancement);
        if (state.canSearchOriginalLocalText) return consumed(KeyCommand::searchOriginalLocalText);
    }
    return passed();
}

}  // namespace

KeyRoute routeKey(const PaletteKey& key, const PanelViewState& state) {
    // Must come first: the arrows below do not check for composition or an open action list,
    // because the early rows have already taken those cases.
    if (auto early = routeBeforeCommands(key, state)) return *early;
    if (key.keyCode == PaletteKey::upKey) return state.isBannerFocused ? passed() : consumed(KeyCommand::moveSelectionUp);
    if (key.keyCode == PaletteKey::downKey) {
        return state.isBannerFocused ? passed() : consumed(KeyCommand::moveSelectionDown);
    }
    if (key.keyCode == PaletteKey::escapeKey) {
        return consumed(state.isShowingActions ? KeyCommand::closeActions : KeyCommand::hidePalette);
    }
    return routeShortcut(key, state);
}

}  // namespace tavrin
