#include "core/text/SearchFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavrin {
namespace {

// Full-width ASCII variants and the ideographic space fold to ASCII; the
// half-width katakana and Hangul forms fold to their normal width.
UChar32 foldWidth(UChar32 c, const icu::Normalizer2& nfkc) {
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFF01 + 0x21;
    if (c == 0x3000) return 0x20;
    if (c >= 0xFF61 && c <= 0xFFEF) {
        icu::UnicodeString mapped;
        if (nfkc.getDecomposition(c, mapped) && mapped.countChar32() == 1) return mapped.char32At(0);
    }
    return c;
}

}  // namespace

std::string searchFold(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return std::string(text);

    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString widthFolded;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        widthFolded.append(foldWidth(c, *nfkc));
        i += U16_LENGTH(c);
    }
    icu::UnicodeString decomposed = nfd->normalize(widthFolded, status);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        i += U16_LENGTH(c);
    }
    stripped.foldCase();
    icu::UnicodeString composed = nfc->normalize(stripped, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace tavrin
