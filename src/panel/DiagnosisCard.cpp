/*
 * Maps diagnosis causes and follow-up actions to the symbols and Chinese keys the card shows. The
 * action list for a cause comes from diagnosticSafeActions, and each entry is then given its label
 * here, so wording and choice of actions can change separately.
 */
#include "panel/DiagnosisCard.h"

namespace tavrin {

DiagnosticActionLabel diagnosisActionLabel(DiagnosticSafeAction action) {
    switch (action) {
    case DiagnosticSafeAction::addSearchLocation: return {action, "加入搜索位置…", "folder.badge.plus"};
    case DiagnosticSafeAction::reviewExcludedLocations: return {action, "查看排除位置", "folder.badge.minus"};
    case DiagnosticSafeAction::reauthorizeSearchLocation: return {action, "重新选择并授权…", "lock.open"};
    case DiagnosticSafeAction::refreshSupplementalIndex: return {action, "刷新自选位置清单", "arrow.clockwise"};
    case DiagnosticSafeAction::openIndexSettings: return {action, "打开搜索设置", "gearshape"};
    case DiagnosticSafeAction::recheck: return {action, "重新检测", "stethoscope"};
    }
    // A value outside the enumerators keeps its own action but borrows the wording of recheck, so
    // the title is never empty.
    return {action, "重新检测", "stethoscope"};
}

std::string diagnosisSymbol(SearchDiagnosticCause cause) {
    switch (cause) {
    case SearchDiagnosticCause::available: return "checkmark.circle.fill";
    case SearchDiagnosticCause::outsideScope: return "folder.badge.questionmark";
    case SearchDiagnosticCause::excluded: return "folder.badge.minus";
    case SearchDiagnosticCause::notIndexed: return "magnifyingglass.circle.fill";
    case SearchDiagnosticCause::permission: return "lock.trianglebadge.exclamationmark.fill";
    case SearchDiagnosticCause::notFound: return "questionmark.folder.fill";
    case SearchDiagnosticCause::contentIndex: return "doc.text.magnifyingglass";
    case SearchDiagnosticCause::scanIncomplete: return "hourglass.badge.exclamationmark";
    }
    // The same symbol as notFound, for a value outside the enumerators.
    return "questionmark.folder.fill";
}

std::vector<DiagnosticActionLabel> diagnosisActions(SearchDiagnosticCause cause) {
    std::vector<DiagnosticActionLabel> labels;
    // Order and length follow diagnosticSafeActions exactly; nothing is added, sorted or dropped
    // here, so the closing recheck entry has to come from that function.
    for (DiagnosticSafeAction action : diagnosticSafeActions(cause)) labels.push_back(diagnosisActionLabel(action));
    return labels;
}

}  // namespace tavrin
