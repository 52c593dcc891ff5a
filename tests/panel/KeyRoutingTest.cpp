/*
 * Feeds key presses and palette states to routeKey and checks the route that comes back: a
 * command, whether the key is consumed, and for number shortcuts the mode or filter chosen. Small
 * builders make a key and a result row, and the states are mostly copies of one plain state with a
 * single condition added, so the same key can be compared across them. A route without a command
 * still says something: consumed swallows the key, and not consumed leaves it to the text field,
 * list, sheet or input method that has the focus.
 */
#include "panel/KeyRouting.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The row names below speak of the keys on the keyboard: commandFlag is their Ctrl, optionFlag
// their Alt and controlFlag their Super. So ctl is not the Ctrl key.
constexpr auto cmd = PaletteKey::commandFlag;
constexpr auto opt = PaletteKey::optionFlag;
constexpr auto ctl = PaletteKey::controlFlag;
constexpr auto shift = PaletteKey::shiftFlag;

// Letters and digits are passed with code 0 and told apart by their characters; Esc, Tab, Return
// and the arrows are passed by code with no characters. The key counts as typed in the query field
// unless a test changes that afterwards.
PaletteKey key(std::uint32_t code, std::uint64_t flags = 0, std::string chars = "") {
    PaletteKey k;
    k.keyCode = code;
    k.flags = flags;
    k.characters = std::move(chars);
    k.queryFieldFocused = true;
    return k;
}

SearchResultItem file() {
    SearchResultItem item;
    item.id = "file:/tmp/a.txt";
    item.kind = SearchResultKind::file;
    return item;
}

TEST(KeyRouting, TableOfKeys) {
    PanelViewState plain;
    plain.results = {file()};
    // Each variant copies the plain state before changing it, so a different route for the same
    // key comes from that one change.
    PanelViewState actions = plain;
    actions.isShowingActions = true;
    PanelViewState details = plain;
    details.fileDetails = FileDetails{.url = Url::fromFilePath("/tmp/a.txt"), .name = "a.txt"};
    PanelViewState banner = plain;
    banner.hasFocusableBanner = true;
    PanelViewState bannerFocused = plain;
    bannerFocused.isBannerFocused = true;
    PanelViewState calc = plain;
    calc.calculation = CalculationPresentation{"1+2", "3", "="};
    PanelViewState onlyApps = plain;
    // In tab order: one result in all, one application and no files, which is why Alt+2 works on
    // this state and Alt+3 does not.
    onlyApps.localResultCounts = {1, 1, 0, 0, 0};
    PanelViewState empty;
    PanelViewState cloudAndOriginal = plain;
    cloudAndOriginal.canRequestCloudSemanticEnhancement = true;
    cloudAndOriginal.canSearchOriginalLocalText = true;
    PanelViewState plan = cloudAndOriginal;
    // Adds a third offer to the two already there, so Super+Return has to choose: the plan wins
    // here, and without it the cloud request comes before the search for the original text.
    plan.canExecuteResolvedIntentPlan = true;
    PanelViewState sheet = plain;
    sheet.pendingAIContext = PendingAIContext{};

    PaletteKey composingEscape = key(PaletteKey::escapeKey);
    // Sent to the plain state, where the same Esc would otherwise hide the palette; while text is
    // being composed it must reach the input method.
    composingEscape.isComposing = true;
    PaletteKey repeatedTab = key(PaletteKey::tabKey);
    repeatedTab.isRepeat = true;
    PaletteKey previewEscape = key(PaletteKey::escapeKey);
    previewEscape.target = PaletteKey::Target::preview;
    PaletteKey previewLetter = key(0, 0, "a");
    previewLetter.target = PaletteKey::Target::preview;
    PaletteKey selectedCopy = key(0, cmd, "c");
    // With text selected, Ctrl+C has to stay with the field even though the state has a
    // calculation to copy.
    selectedCopy.queryFieldSelectionEmpty = false;

    struct Case {
        const char* name;
        PaletteKey key;
        // Points to one of the states above, which live until the test ends, so many rows can
        // share a state without copying it.
        const PanelViewState* state;
        KeyCommand command;
        bool consumed;
    };
    // The rows fix which condition wins. Esc hides the plain palette, but closes the action list
    // or the details when one is open, and is left alone while composing or while the confirmation
    // sheet is up. Shortcuts want exactly their modifier: Ctrl+2 switches the mode, Ctrl+Shift+2
    // does not, and the keypad flag counts as an extra modifier too. Over the details, keys
    // without a meaning are consumed so that they do not reach the query.
    const Case cases[] = {
        {"Esc in the preview closes it", previewEscape, &plain, KeyCommand::closePreviewAndRefocus, true},
        {"letters go to the preview", previewLetter, &plain, KeyCommand::none, false},
        {"Esc while composing goes to the input method", composingEscape, &plain, KeyCommand::none, false},
        {"Esc with the action list closes only the list", key(PaletteKey::escapeKey), &actions, KeyCommand::closeActions, true},
        {"Down with the action list belongs to the list", key(PaletteKey::downKey), &actions, KeyCommand::none, false},
        {"Tab cycles forward", key(PaletteKey::tabKey), &plain, KeyCommand::cycleModeForward, true},
        {"Shift+Tab cycles backward", key(PaletteKey::tabKey, shift), &plain, KeyCommand::cycleModeBackward, true},
        {"a held Tab changes nothing", repeatedTab, &plain, KeyCommand::none, true},
        {"Tab moves to a banner", key(PaletteKey::tabKey), &banner, KeyCommand::focusBanner, true},
        {"Return opens the details target", key(PaletteKey::returnKey), &details, KeyCommand::openFileDetailsTarget, true},
        {"Esc closes the details", key(PaletteKey::escapeKey, cmd), &details, KeyCommand::closeFileDetails, true},
        {"letters are swallowed by the details", key(0, 0, "x"), &details, KeyCommand::none, true},
        {"Ctrl+K still works over the details", key(0, cmd, "k"), &details, KeyCommand::toggleActions, true},
        {"Up moves the selection", key(PaletteKey::upKey), &plain, KeyCommand::moveSelectionUp, true},
        {"Down passes to a focused banner", key(PaletteKey::downKey), &bannerFocused, KeyCommand::none, false},
        {"Esc hides", key(PaletteKey::escapeKey), &plain, KeyCommand::hidePalette, true},
        {"Ctrl+2 switches mode", key(0, cmd, "2"), &plain, KeyCommand::switchMode, true},
        {"Ctrl+5 is not a mode", key(0, cmd, "5"), &plain, KeyCommand::none, false},
        {"Ctrl+Shift+2 is not exactly Ctrl", key(0, cmd | shift, "2"), &plain, KeyCommand::none, false},
        {"Alt+2 chooses applications", key(0, opt, "2"), &onlyApps, KeyCommand::setResultFilter, true},
        {"Alt+3 without files is swallowed", key(0, opt, "3"), &onlyApps, KeyCommand::none, true},
        {"Alt+1 always chooses all", key(0, opt, "1"), &empty, KeyCommand::setResultFilter, true},
        {"Ctrl+Y previews", key(0, cmd, "y"), &plain, KeyCommand::togglePreview, true},
        {"Ctrl+Q quits", key(0, cmd, "q"), &plain, KeyCommand::quitApplication, true},
        {"Ctrl+, opens the settings", key(0, cmd, ","), &plain, KeyCommand::openSettings, true},
        {"Ctrl+Shift+, is not exactly Ctrl", key(0, cmd | shift, ","), &plain, KeyCommand::none, false},
        {"Ctrl+I without a row does nothing", key(0, cmd, "i"), &empty, KeyCommand::none, true},
        {"Ctrl+I shows details", key(0, cmd, "i"), &plain, KeyCommand::showFileDetails, true},
        {"Ctrl+C copies the calculation", key(0, cmd, "c"), &calc, KeyCommand::copyCalculationResult, true},
        {"Ctrl+C with selected text copies the text", selectedCopy, &calc, KeyCommand::none, false},
        {"Ctrl+C without a calculation", key(0, cmd, "c"), &plain, KeyCommand::none, false},
        {"Ctrl+Return reveals", key(PaletteKey::returnKey, cmd), &plain, KeyCommand::revealSelection, true},
        {"Super+Return runs a plan first", key(PaletteKey::returnKey, ctl), &plan, KeyCommand::confirmIntentPlan, true},
        {"Super+Return asks the AI next", key(PaletteKey::returnKey, ctl), &cloudAndOriginal,
         KeyCommand::requestCloudSemanticEnhancement, true},
        {"Super+Return with nothing offered passes", key(PaletteKey::returnKey, ctl), &plain, KeyCommand::none, false},
        {"plain Return reaches the field", key(PaletteKey::returnKey), &plain, KeyCommand::none, false},
        {"a keypad digit spoils Ctrl", key(0, cmd | PaletteKey::numericPadFlag, "1"), &plain, KeyCommand::none, false},
        {"Esc belongs to the confirmation sheet", key(PaletteKey::escapeKey), &sheet, KeyCommand::none, false},
        {"Return belongs to the confirmation sheet", key(PaletteKey::returnKey), &sheet, KeyCommand::none, false},
        {"Tab stays in the confirmation sheet", key(PaletteKey::tabKey), &sheet, KeyCommand::none, false},
        {"Down stays in the confirmation sheet", key(PaletteKey::downKey), &sheet, KeyCommand::none, false},
    };
    for (const Case& c : cases) {
        const KeyRoute route = routeKey(c.key, *c.state);
        EXPECT_EQ(route.command, c.command) << c.name;
        // Checked apart from the command, since a swallowed key and a passed key both carry none:
        // a held Tab is consumed, a plain Return is not.
        EXPECT_EQ(route.consumed, c.consumed) << c.name;
    }
}

TEST(KeyRouting, NumbersPickTheModeAndFilter) {
    PanelViewState state;
    // Every kind has results, so no Alt+digit is swallowed for an empty filter as Alt+3 is in the
    // table above.
    state.localResultCounts = {3, 1, 1, 1, 1};
    // Digits count from 1 in tab order: with Ctrl, "4" is the fourth mode, ai; with Alt, "5" is
    // the fifth filter, bookmarks.
    EXPECT_EQ(routeKey(key(0, cmd, "4"), state).mode, SearchMode::ai);
    EXPECT_EQ(routeKey(key(0, cmd, "1"), state).mode, SearchMode::local);
    EXPECT_EQ(routeKey(key(0, opt, "5"), state).filter, LocalResultFilter::bookmarks);
    EXPECT_EQ(routeKey(key(0, opt, "4"), state).filter, LocalResultFilter::folders);
}

}  // namespace
}  // namespace tavrin
