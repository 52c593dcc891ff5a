#include "panel/DiagnosisCard.h"

namespace tavrin {

namespace {

DiagnosticActionLabel label(DiagnosticSafeAction action) {
    switch (action) {
    case DiagnosticSafeAction::addSearchLocation: return {action, "加入搜索位置…", "folder.badge.plus"};
    case DiagnosticSafeAction::reviewExcludedLocations: return {action, "查看排除位置", "folder.badge.minus"};
    case DiagnosticSafeAction::reauthorizeSearchLocation: return {action, "重新选择并授权…", "lock.open"};
    case DiagnosticSafeAction::refreshSupplementalIndex: return {action, "刷新自选位置清单", "arrow.clockwise"};
    case DiagnosticSafeAction::openIndexSettings: return {action, "打开搜索设置", "gearshape"};
    case DiagnosticSafeAction::recheck: return {action, "重新检测", "stethoscope"};
    }
    return {action, "重新检测", "stethoscope"};
}

}  // namespace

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

std::string diagnosisSymbol(SearchDiagnosticCause cause) {
    switch (cause) {
    case SearchDiagnosticCause::found: return "checkmark.circle.fill";
    case SearchDiagnosticCause::outsideScope: return "folder.badge.questionmark";
    case SearchDiagnosticCause::excludedByScope: return "folder.badge.minus";
    case SearchDiagnosticCause::notIndexed: return "magnifyingglass.circle.fill";
    case SearchDiagnosticCause::unreadable: return "lock.trianglebadge.exclamationmark.fill";
    case SearchDiagnosticCause::notFound: return "questionmark.folder.fill";
    }
    return "questionmark.folder.fill";
}

std::vector<DiagnosticActionLabel> diagnosisActions(SearchDiagnosticCause cause) {
    using enum DiagnosticSafeAction;
    switch (cause) {
    case SearchDiagnosticCause::found: return {label(refreshSupplementalIndex), label(recheck)};
    case SearchDiagnosticCause::outsideScope:
    case SearchDiagnosticCause::notFound: return {label(addSearchLocation), label(recheck)};
    case SearchDiagnosticCause::excludedByScope: return {label(reviewExcludedLocations), label(recheck)};
    case SearchDiagnosticCause::notIndexed: return {label(openIndexSettings), label(recheck)};
    case SearchDiagnosticCause::unreadable: return {label(reauthorizeSearchLocation), label(recheck)};
    }
    return {label(recheck)};
}

}  // namespace tavrin
