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

// Result columns, in order: url, name, mime type, size, modified, last
// accessed, tags (joined by "\x1F"), text.
TrackerQueryText trackerQueryText(const FileMetadataQuery& query);

// The full-text phrase for `words`: one FTS5 phrase, quotes doubled, whose
// last word may be a prefix.
std::string fullTextPhrase(std::string_view words);

// The "file://" URI of an absolute path, escaped as GLib escapes it (the
// indexer keeps URIs in that form).
std::string fileURI(std::string_view path);

}  // namespace tavrin::platform
