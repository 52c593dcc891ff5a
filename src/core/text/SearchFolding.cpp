#include "core/text/SearchFolding.h"
#include "core/text/SearchFolding_p.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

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
            i = static_cast<std::int32_t>(nextNonAscii(text, static_cast<std::size_t>(i)));
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0x4E00 || c > 0x9FFF) return false;
    }
    return true;
}

// Steps 1 to 4 of the rules; `status` reports a failure of ICU.
icu::UnicodeString foldedBeforeComposition(const icu::UnicodeString& source, const Normalizers& n,
                                           UErrorCode& status) {
    const icu::UnicodeString decomposed = n.nfd->normalize(foldWidth(source, *n.nfkc), status);
    icu::UnicodeString stripped = stripDiacritics(decomposed);
    stripped.foldCase(U_FOLD_CASE_DEFAULT);
    return stripped;
}

// A character whose fold does not depend on its neighbours, and that fold.
//
// The rules work on the whole text, but for most characters the result is
// the concatenation of each character folded alone: width (step 1), the
// diacritic test (3) and case folding (4) map one character at a time, and
// decomposition (2) and composition (5) reach across two characters only
// through combining characters. A character folds alone when
//   - its decomposition after step 1 begins with a starter (canonical
//     combining class 0): canonical reordering never moves anything across
//     it, and
//   - its fold before composition is not empty and, decomposed, begins with
//     a starter that never composes with the character before it (NFC quick
//     check "yes").
// A text of such characters (and ASCII, and CJK unified ideographs, which
// qualify too) then folds to the concatenation of their folds. The folds are
// worked out once per character, a block of characters at a time when one is
// first met, so a name of accented Latin letters folds without ICU.
struct CharacterFold {
    static constexpr std::uint8_t notAlone = 0xFF;
    std::uint8_t size = notAlone;
    char bytes[7] = {};
};

CharacterFold foldAlone(UChar32 c, const Normalizers& n) {
    CharacterFold fold;
    if (U_IS_SURROGATE(c)) return fold;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString widened = foldWidth(icu::UnicodeString(c), *n.nfkc);
    const icu::UnicodeString decomposed = n.nfd->normalize(widened, status);
    if (U_FAILURE(status) || decomposed.isEmpty() || u_getCombiningClass(decomposed.char32At(0)) != 0) return fold;
    const icu::UnicodeString before = foldedBeforeComposition(icu::UnicodeString(c), n, status);
    if (U_FAILURE(status) || before.isEmpty()) return fold;
    const UChar32 head = n.nfd->normalize(before, status).char32At(0);
    if (U_FAILURE(status) || u_getCombiningClass(head) != 0 ||
        u_getIntPropertyValue(head, UCHAR_NFC_QUICK_CHECK) != UNORM_YES) {
        return fold;
    }
    std::string bytes;
    n.nfc->normalize(before, status).toUTF8String(bytes);
    if (U_FAILURE(status) || bytes.size() > sizeof(fold.bytes)) return fold;
    fold.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(fold.bytes, bytes.data(), bytes.size());
    return fold;
}

// The folds of every plane, in blocks of 256 characters made on first use
// (a block costs about a millisecond of ICU work once).
class CharacterFolds {
public:
    static constexpr std::size_t blockSize = 256;
    using Block = std::array<CharacterFold, blockSize>;

    const CharacterFold& of(UChar32 c) {
        auto& slot = blocks_[static_cast<std::size_t>(c) / blockSize];
        const Block* block = slot.load(std::memory_order_acquire);
        if (block == nullptr) block = make(slot, static_cast<UChar32>(c - c % static_cast<UChar32>(blockSize)));
        return (*block)[static_cast<std::size_t>(c) % blockSize];
    }

private:
    static const Block* make(std::atomic<const Block*>& slot, UChar32 first) {
        const Normalizers& n = normalizers();
        auto made = std::make_unique<Block>();
        if (n.ok) {
            for (std::size_t i = 0; i < blockSize; ++i) (*made)[i] = foldAlone(first + static_cast<UChar32>(i), n);
        }
        const Block* expected = nullptr;
        if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return made.release();
        return expected;  // another thread made it first
    }

    std::array<std::atomic<const Block*>, 0x110000 / blockSize> blocks_{};
};

// Never destroyed: threads may still fold while the process exits.
CharacterFolds& characterFolds() {
    static CharacterFolds* const folds = new CharacterFolds;
    return *folds;
}

// The fold of `text` character by character into `out`; false (and `out`
// unspecified) when a character does not fold alone or the text is not
// valid UTF-8.
bool foldCharacterByCharacter(std::string_view text, std::string& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    out.clear();
    out.reserve(text.size());
    CharacterFolds& folds = characterFolds();
    for (std::int32_t i = 0; i < length;) {
        const std::uint8_t byte = bytes[i];
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte));
            ++i;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (c >= 0x4E00 && c <= 0x9FFF) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        const CharacterFold& fold = folds.of(c);
        if (fold.size == CharacterFold::notAlone) return false;
        out.append(fold.bytes, fold.size);
    }
    return true;
}

}  // namespace

bool foldsByteForByte(std::string_view text) { return isAsciiOrIdeographs(text); }

std::string searchFoldByRules(std::string_view text) {
    const Normalizers& n = normalizers();
    const std::string valid = lossyUtf8(text);
    if (!n.ok) return valid;

    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    const icu::UnicodeString composed = n.nfc->normalize(foldedBeforeComposition(source, n, status), status);
    if (U_FAILURE(status)) return valid;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

void searchFoldInto(std::string_view text, std::string& out) {
    if (foldsByteForByte(text)) return lowerAsciiLettersInto(text, out);
    if (foldCharacterByCharacter(text, out)) return;
    out = searchFoldByRules(text);
}

std::string searchFold(std::string_view text) {
    std::string folded;
    searchFoldInto(text, folded);
    return folded;
}

}  // namespace tavrin
