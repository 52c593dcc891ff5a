#pragma once
// The part of a Chromium "Bookmarks" document the parser reads, and the
// one builder both JSON readers feed.
//
// The outline keeps the top level's "version" and "roots", the roots' keys,
// and every node reachable from a root through "children" arrays: its
// "type", "name", "url" and children. Everything else is passed over. A key
// written twice counts once, with its last value, as in a parsed document.
//
// Readers call the builder with the events of one JSON value in document
// order (start/end of objects and arrays, keys, scalars), exactly the
// events of nlohmann's SAX interface: that is what makes the two readers
// interchangeable. A string passed as `lasting` outlives the outline (it
// points into the document); any other is copied when kept.
//
// Memory: one node per object standing where a node may, 64 bytes each,
// plus the kept strings a reader could not point at; linear in the input.
// The worst 8 MiB file (about 2.8 million empty nodes) peaks near 200 MB
// and reads in about 0.3 s (the benchmark's hostile case).

#include "sources/bookmarks/BrowserBookmarkRoot.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::detail {

struct ChromiumOutlineNode {
    enum class Type : std::uint8_t { absent, notString, folder, url, otherString };
    enum class Field : std::uint8_t { absent, notString, string };
    enum class Children : std::uint8_t { absent, notArray, array };
    static constexpr std::int32_t notAnObject = -1;

    bool empty = true;
    Type type = Type::absent;
    Field name = Field::absent;
    Field link = Field::absent;
    Children children = Children::absent;
    std::string_view nameText;
    std::string_view linkText;
    std::vector<std::int32_t> childNodes;  // positions in the node list, notAnObject for other values

    bool operator==(const ChromiumOutlineNode&) const = default;
};

struct ChromiumOutline {
    enum class Top : std::uint8_t { none, object, array, scalar };
    enum class Version : std::uint8_t { absent, one, other };
    enum class Roots : std::uint8_t { absent, notObject, object };

    Top top = Top::none;
    bool topEmpty = true;
    Version version = Version::absent;
    Roots roots = Roots::absent;
    bool rootsEmpty = true;
    bool foreignRoot = false;  // a key in "roots" that names no root
    std::array<std::int32_t, 3> rootNodes{ChromiumOutlineNode::notAnObject, ChromiumOutlineNode::notAnObject,
                                          ChromiumOutlineNode::notAnObject};
    std::array<bool, 3> rootPresent{};
    std::deque<ChromiumOutlineNode> nodes;  // a deque: growing it moves no node and needs no second block
    std::deque<std::string> copiedText;  // kept strings a reader handed over as not lasting

    // Compares what the outline says, not where its strings live.
    bool operator==(const ChromiumOutline& other) const {
        return top == other.top && topEmpty == other.topEmpty && version == other.version && roots == other.roots &&
               rootsEmpty == other.rootsEmpty && foreignRoot == other.foreignRoot && rootNodes == other.rootNodes &&
               rootPresent == other.rootPresent && nodes == other.nodes;
    }
};

class ChromiumOutlineBuilder {
public:
    explicit ChromiumOutlineBuilder(ChromiumOutline& outline) : outline_(outline) {}

    void null() { scalar(); }
    void boolean() { scalar(); }
    void number(bool isOne) {
        if (target_ == Target::version) {
            outline_.version = isOne ? ChromiumOutline::Version::one : ChromiumOutline::Version::other;
        }
        scalar();
    }

    void string(std::string_view value, bool lasting) {
        using Node = ChromiumOutlineNode;
        switch (target_) {
        case Target::type:
            node().type = value == "folder" ? Node::Type::folder
                          : value == "url"  ? Node::Type::url
                                            : Node::Type::otherString;
            break;
        case Target::name:
            node().name = Node::Field::string;
            node().nameText = kept(value, lasting);
            break;
        case Target::link:
            node().link = Node::Field::string;
            node().linkText = kept(value, lasting);
            break;
        default: break;
        }
        scalar();
    }

    void startObject() {
        Context context{.kind = Kind::ignored};
        switch (target_) {
        case Target::top:
            outline_.top = ChromiumOutline::Top::object;
            context.kind = Kind::top;
            break;
        case Target::roots:
            outline_.roots = ChromiumOutline::Roots::object;
            outline_.rootsEmpty = true;
            outline_.foreignRoot = false;
            outline_.rootPresent = {};
            outline_.rootNodes = {ChromiumOutlineNode::notAnObject, ChromiumOutlineNode::notAnObject,
                                  ChromiumOutlineNode::notAnObject};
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
    }

    void key(std::string_view key) {
        using Node = ChromiumOutlineNode;
        const Context& context = stack_.back();
        target_ = Target::none;
        if (context.kind == Kind::top) {
            outline_.topEmpty = false;
            if (key == "version") {
                outline_.version = ChromiumOutline::Version::other;
                target_ = Target::version;
            } else if (key == "roots") {
                outline_.roots = ChromiumOutline::Roots::notObject;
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
                current.nameText = {};
                target_ = Target::name;
            } else if (key == "url") {
                current.link = Node::Field::notString;
                current.linkText = {};
                target_ = Target::link;
            } else if (key == "children") {
                current.children = Node::Children::notArray;
                current.childNodes.clear();
                target_ = Target::children;
            }
        }
    }

    void endObject() { end(); }

    void startArray() {
        Context context{.kind = Kind::ignored};
        if (target_ == Target::top) {
            outline_.top = ChromiumOutline::Top::array;
        } else if (target_ == Target::children) {
            node().children = ChromiumOutlineNode::Children::array;
            context = {.kind = Kind::children, .node = stack_.back().node};
        } else if (target_ == Target::child) {
            node().childNodes.push_back(ChromiumOutlineNode::notAnObject);
        }
        stack_.push_back(context);
        target_ = context.kind == Kind::children ? Target::child : Target::none;
    }

    void endArray() { end(); }

private:
    enum class Kind : std::uint8_t { top, roots, node, children, ignored };
    // What the next value is to the builder.
    enum class Target : std::uint8_t { none, top, version, roots, root, type, name, link, children, child };
    struct Context {
        Kind kind;
        std::int32_t node = ChromiumOutlineNode::notAnObject;
    };

    // The node of the innermost object, or of the innermost children array.
    ChromiumOutlineNode& node() { return outline_.nodes[static_cast<std::size_t>(stack_.back().node)]; }

    std::int32_t newNode() {
        outline_.nodes.emplace_back();
        return static_cast<std::int32_t>(outline_.nodes.size() - 1);
    }

    std::string_view kept(std::string_view value, bool lasting) {
        if (lasting) return value;
        return outline_.copiedText.emplace_back(value);
    }

    // After a value, the next one is an element when the innermost
    // container is a children array.
    void nextValue() {
        target_ = !stack_.empty() && stack_.back().kind == Kind::children ? Target::child : Target::none;
    }

    void end() {
        stack_.pop_back();
        nextValue();
    }

    void scalar() {
        if (target_ == Target::top) outline_.top = ChromiumOutline::Top::scalar;
        if (target_ == Target::child) node().childNodes.push_back(ChromiumOutlineNode::notAnObject);
        nextValue();
    }

    ChromiumOutline& outline_;
    std::vector<Context> stack_;
    Target target_ = Target::top;
    std::size_t rootSlot_ = 0;
};

// The two readers. Each fills `outline` (which must be fresh) from the
// whole document and says whether it read it. The library reader is
// nlohmann's SAX parser: false exactly for the documents it refuses. The
// fast reader accepts a subset of those (an object at the top, integers
// of up to 18 digits without sign, fraction or exponent; nothing after the
// value but white space) and gives the same outline for each; false means
// "not decided here", and the caller asks the library. Nesting deeper than
// `maximumDepth` is declined too.
bool readChromiumOutlineWithLibrary(const std::uint8_t* begin, const std::uint8_t* end, ChromiumOutline& outline);
bool readChromiumOutlineFast(const std::uint8_t* begin, const std::uint8_t* end, ChromiumOutline& outline,
                             int maximumDepth);

}  // namespace tavrin::detail
