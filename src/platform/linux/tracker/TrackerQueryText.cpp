/*
 * Turns a file metadata query into SPARQL text plus the values bound to its parameters.
 * trackerQueryText grows two lists side by side: graph patterns in `where`, which decide what the
 * variables stand for, and conditions in `filters`, which become one FILTER apiece and so must all
 * hold. Values pass through the `bind` lambda, which stores them and hands back the parameter name
 * to splice into the text, so that text and bindings stay in step.
 */
#include "platform/linux/tracker/TrackerQueryText.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace tavrin::platform {

namespace {

// Case- and accent-insensitive form of a SPARQL expression.
std::string folded(const std::string& expression) {
    return "tracker:case-fold(tracker:unaccent(" + expression + "))";
}

// Containment without patterns: the indexer runs CONTAINS as a glob, in
// which "*", "?" and "[" of a bound value are wildcards; STRSTARTS and
// STRBEFORE compare literally.
std::string literallyContains(const std::string& haystack, const std::string& needle) {
    // STRBEFORE gives an empty string both when the needle is missing and when it stands at the
    // very start, so STRSTARTS covers the second case. In "report", "port" leaves "re" before it
    // and matches; "rep" leaves nothing and matches through STRSTARTS.
    return "(STRSTARTS(" + haystack + ", " + needle + ") || STRBEFORE(" + haystack + ", " + needle + ") != \"\")";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

std::string fileURI(std::string_view path) {
    const std::string owned(path);
    // GLib returns null for a path that is not absolute, and the result is then an empty string.
    // The buffer it returns is ours to release with g_free.
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(owned.c_str(), nullptr, nullptr), g_free);
    return uri ? std::string(uri.get()) : std::string();
}

std::string fullTextPhrase(std::string_view words) {
    std::string phrase = "\"";
    for (char c : words) {
        // A quote is doubled so that it does not end the phrase: say "hi" becomes "say ""hi"""*.
        if (c == '"') phrase += "\"\"";
        else phrase += c;
    }
    return phrase + "\"*";
}

TrackerQueryText trackerQueryText(const FileMetadataQuery& query, TrackerTextMatch match) {
    TrackerQueryText text;
    auto bind = [&](std::string name, auto value) {
        // The value's type picks the variant alternative, hence the explicit std::int64_t at the
        // size bounds.
        text.bindings.push_back({name, value});
        return "~" + name;
    };
    // ?text stays listed, unbound, even when no text is asked for, so the tag columns start at the
    // same position.
    std::vector<std::string> projection = {"?url", "?name", "?mime", "?size", "?modified", "?accessed", "?text"};
    std::string where =
        "?file a nfo:FileDataObject ; nie:url ?url ; nfo:fileName ?name .\n"
        "OPTIONAL { ?file nfo:fileSize ?size }\n"
        "OPTIONAL { ?file nfo:fileLastModified ?modified }\n"
        "OPTIONAL { ?file nie:interpretedAs ?element . ?element nie:mimeType ?mime }\n";
    where += query.requiresLastUsed ? "?file nfo:fileLastAccessed ?accessed .\n"
                                    : "OPTIONAL { ?file nfo:fileLastAccessed ?accessed }\n";
    if (query.foldersOnly) where += "?file nie:interpretedAs ?folder . ?folder a nfo:Folder .\n";
    // Not OPTIONAL, so files without indexed text drop out. ?text carries at most the first 262144
    // characters, but the filter further down reads ?fullText, so a match beyond them still
    // counts.
    if (query.textContains) {
        where += "?document nie:isStoredAs ?file ; nie:plainTextContent ?fullText .\n";
        if (match == TrackerTextMatch::words) {
            where += "?document fts:match " + bind("phrase", fullTextPhrase(*query.textContains)) + " .\n";
        }
        where += "BIND (SUBSTR(?fullText, 1, 262144) AS ?text)\n";
    }
    std::vector<std::string> filters;
    if (!query.nameContains.empty()) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < query.nameContains.size(); ++i) {
            const std::string parameter = bind("n" + std::to_string(i), query.nameContains[i]);
            names.push_back(literallyContains(folded("?name"), folded(parameter)));
        }
        filters.push_back(joined(names, " || "));
    }
    if (query.nameMatchesNothing) filters.push_back("false");
    if (!query.extensions.empty()) {
        std::vector<std::string> endings;
        // The name alone is lowercased, so an extension has to arrive in lowercase and without its
        // dot: "pdf" is bound as ".pdf" and matches "Report.PDF".
        for (std::size_t i = 0; i < query.extensions.size(); ++i) {
            endings.push_back("STRENDS(LCASE(?name), " + bind("e" + std::to_string(i), "." + query.extensions[i]) + ")");
        }
        filters.push_back(joined(endings, " || "));
    }
    // Folders have a size in the index, but no size bound admits a folder.
    if (query.minimumSizeExclusive || query.maximumSizeExclusive) {
        filters.push_back("!BOUND(?mime) || ?mime != \"inode/directory\"");
    }
    if (query.minimumSizeExclusive) {
        filters.push_back("BOUND(?size) && ?size > " + bind("minSize", std::int64_t{*query.minimumSizeExclusive}));
    }
    if (query.maximumSizeExclusive) {
        filters.push_back("BOUND(?size) && ?size < " + bind("maxSize", std::int64_t{*query.maximumSizeExclusive}));
    }
    // The start is inclusive and the end exclusive, so adjoining ranges share no moment.
    if (query.modifiedFrom) filters.push_back("BOUND(?modified) && ?modified >= " + bind("from", *query.modifiedFrom));
    if (query.modifiedBefore) {
        filters.push_back("BOUND(?modified) && ?modified < " + bind("before", *query.modifiedBefore));
    }
    // Numbered variables let a different tag satisfy each requirement, and the file must meet them
    // all.
    for (std::size_t i = 0; i < query.requiredTags.size(); ++i) {
        const std::string index = std::to_string(i);
        where += "?file nao:hasTag ?t" + index + " . ?t" + index + " nao:prefLabel ?tag" + index + " .\n";
        const std::string tag = bind("tag" + index, query.requiredTags[i]);
        // A label is the tag itself, or the tag followed by a line break and more.
        filters.push_back(folded("?tag" + index) + " = " + folded(tag) + " || STRSTARTS(" + folded("?tag" + index) +
                          ", CONCAT(" + folded(tag) + ", \"\\n\"))");
        projection.push_back("?tag" + index);
    }
    if (!query.locations.empty()) {
        std::vector<std::string> inside;
        for (std::size_t i = 0; i < query.locations.size(); ++i) {
            std::string uri = fileURI(query.locations[i]);
            while (uri.size() > std::string_view("file:///").size() && uri.back() == '/') uri.pop_back();
            const std::string index = std::to_string(i);
            const std::string below = uri.ends_with('/') ? uri : uri + "/";
            inside.push_back("?url = " + bind("loc" + index, uri) + " || STRSTARTS(?url, " +
                             bind("below" + index, below) + ")");
        }
        filters.push_back(joined(inside, " || "));
    }
    // The text is compared last, so the cheaper conditions (and the word
    // index) spare reading most texts. The word index alone would not do: it
    // drops punctuation ("*", ",") and finds no part inside a word.
    if (query.textContains) {
        filters.push_back(literallyContains(folded("?fullText"), folded(bind("text", *query.textContains))));
    }
    for (const auto& filter : filters) where += "FILTER (" + filter + ")\n";

    std::string order;
    switch (query.sort) {
    case FileMetadataSort::none: break;
    case FileMetadataSort::lastUsedDescending: order = "ORDER BY DESC(?accessed)\n"; break;
    case FileMetadataSort::modifiedDescending: order = "ORDER BY DESC(?modified)\n"; break;
    case FileMetadataSort::nameAscending: order = "ORDER BY ?name\n"; break;
    }
    // DISTINCT folds rows equal in all projected columns; a limit of 0 is raised to 1.
    text.sparql = "SELECT DISTINCT " + joined(projection, " ") + "\nWHERE {\n" + where + "}\n" + order +
                  "LIMIT " + std::to_string(std::max<std::size_t>(query.limit, 1)) + "\n";
    return text;
}

}  // namespace tavrin::platform
