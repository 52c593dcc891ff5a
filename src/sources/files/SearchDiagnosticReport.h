#pragma once
// The explanation of why an item is not found, as the panel and the settings
// page show it. A value compared field by field.

#include "sources/files/SearchDiagnosticCause.h"

#include <string>
#include <vector>

namespace tavrin {

struct SearchDiagnosticReport {
    SearchDiagnosticCause cause = SearchDiagnosticCause::notFound;
    std::string title;
    std::string detail;
    std::string suggestion;
    std::vector<std::string> samplePaths;

    bool operator==(const SearchDiagnosticReport&) const = default;
};

}  // namespace tavrin
