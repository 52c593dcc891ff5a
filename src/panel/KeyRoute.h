#pragma once
// What the palette does with one key press: a command and whether the key
// is consumed (swallowed) or passed on to the focused control.

#include "core/results/SearchMode.h"
#include "sources/files/LocalResultFilter.h"

namespace tavrin {

enum class KeyCommand {
    none,
    closePreviewAndRefocus,  // close the preview, raise the palette, focus the query field
    closeActions,
    focusBanner,
    cycleModeForward,  // then reset focus
    cycleModeBackward,  // then reset focus
    openFileDetailsTarget,
    closeFileDetails,
    moveSelectionUp,
    moveSelectionDown,
    hidePalette,
    switchMode,       // to `mode`
    setResultFilter,  // to `filter`
    togglePreview,
    quitApplication,
    showFileDetails,
    toggleActions,
    copyCalculationResult,
    revealSelection,
    confirmIntentPlan,
    requestCloudSemanticEnhancement,
    searchOriginalLocalText,
    openSettings,
};

struct KeyRoute {
    KeyCommand command = KeyCommand::none;
    bool consumed = false;
    SearchMode mode = SearchMode::local;
    LocalResultFilter filter = LocalResultFilter::all;

    bool operator==(const KeyRoute&) const = default;
};

}  // namespace tavrin
