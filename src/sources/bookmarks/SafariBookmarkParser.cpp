/*
 * Turns the bytes of a property list into a flat list of bookmarks, each with the folder names
 * above it. The bytes pass a size limit and the shape check before libplist builds a tree, then
 * `walk` goes through its dictionaries depth first. One `State` travels by reference through the
 * recursion, so the node budget, the skip count and the search for repeats span the whole file. An
 * error at any level ends the walk and no partial result is returned.
 */
#include "sources/bookmarks/SafariBookmarkParser.h"

#include "core/text/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"
#include "sources/bookmarks/PropertyListShape_p.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace tavrin {

namespace {

using Error = BrowserBookmarkImportError;

constexpr int maximumNodes = 10000;
constexpr std::size_t maximumTitleBytes = 2048;
constexpr std::size_t maximumFolderDepth = 32;
// Counts levels of dictionaries, the root being 0. Folders without a title add a level but no
// folder name, so the folder limit alone would not bound the recursion.
constexpr int maximumDepth = 96;
constexpr std::string_view untitledBookmark = "网页书签";
constexpr std::string_view listKind = "WebBookmarkTypeList";
constexpr std::string_view leafKind = "WebBookmarkTypeLeaf";

// Frees the whole tree from its root. Nodes found inside it are borrowed and must not be freed on
// their own or used after the root is gone.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

// A missing key and a value of another type both give none, but an empty string is a value: an
// empty "Title" keeps `walk` from trying "title".
std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (value == nullptr) return std::nullopt;
    std::string result(value);
    std::free(value);
    return result;
}

plist_t childrenOf(plist_t dictionary) {
    for (const char* key : {"Children", "children"}) {
        plist_t node = plist_dict_get_item(dictionary, key);
        if (node != nullptr && plist_get_node_type(node) == PLIST_ARRAY) return node;
    }
    return nullptr;
}

std::string trimmed(const std::optional<std::string>& text) {
    return text ? std::string(trimmingWhitespaceAndNewlines(*text)) : std::string();
}

struct State {
    Uuid sourceID;
    const CancellationToken& cancellation;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
    int nodes = 0;
};

std::string leafTitle(plist_t node, const std::string& title, const Url& url) {
    if (!title.empty()) return title;
    for (const char* key : {"URIDictionary", "URLDictionary"}) {
        plist_t inner = plist_dict_get_item(node, key);
        if (inner == nullptr || plist_get_node_type(inner) != PLIST_DICT) continue;
        std::string innerTitle = trimmed(stringValue(inner, "title"));
        if (!innerTitle.empty()) return innerTitle;
    }
    if (!url.host()->empty()) return *url.host();
    return std::string(untitledBookmark);
}

// None means go on, both for a node that was read and for one passed over; a value stops the whole
// walk. `folders` names the folders above this node, not the node itself.
std::optional<Error> walk(State& state, plist_t node, const std::vector<std::string>& folders, int depth) {
    if (state.cancellation.isCancelled()) return Error::cancelled;
    // Counted before any skip, so passed-over nodes use the budget too: the 10000th dictionary is
    // accepted and the next is refused.
    if (++state.nodes > maximumNodes) return Error::limitExceeded;
    const std::optional<std::string> kind = stringValue(node, "WebBookmarkType");
    auto rawTitle = stringValue(node, "Title");
    if (!rawTitle) rawTitle = stringValue(node, "title");
    const std::string title = trimmed(rawTitle);
    if (title.size() > maximumTitleBytes) return Error::limitExceeded;
    // Returning before the children are read leaves the whole subtree out of the result and the
    // node count.
    if (kind == listKind && (title == "com.apple.ReadingList" || title == "ReadingList")) return std::nullopt;

    auto link = stringValue(node, "URLString");
    if (!link) link = stringValue(node, "URL");
    if (link) {
        if (kind && *kind != leafKind) return std::nullopt;
        std::optional<Url> url = sanitizedBookmarkURL(*link);
        if (!url) {
            ++state.result.skippedUnsafeURLs;
            return std::nullopt;
        }
        std::string bookmarkTitle = leafTitle(node, title, *url);
        // Measured again because the title may now come from an inner dictionary or the host,
        // which the check above did not see.
        if (bookmarkTitle.size() > maximumTitleBytes) return Error::limitExceeded;
        state.seen.append(state.result, ImportedBrowserBookmark{.sourceID = state.sourceID,
                                                                .title = std::move(bookmarkTitle),
                                                                .folders = folders,
                                                                .root = BrowserBookmarkRoot::other,
                                                                .url = std::move(*url)});
    }

    // A bookmark that was just added also gets here; if it has a child array, its own title
    // becomes a folder name for what is inside.
    plist_t children = childrenOf(node);
    if (children == nullptr) return std::nullopt;
    std::vector<std::string> path = folders;
    if (!title.empty() && !(kind == listKind && title == "BookmarksRoot")) path.push_back(title);
    // Only nodes with a child array reach this, so a leaf at depth 96 still passes while a list
    // there is refused.
    if (path.size() > maximumFolderDepth || depth >= maximumDepth) return Error::limitExceeded;
    // The list is walked with libplist's iterator: looking each child up by
    // its index costs time in proportion to the index for a list read from
    // the binary form, which made a folder of 10,000 bookmarks take seconds.
    plist_array_iter raw = nullptr;
    plist_array_new_iter(children, &raw);
    if (raw == nullptr) return Error::invalidDocument;
    const std::unique_ptr<void, decltype(&std::free)> iterator(raw, &std::free);
    for (;;) {
        plist_t child = nullptr;
        plist_array_next_item(children, raw, &child);
        if (child == nullptr) break;
        // Only dictionaries are children; anything else in the list is passed over.
        if (plist_get_node_type(child) != PLIST_DICT) continue;
        if (auto error = walk(state, child, path, depth + 1)) return error;
    }
    return std::nullopt;
}

}  // namespace

BrowserBookmarkParsing parseSafariPlist(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                        const CancellationToken& cancellation) {
    if (bytes.empty() || bytes.size() > maximumBookmarkFileBytes) {
        return std::unexpected(bytes.empty() ? Error::invalidDocument : Error::limitExceeded);
    }
    // An XML list saved by an editor may start with a UTF-8 byte-order mark,
    // which libplist refuses.
    constexpr std::uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (bytes.size() > 3 && std::equal(std::begin(byteOrderMark), std::end(byteOrderMark), bytes.begin())) {
        bytes = bytes.subspan(3);
    }
    if (auto error = detail::checkPropertyListShape(bytes)) return std::unexpected(*error);
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &raw);
    Plist root(raw);
    // `raw` stays null when libplist cannot parse the bytes, so the failure shows here without its
    // return code.
    if (!root) return std::unexpected(Error::invalidDocument);
    if (plist_get_node_type(root.get()) != PLIST_DICT) return std::unexpected(Error::unsupportedFormat);
    State state{.sourceID = sourceID, .cancellation = cancellation};
    if (auto error = walk(state, root.get(), {}, 0)) return std::unexpected(*error);
    return std::move(state.result);
}

}  // namespace tavrin
