#pragma once
// The texts shown when nothing is listed: the empty state (symbol, title,
// hint and whether to offer the "why is it not found" check) and the
// searching status line. Texts are the Chinese keys, localised by the view;
// a hint may hold one "%@" to be filled with `hintArgument` after
// localisation.
//
// Each choice reads its table top to bottom and takes the first row that
// holds. "Filtering" means local mode with the result-type bar shown.
//
// Pure; any thread.

#include "panel/PanelViewState.h"

#include <optional>
#include <string>

namespace tavrin {

struct EmptyState {
    std::string symbol;
    std::string title;
    std::string hint;
    std::optional<std::string> hintArgument;  // itself a text to localise
    bool offersDiagnosis = false;

    bool operator==(const EmptyState&) const = default;
};

EmptyState emptyState(const PanelViewState& state);
std::string searchingStatusText(const PanelViewState& state);

}  // namespace tavrin
