#pragma once
// The follow-up actions a diagnosis report can offer, identified by their
// case name. `openIndexSettings` opens the desktop's search and indexing
// settings (there is no system-wide search pane to open otherwise).

#include <string_view>

namespace tavrin {

enum class DiagnosticSafeAction {
    addSearchLocation,
    reviewExcludedLocations,
    reauthorizeSearchLocation,
    refreshSupplementalIndex,
    openIndexSettings,
    recheck,
};

std::string_view toString(DiagnosticSafeAction action);

}  // namespace tavrin
