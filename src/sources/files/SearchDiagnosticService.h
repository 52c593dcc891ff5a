#pragma once
// Explains why a file or a name is not found (scopes, exclusions, readability,
// the item limits of the own index: 250000 items in all, 40000 per subtree).
// Work runs on the service's own executor; callers await the answers.

#include "core/async/Task.h"
#include "core/url/Url.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <string>

namespace tavrin {

class SearchDiagnosticService {
public:
    static constexpr int totalItemLimit = 250000;
    static constexpr int subtreeItemLimit = 40000;

    virtual ~SearchDiagnosticService() = default;

    virtual Task<SearchDiagnosticReport> diagnoseName(std::string name) = 0;
    virtual Task<SearchDiagnosticReport> diagnoseFile(Url url) = 0;
};

}  // namespace tavrin
