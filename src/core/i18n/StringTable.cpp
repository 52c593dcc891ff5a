/*
 * Builds a lookup table from source text to translation out of a folder of JSON files. Each file
 * passes through reading, parsing and a shape check before its entries are merged one by one into
 * the map. Failures do not stop the load: every stage appends a sentence to one shared list of
 * problems, and the caller gets that list together with whatever could be loaded. The process-wide
 * English table is made by the same path and then kept.
 */
#include "core/i18n/StringTable.h"

#include "core/i18n/PlaceholderFormat.h"
#include "core/i18n/ResourceDirectory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

namespace tavrin {
namespace {

// A string table is a few hundred kilobytes at most; anything far larger is
// not one and is not read into memory.
constexpr std::uintmax_t maximumFileSize = 8u * 1024u * 1024u;

std::string describe(const std::filesystem::path& file, std::string_view what) {
    return file.string() + ": " + std::string(what);
}

// Lists regular files with the extension ".json". A folder that cannot be opened gives one problem
// and an empty list, so the load ends with an empty table.
std::vector<std::filesystem::path> jsonFilesInNameOrder(const std::filesystem::path& folder,
                                                        std::vector<std::string>& problems) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        problems.push_back(describe(folder, "cannot read the string table folder (" + error.message() + ")"));
        return files;
    }
    for (const auto& entry : it) {
        std::error_code typeError;
        if (entry.path().extension() == ".json" && entry.is_regular_file(typeError)) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no defined order, and the merge keeps the first translation it
    // meets. Without the sort, the winner between two files could differ from one machine to
    // another.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::optional<std::string> readFile(const std::filesystem::path& file, std::vector<std::string>& problems) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // If the size cannot be determined, the check is passed over and opening the file below
    // decides whether it is readable.
    if (!error && size > maximumFileSize) {
        problems.push_back(describe(file, "rejected: larger than a string table can be"));
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // An empty file sets the failure flag on `content`, not on `in`, so it is returned as empty
    // text and then rejected by the parser as invalid JSON.
    if (in) content << in.rdbuf();
    if (!in) {
        problems.push_back(describe(file, "rejected: cannot be read"));
        return std::nullopt;
    }
    return std::move(content).str();
}

// Parses the file and notes keys that occur twice at the top level (JSON
// itself keeps only the last of them).
std::optional<nlohmann::json> parseTable(const std::filesystem::path& file, const std::string& text,
                                         std::vector<std::string>& problems) {
    std::set<std::string> seen;
    auto noteDuplicates = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Top-level keys are reported at depth 1. Deeper keys are left out because a nested value
        // gets the whole file rejected later anyway.
        if (event == nlohmann::json::parse_event_t::key && depth == 1) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!seen.insert(key).second) {
                problems.push_back(describe(file, "the text “" + key + "” appears twice; the last entry is used"));
            }
        }
        // Returning true keeps the parsed element; the callback only observes and filters nothing
        // out.
        return true;
    };
    try {
        return nlohmann::json::parse(text, noteDuplicates);
    } catch (const nlohmann::json::parse_error& error) {
        problems.push_back(describe(file, std::string("rejected: not valid JSON (") + error.what() + ")"));
        return std::nullopt;
    }
}

bool isObjectOfTexts(const std::filesystem::path& file, const nlohmann::json& table,
                     std::vector<std::string>& problems) {
    if (!table.is_object()) {
        problems.push_back(describe(file, "rejected: the top level must be an object of texts"));
        return false;
    }
    for (const auto& [key, value] : table.items()) {
        if (!value.is_string()) {
            problems.push_back(describe(file, "rejected: the translation of “" + key + "” is not a text"));
            return false;
        }
    }
    return true;
}

std::optional<std::string> entryProblem(const std::string& source, const std::string& translation) {
    if (source.empty()) return "an entry has an empty source text; skipped";
    if (translation.empty()) return "the translation of “" + source + "” is empty; skipped";
    // Compares how many arguments each side needs, not how they are written: "%@/%@" and "%2$@ of
    // %1$@" both need 2 and match. A source without placeholders is plain text, so its translation
    // is not compared.
    const auto pieces = requiredArgumentCount(source);
    if (pieces > 0 && requiredArgumentCount(translation) != pieces) {
        return "the translation of “" + source + "” must use exactly " + numberText(pieces) +
               " placeholder(s); skipped";
    }
    return std::nullopt;
}

}  // namespace

// The map's transparent comparator allows a lookup by view without building a string. The pointer
// refers into the map, so it is usable only while this table exists.
const std::string* StringTable::find(std::string_view source) const {
    const auto it = entries_.find(source);
    return it == entries_.end() ? nullptr : &it->second;
}

StringTable::LoadResult StringTable::loadFolder(const std::filesystem::path& folder) {
    LoadResult result;
    for (const auto& file : jsonFilesInNameOrder(folder, result.problems)) {
        result.table.mergeFile(file, result.problems);
    }
    return result;
}

void StringTable::mergeFile(const std::filesystem::path& file, std::vector<std::string>& problems) {
    const auto text = readFile(file, problems);
    if (!text) return;
    const auto table = parseTable(file, *text, problems);
    // The whole file is checked before the first entry is stored, so a rejected file leaves
    // nothing behind. The check also guarantees that every value is a string, which `get_ref`
    // below relies on.
    if (!table || !isObjectOfTexts(file, *table, problems)) return;
    for (const auto& [source, value] : table->items()) {
        const auto& translation = value.get_ref<const std::string&>();
        if (auto problem = entryProblem(source, translation)) {
            problems.push_back(describe(file, *problem));
            continue;
        }
        // `emplace` leaves an existing entry untouched, which is what makes the earlier file win.
        // A repeat with the identical translation is accepted silently.
        const auto [it, inserted] = entries_.emplace(source, translation);
        if (!inserted && it->second != translation) {
            problems.push_back(describe(file, "“" + source + "” is already translated by an earlier file; kept “" +
                                                  it->second + "”"));
        }
    }
}

std::shared_ptr<const StringTable> StringTable::installedEnglish() {
    // The language guarantees that a local static is initialised once, even when several threads
    // arrive together. The result is kept even if it is empty, so later changes to the files or
    // the environment have no effect in this process.
    static const std::shared_ptr<const StringTable> shared = [] {
        auto result = loadFolder(resourceDirectory() / "i18n" / "en");
        for (const auto& problem : result.problems) std::clog << "lomantis: string table: " << problem << '\n';
        return std::make_shared<const StringTable>(std::move(result.table));
    }();
    return shared;
}

}  // namespace tavrin
