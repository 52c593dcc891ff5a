// Raw values of the bookmark enumerations and the snapshot's JSON form.

#include "core/crypto/Base64.h"
#include "sources/bookmarks/BrowserBookmarkRoot.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"
#include "sources/bookmarks/BrowserBookmarkSourceFormat.h"

#include <nlohmann/json.hpp>

namespace tavrin {

// Each enumeration has one spelling table, its toString, and parsing searches the matching list of
// all values through that table, so both directions agree. Encoding builds a JSON tree from a
// snapshot, its source and its bookmarks, and dumps it as compact text. Decoding parses without
// exceptions and reads each member through small typed readers that give nothing on a missing key
// or wrong type. A decoder that gets nothing for a required member gives nothing itself, so the
// caller receives a complete snapshot or none.
std::string_view toString(BrowserBookmarkRoot root) {
    switch (root) {
    case BrowserBookmarkRoot::bookmarkBar: return "bookmark_bar";
    case BrowserBookmarkRoot::other: return "other";
    case BrowserBookmarkRoot::synced: return "synced";
    }
    // Reached only by a value that is none of the enumerators; the switch returns for all three.
    return "other";
}

// The comparison is exact, so "Other" or a text with a trailing space gives nothing. A new root
// must be added to allBrowserBookmarkRoots as well as to toString, or its stored text would not be
// read back.
std::optional<BrowserBookmarkRoot> browserBookmarkRootFromString(std::string_view text) {
    for (BrowserBookmarkRoot root : allBrowserBookmarkRoots) {
        if (toString(root) == text) return root;
    }
    return std::nullopt;
}

std::string_view toString(BrowserBookmarkSourceFormat format) {
    switch (format) {
    case BrowserBookmarkSourceFormat::chromium: return "chromium";
    case BrowserBookmarkSourceFormat::safari: return "safari-plist";
    case BrowserBookmarkSourceFormat::netscapeHTML: return "netscape-html";
    }
    return "chromium";
}

// As with the roots, only formats listed in allBrowserBookmarkSourceFormats can be read back.
std::optional<BrowserBookmarkSourceFormat> browserBookmarkSourceFormatFromString(std::string_view text) {
    for (BrowserBookmarkSourceFormat format : allBrowserBookmarkSourceFormats) {
        if (toString(format) == text) return format;
    }
    return std::nullopt;
}

namespace {

using Json = nlohmann::json;

// The key names here must match those in decodeBookmark, which rejects a bookmark lacking one of
// the five.
Json encodeBookmark(const ImportedBrowserBookmark& bookmark) {
    return Json{{"sourceID", bookmark.sourceID.toString()},
                {"title", bookmark.title},
                {"folders", bookmark.folders},
                {"root", std::string(toString(bookmark.root))},
                {"url", bookmark.url.text()}};
}

// The authorization data is arbitrary bytes, which a JSON string cannot hold as they are, so it
// travels as Base64 and decodeSource reverses that.
Json encodeSource(const BrowserBookmarkSource& source) {
    return Json{{"id", source.id.toString()},
                {"browserName", source.browserName},
                {"profileName", source.profileName},
                {"authorizationData", base64Encode(source.authorizationData)},
                {"fileIdentity", Json{{"device", source.fileIdentity.device}, {"inode", source.fileIdentity.inode}}},
                {"format", std::string(toString(source.format))},
                {"readingEnabled", source.readingEnabled}};
}

// Member readers: nothing when the key is missing or has another type.
const Json* member(const Json& object, const char* key) {
    // The pointer refers into `object`, so it is valid only while that JSON value lives unchanged.
    // A key holding JSON null counts as present and gives a non-null pointer; the typed readers
    // then refuse it.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The parser stores a non-negative number as unsigned and a negative one as signed, so both kinds
// are accepted. 5 arrives unsigned and passes, -1 arrives signed and passes, and
// 9223372036854775808 is one above INT64_MAX and gives nothing instead of wrapping to a negative
// value. 5.0 is a floating-point number and gives nothing.
std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= INT64_MAX) return value->get<std::int64_t>();
    return std::nullopt;
}

// Negative and fractional numbers give nothing, while the full 64-bit range passes, which the
// device and inode numbers need.
std::optional<std::uint64_t> unsignedInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

std::optional<Uuid> uuid(const Json& object, const char* key) {
    auto value = text(object, key);
    return value ? Uuid::fromString(*value) : std::nullopt;
}

std::optional<ImportedBrowserBookmark> decodeBookmark(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto sourceID = uuid(object, "sourceID");
    auto title = text(object, "title");
    auto root = text(object, "root");
    auto url = text(object, "url");
    const Json* folders = member(object, "folders");
    // Everything is tested here before any optional or pointer is dereferenced below.
    if (!sourceID || !title || !root || !url || folders == nullptr || !folders->is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const Json& folder : *folders) {
        // One folder that is not a string rejects the bookmark; skipping it would silently change
        // the folder path.
        if (!folder.is_string()) return std::nullopt;
        names.push_back(folder.get<std::string>());
    }
    auto parsedRoot = browserBookmarkRootFromString(*root);
    auto parsedURL = Url::parse(*url);
    if (!parsedRoot || !parsedURL) return std::nullopt;
    ImportedBrowserBookmark bookmark{.sourceID = *sourceID,
                                     .title = std::move(*title),
                                     .folders = std::move(names),
                                     .root = *parsedRoot,
                                     .url = std::move(*parsedURL)};
    return bookmark;
}

// Strict like decodeBookmark, except that a missing "format" has a default. The file identity
// needs both of its numbers, and the authorization data must be valid Base64.
std::optional<BrowserBookmarkSource> decodeSource(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    auto id = uuid(object, "id");
    auto browserName = text(object, "browserName");
    auto profileName = text(object, "profileName");
    auto authorization = text(object, "authorizationData");
    const Json* identity = member(object, "fileIdentity");
    const Json* reading = member(object, "readingEnabled");
    if (!id || !browserName || !profileName || !authorization || identity == nullptr || !identity->is_object() ||
        reading == nullptr || !reading->is_boolean()) {
        return std::nullopt;
    }
    auto device = unsignedInteger(*identity, "device");
    auto inode = unsignedInteger(*identity, "inode");
    auto data = base64Decode(*authorization);
    if (!device || !inode || !data) return std::nullopt;
    BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium;
    // Only an absent key means chromium. A "format" that is null, a number or an unknown word is
    // present, so it fails the source instead of being read as chromium.
    if (member(object, "format") != nullptr) {
        auto raw = text(object, "format");
        auto parsed = raw ? browserBookmarkSourceFormatFromString(*raw) : std::nullopt;
        if (!parsed) return std::nullopt;
        format = *parsed;
    }
    return BrowserBookmarkSource{.id = *id,
                                 .browserName = std::move(*browserName),
                                 .profileName = std::move(*profileName),
                                 .authorizationData = std::move(*data),
                                 .fileIdentity = {*device, *inode},
                                 .format = format,
                                 .readingEnabled = reading->get<bool>()};
}

}  // namespace

std::string encodeSnapshotJSON(const BrowserBookmarkSnapshot& snapshot) {
    // Created explicitly as an array, so a snapshot without bookmarks writes [] and not null,
    // which decodeSnapshotJSON would reject.
    Json bookmarks = Json::array();
    for (const ImportedBrowserBookmark& bookmark : snapshot.bookmarks) bookmarks.push_back(encodeBookmark(bookmark));
    Json object{{"schemaVersion", snapshot.schemaVersion},
                {"source", encodeSource(snapshot.source)},
                {"bookmarks", std::move(bookmarks)},
                {"skippedUnsafeURLs", snapshot.skippedUnsafeURLs},
                {"skippedDuplicates", snapshot.skippedDuplicates}};
    // Titles come from other programs' files and are valid UTF-8 by the time
    // they get here; replace rather than throw should one not be.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<BrowserBookmarkSnapshot> decodeSnapshotJSON(std::string_view textValue) {
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line tests.
    Json object = Json::parse(textValue, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    auto version = integer(object, "schemaVersion");
    auto unsafe = integer(object, "skippedUnsafeURLs");
    auto duplicates = integer(object, "skippedDuplicates");
    const Json* source = member(object, "source");
    const Json* bookmarks = member(object, "bookmarks");
    if (!version || !unsafe || !duplicates || source == nullptr || bookmarks == nullptr || !bookmarks->is_array()) {
        return std::nullopt;
    }
    auto decodedSource = decodeSource(*source);
    if (!decodedSource) return std::nullopt;
    // The version is handed on exactly as read; the caller sees whatever 64-bit value the text
    // held.
    BrowserBookmarkSnapshot snapshot{.schemaVersion = *version,
                                     .source = std::move(*decodedSource),
                                     .skippedUnsafeURLs = *unsafe,
                                     .skippedDuplicates = *duplicates};
    snapshot.bookmarks.reserve(bookmarks->size());
    // The stored order is kept, because a bookmark's position in this list becomes the number in
    // its search entry's id. One undecodable bookmark fails the whole snapshot, so later positions
    // never shift.
    for (const Json& entry : *bookmarks) {
        auto bookmark = decodeBookmark(entry);
        if (!bookmark) return std::nullopt;
        snapshot.bookmarks.push_back(std::move(*bookmark));
    }
    return snapshot;
}

}  // namespace tavrin
