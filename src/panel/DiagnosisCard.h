#pragma once
// The card that explains why a name is not found: a symbol per cause and the
// safe follow-up actions it offers, always ending with "重新检测". Chinese
// keys; pure.

#include "sources/files/DiagnosticSafeAction.h"
#include "sources/files/SearchDiagnosticCause.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct DiagnosticActionLabel {
    DiagnosticSafeAction action = DiagnosticSafeAction::recheck;
    std::string title;
    std::string symbol;

    bool operator==(const DiagnosticActionLabel&) const = default;
};

std::string diagnosisSymbol(SearchDiagnosticCause cause);
std::vector<DiagnosticActionLabel> diagnosisActions(SearchDiagnosticCause cause);
// The label and symbol of one action.
DiagnosticActionLabel diagnosisActionLabel(DiagnosticSafeAction action);

}  // namespace tavrin
