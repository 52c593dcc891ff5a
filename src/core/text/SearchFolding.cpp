#include "core/text/SearchFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "core/text/Utf8.h"

namespace tavrin {
namespace {

struct Normalizers {
    const icu::Normalizer2* nfd = nullptr;
    const icu::Normalizer2* nfc = nullptr;
    const icu::Normalizer2* nfkc = nullptr;
    bool ok = false;
};

// ICU's normalizer singletons are immutable and shared by all threads; the
// function-local static makes their lookup once and thread-safe.
const Normalizers& normalizers() {
    static const Normalizers shared = [] {
        Normalizers n;
        UErrorCode status = U_ZERO_ERROR;
        n.nfd = icu::Normalizer2::getNFDInstance(status);
        n.nfc = icu::Normalizer2::getNFCInstance(status);
        n.nfkc = icu::Normalizer2::getNFKCInstance(status);
        n.ok = U_SUCCESS(status);
        return n;
    }();
    return shared;
}

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

icu::UnicodeString foldWidth(const icu::UnicodeString& source, const icu::Normalizer2& nfkc) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc.getDecomposition(c, mapped)) {
            out.append(mapped);
        } else {
            out.append(c);
        }
    }
    return out;
}

icu::UnicodeString stripDiacritics(const icu::UnicodeString& decomposed) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC)) continue;
        out.append(c);
    }
    return out;
}

// Valid UTF-8 whose only non-ASCII characters are CJK unified ideographs
// (U+4E00 to U+9FFF). Those have no width or canonical decomposition, no
// case and no accents, so folding such a text only lower-cases its ASCII
// letters: the common titles of mixed Chinese and Latin words skip ICU.
bool isAsciiOrIdeographs(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0x4E00 || c > 0x9FFF) return false;
    }
    return true;
}

}  // namespace

bool foldsByteForByte(std::string_view text) { return isAsciiBytes(text) || isAsciiOrIdeographs(text); }

std::string searchFold(std::string_view text) {
    if (foldsByteForByte(text)) return asciiLowercase(text);
    const Normalizers& n = normalizers();
    const std::string valid = lossyUtf8(text);
    if (!n.ok) return valid;

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    const icu::UnicodeString decomposed = n.nfd->normalize(foldWidth(source, *n.nfkc), status);
    icu::UnicodeString stripped = stripDiacritics(decomposed);
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString composed = n.nfc->normalize(stripped, status);
    if (U_FAILURE(status)) return valid;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

}  // namespace tavrin
