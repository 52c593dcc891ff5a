/*
 * Maps each diagnostic cause to its name and to the follow-up actions offered for it, and each
 * action to its name. All three functions are plain switches without state, and the actions
 * returned for a cause can be named with the second toString. The switches have no default label,
 * so a compiler that warns about unhandled enumerators can point out a new one missing here.
 */
#include "sources/files/SearchDiagnosticCause.h"

namespace tavrin {

std::string_view toString(SearchDiagnosticCause cause) {
    switch (cause) {
    case SearchDiagnosticCause::available: return "available";
    case SearchDiagnosticCause::outsideScope: return "outsideScope";
    case SearchDiagnosticCause::excluded: return "excluded";
    case SearchDiagnosticCause::notIndexed: return "notIndexed";
    case SearchDiagnosticCause::permission: return "permission";
    case SearchDiagnosticCause::notFound: return "notFound";
    case SearchDiagnosticCause::contentIndex: return "contentIndex";
    case SearchDiagnosticCause::scanIncomplete: return "scanIncomplete";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; it matches the
    // default cause of SearchDiagnosticReport.
    return "notFound";
}

std::vector<DiagnosticSafeAction> diagnosticSafeActions(SearchDiagnosticCause cause) {
    using enum DiagnosticSafeAction;
    switch (cause) {
    case SearchDiagnosticCause::available: return {refreshSupplementalIndex, recheck};
    case SearchDiagnosticCause::outsideScope:
    case SearchDiagnosticCause::notFound: return {addSearchLocation, recheck};
    case SearchDiagnosticCause::excluded: return {reviewExcludedLocations, recheck};
    case SearchDiagnosticCause::notIndexed:
    case SearchDiagnosticCause::contentIndex: return {openIndexSettings, recheck};
    case SearchDiagnosticCause::permission: return {reauthorizeSearchLocation, recheck};
    case SearchDiagnosticCause::scanIncomplete: return {recheck};
    }
    // Even a value outside the enumerators gets recheck, so the list is never empty.
    return {recheck};
}

std::string_view toString(DiagnosticSafeAction action) {
    switch (action) {
    case DiagnosticSafeAction::addSearchLocation: return "addSearchLocation";
    case DiagnosticSafeAction::reviewExcludedLocations: return "reviewExcludedLocations";
    case DiagnosticSafeAction::reauthorizeSearchLocation: return "reauthorizeSearchLocation";
    case DiagnosticSafeAction::refreshSupplementalIndex: return "refreshSupplementalIndex";
    case DiagnosticSafeAction::openIndexSettings: return "openIndexSettings";
    case DiagnosticSafeAction::recheck: return "recheck";
    }
    return "recheck";
}

}  // namespace tavrin
