#include "ai/chat/StreamLine.h"

#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin {

namespace {

using Outcome = StreamLineOutcome;

std::string_view trimSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// What the client takes from the envelope, fed with its values in document
// order by either reader below: only the members the client needs are looked
// at, and only their types are checked (a member of the wrong type makes the
// whole object unreadable, as a strict decoder would); every other member is
// skipped whatever it holds. A later duplicate member wins.
//
// Only the root, its choices, a choice, its delta and the error matter; what
// lies inside any other member is counted, not kept.
class Envelope {
public:
    enum class StringUse { skip, content, message };

    std::string content;  // of the first choice
    std::string message;  // of the error
    bool wellFormed = true;

    bool startObject() {
        if (depth_ == 0) return push(Frame::root);
        switch (take()) {
        case Expect::any: return ignore();
        case Expect::element: return push(Frame::choice);
        case Expect::delta: return push(Frame::delta);
        case Expect::error: return push(Frame::error);
        default: return fail();
        }
    }
    bool startArray() {
        if (depth_ == 0) return fail();
        switch (take()) {
        case Expect::any: return ignore();
        case Expect::choices: return push(Frame::choices);
        default: return fail();
        }
    }
    bool end() {
        if (ignoredDepth_ > 0) {
            --ignoredDepth_;
            return true;
        }
        const Frame frame = frames_[--depth_];
        if (frame == Frame::choice) ++choiceIndex_;
        return true;
    }
    void key(std::string_view name) {
        if (ignoredDepth_ > 0) return;
        // Told apart by length first: most names are none of the five.
        expect_ = Expect::any;
        const Frame frame = frames_[depth_ - 1];
        if (name.size() == 7) {
            if (frame == Frame::root && name == "choices") expect_ = Expect::choices;
            if (frame == Frame::delta && name == "content") expect_ = Expect::content;
            if (frame == Frame::error && name == "message") expect_ = Expect::message;
        } else if (name.size() == 5) {
            if (frame == Frame::root && name == "error") expect_ = Expect::error;
            if (frame == Frame::choice && name == "delta") expect_ = Expect::delta;
        }
    }
    // A null stands for a missing member; a scalar where an object or an
    // array belongs, or in place of a choice, is a wrong type.
    bool scalar(bool isNull) {
        const Expect expect = take();
        if (expect == Expect::any) return true;
        if (expect == Expect::element) return fail();
        return isNull || fail();
    }
    // Where the string that comes next goes; false when a string is a wrong type there.
    bool string(StringUse& use) {
        const Expect expect = take();
        use = StringUse::skip;
        if (expect == Expect::content) {
            if (choiceIndex_ == 0) use = StringUse::content;
            return true;
        }
        if (expect == Expect::message) {
            use = StringUse::message;
            return true;
        }
        return expect == Expect::any || fail();
    }
    bool fail() {
        wellFormed = false;
        return false;
    }

private:
    enum class Frame { root, choices, choice, delta, error };
    enum class Expect { any, choices, element, delta, content, error, message };
    static constexpr std::size_t frameCount = 4;  // root, choices, choice, delta

    // What the next value is for: the member just named, or an element of
    // the choices array.
    Expect take() {
        if (ignoredDepth_ > 0) return Expect::any;
        if (frames_[depth_ - 1] == Frame::choices) return Expect::element;
        return std::exchange(expect_, Expect::any);
    }
    // An object or array the client does not read.
    bool ignore() {
        ++ignoredDepth_;
        return true;
    }
    bool push(Frame frame) {
        frames_[depth_++] = frame;
        if (frame == Frame::choices) choiceIndex_ = 0;
        return true;
    }

    std::array<Frame, frameCount> frames_{};
    std::size_t depth_ = 0;
    std::size_t ignoredDepth_ = 0;
    std::size_t choiceIndex_ = 0;
    Expect expect_ = Expect::any;
};

// The full reading: nlohmann_json's SAX interface, no document built.
class EnvelopeReader final : public nlohmann::json::json_sax_t {
public:
    using string_t = nlohmann::json::string_t;
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using binary_t = nlohmann::json::binary_t;

    explicit EnvelopeReader(Envelope& envelope) : envelope_(envelope) {}

    bool null() override { return envelope_.scalar(true); }
    bool boolean(bool) override { return envelope_.scalar(false); }
    bool number_integer(number_integer_t) override { return envelope_.scalar(false); }
    bool number_unsigned(number_unsigned_t) override { return envelope_.scalar(false); }
    bool number_float(number_float_t, const string_t&) override { return envelope_.scalar(false); }
    bool binary(binary_t&) override { return envelope_.scalar(false); }
    bool string(string_t& value) override {
        Envelope::StringUse use;
        if (!envelope_.string(use)) return false;
        if (use == Envelope::StringUse::content) envelope_.content = std::move(value);
        if (use == Envelope::StringUse::message) envelope_.message = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override { return envelope_.startObject(); }
    bool start_array(std::size_t) override { return envelope_.startArray(); }
    bool end_object() override { return envelope_.end(); }
    bool end_array() override { return envelope_.end(); }
    bool key(string_t& name) override {
        envelope_.key(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return envelope_.fail();
    }

private:
    Envelope& envelope_;
};

// The quick reading of the envelope as services send it: a hand-written
// scanner of well-formed JSON that feeds the same envelope in the same order.
// It answers only what it is sure of; on anything it does not handle
// (malformed text, a number with an exponent or of more than 300 characters,
// an unknown or lone surrogate escape, invalid UTF-8, nesting deeper than 64)
// it gives up and the full reading decides, so the two always agree.
class EnvelopeScanner {
public:
    enum class Result { read, unreadable, unsure };

    EnvelopeScanner(std::string_view text, Envelope& envelope)
        : start_(text.data()), end_(text.data() + text.size()), envelope_(envelope) {}

    Result scan() {
        // The cursor lives in a local variable (a register) while the text
        // is walked; the helpers take it and hand it back.
        //
        // The text must end with the root's closing brace. Until that brace
        // is taken (only a container's end can take it) the cursor stays
        // before it, so white space, numbers and the byte after a token are
        // read without comparing the cursor with the end: they stop at the
        // brace at the latest. Strings, which can hold a brace, still look
        // for the end.
        if (start_ == end_ || end_[-1] != '}') return Result::unsure;
        const char* p = skipSpace(start_);
        if (*p != '{') return Result::unsure;
        for (;;) {
            // A value starts here: a container is opened, a scalar read whole.
            p = skipSpace(p);
            const char first = *p;
            if (first == '{' || first == '[') {
                const bool object = first == '{';
                if (!(object ? envelope_.startObject() : envelope_.startArray())) return Result::unreadable;
                if (depth_ == maximumDepth) return Result::unsure;
                objects_[depth_++] = object;
                // White space before an element or a member is passed over
                // where they are read; only an empty container is told here.
                if (*++p == (object ? '}' : ']')) {
                    ++p;
                    close();
                } else if (static_cast<unsigned char>(*p) <= ' ' && *skipSpace(p) == (object ? '}' : ']')) {
                    p = skipSpace(p) + 1;
                    close();
                } else {
                    if (object && !(p = member(p))) return Result::unsure;
                    continue;
                }
            } else {
                const Result scalar = value(p);
                if (scalar != Result::read) return scalar;
            }
            // After a value: the next element or member, the end of the
            // container, or the end of the text. White space is looked for
            // only when the byte is none of these.
            for (;;) {
                if (p == end_) return depth_ == 0 ? Result::read : Result::unsure;
                if (depth_ == 0) return Result::unsure;
                const bool inObject = objects_[depth_ - 1];
                const char next = *p;
                if (next == ',') {
                    ++p;
                    if (inObject && !(p = member(p))) return Result::unsure;
                    break;
                }
                if (next == (inObject ? '}' : ']')) {
                    ++p;
                    close();
                } else if (static_cast<unsigned char>(next) <= ' ' && p != skipSpace(p)) {
                    p = skipSpace(p);
                } else {
                    return Result::unsure;
                }
            }
        }
    }

private:
    static constexpr std::size_t maximumDepth = 64;
    static constexpr std::ptrdiff_t maximumNumberLength = 300;

    // Most values follow their comma or colon at once: one comparison
    // settles that before the four white-space bytes are told apart. Stops
    // at the closing brace at the latest.
    static const char* skipSpace(const char* p) {
        while (static_cast<unsigned char>(*p) <= ' ' &&
               (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
            ++p;
        }
        return p;
    }
    void close() {
        --depth_;
        envelope_.end();
    }
    // A member's name and its colon; its value follows. A name without
    // escapes or non-ASCII bytes is read in place. Null when malformed.
    const char* member(const char* p) {
        if (*p != '"') {
            p = skipSpace(p);
            if (*p != '"') return nullptr;
        }
        const char* start = p + 1;
        const char* stop = plainRunEnd(start);
        if (stop != end_ && *stop == '"') {
            envelope_.key({start, static_cast<std::size_t>(stop - start)});
            p = stop + 1;
        } else {
            key_.clear();
            if (!(p = string(p, &key_))) return nullptr;
            envelope_.key(key_);
        }
        if (*p == ':') return p + 1;
        p = skipSpace(p);
        if (*p != ':') return nullptr;
        return p + 1;
    }
    // A string, a number, true, false or null; `p` is moved past it.
    Result value(const char*& p) {
        const char first = *p;
        if (first == '"') {
            Envelope::StringUse use;
            if (!envelope_.string(use)) return Result::unreadable;
            std::string* target = use == Envelope::StringUse::content   ? &envelope_.content
                                  : use == Envelope::StringUse::message ? &envelope_.message
                                                                        : nullptr;
            if (target) {
                target->clear();
            } else if (const char* stop = plainRunEnd(p + 1); stop != end_ && *stop == '"') {
                p = stop + 1;  // a skipped string of plain bytes: nothing to decode
                return Result::read;
            }
            return (p = string(p, target)) ? Result::read : Result::unsure;
        }
        bool isNull = false;
        if (first == 't') {
            if (!(p = word(p, "true"))) return Result::unsure;
        } else if (first == 'f') {
            if (!(p = word(p, "false"))) return Result::unsure;
        } else if (first == 'n') {
            if (!(p = word(p, "null"))) return Result::unsure;
            isNull = true;
        } else if (!(p = number(p))) {
            return Result::unsure;
        }
        return envelope_.scalar(isNull) ? Result::read : Result::unreadable;
    }
    const char* word(const char* p, std::string_view text) const {
        if (static_cast<std::size_t>(end_ - p) < text.size() || std::memcmp(p, text.data(), text.size()) != 0) {
            return nullptr;
        }
        return p + text.size();
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // -?(0|[1-9][0-9]*)(\.[0-9]+)? ; an exponent is left to the full reading.
    // Like white space, stops at the closing brace at the latest.
    const char* number(const char* p) const {
        const char* start = p;
        if (*p == '-') ++p;
        if (!isDigit(*p)) return nullptr;
        if (*p == '0') ++p;
        else while (isDigit(*p)) ++p;
        if (*p == '.') {
            ++p;
            if (!isDigit(*p)) return nullptr;
            while (isDigit(*p)) ++p;
        }
        if (*p == 'e' || *p == 'E') return nullptr;
        return p - start <= maximumNumberLength ? p : nullptr;
    }
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Four hex digits after "\u".
    bool hex4(const char*& p, char32_t& unit) const {
        if (end_ - p < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p[i]);
            if (digit < 0) return false;
            unit = unit << 4 | static_cast<char32_t>(digit);
        }
        p += 4;
        return true;
    }
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The length of the well-formed UTF-8 sequence at `p`, or 0.
    static std::size_t sequenceLength(const unsigned char* p, std::size_t available) {
        const unsigned char c = p[0];
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (available < length || p[1] < low || p[1] > high) return 0;
        for (std::size_t k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF) return 0;
        }
        return length;
    }
    // A string from its opening quote at `p`; decoded into `out` unless it
    // is null. Bytes held as they are (ASCII and checked UTF-8 sequences) are
    // copied a run at a time, up to the next escape or the closing quote.
    // Returns the position after the closing quote, null when malformed.
    const char* string(const char* p, std::string* out) const {
        ++p;
        const char* run = p;
        for (;;) {
            p = plainRunEnd(p);
            if (p == end_) return nullptr;
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x80) {
                // A run of characters outside ASCII (CJK text) is checked
                // one character after another without looking for the end
                // of plain bytes in between.
                do {
                    const std::size_t length =
                        sequenceLength(reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(end_ - p));
                    if (length == 0) return nullptr;
                    p += length;
                } while (p != end_ && static_cast<unsigned char>(*p) >= 0x80);
                continue;
            }
            if (out) out->append(run, static_cast<std::size_t>(p - run));
            if (c == '"') return p + 1;
            if (c != '\\' || end_ - p < 2) return nullptr;  // a control character, or a cut escape
            const char escaped = p[1];
            p += 2;
            char single = 0;
            switch (escaped) {
            case '"': single = '"'; break;
            case '\\': single = '\\'; break;
            case '/': single = '/'; break;
            case 'b': single = '\b'; break;
            case 'f': single = '\f'; break;
            case 'n': single = '\n'; break;
            case 'r': single = '\r'; break;
            case 't': single = '\t'; break;
            case 'u': {
                char32_t unit = 0;
                if (!hex4(p, unit)) return nullptr;
                if (unit >= 0xDC00 && unit <= 0xDFFF) return nullptr;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u') return nullptr;
                    p += 2;
                    if (!hex4(p, low) || low < 0xDC00 || low > 0xDFFF) return nullptr;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) appendUtf8(*out, unit);
                run = p;
                continue;
            }
            default: return nullptr;
            }
            if (out) *out += single;
            run = p;
        }
    }

    // Where the bytes a string holds as they are end: the first quote,
    // backslash, control character or non-ASCII byte (or the end), looked
    // for sixteen bytes at a time where the processor has SSE2, else eight.
    const char* plainRunEnd(const char* at) const {
#if defined(__SSE2__)
        const __m128i quotes = _mm_set1_epi8('"');
        const __m128i backslashes = _mm_set1_epi8('\\');
        const __m128i controls = _mm_set1_epi8(0x20);
        for (; end_ - at >= 16; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // Compared as signed bytes, every non-ASCII byte is below 0x20 too.
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)),
                             _mm_cmplt_epi8(bytes, controls));
            if (const int mask = _mm_movemask_epi8(special)) return at + std::countr_zero(static_cast<unsigned>(mask));
        }
#endif
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        for (std::uint64_t word; end_ - at >= 8; at += 8) {
            std::memcpy(&word, at, 8);
            if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
            const std::uint64_t quote = word ^ (ones * '"');
            const std::uint64_t backslash = word ^ (ones * '\\');
            // The high bit of a byte is set when the byte is zero (after the
            // xor), below 0x20, or not ASCII. A borrow can set it wrongly only
            // in a byte after one rightly set, so the lowest one is the first
            // special byte.
            const std::uint64_t special = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                           ((word - ones * 0x20) & ~word) | word) &
                                          highs;
            if (special != 0) return at + std::countr_zero(special) / 8;
        }
        while (at != end_ && plain[static_cast<unsigned char>(*at)]) ++at;
        return at;
    }

    // Bytes a string holds as they are: no quote, backslash, control
    // character or start of a multi-byte sequence.
    static constexpr std::array<bool, 256> plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
        return table;
    }();

    const char* start_;
    const char* end_;
    Envelope& envelope_;
    std::string key_;
    std::array<bool, maximumDepth> objects_{};
    std::size_t depth_ = 0;
};

StreamLineOutcome outcomeOf(Envelope& envelope) {
    if (!envelope.message.empty()) return {Outcome::ServiceError{std::move(envelope.message)}};
    if (!envelope.content.empty()) return {Outcome::Content{std::move(envelope.content)}};
    return {Outcome::Ignored{}};
}

// A printable ASCII byte: never part of white space or a line break.
bool isPrintableAscii(char c) {
    return c > ' ' && c < 0x7F;
}

// The data line's JSON payload, or why the line is ignored or done.
struct Payload {
    enum class Kind { json, ignored, done };
    Kind kind;
    std::string_view text;
};

Payload payloadOf(std::string_view line) {
    // A line that starts and ends with a printable ASCII byte has nothing to
    // trim (the usual data line): the Unicode trim is skipped.
    if (line.empty()) return {Payload::Kind::ignored, {}};
    const bool plainEnds = isPrintableAscii(line.front()) && isPrintableAscii(line.back());
    const std::string_view trimmed = plainEnds ? line : trimmingWhitespaceAndNewlines(line);
    if (trimmed.empty() || trimmed.front() == ':' || !trimmed.starts_with("data:")) {
        return {Payload::Kind::ignored, {}};
    }
    const std::string_view payload = trimSpacesAndTabs(trimmed.substr(5));
    if (payload == "[DONE]") return {Payload::Kind::done, {}};
    if (!payload.starts_with('{')) return {Payload::Kind::ignored, {}};
    return {Payload::Kind::json, payload};
}

StreamLineOutcome outcomeOf(const Payload& payload) {
    if (payload.kind == Payload::Kind::done) return {Outcome::Done{}};
    return {Outcome::Ignored{}};
}

StreamLineOutcome readFully(std::string_view payload) {
    Envelope envelope;
    EnvelopeReader reader(envelope);
    const bool parsed = nlohmann::json::sax_parse(payload, &reader, nlohmann::json::input_format_t::json, true);
    if (!parsed || !envelope.wellFormed) return {Outcome::Ignored{}};
    return outcomeOf(envelope);
}

}  // namespace

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;

std::uint64_t load64(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
}

std::uint32_t load32(const char* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
}

// The line-feed bytes of a word flagged; the lowest flag is exact (a borrow
// only starts at a line feed), the ones above it may not be.
std::uint64_t lineFeeds(std::uint64_t word) {
    word ^= ones * '\n';
    return (word - ones) & ~word & (ones * 0x80);
}

// The first line feed in `size` bytes, or null. Short reads are looked at
// in place, a word at a time, with overlapping words at the end instead of
// a loop over the last bytes: on a stream cut into tiny reads this runs for
// every read.
const char* findLineFeed(const char* data, std::size_t size) {
    if (size > 64) return static_cast<const char*>(std::memchr(data, '\n', size));
    if (size >= 8) {
        const char* last = data + size - 8;
        for (; data < last; data += 8) {
            if (const auto flagged = lineFeeds(load64(data))) return data + std::countr_zero(flagged) / 8;
        }
        // The last eight bytes, overlapping the ones already looked at.
        if (const auto flagged = lineFeeds(load64(last))) return last + std::countr_zero(flagged) / 8;
        return nullptr;
    }
    if (size >= 4) {
        // The first four bytes in the low half, the last four in the high.
        const std::uint64_t word = load32(data) | (std::uint64_t{load32(data + size - 4)} << 32);
        const auto flagged = lineFeeds(word);
        if (flagged == 0) return nullptr;
        const auto index = static_cast<std::size_t>(std::countr_zero(flagged) / 8);
        return index < 4 ? data + index : data + size - 8 + index;
    }
    for (const char* end = data + size; data != end; ++data) {
        if (*data == '\n') return data;
    }
    return nullptr;
}

#if defined(__SSE2__)
constexpr std::uintptr_t pageBytes = 4096;

// Copies a read of 1-16 bytes that lies with the 16 bytes from its start in
// one page (so the load cannot fault) to `to`, which has room for 16 bytes,
// and returns where the sixteen bytes hold line feeds (a bit a byte): those
// past the read are never looked at (the address sanitizer is told so), and
// their bits are the caller's to drop.
[[gnu::no_sanitize_address]] unsigned copySixteenWithinPage(char* to, const char* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
}
#endif

// Copies `size` bytes to `to`, which has room for at least 16 more bytes
// than `size`.
void copyShort(char* to, const char* from, std::size_t size) {
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

}  // namespace

StreamLineOutcome parseStreamLine(std::string_view line) {
    const Payload payload = payloadOf(line);
    if (payload.kind != Payload::Kind::json) return outcomeOf(payload);
    const std::string_view text = payload.text;
    Envelope envelope;
    switch (EnvelopeScanner(text, envelope).scan()) {
    case EnvelopeScanner::Result::read: return outcomeOf(envelope);
    case EnvelopeScanner::Result::unreadable: return {Outcome::Ignored{}};
    case EnvelopeScanner::Result::unsure: break;
    }
    return readFully(text);
}

StreamLineOutcome parseStreamLineFully(std::string_view line) {
    const Payload payload = payloadOf(line);
    if (payload.kind != Payload::Kind::json) return outcomeOf(payload);
    return readFully(payload.text);
}

StreamLineReader::Status StreamLineReader::feed(std::span<const std::uint8_t> bytes) {
    // A short read within the caps (most reads of a stream cut small):
    // looked at and copied in one or two moves, and its line feeds, if any,
    // taken from the mask of that look, without the general loop below. It
    // ends as the loop would, so anything else is left to the loop.
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size - 1 < 16 && size <= room_) {
        char* to = line_.get() + pending_;
        bool lineFeed = false;
#if defined(__SSE2__)
        if ((reinterpret_cast<std::uintptr_t>(data) & (pageBytes - 1)) <= pageBytes - 16) {
            const unsigned lineFeedsAt = copySixteenWithinPage(to, data);
            // The first line feed, if any, lies within the read (the count of
            // trailing zeros of no bits is 32).
            if (static_cast<std::size_t>(std::countr_zero(lineFeedsAt)) < size) {
                return feedShortWithLines(data, size, lineFeedsAt & ((1U << size) - 1));
            }
        } else
#endif
            if (size >= 8) {
            const std::uint64_t first = load64(data);
            const std::uint64_t last = load64(data + size - 8);
            lineFeed = (lineFeeds(first) | lineFeeds(last)) != 0;
            std::memcpy(to, data, 8);
            std::memcpy(to + size - 8, data + size - 8, 8);
        } else if (size >= 4) {
            const std::uint64_t word = load32(data) | (std::uint64_t{load32(data + size - 4)} << 32);
            lineFeed = lineFeeds(word) != 0;
            std::memcpy(to, data, 4);
            std::memcpy(to + size - 4, data + size - 4, 4);
        } else {
            lineFeed = data[0] == '\n' || data[size / 2] == '\n' || data[size - 1] == '\n';
            to[0] = data[0];
            to[size / 2] = data[size / 2];
            to[size - 1] = data[size - 1];
        }
        // The bytes now lie after the line so far; with a line feed among
        // them the loop below takes them again from the read.
        if (!lineFeed) {
            pending_ += size;
            room_ -= size;
            return Status::reading;
        }
    }
    return feedInPieces(data, size);
}

StreamLineReader::Status StreamLineReader::feedShortWithLines(const char* data, std::size_t size,
                                                              unsigned lineFeedsAt) {
    // The read lies whole after the line so far in the buffer, within every
    // cap: the first line ends in the buffer, the others lie in the read, and
    // the bytes after the last line feed start the next line.
    const std::size_t consumed = consumedBeforeLine_ + pending_ + size;
    auto at = static_cast<std::size_t>(std::countr_zero(lineFeedsAt));
    bool keepReading = emitLine({line_.get(), pending_ + at});
    std::size_t from = at + 1;
    for (lineFeedsAt &= lineFeedsAt - 1; keepReading && lineFeedsAt != 0; lineFeedsAt &= lineFeedsAt - 1) {
        at = static_cast<std::size_t>(std::countr_zero(lineFeedsAt));
        keepReading = emitLine({data + from, at - from});
        from = at + 1;
    }
    pending_ = 0;
    if (!keepReading) {
        status_ = Status::stopped;
    } else {
        pending_ = size - from;
        copyShort(line_.get(), data + from, pending_);
    }
    consumedBeforeLine_ = consumed - pending_;
    updateRoom();
    return status_;
}

void StreamLineReader::updateRoom() {
    constexpr std::size_t slack = 16;
    room_ = status_ != Status::reading || pending_ + slack > capacity_
                ? 0
                : std::min({maximumStreamBytes - std::min(consumedBeforeLine_ + pending_, maximumStreamBytes),
                            maximumLineBytes - std::min(pending_, maximumLineBytes), capacity_ - pending_ - slack});
}

StreamLineReader::Status StreamLineReader::feedInPieces(const char* data, std::size_t remaining) {
    std::size_t consumed = consumedBeforeLine_ + pending_;
    while (status_ == Status::reading && remaining > 0) {
        if (consumed >= maximumStreamBytes) {
            status_ = Status::tooLarge;
            break;
        }
        const std::size_t allowed = std::min(remaining, maximumStreamBytes - consumed);
        const char* found = findLineFeed(data, allowed);
        const std::size_t segment = found ? static_cast<std::size_t>(found - data) : allowed;
        if (pending_ + segment > maximumLineBytes) {
            status_ = Status::tooLarge;
            break;
        }
        const std::size_t taken = found ? segment + 1 : segment;
        consumed += taken;
        bool keepReading = true;
        if (!found) {
            append(data, segment);
        } else if (pending_ == 0) {
            keepReading = emitLine({data, segment});  // a whole line in this read: no copy
        } else {
            append(data, segment);
            keepReading = emitLine({line_.get(), pending_});
            pending_ = 0;
        }
        data += taken;
        remaining -= taken;
        if (!keepReading) status_ = Status::stopped;
    }
    consumedBeforeLine_ = consumed - pending_;
    updateRoom();
    return status_;
}

StreamLineReader::Status StreamLineReader::finish() {
    if (status_ == Status::reading && pending_ > 0) {
        if (!emitLine({line_.get(), pending_})) status_ = Status::stopped;
        consumedBeforeLine_ += pending_;
        pending_ = 0;
    }
    updateRoom();
    return status_;
}

void StreamLineReader::append(const char* data, std::size_t size) {
    // Room for the line so far, these bytes and the slack of a short copy;
    // the buffer only grows, and never beyond the longest line allowed.
    constexpr std::size_t slack = 16;
    if (pending_ + size + slack > capacity_) {
        const std::size_t capacity =
            std::min(std::max({capacity_ * 2, pending_ + size + slack, std::size_t{1024}}), maximumLineBytes + slack);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (pending_ > 0) std::memcpy(grown.get(), line_.get(), pending_);
        line_ = std::move(grown);
        capacity_ = capacity;
    }
    copyShort(line_.get() + pending_, data, size);
    pending_ += size;
}

bool StreamLineReader::emitLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // ASCII bytes are whole characters: only the rest from the first
    // non-ASCII byte needs checking (looked for sixteen bytes at a time).
    std::size_t ascii = 0;
#if defined(__SSE2__)
    for (; line.size() - ascii >= 16; ascii += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + ascii));
        if (const int mask = _mm_movemask_epi8(bytes)) {
            ascii += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
            break;
        }
    }
#endif
    return isValidUtf8(line.substr(ascii)) ? handler_(line) : handler_(lossyUtf8(line));
}

}  // namespace tavrin
