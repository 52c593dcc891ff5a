/*
 * Turns text into URL-ready escapes and turns escapes back into bytes. Encoding first checks that
 * the whole text is UTF-8, then works byte by byte against the chosen character set. Decoding
 * writes straight into the caller's string, and percentDecoded is the same routine started on an
 * empty string.
 */
#include "core/url/PercentEncoding.h"

#include <cstring>

#include <unicode/utf8.h>

#include <cstdint>

namespace tavrin {
namespace {

bool isUnreservedOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isAllowed(char c, UrlCharacterSet set) {
    if (isUnreservedOrDigit(c)) return true;
    constexpr std::string_view pathExtras = "!$&'()*+,;=:@/";
    // Leaves out & + = ? from the query set, so a term holding them cannot end the value or start
    // another one.
    constexpr std::string_view queryValueExtras = "!$'()*,;:@/";
    switch (set) {
    case UrlCharacterSet::path:
        return pathExtras.find(c) != std::string_view::npos;
    case UrlCharacterSet::query:
        return c == '?' || pathExtras.find(c) != std::string_view::npos;
    case UrlCharacterSet::queryValue:
        return queryValueExtras.find(c) != std::string_view::npos;
    }
    return false;
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence it reads and sets c negative when that sequence is
        // ill-formed, so the loop needs no step of its own.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentEncoded(std::string_view text, UrlCharacterSet allowed) {
    if (!isValidUtf8(text)) return std::nullopt;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (isAllowed(c, allowed)) {
            out.push_back(c);
        } else {
            // Plain char may be signed; without this cast a byte such as 0xC3 could shift to a
            // negative index into digits. As unsigned it gives "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

// The text must not be a view into `out`, because the resize may move that buffer. For "a%20b",
// five bytes of room are made, three are written, and the final resize drops the other two.
bool appendPercentDecoded(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    // Decoding never lengthens a text: write into room made once.
    out.resize(start + text.size());
    char* write = out.data() + start;
    const char* read = text.data();
    const char* const end = read + text.size();
    while (read != end) {
        const char* escape = static_cast<const char*>(std::memchr(read, '%', static_cast<std::size_t>(end - read)));
        if (escape == nullptr) escape = end;
        std::memcpy(write, read, static_cast<std::size_t>(escape - read));
        write += escape - read;
        read = escape;
        // Runs of escapes (every byte of a non-Latin name) stay in this loop.
        while (read != end && *read == '%') {
            // Keeps read[1] and read[2] inside the text: "%4" at the end fails here.
            if (end - read < 3) {
                out.resize(start);
                return false;
            }
            const int high = hexValue(read[1]);
            const int low = hexValue(read[2]);
            if (high < 0 || low < 0) {
                out.resize(start);
                return false;
            }
            *write++ = static_cast<char>(high * 16 + low);
            read += 3;
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return true;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    if (!appendPercentDecoded(text, out)) return std::nullopt;
    return out;
}

}  // namespace tavrin
