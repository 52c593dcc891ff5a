#pragma once
// Why an item the user looks for is not found, stored and compared by its
// case name. Each cause offers a fixed list of safe follow-up actions, the
// same in the palette's card and on the settings page.

#include "sources/files/DiagnosticSafeAction.h"

#include <string_view>
#include <vector>

namespace tavrin {

enum class SearchDiagnosticCause {
    available,
    outsideScope,
    excluded,
    notIndexed,
    permission,
    notFound,
    contentIndex,
    scanIncomplete,
};

// The case name ("available", "outsideScope", ...).
std::string_view toString(SearchDiagnosticCause cause);
// The actions a report of `cause` offers, in button order; always ends
// with `recheck`.
std::vector<DiagnosticSafeAction> diagnosticSafeActions(SearchDiagnosticCause cause);

}  // namespace tavrin
