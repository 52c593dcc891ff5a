#pragma once
// Explains why a file or a name is not found (scopes, exclusions, readability,
// the item limits of the own index: 250000 items in all, 40000 per subtree).
// Work runs on the service's own executor; callers await the answers.

#include "core/async/Task.h"
#include "core/url/Url.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <string>
#include <vector>

namespace tavrin {

class SearchDiagnosticService {
public:
    static constexpr int totalItemLimit = 250000;
    static constexpr int subtreeItemLimit = 40000;

    virtual ~SearchDiagnosticService() = default;

    // Checks a typed name, or one file or folder, against the default
    // locations, the user's added folders and the excluded paths. Always
    // answers with a report; missing or unreadable items are causes in it.
    virtual Task<SearchDiagnosticReport> diagnoseName(std::string name, std::vector<Url> includedRoots,
                                                      std::vector<std::string> excludedPaths) = 0;
    virtual Task<SearchDiagnosticReport> diagnoseFile(Url url, std::vector<Url> includedRoots,
                                                      std::vector<std::string> excludedPaths) = 0;
};

}  // namespace tavrin
