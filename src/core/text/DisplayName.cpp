/*
 * Cleans a name in one pass over its code points, each copied, dropped or turned into a space; the
 * drawn form is the spoken one plus two marks.
 */
#include "core/text/DisplayName.h"

#include "core/text/Utf8.h"

#include <unicode/utf8.h>

namespace tavrin {

namespace {

constexpr char kFirstStrongIsolate[] = "\u2068";
constexpr char kPopDirectionalIsolate[] = "\u2069";

bool isControl(UChar32 c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }
bool isDirectionalFormatting(UChar32 c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::string spokenName(std::string_view name) {
    const std::string valid = lossyUtf8(name);
    std::string out;
    // Enough for the whole result: no code point grows, and U+2028 shrinks from three bytes to one
    // space.
    out.reserve(valid.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(valid.data());
    const auto length = static_cast<std::int32_t>(valid.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (isDirectionalFormatting(c)) continue;
        if (isControl(c)) {
            // Runs are not collapsed: "a\r\nb" gives two spaces.
            out += ' ';
            continue;
        }
        out.append(valid, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return out;
}

std::string displayName(std::string_view name) {
    std::string spoken = spokenName(name);
    if (spoken.empty()) return spoken;  // nothing to isolate; an empty line stays empty
    // The filter has already removed any U+2069 from the name, so nothing inside can close this
    // isolate early.
    return kFirstStrongIsolate + spoken + kPopDirectionalIsolate;
}

}  // namespace tavrin
