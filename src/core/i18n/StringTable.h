#pragma once
// A translation table keyed by the exact Chinese source text.
//
// On disk a table is a folder of flat JSON files, one per area of the program
// ("core.json", "calculator.json", ...), each an object {"中文": "English"}.
// `loadFolder` reads every "*.json" file of the folder in name order. A file
// that cannot be read, is not valid JSON or is not an object whose values are
// all texts is rejected as a whole; the other files still load. Single
// entries are dropped, with a problem, when the translation is empty or
// consumes a different number of pieces than its format key ("%@", "%n$@").
// When two files translate one text differently, the first file (by name)
// wins. Every problem names its file so a translator can find it.
//
// A loaded table is immutable and may be read from any thread.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class StringTable {
public:
    struct LoadResult;

    StringTable() = default;
    explicit StringTable(std::map<std::string, std::string, std::less<>> entries)
        : entries_(std::move(entries)) {}

    // The translation of `source`, or null when the table has none.
    const std::string* find(std::string_view source) const;
    std::size_t size() const { return entries_.size(); }

    static LoadResult loadFolder(const std::filesystem::path& folder);

    // The English table of the installation ("i18n/en" under
    // `resourceDirectory()`), loaded once per process on first use; its
    // problems are written to the error log then. Thread-safe.
    static std::shared_ptr<const StringTable> installedEnglish();

private:
    void mergeFile(const std::filesystem::path& file, std::vector<std::string>& problems);

    std::map<std::string, std::string, std::less<>> entries_;
};

struct StringTable::LoadResult {
    StringTable table;
    std::vector<std::string> problems;  // one readable sentence each, naming the file
};

}  // namespace tavrin
