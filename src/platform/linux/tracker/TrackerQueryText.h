#pragma once
// The SPARQL text of a file metadata query for Tracker's file ontology, and
// the values to bind to it. The text holds only fixed pieces and parameter
// names ("~n0", "~loc1", ...); every value comes from the query and is bound
// by name. Pure; any thread.

#include "platform/files/FileMetadataIndex.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tavrin::platform {

struct TrackerBinding {
    std::string name;  // without the "~"
    std::variant<std::string, std::int64_t, std::chrono::system_clock::time_point> value;
};

struct TrackerQueryText {
    std::string sparql;
    std::vector<TrackerBinding> bindings;
};

// Which indexed texts are compared with `FileMetadataQuery::textContains`
// (anywhere in the text, case- and accent-insensitively, characters taken
// literally): those the full-text index finds for its words (the last one
// possibly a beginning; fast), or all of them.
enum class TrackerTextMatch { words, anywhere };

// Result columns, in order: url, name, mime type, size, modified, last
// accessed, text, then one per required tag.
TrackerQueryText trackerQueryText(const FileMetadataQuery& query, TrackerTextMatch match = TrackerTextMatch::words);

// The full-text phrase for `words`: one FTS5 phrase, quotes doubled, whose
// last word may be a prefix.
std::string fullTextPhrase(std::string_view words);

// The "file://" URI of an absolute path, escaped as GLib escapes it (the
// indexer keeps URIs in that form).
std::string fileURI(std::string_view path);

}  // namespace tavrin::platform
