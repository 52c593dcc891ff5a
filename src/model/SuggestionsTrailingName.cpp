// Candidates for a query that ends in a few stray Latin letters after a
// Chinese name: the files and folders whose names match the Chinese core,
// from the own directory index and then from the file-name search (which
// gets at most 2.5 s). Duplicates between the two are left to the caller,
// which keeps the first item of each path. The caller publishes only while
// isCurrentLocalQuery() still holds for the text and generation it began
// with.

#include "model/SearchAppModel.h"

#include "core/stores/PersistenceKeys.h"
#include "core/text/SearchTextProfile.h"
#include "model/TextPredicates_p.h"

#include <utility>

namespace tavrin {

namespace {

constexpr std::size_t typoIndexLimit = 40;

// Files and folders of any type, anywhere: only the name decides.
LocalItemFilter anyFileOrFolder() {
    LocalItemFilter filter;
    filter.allowedKinds = {SearchResultKind::file, SearchResultKind::folder};
    filter.typeDescription = "文件";
    return filter;
}

}  // namespace

Task<std::vector<IndexedItem>> SearchAppModel::trailingNameTypoCandidates(std::string core) {
    if (state_.trailingNameTypoCandidateLookup) co_return co_await state_.trailingNameTypoCandidateLookup(core);
    const LocalItemFilter filter = anyFileOrFolder();
    auto rows = co_await services_.directoryNameIndex->searchNames(core, &filter, {}, {}, typoIndexLimit);
    std::vector<IndexedItem> items;
    for (const auto& row : rows) {
        if (!row.url) continue;
        if (row.kind != SearchResultKind::file && row.kind != SearchResultKind::folder) continue;
        IndexedItem item{.id = row.id, .title = row.title, .url = *row.url, .kind = row.kind};
        item.contentModificationDate = row.contentModificationDate;
        item.lastUsedDate = row.lastUsedDate;
        item.searchProfile = SearchTextProfile::forName(row.title);
        item.persistenceKey = hashedPersistenceKey(row.id);
        items.push_back(std::move(item));
    }
    auto found = co_await spotlightFinalItems(std::move(core), filter);
    items.insert(items.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    co_return items;
}

bool SearchAppModel::isCurrentLocalQuery(std::string_view text, Uuid generation, const CancellationToken& token) const {
    if (token.isCancelled()) return false;
    if (state_.mode.get() != SearchMode::local) return false;
    if (state_.searchGeneration.get() != generation) return false;
    return model_detail::trimmed(state_.query.get()) == text;
}

}  // namespace tavrin
