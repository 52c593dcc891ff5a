#pragma once
// File and folder search by name over the user's folders (on Linux our own
// file search stands where the system metadata index would be).
//
// One search runs at a time: starting a search stops the previous one, whose
// completion is then never called again; cancel() stops the running search
// and drops any pending partial delivery. The completion runs on the main
// thread, possibly first with partial batches (isFinal false) and then
// exactly once with isFinal true; every call carries the whole answer so far.
// A search with nothing to look for, or one that cannot start, completes at
// once with no items and isFinal true.
//
// Main thread only.

#include "core/results/IndexedItem.h"
#include "core/url/Url.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalItemFilter;

class SpotlightNameSearchProvider {
public:
    using Completion = std::function<void(std::vector<IndexedItem> items, bool isFinal)>;
    using AliasesByID = std::map<std::string, std::vector<std::string>>;

    virtual ~SpotlightNameSearchProvider() = default;

    // `filter` may be null (no item filter); `aliases` are the user's aliases
    // by persistence key that may also match a name.
    virtual void search(std::string_view query, const std::vector<Url>& scopes,
                        const std::vector<std::string>& excludedPaths, const LocalItemFilter* filter,
                        const AliasesByID& aliases, const std::vector<std::string>& nameTerms,
                        Completion completion) = 0;
    // Safe when nothing runs.
    virtual void cancel() = 0;
};

}  // namespace tavrin
