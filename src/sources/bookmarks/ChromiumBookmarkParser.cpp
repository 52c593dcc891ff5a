#include "sources/bookmarks/ChromiumBookmarkParser.h"

#include "core/websearch/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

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
            nextPoll = (position / cancellationStride + 1) * cancellationStride;
        }
        switch (data[position++]) {
        case '"': {
            const std::size_t start = position;
            for (;;) {
                const void* quote = std::memchr(data + position, '"', size - position);
                if (quote == nullptr) return Error::invalidDocument;
                const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                std::size_t backslashes = 0;
                while (at - backslashes > start && data[at - backslashes - 1] == '\\') ++backslashes;
                position = at + 1;
                if (backslashes % 2 == 0) break;
            }
            break;
        }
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
    if (depth != 0) return Error::invalidDocument;
    if (cancellation.isCancelled()) return Error::cancelled;
    return std::nullopt;
}

// What the walk needs of a JSON value that stands where a bookmark node
// may: whether it is an object and, when it is, its "type", "name", "url"
// and "children". A key written twice counts once, with its last value, as
// in a parsed document.
struct Node {
    enum class Type : std::uint8_t { absent, notString, folder, url, otherString };
    enum class Field : std::uint8_t { absent, notString, string };
    enum class Children : std::uint8_t { absent, notArray, array };
    static constexpr std::int32_t notAnObject = -1;

    bool empty = true;
    Type type = Type::absent;
    Field name = Field::absent;
    Field link = Field::absent;
    Children children = Children::absent;
    std::string nameText;
    std::string linkText;
    std::vector<std::int32_t> childNodes;  // positions in the node list, notAnObject for other values
};

// The parts of the document the parser reads, gathered in one SAX pass:
// the top level's "version" and "roots", the roots' keys, and every node
// reachable from a root through "children" arrays. Everything else is
// passed over without being kept.
struct Outline {
    enum class Top : std::uint8_t { none, object, array, scalar };
    enum class Version : std::uint8_t { absent, one, other };
    enum class Roots : std::uint8_t { absent, notObject, object };

    Top top = Top::none;
    bool topEmpty = true;
    Version version = Version::absent;
    Roots roots = Roots::absent;
    bool rootsEmpty = true;
    bool foreignRoot = false;  // a key in "roots" that names no root
    std::array<std::int32_t, 3> rootNodes{Node::notAnObject, Node::notAnObject, Node::notAnObject};
    std::array<bool, 3> rootPresent{};
    std::vector<Node> nodes;
};

class OutlineReader final : public nlohmann::json_sax<Json> {
public:
    explicit OutlineReader(Outline& outline) : outline_(outline) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t value) override { return number(value == 1); }
    bool number_unsigned(number_unsigned_t value) override { return number(value == 1); }
    bool number_float(number_float_t value, const string_t&) override { return number(value == 1.0); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override {
        switch (target_) {
        case Target::type:
            node().type = value == "folder" ? Node::Type::folder : value == "url" ? Node::Type::url : Node::Type::otherString;
            break;
        case Target::name:
            node().name = Node::Field::string;
            node().nameText = value;
            break;
        case Target::link:
            node().link = Node::Field::string;
            node().linkText = value;
            break;
        default: break;
        }
        return scalar();
    }

    bool start_object(std::size_t) override {
        Context context{.kind = Kind::ignored};
        switch (target_) {
        case Target::top:
            outline_.top = Outline::Top::object;
            context.kind = Kind::top;
            break;
        case Target::roots:
            outline_.roots = Outline::Roots::object;
            outline_.rootsEmpty = true;
            outline_.foreignRoot = false;
            outline_.rootPresent = {};
            outline_.rootNodes = {Node::notAnObject, Node::notAnObject, Node::notAnObject};
            context.kind = Kind::roots;
            break;
        case Target::root:
            outline_.rootNodes[rootSlot_] = newNode();
            context = {.kind = Kind::node, .node = outline_.rootNodes[rootSlot_]};
            break;
        case Target::child: {
            const std::int32_t position = newNode();
            node().childNodes.push_back(position);
            context = {.kind = Kind::node, .node = position};
            break;
        }
        default: break;
        }
        stack_.push_back(context);
        target_ = Target::none;
        return true;
    }

    bool key(string_t& key) override {
        const Context& context = stack_.back();
        target_ = Target::none;
        if (context.kind == Kind::top) {
            outline_.topEmpty = false;
            if (key == "version") {
                outline_.version = Outline::Version::other;
                target_ = Target::version;
            } else if (key == "roots") {
                outline_.roots = Outline::Roots::notObject;
                target_ = Target::roots;
            }
        } else if (context.kind == Kind::roots) {
            outline_.rootsEmpty = false;
            std::size_t slot = 0;
            while (slot < allBrowserBookmarkRoots.size() && key != toString(allBrowserBookmarkRoots[slot])) ++slot;
            if (slot == allBrowserBookmarkRoots.size()) {
                outline_.foreignRoot = true;
            } else {
                outline_.rootPresent[slot] = true;
                outline_.rootNodes[slot] = Node::notAnObject;
                rootSlot_ = slot;
                target_ = Target::root;
            }
        } else if (context.kind == Kind::node) {
            Node& current = node();
            current.empty = false;
            if (key == "type") {
                current.type = Node::Type::notString;
                target_ = Target::type;
            } else if (key == "name") {
                current.name = Node::Field::notString;
                current.nameText.clear();
                target_ = Target::name;
            } else if (key == "url") {
                current.link = Node::Field::notString;
                current.linkText.clear();
                target_ = Target::link;
            } else if (key == "children") {
                current.children = Node::Children::notArray;
                current.childNodes.clear();
                target_ = Target::children;
            }
        }
        return true;
    }

    bool end_object() override { return end(); }

    bool start_array(std::size_t) override {
        Context context{.kind = Kind::ignored};
        if (target_ == Target::top) {
            outline_.top = Outline::Top::array;
        } else if (target_ == Target::children) {
            node().children = Node::Children::array;
            context = {.kind = Kind::children, .node = stack_.back().node};
        } else if (target_ == Target::child) {
            node().childNodes.push_back(Node::notAnObject);
        }
        stack_.push_back(context);
        target_ = context.kind == Kind::children ? Target::child : Target::none;
        return true;
    }

    bool end_array() override { return end(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Kind : std::uint8_t { top, roots, node, children, ignored };
    // What the next value is to the reader.
    enum class Target : std::uint8_t { none, top, version, roots, root, type, name, link, children, child };
    struct Context {
        Kind kind;
        std::int32_t node = Node::notAnObject;
    };

    // The node of the innermost object, or of the innermost children array.
    Node& node() { return outline_.nodes[static_cast<std::size_t>(stack_.back().node)]; }

    std::int32_t newNode() {
        outline_.nodes.emplace_back();
        return static_cast<std::int32_t>(outline_.nodes.size() - 1);
    }

    // After a value, the next one is an element when the innermost
    // container is a children array.
    void nextValue() {
        target_ = !stack_.empty() && stack_.back().kind == Kind::children ? Target::child : Target::none;
    }

    bool end() {
        stack_.pop_back();
        nextValue();
        return true;
    }

    bool number(bool isOne) {
        if (target_ == Target::version) outline_.version = isOne ? Outline::Version::one : Outline::Version::other;
        return scalar();
    }

    bool scalar() {
        if (target_ == Target::top) outline_.top = Outline::Top::scalar;
        if (target_ == Target::child) node().childNodes.push_back(Node::notAnObject);
        nextValue();
        return true;
    }

    Outline& outline_;
    std::vector<Context> stack_;
    Target target_ = Target::top;
    std::size_t rootSlot_ = 0;
};

struct Accumulator {
    Uuid sourceID;
    const CancellationToken& cancellation;
    const Outline& outline;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
    int visitedCount = 0;
};

// `folders` is the path of the enclosing folders; restored on return.
std::optional<Error> walk(Accumulator& state, std::int32_t position, BrowserBookmarkRoot root,
                          std::vector<std::string>& folders, bool isRoot) {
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
        name = trimmingWhitespaceAndNewlines(node.nameText);
    }

    if (node.type == Node::Type::folder) {
        if (node.children != Node::Children::array) return Error::invalidDocument;
        if (!isRoot) folders.push_back(name.empty() ? std::string(unnamedFolder) : std::string(name));
        if (folders.size() > maximumFolderDepth) return Error::limitExceeded;
        for (const std::int32_t child : node.childNodes) {
            if (child == Node::notAnObject) return Error::invalidDocument;
            if (auto error = walk(state, child, root, folders, false)) return error;
        }
        if (!isRoot) folders.pop_back();
        return std::nullopt;
    }
    if (node.type == Node::Type::url) {
        if (node.link != Node::Field::string) return Error::invalidDocument;
        std::optional<Url> url = sanitizedBookmarkURL(node.linkText);
        if (!url) {
            ++state.result.skippedUnsafeURLs;
            return std::nullopt;
        }
        std::string title = !name.empty() ? std::string(name) : *url->host();
        if (title.empty()) title = untitledBookmark;
        if (!state.seen.insert(root, folders, title, url->text())) {
            ++state.result.skippedDuplicates;
            return std::nullopt;
        }
        state.result.bookmarks.push_back(ImportedBrowserBookmark{.sourceID = state.sourceID,
                                                                 .title = std::move(title),
                                                                 .folders = folders,
                                                                 .root = root,
                                                                 .url = std::move(*url)});
        return std::nullopt;
    }
    return Error::invalidDocument;
}

}  // namespace

BrowserBookmarkParsing parseChromiumJSON(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation) {
    if (bytes.size() > maximumDocumentBytes) return std::unexpected(Error::limitExceeded);
    if (auto error = prescanNesting(bytes, cancellation)) return std::unexpected(*error);

    Outline outline;
    OutlineReader reader(outline);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &reader) || outline.top == Outline::Top::scalar) {
        return std::unexpected(Error::invalidDocument);
    }
    if (outline.top != Outline::Top::object || outline.topEmpty) return std::unexpected(Error::unsupportedFormat);
    if (outline.version != Outline::Version::one) return std::unexpected(Error::unsupportedFormat);
    if (outline.roots != Outline::Roots::object) return std::unexpected(Error::unsupportedFormat);
    const bool everyRoot = std::all_of(outline.rootPresent.begin(), outline.rootPresent.end(), [](bool p) { return p; });
    if (!outline.rootsEmpty && (outline.foreignRoot || !everyRoot)) return std::unexpected(Error::unsupportedFormat);

    Accumulator state{.sourceID = sourceID, .cancellation = cancellation, .outline = outline};
    if (!outline.rootsEmpty) {
        std::vector<std::string> folders;
        for (std::size_t slot = 0; slot < allBrowserBookmarkRoots.size(); ++slot) {
            const std::int32_t position = outline.rootNodes[slot];
            if (position == Node::notAnObject) return std::unexpected(Error::invalidDocument);
            const Node& node = outline.nodes[static_cast<std::size_t>(position)];
            if (node.empty || node.type != Node::Type::folder) return std::unexpected(Error::invalidDocument);
            if (auto error = walk(state, position, allBrowserBookmarkRoots[slot], folders, true)) {
                return std::unexpected(*error);
            }
        }
    }
    if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
    return std::move(state.result);
}

}  // namespace tavrin
