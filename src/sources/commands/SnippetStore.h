#pragma once
// The user's snippets and their file "snippets-v1.json" in the Tavrin data
// folder: a pretty-printed JSON array of {"id", "title", "aliases", "body",
// "createdAt", "updatedAt"} objects (keys sorted; the UUID in upper case;
// dates as seconds since 2001-01-01 UTC; other members ignored on reading).
//
// Limits, in user-perceived characters after trimming: title 80, each alias
// 80, body 10000, 20 names per snippet (the title is one of them), 500
// snippets. Names are compared by `normalizedNameKey` (width-normalised,
// folded, white space removed); no two snippets share a key.
//
// Loading (once, at construction): no file is an empty list. A file that
// does not decode as an array of snippets is set aside as a numbered
// "snippets-v1.json.broken" copy and removed; the list starts empty,
// `statusMessage` says so, and changes start a new file. A file that cannot
// be read, or whose copy cannot be made, is kept as it is, and from then on
// nothing is written for the rest of the run, so the user's file is never
// replaced by an empty list. Entries of a decodable file that break a limit
// or reuse a name taken by an earlier entry are dropped.
//
// Saving sorts by title in natural order and replaces the file atomically;
// the temporary file is private (0600) from its creation, so the snippets
// are never readable by others, not even for a moment. A write the disk
// refuses keeps the change in memory and stays pending until the disk takes
// it (platform::writeFileAtomicallyOrLater).
//
// Main thread only; file access is synchronous on the calling thread.

#include "core/base/Uuid.h"
#include "core/observation/Observable.h"
#include "sources/commands/LocalSnippet.h"
#include "sources/commands/SnippetStoreError.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

namespace platform {
class DataFolders;
}

class SnippetStore {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Now = std::function<TimePoint()>;

    static constexpr std::string_view fileName = "snippets-v1.json";
    static constexpr std::size_t maximumTitleLength = 80;
    static constexpr std::size_t maximumAliasLength = 80;
    static constexpr std::size_t maximumBodyLength = 10000;
    static constexpr std::size_t maximumNameCount = 20;
    static constexpr std::size_t maximumSnippetCount = 500;
    // A file larger than this is not read (it counts as unreadable).
    static constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

    // "<Tavrin data folder>".
    static std::filesystem::path defaultDirectory(const platform::DataFolders& folders);

    // Loads "<directory>/snippets-v1.json" at once. `now` defaults to the
    // system clock.
    explicit SnippetStore(std::filesystem::path directory, Now now = {});

    // Sorted by title after loading and after every save that is not refused.
    Observable<std::vector<LocalSnippet>> snippets;
    // The last load or save problem; cleared by a successful save.
    Observable<std::optional<std::string>> statusMessage;

    const std::filesystem::path& fileURL() const { return fileURL_; }
    bool refusedToReplaceUnreadableFile() const { return refusedToReplaceUnreadableFile_; }

    // The first snippet with this id.
    std::optional<LocalSnippet> snippet(const Uuid& id) const;

    // A snippet built from what the user typed, or the first failed check:
    // title, body, each alias, then the number of names.
    std::expected<LocalSnippet, SnippetStoreError> validatedSnippet(const Uuid& id, TimePoint createdAt,
                                                                    std::string_view title,
                                                                    std::string_view aliasText,
                                                                    std::string_view body) const;
    // Whether a name of `aliases` has the key of a name of a stored snippet.
    bool hasNameCollision(const std::set<std::string>& aliases) const;
    // Replaces the snippet with this id and saves.
    std::expected<void, SnippetStoreError> update(const Uuid& id, std::string_view title, std::string_view aliasText,
                                                  std::string_view body);
    // Sorts and writes, or refuses while an unreadable file is kept; the
    // outcome is in `statusMessage`. Never throws.
    void save();

    // The pieces of alias text between "," "，" "、" ";" "；" and line
    // breaks, empty pieces dropped, untrimmed, in order.
    static std::vector<std::string> splitAliases(std::string_view text);
    // The comparison key of a name.
    static std::string normalizedNameKey(std::string_view name);

private:
    void load();

    std::filesystem::path fileURL_;
    Now now_;
    bool refusedToReplaceUnreadableFile_ = false;
};

}  // namespace tavrin
