#include "sources/bookmarks/ChromiumBookmarkParser.h"

#include "core/websearch/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"

#include <nlohmann/json.hpp>

namespace tavrin {

namespace {

using Json = nlohmann::json;
using Error = BrowserBookmarkImportError;

constexpr std::size_t maximumDocumentBytes = 8 * 1024 * 1024;
constexpr int maximumNesting = 96;
constexpr int maximumNodes = 10000;
constexpr std::size_t maximumNameBytes = 2048;
constexpr std::size_t maximumFolderDepth = 32;
constexpr std::size_t cancellationStride = 16384;
constexpr std::string_view unnamedFolder = "未命名文件夹";
constexpr std::string_view untitledBookmark = "网页书签";

// One pass over the raw bytes counting bracket depth outside strings.
std::optional<Error> prescanNesting(std::span<const std::uint8_t> bytes, const CancellationToken& cancellation) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t position = 0; position < bytes.size(); ++position) {
        if (position % cancellationStride == 0 && cancellation.isCancelled()) return Error::cancelled;
        const std::uint8_t byte = bytes[position];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        switch (byte) {
        case '"': inString = true; break;
        case '{':
        case '[':
            if (++depth > maximumNesting) return Error::limitExceeded;
            break;
        case '}':
        case ']':
            if (--depth < 0) return Error::invalidDocument;
            break;
        default: break;
        }
    }
    if (depth != 0 || inString) return Error::invalidDocument;
    if (cancellation.isCancelled()) return Error::cancelled;
    return std::nullopt;
}

struct Accumulator {
    Uuid sourceID;
    const CancellationToken& cancellation;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
    int visitedCount = 0;
};

std::optional<Error> walk(Accumulator& state, const Json& node, BrowserBookmarkRoot root,
                          const std::vector<std::string>& folders, bool isRoot) {
    if (state.cancellation.isCancelled()) return Error::cancelled;
    if (++state.visitedCount > maximumNodes) return Error::limitExceeded;
    if (!node.is_object() || node.empty()) return Error::invalidDocument;
    auto type = node.find("type");
    if (type == node.end() || !type->is_string()) return Error::invalidDocument;

    std::string name;
    if (auto found = node.find("name"); found != node.end()) {
        if (!found->is_string()) return Error::invalidDocument;
        const std::string& raw = found->get_ref<const std::string&>();
        if (raw.size() > maximumNameBytes) return Error::limitExceeded;
        name = trimmingWhitespaceAndNewlines(raw);
    }

    const std::string& kind = type->get_ref<const std::string&>();
    if (kind == "folder") {
        auto children = node.find("children");
        if (children == node.end() || !children->is_array()) return Error::invalidDocument;
        std::vector<std::string> path = folders;
        if (!isRoot) path.push_back(name.empty() ? std::string(unnamedFolder) : name);
        if (path.size() > maximumFolderDepth) return Error::limitExceeded;
        for (const Json& child : *children) {
            if (!child.is_object()) return Error::invalidDocument;
            if (auto error = walk(state, child, root, path, false)) return error;
        }
        return std::nullopt;
    }
    if (kind == "url") {
        auto link = node.find("url");
        if (link == node.end() || !link->is_string()) return Error::invalidDocument;
        std::optional<Url> url = sanitizedBookmarkURL(link->get_ref<const std::string&>());
        if (!url) {
            ++state.result.skippedUnsafeURLs;
            return std::nullopt;
        }
        std::string title = !name.empty() ? name : *url->host();
        if (title.empty()) title = untitledBookmark;
        if (!state.seen.insert(root, folders, title, url->text())) {
            ++state.result.skippedDuplicates;
            return std::nullopt;
        }
        state.result.bookmarks.push_back(ImportedBrowserBookmark{
            .sourceID = state.sourceID, .title = std::move(title), .folders = folders, .root = root, .url = *url});
        return std::nullopt;
    }
    return Error::invalidDocument;
}

bool isVersionOne(const Json& version) {
    if (version.is_number_integer()) return version.is_number_unsigned() ? version.get<std::uint64_t>() == 1
                                                                          : version.get<std::int64_t>() == 1;
    if (version.is_number_float()) return version.get<double>() == 1.0;
    return false;
}

}  // namespace

BrowserBookmarkParsing parseChromiumJSON(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation) {
    if (bytes.size() > maximumDocumentBytes) return std::unexpected(Error::limitExceeded);
    if (auto error = prescanNesting(bytes, cancellation)) return std::unexpected(*error);

    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded() || !(document.is_object() || document.is_array())) {
        return std::unexpected(Error::invalidDocument);
    }
    if (!document.is_object() || document.empty()) return std::unexpected(Error::unsupportedFormat);
    auto version = document.find("version");
    if (version == document.end() || !isVersionOne(*version)) return std::unexpected(Error::unsupportedFormat);
    auto roots = document.find("roots");
    if (roots == document.end() || !roots->is_object()) return std::unexpected(Error::unsupportedFormat);
    if (!roots->empty()) {
        if (roots->size() != allBrowserBookmarkRoots.size()) return std::unexpected(Error::unsupportedFormat);
        for (BrowserBookmarkRoot root : allBrowserBookmarkRoots) {
            if (!roots->contains(toString(root))) return std::unexpected(Error::unsupportedFormat);
        }
    }

    Accumulator state{.sourceID = sourceID, .cancellation = cancellation};
    if (!roots->empty()) {
        for (BrowserBookmarkRoot root : allBrowserBookmarkRoots) {
            const Json& node = (*roots)[std::string(toString(root))];
            auto type = node.is_object() ? node.find("type") : node.end();
            if (!node.is_object() || node.empty() || type == node.end() || *type != "folder") {
                return std::unexpected(Error::invalidDocument);
            }
            if (auto error = walk(state, node, root, {}, true)) return std::unexpected(*error);
        }
    }
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    return std::move(state.result);
}

}  // namespace tavrin
