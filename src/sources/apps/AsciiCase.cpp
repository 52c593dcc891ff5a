/*
 * Lower-cases UTF-8 text, either byte by byte for identifiers or through ICU for names.
 */
#include "sources/apps/AsciiCase.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavrin {

// Bytes of multi-byte UTF-8 characters lie outside A-Z, so they pass through intact and the length
// stays the same.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace tavrin
