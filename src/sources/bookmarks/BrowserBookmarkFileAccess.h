#pragma once
// The BrowserBookmarkAccessing the application uses: reads with
// readBookmarkFile on `background` (a pool or serial executor; the reads
// block) and remembers files through a BrowserBookmarkScopeAccessing.
// The scope and the executor must outlive the object. Stateless otherwise.

#include "core/async/Executor.h"
#include "sources/bookmarks/BrowserBookmarkAccessing.h"
#include "sources/bookmarks/BrowserBookmarkScopeAccessing.h"

namespace tavrin {

class BrowserBookmarkFileAccess final : public BrowserBookmarkAccessing {
public:
    BrowserBookmarkFileAccess(BrowserBookmarkScopeAccessing& scope, Executor& background)
        : scope_(scope), background_(background) {}

    Task<BrowserBookmarkPrepared> prepareFile(Url fileURL, Uuid id, std::string browserName, std::string profileName,
                                              std::optional<BrowserBookmarkSourceFormat> format) override;
    Task<BrowserBookmarkPrepared> prepareSource(BrowserBookmarkSource source) override;

    // The blocking bodies, for callers already off the main thread.
    BrowserBookmarkPrepared prepareFileNow(const Url& fileURL, const Uuid& id, std::string browserName,
                                           std::string profileName, std::optional<BrowserBookmarkSourceFormat> format,
                                           const CancellationToken& cancellation);
    BrowserBookmarkPrepared prepareSourceNow(const BrowserBookmarkSource& source,
                                             const CancellationToken& cancellation);

private:
    BrowserBookmarkScopeAccessing& scope_;
    Executor& background_;
};

}  // namespace tavrin
