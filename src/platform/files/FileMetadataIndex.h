#pragma once
// The desktop's file metadata index as the file searches see it: one
// structured query (names, kinds, extensions, sizes, dates, tags, last use,
// words in the text) over a set of folders, answered with hits that carry
// whatever attributes the engine knows.
//
// Engines: the desktop indexer where one runs (Tracker), and our own
// crawler, which walks the folders itself and always works. Every condition
// is data: engines pass the texts to their query languages as bound values
// or compare them literally, so "*" and "?" in a name or tag are plain
// characters.
//
// run() blocks its caller (a worker thread, never the main thread) until the
// query is answered, fails or is cancelled through `token`; a cancelled run
// returns soon, with or without an error. It hands hits to `gathered` in
// batches as it finds them, on the running thread, and never the same path
// twice. Engines are thread-safe: several runs may overlap.

#include "core/async/CancellationToken.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

struct FileMetadataHit {
    std::string path;  // absolute, bytes
    // Each attribute is absent when the engine does not know it.
    std::optional<std::string> name;  // the file-system name
    std::optional<bool> isDirectory;
    std::optional<std::int64_t> size;
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::vector<std::string>> tags;
    std::optional<std::chrono::system_clock::time_point> lastUsed;
    // The indexed text (or a part of it around the first hit of
    // `FileMetadataQuery::textContains`); only for text queries.
    std::optional<std::string> textContent;

    bool operator==(const FileMetadataHit&) const = default;
};

enum class FileMetadataSort { none, lastUsedDescending, modifiedDescending, nameAscending };

struct FileMetadataQuery {
    // The name contains one of these (case-, diacritic- and width-
    // insensitive). Empty: any name, unless `nameMatchesNothing`.
    std::vector<std::string> nameContains;
    bool nameMatchesNothing = false;
    bool foldersOnly = false;
    // The name ends in "." and one of these (lower-case, [a-z0-9]{1,16}).
    std::vector<std::string> extensions;
    std::optional<std::int64_t> minimumSizeExclusive;
    std::optional<std::int64_t> maximumSizeExclusive;
    // modified in [from, before)
    std::optional<std::chrono::system_clock::time_point> modifiedFrom;
    std::optional<std::chrono::system_clock::time_point> modifiedBefore;
    // Every one of these is a tag of the item (first line, case-folded).
    std::vector<std::string> requiredTags;
    bool requiresLastUsed = false;
    // The item's text contains this (case- and diacritic-insensitive);
    // only regular files qualify.
    std::optional<std::string> textContains;
    // Folders searched (absolute paths); nothing outside them is a hit.
    std::vector<std::string> locations;
    // Only the locations' direct children are wanted (an engine may answer
    // more; callers check).
    bool shallow = false;
    // Folders the caller drops anyway: engines may skip them early.
    std::vector<std::string> excludedPaths;
    // Folders whose hidden entries (names starting with ".") are searched
    // too: the folders the user added. Elsewhere an engine may skip them.
    std::vector<std::string> hiddenEntryLocations;
    FileMetadataSort sort = FileMetadataSort::none;
    // Engines stop gathering beyond this many hits; with the name order,
    // the first this many names in that order are among the hits (an engine
    // that cannot sort may hand over more).
    std::size_t limit = 5000;
};

struct FileMetadataError {
    std::string message;
};

// The folders an engine answers for: everything below each `recursive`
// folder (absolute paths), and the direct children of each `shallow` one.
struct FileMetadataCoverage {
    std::vector<std::string> recursive;
    std::vector<std::string> shallow;

    bool operator==(const FileMetadataCoverage&) const = default;
};

class FileMetadataIndex {
public:
    using Gathered = std::function<void(std::vector<FileMetadataHit> batch)>;

    virtual ~FileMetadataIndex() = default;

    virtual std::expected<void, FileMetadataError> run(const FileMetadataQuery& query, CancellationToken token,
                                                       const Gathered& gathered) = 0;

    // Where this engine finds things, when it answers only for some
    // folders (an indexer told what to index); none: wherever it is asked.
    // Does not block.
    virtual std::optional<FileMetadataCoverage> coverage() const { return std::nullopt; }
};

}  // namespace tavrin::platform
