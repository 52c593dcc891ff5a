#include "core/text/PhoneticKeys.h"
#include "core/text/PhoneticKeys_p.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/text/Alphanumerics.h"
#include "core/text/PinyinReadingTable.h"
#include "core/text/Utf8.h"

namespace tavrin {
namespace {

// The three ICU transforms. Building one costs milliseconds, so they are
// built once per process; a shared transliterator serialises its callers on
// an internal lock, so each thread transforms with its own cheap clone.
struct Transforms {
    std::unique_ptr<icu::Transliterator> toLatin;
    std::unique_ptr<icu::Transliterator> hanToLatin;
    std::unique_ptr<icu::Transliterator> stripDiacritics;
};

std::unique_ptr<icu::Transliterator> makeTransform(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
}

std::unique_ptr<icu::Transliterator> cloneOf(const std::unique_ptr<icu::Transliterator>& prototype) {
    return prototype ? std::unique_ptr<icu::Transliterator>(prototype->clone()) : nullptr;
}

const Transforms& threadTransforms() {
    static const Transforms prototypes{makeTransform("Any-Latin"), makeTransform("Han-Latin"),
                                       makeTransform("NFD; [:Nonspacing Mark:] Remove; NFC")};
    thread_local const Transforms clones{cloneOf(prototypes.toLatin), cloneOf(prototypes.hanToLatin),
                                         cloneOf(prototypes.stripDiacritics)};
    return clones;
}

// Applies `transform` to a copy of `text`; the untransformed text when the
// transform is missing or yields nothing.
icu::UnicodeString transformed(const std::unique_ptr<icu::Transliterator>& transform, const icu::UnicodeString& text) {
    if (!transform) return text;
    icu::UnicodeString result = text;
    transform->transliterate(result);
    return result.isEmpty() ? text : result;
}

bool isHan(UChar32 c) {
    if (c >= 0x4E00 && c <= 0x9FFF) return true;  // the unified ideographs, the common case
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

std::u32string decode(std::string_view valid) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(valid.data());
    const auto length = static_cast<int32_t>(valid.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
    }
    return out;
}

icu::UnicodeString fromCodePoints(std::u32string_view text) {
    icu::UnicodeString out;
    for (char32_t c : text) out.append(static_cast<UChar32>(c));
    return out;
}

// Where a reading holds a word with a second reading (PinyinReadingTable::
// variants): the code units [begin, end) of its syllables, with their
// spaces, and the other reading's text to put there.
struct ReadingSpot {
    std::int32_t begin = 0;
    std::int32_t end = 0;
    std::string replacement;
};

// The spots of the words of `han` with a second reading, its characters'
// readings written from `start` in the reading text, each as a space, the
// syllable (`lengths` code units) and a space.
void addVariantSpots(std::u32string_view han, std::int32_t start, const std::vector<std::int32_t>& lengths,
                     std::vector<ReadingSpot>& spots) {
    const PinyinReadingTable& table = PinyinReadingTable::shared();
    if (!table.mayHoldVariants(han)) return;
    thread_local std::vector<PinyinReadingTable::VariantReading> words;
    words.clear();
    table.variants(han, words);
    std::vector<std::int32_t> begins;
    std::int32_t at = start;
    for (const std::int32_t length : lengths) {
        begins.push_back(at);
        at += length + 2;
    }
    begins.push_back(at);
    for (const auto& word : words) {
        ReadingSpot spot{.begin = begins[word.start], .end = begins[word.start + word.length]};
        for (std::string_view syllable : word.syllables) {
            spot.replacement += ' ';
            spot.replacement += syllable;
            spot.replacement += ' ';
        }
        spots.push_back(std::move(spot));
    }
}

// Step 1 for Han: one syllable per character, each set apart by spaces so
// that every syllable is a word of its own.
void appendHanReading(std::u32string_view han, icu::UnicodeString& latin, std::vector<ReadingSpot>& spots) {
    std::vector<std::string_view> syllables;
    PinyinReadingTable::shared().read(han, syllables);
    const std::int32_t start = latin.length();
    std::vector<std::int32_t> lengths;
    for (std::size_t i = 0; i < han.size(); ++i) {
        const std::int32_t before = latin.length();
        latin.append(u' ');
        if (!syllables[i].empty()) {
            latin.append(icu::UnicodeString::fromUTF8(
                icu::StringPiece(syllables[i].data(), static_cast<int32_t>(syllables[i].size()))));
        } else {
            latin.append(transformed(threadTransforms().hanToLatin, icu::UnicodeString(static_cast<UChar32>(han[i]))));
        }
        latin.append(u' ');
        lengths.push_back(latin.length() - before - 2);
    }
    addVariantSpots(han, start, lengths, spots);
}

// Step 1 for everything else: ICU's transform to Latin; pure ASCII needs none.
void appendOtherReading(std::u32string_view other, icu::UnicodeString& latin) {
    icu::UnicodeString text = fromCodePoints(other);
    bool ascii = true;
    for (char32_t c : other) ascii = ascii && c < 0x80;
    latin.append(ascii ? text : transformed(threadTransforms().toLatin, text));
}

// Steps 2 to 4: lower-case, split at non-alphanumerics, join.
PhoneticKeys keysFromWords(const icu::UnicodeString& text) {
    PhoneticKeys keys;
    bool inWord = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (!isAlphanumeric(static_cast<char32_t>(c))) {
            inWord = false;
            continue;
        }
        icu::UnicodeString lowered(c);
        lowered.toLower(icu::Locale::getRoot());
        std::string bytes;
        lowered.toUTF8String(bytes);
        keys.full += bytes;
        if (!inWord) {
            // The initial is the word's first character (all its bytes).
            keys.initials += bytes.substr(0, static_cast<std::size_t>(U8_LENGTH(lowered.char32At(0))));
            inWord = true;
        }
    }
    return keys;
}

// The keys of ASCII `text` into `keys`, reusing its strings' room: written
// through pointers into strings sized for the worst case, then cut (no
// capacity check per byte).
void asciiKeysInto(std::string_view text, PhoneticKeys& keys) {
    keys.full.resize(text.size());
    keys.initials.resize(text.size());
    char* full = keys.full.data();
    char* initials = keys.initials.data();
    std::size_t fullSize = 0, initialsSize = 0;
    bool inWord = false;
    for (char raw : text) {
        char c = raw;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!word) {
            inWord = false;
            continue;
        }
        full[fullSize++] = c;
        if (!inWord) initials[initialsSize++] = c;
        inWord = true;
    }
    keys.full.resize(fullSize);
    keys.initials.resize(initialsSize);
}

PhoneticKeys asciiKeys(std::string_view text) {
    PhoneticKeys keys;
    asciiKeysInto(text, keys);
    return keys;
}

// The common Chinese name: ASCII and Han characters only, each Han
// character read by the table. Its reading is plain ASCII, written straight
// into `reading` with no ICU string and no transform; this path prepares a
// Chinese name several times faster than the general one. False for
// anything else (invalid UTF-8, another script, a character the table lacks),
// which then takes the general path.
bool readsFromTableAlone(std::string_view text, std::string& reading, std::vector<ReadingSpot>& spots) {
    thread_local std::u32string han;
    thread_local std::vector<std::string_view> syllables;
    thread_local std::vector<std::int32_t> lengths;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    reading.clear();
    reading.reserve(text.size() * 2);
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            reading.push_back(static_cast<char>(bytes[i++]));
            continue;
        }
        han.clear();
        while (i < length && bytes[i] >= 0x80) {
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            if (c < 0 || !isHan(c)) return false;
            han.push_back(static_cast<char32_t>(c));
        }
        syllables.clear();
        PinyinReadingTable::shared().read(han, syllables);
        const auto start = static_cast<std::int32_t>(reading.size());
        for (std::string_view syllable : syllables) {
            if (syllable.empty()) return false;
            reading.push_back(' ');
            reading.append(syllable);
            reading.push_back(' ');
        }
        if (PinyinReadingTable::shared().mayHoldVariants(han)) {
            lengths.clear();
            for (std::string_view syllable : syllables) lengths.push_back(static_cast<std::int32_t>(syllable.size()));
            addVariantSpots(han, start, lengths, spots);
        }
    }
    return true;
}

// `reading` with the spots whose bits `chosen` sets given their other
// reading.
std::string withOtherReading(const std::string& reading, const std::vector<ReadingSpot>& spots, unsigned chosen) {
    std::string out;
    std::int32_t at = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if ((chosen & (1u << i)) == 0) continue;
        out.append(reading, static_cast<std::size_t>(at), static_cast<std::size_t>(spots[i].begin - at));
        out += spots[i].replacement;
        at = spots[i].end;
    }
    out.append(reading, static_cast<std::size_t>(at));
    return out;
}

icu::UnicodeString withOtherReading(const icu::UnicodeString& reading, const std::vector<ReadingSpot>& spots,
                                    unsigned chosen) {
    icu::UnicodeString out;
    std::int32_t at = 0;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if ((chosen & (1u << i)) == 0) continue;
        out.append(reading, at, spots[i].begin - at);
        out.append(icu::UnicodeString::fromUTF8(spots[i].replacement));
        at = spots[i].end;
    }
    out.append(reading, at, reading.length() - at);
    return out;
}

// The keys of the name's other readings into `keys.otherReadings`: the
// reading with the first spot, the second, and both given their other
// reading; `keysOf` makes keys of a reading text.
template <class Text, class KeysOf>
void addOtherReadings(const Text& reading, const std::vector<ReadingSpot>& spots, PhoneticKeys& keys, KeysOf keysOf) {
    constexpr std::size_t maximumSpots = 2;
    const std::size_t used = std::min(spots.size(), maximumSpots);
    const std::vector<ReadingSpot> chosenSpots(spots.begin(), spots.begin() + static_cast<std::ptrdiff_t>(used));
    for (unsigned chosen = 1; chosen < (1u << used); ++chosen) {
        PhoneticKeys other = keysOf(withOtherReading(reading, chosenSpots, chosen));
        other.otherReadings.clear();
        const bool known = other.full == keys.full ||
                           std::any_of(keys.otherReadings.begin(), keys.otherReadings.end(),
                                       [&](const PhoneticKeys& seen) { return seen.full == other.full; });
        if (!known) keys.otherReadings.push_back(std::move(other));
    }
}

}  // namespace

namespace {

// Steps 2 to 4 of the general path, from the Latin reading.
PhoneticKeys keysOfLatin(const icu::UnicodeString& latin) {
    // Readings from the table and ASCII runs are plain ASCII: the accent
    // transform leaves them as they are and the key rules are the ASCII
    // ones, so the transform and the per-character lowering are skipped.
    bool asciiReading = true;
    for (int32_t i = 0; i < latin.length() && asciiReading; ++i) asciiReading = latin.charAt(i) < 0x80;
    if (asciiReading) {
        std::string reading;
        latin.toUTF8String(reading);
        return asciiKeys(reading);
    }
    return keysFromWords(transformed(threadTransforms().stripDiacritics, latin));
}

// The general path: every script, through ICU's transforms.
PhoneticKeys transformedKeys(std::string_view text) {
    const std::u32string codePoints = decode(lossyUtf8(text));

    icu::UnicodeString latin;
    std::vector<ReadingSpot> spots;
    std::size_t runStart = 0;
    while (runStart < codePoints.size()) {
        const bool han = isHan(static_cast<UChar32>(codePoints[runStart]));
        std::size_t runEnd = runStart + 1;
        while (runEnd < codePoints.size() && isHan(static_cast<UChar32>(codePoints[runEnd])) == han) ++runEnd;
        const std::u32string_view run = std::u32string_view(codePoints).substr(runStart, runEnd - runStart);
        if (han) {
            appendHanReading(run, latin, spots);
        } else {
            appendOtherReading(run, latin);
        }
        runStart = runEnd;
    }
    PhoneticKeys keys = keysOfLatin(latin);
    if (!spots.empty()) addOtherReadings(latin, spots, keys, keysOfLatin);
    return keys;
}

}  // namespace

void phoneticKeysInto(std::string_view text, PhoneticKeys& keys) {
    keys.otherReadings.clear();
    if (isAsciiBytes(text)) return asciiKeysInto(text, keys);
    thread_local std::string reading;
    thread_local std::vector<ReadingSpot> spots;
    spots.clear();
    if (readsFromTableAlone(text, reading, spots)) {
        asciiKeysInto(reading, keys);
        if (!spots.empty()) addOtherReadings(reading, spots, keys, [](const std::string& other) { return asciiKeys(other); });
        return;
    }
    keys = transformedKeys(text);
}

void asciiPhoneticKeysInto(std::string_view text, PhoneticKeys& keys) {
    keys.otherReadings.clear();
    asciiKeysInto(text, keys);
}

PhoneticKeys phoneticKeys(std::string_view text) {
    PhoneticKeys keys;
    phoneticKeysInto(text, keys);
    return keys;
}

}  // namespace tavrin
