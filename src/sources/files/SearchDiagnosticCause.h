#pragma once
// Why an item the user looks for is not found.

namespace tavrin {

enum class SearchDiagnosticCause {
    found,
    notFound,
    excludedByScope,
    outsideScope,
    unreadable,
    notIndexed,
};

}  // namespace tavrin
