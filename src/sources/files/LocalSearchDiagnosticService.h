#pragma once
// Why a file or a typed name is not found, answered without the network and
// without writing anything.
//
// A name diagnosis walks the default locations and the added folders
// itself (hidden entries included, symbolic links never followed, excluded
// and ignored folders never entered), compares every item's name with the
// shared matcher and asks the index probe about the matches. Bounds: it
// stops as incomplete at `totalItemLimit` visited items, leaves a
// first-level subfolder of a root after `subtreeItemLimit` items, and stops
// at five matches. An item diagnosis checks existence, exclusion, scope,
// readability and the index for one item. Each ends in one report (cause,
// title, detail, suggestion, sample paths).
//
// The index probe answers whether the file search returns an item (the
// desktop's index, or our crawler where no indexer runs); the readability
// probe whether this program may read it.
//
// One diagnosis at a time on the service's own serial executor; a
// cancelled diagnosis stops before its next item.

#include "core/async/SerialExecutor.h"
#include "platform/files/FileMetadataIndex.h"
#include "sources/files/SearchDiagnosticService.h"

#include <functional>
#include <memory>

namespace tavrin {

class LocalSearchDiagnosticService final : public SearchDiagnosticService {
public:
    using Probe = std::function<bool(const std::string& path)>;

    struct Options {
        // The home folder and the folders applications are installed in.
        std::vector<Url> defaultRoots;
        Probe indexProbe;
        Probe readabilityProbe = defaultReadabilityProbe;
        int totalItemLimit = SearchDiagnosticService::totalItemLimit;
        int subtreeItemLimit = SearchDiagnosticService::subtreeItemLimit;
    };

    explicit LocalSearchDiagnosticService(Options options);
    ~LocalSearchDiagnosticService() override;

    Task<SearchDiagnosticReport> diagnoseName(std::string name, std::vector<Url> includedRoots,
                                              std::vector<std::string> excludedPaths) override;
    Task<SearchDiagnosticReport> diagnoseFile(Url url, std::vector<Url> includedRoots,
                                              std::vector<std::string> excludedPaths) override;

    // The roots normalised (standardised, links resolved), first of each kept.
    static std::vector<Url> uniqueRoots(const std::vector<Url>& roots);
    static bool defaultReadabilityProbe(const std::string& path);
    // Asks `engine` for the item's name in its folder: true when a hit is the
    // item itself (same path, or same device and inode, as for a hard link).
    // Blocks while the engine answers.
    static Probe indexProbe(std::shared_ptr<platform::FileMetadataIndex> engine);

    // The walk and the verdicts, synchronous, for the executor and tests.
    SearchDiagnosticReport diagnoseNameNow(std::string_view name, const std::vector<Url>& includedRoots,
                                           const std::vector<std::string>& excludedPaths,
                                           const CancellationToken& token) const;
    SearchDiagnosticReport diagnoseFileNow(const Url& url, const std::vector<Url>& includedRoots,
                                           const std::vector<std::string>& excludedPaths) const;

private:
    Options options_;
    SerialExecutor executor_{"tavrin-diagnosis"};
};

}  // namespace tavrin
