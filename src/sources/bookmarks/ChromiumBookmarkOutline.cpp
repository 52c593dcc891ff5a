// The two JSON readers behind the Chromium parser.
//
// The library reader hands nlohmann's SAX events to the outline builder.
// nlohmann decides which documents are JSON, and its lexer copies every
// byte of every string into a token buffer (and again into a second
// buffer kept for error messages), one byte at a time: about 40 % of a
// large file's parse went there.
//
// The fast reader walks the bytes once and hands the builder views into
// the document itself. It only ever accepts: whatever is unusual (a sign,
// fraction or exponent in a number, an integer of more than 18 digits, a
// byte-order mark, a scalar or array at the top, a NUL or anything else
// after the value, a lone surrogate escape, any syntax error) makes it
// decline, and the caller asks the library, which then decides. So the
// documents accepted are nlohmann's by construction, provided what the
// fast reader accepts is a subset of JSON as nlohmann reads it, with the
// same events. That subset is exactly:
//   - white space: space, tab, line feed, carriage return;
//   - strings: bytes 0x20-0x7F but '"' and '\', the escapes \" \\ \/ \b
//     \f \n \r \t and \uXXXX (any case of hex digit; a high surrogate only
//     with a following \u low surrogate; a low one alone is declined),
//     decoded to UTF-8 as nlohmann does; other bytes as well-formed UTF-8
//     by the same table nlohmann checks (C2-DF; E0 A0-BF; E1-EC, EE-EF;
//     ED 80-9F; F0 90-BF; F1-F3; F4 80-8F; then 80-BF continuations);
//   - numbers: "0" or a digit 1-9 followed by digits, 18 digits at most,
//     not followed by a digit, "." or an exponent (those go to the
//     library); nlohmann reports these as unsigned integers of the same
//     value;
//   - the literals true, false and null; objects and arrays as in JSON.
// The parser's tests run both readers over many documents and compare the
// outlines. Measured on the 9,997-bookmark file (release build): reading
// went from about 40 % of a 60 ms parse to about 20 % of a 25 ms one, and
// a file it takes needs no separate nesting pre-scan (another 6 %).

#include "sources/bookmarks/ChromiumBookmarkOutline_p.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace tavrin::detail {

namespace {

using OutlineJson = nlohmann::json;

class LibraryOutlineEvents final : public nlohmann::json_sax<OutlineJson> {
public:
    explicit LibraryOutlineEvents(ChromiumOutlineBuilder& builder) : builder_(builder) {}

    bool null() override { return builder_.null(), true; }
    bool boolean(bool) override { return builder_.boolean(), true; }
    bool number_integer(number_integer_t value) override { return builder_.number(value == 1), true; }
    bool number_unsigned(number_unsigned_t value) override { return builder_.number(value == 1), true; }
    bool number_float(number_float_t value, const string_t&) override { return builder_.number(value == 1.0), true; }
    bool string(string_t& value) override { return builder_.string(value, false), true; }
    bool binary(binary_t&) override { return builder_.null(), true; }
    bool start_object(std::size_t) override { return builder_.startObject(), true; }
    bool key(string_t& key) override { return builder_.key(key), true; }
    bool end_object() override { return builder_.endObject(), true; }
    bool start_array(std::size_t) override { return builder_.startArray(), true; }
    bool end_array() override { return builder_.endArray(), true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    ChromiumOutlineBuilder& builder_;
};

// Byte classes inside a string.
enum class StringByte : std::uint8_t {
    plain,      // 0x20-0x7F but '"' and '\'
    quote,
    backslash,
    invalid,    // controls, 0x80-0xC1, 0xF5-0xFF
    lead2,      // C2-DF
    leadE0,
    lead3,      // E1-EC, EE-EF
    leadED,
    leadF0,
    lead4,      // F1-F3
    leadF4,
};

constexpr std::array<StringByte, 256> stringByteClasses = [] {
    std::array<StringByte, 256> classes{};
    for (int byte = 0; byte < 256; ++byte) {
        StringByte c = StringByte::invalid;
        if (byte >= 0x20 && byte <= 0x7F) c = StringByte::plain;
        if (byte >= 0xC2 && byte <= 0xDF) c = StringByte::lead2;
        if (byte >= 0xE1 && byte <= 0xEF) c = StringByte::lead3;
        if (byte >= 0xF1 && byte <= 0xF3) c = StringByte::lead4;
        classes[static_cast<std::size_t>(byte)] = c;
    }
    classes['"'] = StringByte::quote;
    classes['\\'] = StringByte::backslash;
    classes[0xE0] = StringByte::leadE0;
    classes[0xED] = StringByte::leadED;
    classes[0xF0] = StringByte::leadF0;
    classes[0xF4] = StringByte::leadF4;
    return classes;
}();

constexpr int maximumFastDigits = 18;

class FastOutlineReader {
public:
    FastOutlineReader(const std::uint8_t* begin, const std::uint8_t* end, ChromiumOutlineBuilder& builder,
                      int maximumDepth)
        : at_(begin), end_(end), builder_(builder), maximumDepth_(maximumDepth) {}

    bool read() {
        skipSpace();
        if (at_ == end_ || *at_ != '{') return false;
        if (!value(0)) return false;
        skipSpace();
        return at_ == end_;
    }

private:
    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    bool value(int depth) {
        if (at_ == end_) return false;
        switch (*at_) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': {
            std::string_view text;
            bool lasting = false;
            if (!string(text, lasting)) return false;
            builder_.string(text, lasting);
            return true;
        }
        case 't':
            if (!literal("true")) return false;
            builder_.boolean();
            return true;
        case 'f':
            if (!literal("false")) return false;
            builder_.boolean();
            return true;
        case 'n':
            if (!literal("null")) return false;
            builder_.null();
            return true;
        default: return number();
        }
    }

    bool object(int depth) {
        if (depth > maximumDepth_) return false;
        ++at_;
        builder_.startObject();
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            builder_.endObject();
            return true;
        }
        for (;;) {
            if (at_ == end_ || *at_ != '"') return false;
            std::string_view key;
            bool lasting = false;
            if (!string(key, lasting)) return false;
            skipSpace();
            if (at_ == end_ || *at_ != ':') return false;
            ++at_;
            skipSpace();
            builder_.key(key);
            if (!value(depth)) return false;
            skipSpace();
            if (at_ == end_) return false;
            if (*at_ == '}') {
                ++at_;
                builder_.endObject();
                return true;
            }
            if (*at_ != ',') return false;
            ++at_;
            skipSpace();
        }
    }

    bool array(int depth) {
        if (depth > maximumDepth_) return false;
        ++at_;
        builder_.startArray();
        skipSpace();
        if (at_ != end_ && *at_ == ']') {
            ++at_;
            builder_.endArray();
            return true;
        }
        for (;;) {
            if (!value(depth)) return false;
            skipSpace();
            if (at_ == end_) return false;
            if (*at_ == ']') {
                ++at_;
                builder_.endArray();
                return true;
            }
            if (*at_ != ',') return false;
            ++at_;
            skipSpace();
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
        if (std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool isDigit(std::uint8_t byte) const { return byte >= '0' && byte <= '9'; }

    bool number() {
        const std::uint8_t* start = at_;
        if (at_ == end_ || !isDigit(*at_)) return false;
        if (*at_ == '0') {
            ++at_;
        } else {
            while (at_ != end_ && isDigit(*at_)) ++at_;
        }
        if (at_ != end_ && (isDigit(*at_) || *at_ == '.' || *at_ == 'e' || *at_ == 'E')) return false;
        if (at_ - start > maximumFastDigits) return false;
        std::uint64_t number = 0;
        for (const std::uint8_t* digit = start; digit != at_; ++digit) number = number * 10 + (*digit - '0');
        builder_.number(number == 1);
        return true;
    }

    // Whether the `count` bytes after the lead byte are continuation
    // bytes, the first of them within [low, high]; moves past all of them.
    bool continuation(std::size_t count, std::uint8_t low, std::uint8_t high) {
        if (static_cast<std::size_t>(end_ - at_) <= count) return false;
        if (at_[1] < low || at_[1] > high) return false;
        for (std::size_t i = 2; i <= count; ++i) {
            if (at_[i] < 0x80 || at_[i] > 0xBF) return false;
        }
        at_ += count + 1;
        return true;
    }

    // At the opening quote. A string without escapes is handed over as a
    // view into the document (`lasting`); one with escapes is decoded
    // into a buffer the next string reuses.
    bool string(std::string_view& text, bool& lasting) {
        ++at_;
        const std::uint8_t* run = at_;
        bool escaped = false;
        for (;;) {
            while (at_ != end_ && stringByteClasses[*at_] == StringByte::plain) ++at_;
            if (at_ == end_) return false;
            bool ok = true;
            switch (stringByteClasses[*at_]) {
            case StringByte::plain: break;
            case StringByte::quote:
                if (escaped) {
                    decoded_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
                    text = decoded_;
                    lasting = false;
                } else {
                    text = std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
                    lasting = true;
                }
                ++at_;
                return true;
            case StringByte::backslash:
                if (!escaped) decoded_.clear();
                escaped = true;
                decoded_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(at_ - run));
                ok = escape();
                run = at_;
                break;
            case StringByte::invalid: return false;
            case StringByte::lead2: ok = continuation(1, 0x80, 0xBF); break;
            case StringByte::leadE0: ok = continuation(2, 0xA0, 0xBF); break;
            case StringByte::lead3: ok = continuation(2, 0x80, 0xBF); break;
            case StringByte::leadED: ok = continuation(2, 0x80, 0x9F); break;
            case StringByte::leadF0: ok = continuation(3, 0x90, 0xBF); break;
            case StringByte::lead4: ok = continuation(3, 0x80, 0xBF); break;
            case StringByte::leadF4: ok = continuation(3, 0x80, 0x8F); break;
            }
            if (!ok) return false;
        }
    }

    // Four hexadecimal digits after "\u"; -1 when they are not there.
    int hexQuad() {
        if (end_ - at_ < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t c = *at_++;
            int digit = 0;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else {
                return -1;
            }
            value = value * 16 + digit;
        }
        return value;
    }

    // At the backslash; appends the decoded character.
    bool escape() {
        ++at_;
        if (at_ == end_) return false;
        const std::uint8_t letter = *at_++;
        switch (letter) {
        case '"': decoded_.push_back('"'); return true;
        case '\\': decoded_.push_back('\\'); return true;
        case '/': decoded_.push_back('/'); return true;
        case 'b': decoded_.push_back('\b'); return true;
        case 'f': decoded_.push_back('\f'); return true;
        case 'n': decoded_.push_back('\n'); return true;
        case 'r': decoded_.push_back('\r'); return true;
        case 't': decoded_.push_back('\t'); return true;
        case 'u': break;
        default: return false;
        }
        int codePoint = hexQuad();
        if (codePoint < 0 || (codePoint >= 0xDC00 && codePoint <= 0xDFFF)) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            const int low = hexQuad();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUTF8(static_cast<unsigned>(codePoint));
        return true;
    }

    void appendUTF8(unsigned codePoint) {
        if (codePoint < 0x80) {
            decoded_.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            decoded_.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            decoded_.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            decoded_.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            decoded_.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            decoded_.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            decoded_.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            decoded_.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            decoded_.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            decoded_.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    const std::uint8_t* at_;
    const std::uint8_t* end_;
    ChromiumOutlineBuilder& builder_;
    int maximumDepth_;
    std::string decoded_;
};

}  // namespace

bool readChromiumOutlineWithLibrary(const std::uint8_t* begin, const std::uint8_t* end, ChromiumOutline& outline) {
    ChromiumOutlineBuilder builder(outline);
    LibraryOutlineEvents events(builder);
    return OutlineJson::sax_parse(begin, end, &events);
}

bool readChromiumOutlineFast(const std::uint8_t* begin, const std::uint8_t* end, ChromiumOutline& outline,
                             int maximumDepth) {
    ChromiumOutlineBuilder builder(outline);
    return FastOutlineReader(begin, end, builder, maximumDepth).read();
}

}  // namespace tavrin::detail
