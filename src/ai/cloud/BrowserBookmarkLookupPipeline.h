#pragma once
// The natural-language bookmark lookup after the model answered: checks the
// answer against the user's words, builds the plan from those words, and
// searches only the local, decrypted bookmark index: first an exact search
// restricted to the named source and folder, then, when that finds nothing
// and the query is no literal, a ranking of the same restricted entries by
// the on-device assistant. The model never sees a bookmark and never picks
// a row.
//
// One pipeline serves one request of the search model; a second lookup on
// the same pipeline makes the first one stale. A lookup is current while
// its generation is the pipeline's, its task is not cancelled and the
// library's index still has the revision it started with (a re-import
// rebuilds it). Index work runs on `workExecutor` with the lookup's
// cancellation; the lookup itself runs on the caller's (main) executor and
// reads `currentIndex` there.

#include "ai/cloud/CloudBookmarkLookupProtocol.h"
#include "ai/ondevice/OnDeviceSearchAssisting.h"
#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/results/SearchResultItem.h"
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

enum class BrowserBookmarkLookupFailure {
    ambiguousTarget,        // the model found the request ambiguous, or the source name fits several sources
    unsupportedRequest,     // the model refused the request
    invalidReply,           // the answer failed the protocol's checks
    indexUnavailable,       // no bookmark index is loaded
    noMatch,                // nothing in the (restricted) index matches
    onDeviceUnavailable,    // no exact hit, no literal, and no on-device model installed
    indexFailure,           // a search step failed
    invalidOnDeviceResult,  // the on-device suggestions broke their rules
    stale,                  // cancelled, superseded, or the index changed meanwhile
    unsupportedQualifier,   // an exclusion or price condition, or no plan
};

std::string_view toString(BrowserBookmarkLookupFailure failure);

class BrowserBookmarkLookupPipeline {
public:
    using IndexSource = std::function<std::optional<BrowserBookmarkSearchIndex>()>;
    using Rows = std::vector<SearchResultItem>;

    BrowserBookmarkLookupPipeline(IndexSource currentIndex, OnDeviceSearchAssisting& assistant, Executor& workExecutor);

    Task<std::expected<Rows, BrowserBookmarkLookupFailure>> lookup(Bytes reply, std::string sourceText,
                                                                   bool isBookmarkScoped,
                                                                   std::optional<OnDeviceSearchModelFiles> modelFiles);

private:
    bool isCurrent(std::uint64_t generation, const Uuid& revision, const CancellationToken& token) const;

    IndexSource currentIndex_;
    OnDeviceSearchAssisting& assistant_;
    Executor& workExecutor_;
    std::uint64_t generation_ = 0;
};

}  // namespace tavrin
