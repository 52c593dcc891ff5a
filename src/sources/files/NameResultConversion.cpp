/*
 * Converts hits in one pass that tests the path first, then the filter's attributes, then the
 * text. Values the engine left unknown travel as empty optionals and are filled from disk at two
 * points: before the filter, for what it has to judge, and after the match, for files about to be
 * returned. Alias matches and ordinary matches gather in separate lists, joined at the end with
 * the aliases in front.
 */
#include "sources/files/NameResultConversion.h"

#include "core/results/ResultIdPrefix.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/Matcher.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/TagAttribute.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>

namespace tavrin {

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// After a successful read all three are set, the size of a directory included; after a failed one
// all are empty.
struct DiskValues {
    std::optional<bool> isDirectory;
    std::optional<std::int64_t> size;
    std::optional<SystemTime> modified;
};

// Follows a final symbolic link, as a URL's resource values do.
DiskValues readDiskValues(const std::string& path) {
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return {};
    // Both parts are added as nanoseconds first; the cast below then drops whatever is finer than
    // the system clock's tick.
    const auto modified = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return {.isDirectory = S_ISDIR(info.st_mode),
            .size = static_cast<std::int64_t>(info.st_size),
            .modified = SystemTime(std::chrono::duration_cast<SystemTime::duration>(modified))};
}

// Judged by the extension alone, in any letter case: "/Apps/Mail.APP" counts, whatever is on disk
// there.
bool isApplicationBundle(std::string_view path) {
    std::string extension(pathExtension(path));
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can take in non-ASCII names.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "app";
}

// An empty result means there is no text to match, which indexedItems treats as its own case. The
// query "report" with the terms "report" and "pdf" gives two prepared queries, not three.
std::vector<PreparedSearchQuery> preparedQueries(const NameResultConversion& conversion) {
    std::vector<std::string> texts;
    if (!conversion.query.empty()) texts.push_back(conversion.query);
    for (const auto& term : conversion.nameTerms) {
        if (!term.empty() && std::find(texts.begin(), texts.end(), term) == texts.end()) texts.push_back(term);
    }
    std::vector<PreparedSearchQuery> prepared;
    for (const auto& text : texts) prepared.push_back(PreparedSearchQuery::make(text));
    return prepared;
}

// "/a/b/" gives "b". The root "/" keeps its slash through the trimming and then gives an empty
// name.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::vector<IndexedItem> indexedItems(const std::vector<platform::FileMetadataHit>& hits,
                                      const NameResultConversion& conversion) {
    const std::vector<PreparedSearchQuery> prepared = preparedQueries(conversion);
    // Borrowed and possibly null; null means no attribute conditions, and the filter must outlive
    // this call.
    const LocalItemFilter* filter = conversion.filter;
    std::unordered_set<std::string> seen;
    std::vector<IndexedItem> main, aliased;
    std::set<std::string> foundAliasKeys;
    const NormalSearchScopes scopes =
        normalSearchScopes(conversion.defaultLocations, conversion.scopes, conversion.excludedPaths);
    for (const auto& hit : hits) {
        if (!hit.path.starts_with('/')) continue;
        const Url url = Url::fromFilePath(hit.path);
        if (!isShownInSearch(normalSearchPath(url), scopes)) continue;
        // Paths are compared byte for byte. A path is recorded before the filter and the text are
        // tested, so a repeat is dropped even when its first occurrence was rejected later.
        if (!seen.insert(hit.path).second) continue;

        std::optional<bool> isDirectory = hit.isDirectory;
        std::optional<std::int64_t> size = hit.size;
        std::optional<SystemTime> modified = hit.modified;
        // The size is worth a disk read here only if the engine gave none and the filter has a
        // bound on it; the date below follows the same rule.
        const bool needsSize = !size && filter &&
                               (filter->minimumFileSizeExclusive || filter->maximumFileSizeExclusive);
        const bool needsDate = !modified && filter && filter->modifiedDateRange;
        // One read serves all the missing values, and what the engine did supply is never
        // overwritten.
        if (!isDirectory || needsSize || needsDate) {
            const DiskValues disk = readDiskValues(hit.path);
            if (!isDirectory) isDirectory = disk.isDirectory;
            if (needsSize) size = disk.size;
            if (needsDate) modified = disk.modified;
        }
        // The bundle test comes before the directory test because an application bundle is
        // normally a directory too, and would otherwise become a folder. A hit whose type is still
        // unknown counts as a file.
        const SearchResultKind kind = isApplicationBundle(hit.path) ? SearchResultKind::application
                                      : isDirectory.value_or(false) ? SearchResultKind::folder
                                                                    : SearchResultKind::file;
        std::set<std::string> tags;
        if (hit.tags) tags.insert(hit.tags->begin(), hit.tags->end());
        if (filter && !filter->matchesAttributes(kind, &url, size, modified, tags, hit.lastUsed)) continue;

        std::string title = hit.name && !hit.name->empty() ? *hit.name : lastComponent(hit.path);
        // The persistence key is hashed from this id and then looked up among the alias keys, so
        // changing the id's form would stop stored aliases from matching.
        std::string id = std::string(ResultIdPrefix::file) + hit.path;
        const bool isFile = kind == SearchResultKind::file;
        IndexedItem item{.id = id,
                         .title = title,
                         .url = url,
                         .kind = kind,
                         .fileSize = isFile ? size : std::nullopt,
                         .contentModificationDate = isFile ? modified : std::nullopt,
                         .finderTags = std::move(tags),
                         .lastUsedDate = hit.lastUsed,
                         .searchProfile = SearchTextProfile::forName(title),
                         .persistenceKey = hashedPersistenceKey(id)};

        const bool aliasHit = conversion.aliasMatchedKeys.contains(item.persistenceKey);
        // Without any text, a filter alone admits each hit that passed it. With neither text nor
        // filter, only alias matches get through.
        const bool nameHit = prepared.empty() ? filter != nullptr
                                              : std::any_of(prepared.begin(), prepared.end(), [&](const auto& q) {
                                                    return matchScore(q, item.searchProfile).has_value();
                                                });
        if (!aliasHit && !nameHit) continue;
        // The loop goes on past the limit because an alias match may still follow. With a limit of
        // 250, the 251st ordinary match is skipped here, before it costs a disk read, while a
        // later alias match is still taken.
        if (!aliasHit && main.size() >= conversion.limit) continue;  // cut below anyway
        // What the engine left unknown of a file that is shown is read here.
        if (isFile && (!item.fileSize || !item.contentModificationDate)) {
            const DiskValues disk = readDiskValues(hit.path);
            if (!item.fileSize) item.fileSize = disk.size;
            if (!item.contentModificationDate) item.contentModificationDate = disk.modified;
            if (!hit.tags) item.finderTags = tagsOfFile(hit.path);
        }
        if (aliasHit) {
            foundAliasKeys.insert(item.persistenceKey);
            aliased.push_back(std::move(item));
        } else {
            main.push_back(std::move(item));
        }
        // The keys are counted as a set, so several items under one key count once. With no alias
        // keys the first test holds from the start, and the loop ends as soon as the limit is
        // filled.
        if (foundAliasKeys.size() == conversion.aliasMatchedKeys.size() && main.size() >= conversion.limit) break;
    }
    if (main.size() > conversion.limit) main.erase(main.begin() + static_cast<std::ptrdiff_t>(conversion.limit), main.end());
    aliased.insert(aliased.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
    return aliased;
}

}  // namespace tavrin
