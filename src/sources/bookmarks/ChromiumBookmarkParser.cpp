/*
 * Turns the bytes of a Chromium bookmark document into a list of bookmarks, or the first error
 * met. parseChromiumJSON has the bytes read into an outline, by the fast reader or, after the
 * bracket pre-scan, by the library's, and tests the shape of the top level. walkRoots then takes
 * the three roots through walk, with one Accumulator carrying counts and results across both
 * passes. The outline's strings may point into the input, so the input must stay in place until
 * the walks are done; titles and folder names are copied out.
 */
#include "sources/bookmarks/ChromiumBookmarkParser.h"

#include "core/text/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"
#include "sources/bookmarks/ChromiumBookmarkOutline_p.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin {

namespace {

using Error = BrowserBookmarkImportError;

constexpr std::size_t maximumDocumentBytes = 8 * 1024 * 1024;
constexpr int maximumNesting = 96;
constexpr int maximumNodes = 10000;
constexpr std::size_t maximumNameBytes = 2048;
constexpr std::size_t maximumFolderDepth = 32;
constexpr std::size_t cancellationStride = 16384;
constexpr std::string_view unnamedFolder = "未命名文件夹";
constexpr std::string_view untitledBookmark = "网页书签";

// One pass over the raw bytes counting bracket depth outside strings. A
// string is passed over to its closing quote, the first one that an even
// run of backslashes (none included) comes before.
std::optional<Error> prescanNesting(std::span<const std::uint8_t> bytes, const CancellationToken& cancellation) {
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const std::size_t size = bytes.size();
    int depth = 0;
    std::size_t nextPoll = 0;
    for (std::size_t position = 0; position < size;) {
        if (position >= nextPoll) {
            if (cancellation.isCancelled()) return Error::cancelled;
            // Rounds up to the next multiple of the stride, so a string that carries the scan over
            // several strides costs one poll: at position 40000 the next one is due at 49152.
            nextPoll = (position / cancellationStride + 1) * cancellationStride;
        }
        switch (data[position++]) {
        case '"': {
            const std::size_t start = position;
            for (;;) {
                // With the opening quote as the last byte the length is 0, memchr finds nothing,
                // and the string counts as unclosed.
                const void* quote = std::memchr(data + position, '"', size - position);
                if (quote == nullptr) return Error::invalidDocument;
                const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                // One backslash before the quote escapes it and the search goes on; two are an
                // escaped backslash, and the quote closes the string. The count stops at `start`,
                // so it never reads back past the opening quote.
                std::size_t backslashes = 0;
                while (at - backslashes > start && data[at - backslashes - 1] == '\\') ++backslashes;
                position = at + 1;
                if (backslashes % 2 == 0) break;
            }
            break;
        }
        case '{':
        case '[':
            // Both bracket kinds share one counter: the 97th open level fails, while a mismatched
            // pair such as "[}" passes here and is left for the library to refuse.
            if (++depth > maximumNesting) return Error::limitExceeded;
            break;
        case '}':
        case ']':
            if (--depth < 0) return Error::invalidDocument;
            break;
        default: break;
        }
    }
    if (depth != 0) return Error::invalidDocument;
    if (cancellation.isCancelled()) return Error::cancelled;
    return std::nullopt;
}

using Node = detail::ChromiumOutlineNode;
using Outline = detail::ChromiumOutline;

// The walk runs twice over the outline: first only to find the error it
// ends in, if any, then to collect the bookmarks. Its errors (cancelled,
// a limit, a malformed node) never depend on what the second pass does
// (unsafe URLs and repeats are counted, not errors), so both passes stop
// at the same node; a file that ends in an error (a 20,000-bookmark file
// at the node limit) costs no URL parsing and no records.
enum class WalkPass : std::uint8_t { check, collect };

struct Accumulator {
    Uuid sourceID;
    const CancellationToken& cancellation;
    const Outline& outline;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
    std::vector<std::string> folders;  // the enclosing folders' names while collecting
    // Kept apart from `folders`, which stays empty in the check pass, so that both passes apply
    // the depth limit alike.
    std::size_t folderDepth = 0;
    int visitedCount = 0;
};

// Visits one node and, for a folder, its children in document order. The folder depth limit also
// bounds the recursion. An error returns at once without undoing folderDepth or `folders`, so the
// state must not be walked further after one.
template <WalkPass pass>
std::optional<Error> walk(Accumulator& state, std::int32_t position, BrowserBookmarkRoot root, bool isRoot) {
    if (state.cancellation.isCancelled()) return Error::cancelled;
    if (++state.visitedCount > maximumNodes) return Error::limitExceeded;
    if (position == Node::notAnObject) return Error::invalidDocument;
    const Node& node = state.outline.nodes[static_cast<std::size_t>(position)];
    if (node.empty || node.type == Node::Type::absent || node.type == Node::Type::notString) {
        return Error::invalidDocument;
    }

    std::string_view name;
    if (node.name != Node::Field::absent) {
        if (node.name == Node::Field::notString) return Error::invalidDocument;
        if (node.nameText.size() > maximumNameBytes) return Error::limitExceeded;
        if constexpr (pass == WalkPass::collect) name = trimmingWhitespaceAndNewlines(node.nameText);
    }

    if (node.type == Node::Type::folder) {
        if (node.children != Node::Children::array) return Error::invalidDocument;
        if (!isRoot) {
            ++state.folderDepth;
            if constexpr (pass == WalkPass::collect) {
                state.folders.push_back(name.empty() ? std::string(unnamedFolder) : std::string(name));
            }
        }
        // Tested after the folder itself is counted, so a 33rd nested folder fails even when it is
        // empty. Roots are not counted.
        if (state.folderDepth > maximumFolderDepth) return Error::limitExceeded;
        for (const std::int32_t child : node.childNodes) {
            // Tested before the child is counted: after 10000 nodes a further child that is no
            // object gives invalidDocument, while an object gives limitExceeded.
            if (child == Node::notAnObject) return Error::invalidDocument;
            if (auto error = walk<pass>(state, child, root, false)) return error;
        }
        if (!isRoot) {
            --state.folderDepth;
            if constexpr (pass == WalkPass::collect) state.folders.pop_back();
        }
        return std::nullopt;
    }
    if (node.type == Node::Type::url) {
        if (node.link != Node::Field::string) return Error::invalidDocument;
        if constexpr (pass == WalkPass::collect) {
            std::optional<Url> url = sanitizedBookmarkURL(node.linkText);
            if (!url) {
                ++state.result.skippedUnsafeURLs;
                return std::nullopt;
            }
            // Must come before the URL is moved into the bookmark below. The host is read without
            // a test, which relies on sanitizedBookmarkURL returning only URLs that have one.
            std::string title = !name.empty() ? std::string(name) : *url->host();
            if (title.empty()) title = untitledBookmark;
            state.seen.append(state.result, ImportedBrowserBookmark{.sourceID = state.sourceID,
                                                                    .title = std::move(title),
                                                                    .folders = state.folders,
                                                                    .root = root,
                                                                    .url = std::move(*url)});
        }
        return std::nullopt;
    }
    // Reached by nodes whose type is some other string, after the name checks: an overlong name
    // there gives limitExceeded instead.
    return Error::invalidDocument;
}

// Resets the counters so that the second pass starts from the same state as the first; the node
// count runs on across the three roots.
template <WalkPass pass>
std::optional<Error> walkRoots(Accumulator& state) {
    state.visitedCount = 0;
    state.folderDepth = 0;
    // Slots follow allBrowserBookmarkRoots, the order the outline builder stores them in, so
    // bookmarks come out in that order whatever the order of the keys in the document.
    for (std::size_t slot = 0; slot < allBrowserBookmarkRoots.size(); ++slot) {
        const std::int32_t position = state.outline.rootNodes[slot];
        if (position == Node::notAnObject) return Error::invalidDocument;
        const Node& node = state.outline.nodes[static_cast<std::size_t>(position)];
        // walk would accept a "url" node, so the rule that a root is a folder has to be enforced
        // here.
        if (node.empty || node.type != Node::Type::folder) return Error::invalidDocument;
        if (auto error = walk<pass>(state, position, allBrowserBookmarkRoots[slot], true)) return error;
    }
    return std::nullopt;
}

}  // namespace

BrowserBookmarkParsing parseChromiumJSON(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation) {
    // Exactly 8 MiB still passes. The bound also keeps node positions well inside the 32-bit
    // integers the outline stores them in.
    if (bytes.size() > maximumDocumentBytes) return std::unexpected(Error::limitExceeded);
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);

    // The fast reader first. A document it takes is JSON nested at most
    // `maximumNesting` deep, which the pre-scan would pass: the scan only
    // runs before the library, for the documents the fast reader declines.
    const std::uint8_t* const begin = bytes.data();
    const std::uint8_t* const end = begin + bytes.size();
    Outline outline;
    if (detail::readChromiumOutlineFast(begin, end, outline, maximumNesting)) {
        if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    } else {
        if (auto error = prescanNesting(bytes, cancellation)) return std::unexpected(*error);
        // The fast reader may have filled part of the outline before declining, and the library
        // reader needs a fresh one.
        outline = Outline{};
        if (!detail::readChromiumOutlineWithLibrary(begin, end, outline)) return std::unexpected(Error::invalidDocument);
    }
    // A lone scalar such as 3 is invalidDocument, while [] and {} are unsupportedFormat.
    if (outline.top == Outline::Top::scalar) return std::unexpected(Error::invalidDocument);
    if (outline.top != Outline::Top::object || outline.topEmpty) return std::unexpected(Error::unsupportedFormat);
    // Only the number one counts; the string "1" leaves the version at `other`.
    if (outline.version != Outline::Version::one) return std::unexpected(Error::unsupportedFormat);
    if (outline.roots != Outline::Roots::object) return std::unexpected(Error::unsupportedFormat);
    const bool everyRoot = std::all_of(outline.rootPresent.begin(), outline.rootPresent.end(), [](bool p) { return p; });
    // An empty "roots" passes; otherwise all three root keys and no others must be there. A root
    // key holding 5 still counts as present here and fails in walkRoots as invalidDocument.
    if (!outline.rootsEmpty && (outline.foreignRoot || !everyRoot)) return std::unexpected(Error::unsupportedFormat);

    Accumulator state{.sourceID = sourceID, .cancellation = cancellation, .outline = outline};
    if (!outline.rootsEmpty) {
        if (auto error = walkRoots<WalkPass::check>(state)) return std::unexpected(*error);
        // The check pass left the count of all nodes, folders included, which is an upper bound: 3
        // roots, 2 folders and 5 links reserve 10 places for at most 5 bookmarks.
        state.result.bookmarks.reserve(static_cast<std::size_t>(state.visitedCount));
        // The limits and node checks have already passed on the same outline, so only a
        // cancellation can end this pass early.
        if (auto error = walkRoots<WalkPass::collect>(state)) return std::unexpected(*error);
    }
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    // `result` is a member, not a local variable, so without the explicit move the whole list
    // would be copied.
    return std::move(state.result);
}

}  // namespace tavrin
