#pragma once
// The footer of the expanded palette: the hot-key hint (drawn by the view),
// then a stop button while an AI answer streams or AI understanding is being
// asked for, else the key hints; then "Esc 关闭". Texts are Chinese keys.
//
// Pure; any thread.

#include "model/shell/HotKeySettingsStoring.h"
#include "panel/PanelViewState.h"

#include <string>
#include <vector>

namespace tavrin {

enum class FooterStop { none, aiAnswer, cloudUnderstanding };

struct FooterContent {
    FooterStop stop = FooterStop::none;
    std::string stopTitle;             // "停止生成" or "停止" when `stop` is set
    std::vector<std::string> keyHints;  // empty when a stop button is shown
    std::string closeHint = "Esc 关闭";

    bool operator==(const FooterContent&) const = default;
};

FooterContent footerContent(const PanelViewState& state);

// The hot-key hint's formats ("%@" is the key), full and compact: the key
// that shows the palette, or, while it is not in use, why, in the words of
// the notice and the settings for the same cause.
struct HotKeyHintFormats {
    const char* full;
    const char* compact;
};
HotKeyHintFormats hotKeyHintFormats(const PanelViewState& state);
// Fills the snapshot's palette key from its store: the key as displayed,
// whether it is in use and, when not, the store's cause.
void describePaletteHotKey(PanelViewState& state, const HotKeySettingsStoring& store);

// The compact row of the collapsed palette: the hint after the hot key.
inline constexpr const char* compactInstruction = "输入应用或文件名，回车打开";

}  // namespace tavrin
