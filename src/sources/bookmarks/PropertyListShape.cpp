/*
 * Measures how deep a property list nests and, in the binary form, how far its shared objects
 * unfold, without building any tree. The entry function at the end picks the path by the leading
 * magic. XML text gets one forward scan that only counts open elements. Binary data has its
 * trailer checked first, and the sizes stored then are what each later offset and reference lookup
 * relies on, before a depth-first walk with its own stack adds up totals from the leaves upward.
 * An empty result means no objection was found, not that the document is well formed.
 */
#include "sources/bookmarks/PropertyListShape_p.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tavrin::detail {

namespace {

using Error = BrowserBookmarkImportError;

// Tag names are not compared, so this is a depth count and not a syntax check. Text without any
// "<", empty text included, passes.
std::optional<Error> checkXmlNesting(std::string_view text) {
    constexpr auto npos = std::string_view::npos;
    std::size_t depth = 0;
    std::size_t at = text.find('<');
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        return found == npos ? npos : found + end.size();
    };
    while (at != npos) {
        const std::string_view rest = text.substr(at);
        std::size_t next = npos;
        // Comments and CDATA must be tested before the general "<!" case, because they may hold
        // ">" and whole tags: in "<!-- <a> -->" the first ">" does not end the comment.
        if (rest.starts_with("<!--")) {
            next = skipPast(at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            next = skipPast(at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            next = skipPast(at + 2, "?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            // The guard keeps a stray closing tag at depth 0 from wrapping the unsigned counter to
            // a huge value.
            if (rest[1] == '/' && depth > 0) --depth;
            next = skipPast(at + 2, ">");
        } else {
            // An opening tag: its end is the first ">" outside quotes.
            std::size_t i = at + 1;
            char quote = 0;
            // Last character outside quotes that is not blank; "/" marks an element that closes
            // itself. "<true />" ends with "/", while for "<a b="x/">" it is "=", so that element
            // counts as open.
            char last = 0;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                    last = c;
                }
            }
            if (i >= text.size()) return std::nullopt;  // unfinished: libplist refuses it
            // The test for "/" comes first, so a self-closing element never raises the depth and
            // is accepted even at the limit.
            if (last != '/' && ++depth > maximumPropertyListNesting) return Error::limitExceeded;
            next = i + 1;
        }
        // An unterminated comment, CDATA section, instruction or closing tag ends the scan without
        // an error, just as an unfinished opening tag does.
        if (next == npos) return std::nullopt;
        at = text.find('<', next);
    }
    return std::nullopt;
}

// The binary form: "bplist00", the objects, the offset table, and a
// 32-byte trailer naming the sizes of offsets and references, the object
// count, the top object and where the offset table starts.
class BinaryPlistShape {
public:
    explicit BinaryPlistShape(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<Error> check() {
        // The 8 bytes of magic plus the trailer; below that the subtraction on the next line could
        // wrap.
        if (bytes_.size() < 8 + 32) return Error::invalidDocument;
        dataEnd_ = bytes_.size() - 32;
        const std::uint8_t* trailer = bytes_.data() + dataEnd_;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t count = readNumber(dataEnd_ + 8, 8);
        const std::uint64_t top = readNumber(dataEnd_ + 16, 8);
        const std::uint64_t table = readNumber(dataEnd_ + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return Error::invalidDocument;
        // Dividing instead of multiplying avoids overflow with a huge count. With the table at 90,
        // the trailer at 100 and 2-byte offsets, at most 5 objects fit. Every object number below
        // the count can then be looked up without a further range check.
        if (count == 0 || top >= count || table < 8 || table > dataEnd_ ||
            count > (dataEnd_ - table) / offsetSize_) {
            return Error::invalidDocument;
        }
        count_ = count;
        table_ = table;
        return walk(top);
    }

private:
    struct Container {
        std::uint64_t refs = 0;   // position of the first reference
        std::uint64_t count = 0;  // references held
    };

    // A container being walked, with running totals over the children added so far. Both totals
    // start at 1 for the container itself.
    struct Frame {
        std::uint64_t object;
        Container container;
        std::uint64_t next = 0;
        std::uint32_t deepestChild = 0;
        std::uint64_t expanded = 1;
        std::uint64_t weight = 1;
    };

    // Big-endian, so the bytes 01 02 give 258. It does no range check; callers must have shown
    // that all bytes lie inside the input.
    std::uint64_t readNumber(std::uint64_t at, std::size_t size) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes_[at + i];
        return value;
    }

    // The object's header: its kind, the count its marker gives (extended
    // by an integer object when the marker says 0xF) and where its
    // content starts; an error when that lies outside the object table.
    struct Header {
        int kind = 0;
        std::uint64_t count = 0;
        std::uint64_t content = 0;
    };

    // Marker 0xA3 at offset 8 gives kind 10, count 3, content at 9. On success the content
    // position is never beyond the trailer's start, which lets containerOf subtract it without
    // wrapping.
    std::optional<Error> headerOf(std::uint64_t object, Header& header) const {
        const std::uint64_t offset = readNumber(table_ + object * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= dataEnd_) return Error::invalidDocument;
        const std::uint8_t marker = bytes_[offset];
        header = Header{marker >> 4, static_cast<std::uint64_t>(marker & 0x0F), offset + 1};
        const bool counted = header.kind == 0x4 || header.kind == 0x5 || header.kind == 0x6 || header.kind == 0x7 ||
                             header.kind == 0xA || header.kind == 0xC || header.kind == 0xD;
        if (counted && header.count == 0x0F) {
            if (header.content >= dataEnd_) return Error::invalidDocument;
            const std::uint8_t sizeMarker = bytes_[header.content];
            // The low four bits are a power of two: 0x10 to 0x13 announce 1, 2, 4 or 8 bytes. The
            // bytes DF 10 14 thus mean a dictionary of 20 pairs.
            const std::size_t size = std::size_t{1} << (sizeMarker & 0x0F);
            if ((sizeMarker >> 4) != 0x1 || size > 8 || dataEnd_ - header.content - 1 < size) {
                return Error::invalidDocument;
            }
            header.count = readNumber(header.content + 1, size);
            header.content += 1 + size;
        }
        // Besides refusing absurd counts, this keeps the later products (twice the count, times up
        // to 8 bytes per reference) far from overflowing.
        if (header.count > dataEnd_) return Error::invalidDocument;
        return std::nullopt;
    }

    // The object's container header, none for any other kind (with the
    // bytes the reader copies for it in `leafBytes`), an error when the
    // header or its references lie outside the object table.
    std::optional<Error> containerOf(std::uint64_t object, std::optional<Container>& out,
                                     std::uint64_t& leafBytes) const {
        out.reset();
        Header header;
        if (auto error = headerOf(object, header)) return error;
        if (header.kind != 0xA && header.kind != 0xC && header.kind != 0xD) {
            // Data and strings are copied whole each time they are referred to.
            leafBytes = 1 + (header.kind == 0x6 ? 2 * header.count
                             : header.kind >= 0x4 && header.kind <= 0x7 ? header.count
                                                                        : 0);
            return std::nullopt;
        }
        std::uint64_t count = header.count;
        if (header.kind == 0xD) count *= 2;  // keys, then values
        if (count * refSize_ > dataEnd_ - header.content) return Error::invalidDocument;
        out = Container{header.content, count};
        return std::nullopt;
    }

    // Each object is opened once and its totals are kept, so a shared child is added again by
    // number instead of walked again. An array naming one leaf twice expands to 3 objects, an
    // array naming that array twice to 7; doubling chains are thus measured in time linear in the
    // references.
    std::optional<Error> walk(std::uint64_t top) {
        enum : std::uint8_t { unseen, open, done };
        // The count was checked against the offset table's size, so these arrays stay proportional
        // to the input.
        std::vector<std::uint8_t> state(count_, unseen);
        std::vector<std::uint32_t> depth(count_, 0);
        std::vector<std::uint64_t> expanded(count_, 0);
        std::vector<std::uint64_t> weight(count_, 0);
        std::vector<Frame> stack;

        // Opens `object`: a leaf is done at once, a container is pushed.
        const auto enter = [&](std::uint64_t object) -> std::optional<Error> {
            std::optional<Container> container;
            std::uint64_t leafBytes = 0;
            if (auto error = containerOf(object, container, leafBytes)) return error;
            if (!container) {
                state[object] = done;
                depth[object] = 1;
                expanded[object] = 1;
                weight[object] = leafBytes;
                return std::nullopt;
            }
            if (stack.size() + 1 > maximumPropertyListNesting) return Error::limitExceeded;
            state[object] = open;
            stack.push_back({.object = object, .container = *container});
            return std::nullopt;
        };
        const auto addChild = [&](Frame& frame, std::uint64_t child) -> std::optional<Error> {
            frame.deepestChild = std::max(frame.deepestChild, depth[child]);
            frame.expanded += expanded[child];
            frame.weight += weight[child];
            // Checked after every addition, so the sums stop near the limits and cannot grow until
            // they wrap.
            if (frame.expanded > maximumPropertyListObjects || frame.weight > maximumPropertyListBytes) {
                return Error::limitExceeded;
            }
            return std::nullopt;
        };

        if (auto error = enter(top)) return error;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.container.count) {
                // Copied because pop_back destroys the frame that the reference names.
                const Frame finished = frame;
                stack.pop_back();
                depth[finished.object] = finished.deepestChild + 1;
                expanded[finished.object] = finished.expanded;
                weight[finished.object] = finished.weight;
                state[finished.object] = done;
                // The stack check in enter does not see this case: a finished subtree referred to
                // again from a deeper place is not pushed, yet it adds its full depth here. Leaves
                // count as one level.
                if (depth[finished.object] > maximumPropertyListNesting) return Error::limitExceeded;
                if (!stack.empty()) {
                    if (auto error = addChild(stack.back(), finished.object)) return error;
                }
                continue;
            }
            const std::uint64_t child = readNumber(frame.container.refs + frame.next * refSize_, refSize_);
            ++frame.next;
            // The range test must precede the state lookup. A child still open is its own
            // ancestor, a cycle that would never finish unfolding.
            if (child >= count_ || state[child] == open) return Error::invalidDocument;
            if (state[child] == unseen) {
                if (auto error = enter(child)) return error;
                // A container just pushed is walked first; its totals reach the parent when it is
                // popped. Only leaves and finished objects are added below.
                if (state[child] == open) continue;  // `frame` may have moved
            }
            if (auto error = addChild(stack.back(), child)) return error;
        }
        return std::nullopt;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t dataEnd_ = 0;
    std::uint64_t table_ = 0;
    std::uint64_t count_ = 0;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
};

}  // namespace

std::optional<BrowserBookmarkImportError> checkPropertyListShape(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view binaryMagic = "bplist00";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with(binaryMagic)) return BinaryPlistShape(bytes).check();
    return checkXmlNesting(text);
}

}  // namespace tavrin::detail
