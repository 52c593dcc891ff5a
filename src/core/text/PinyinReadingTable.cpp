/*
 * Loads a text table of toneless pinyin and answers from it how a run of Han characters is read.
 * parse hands each entry line to the adder for its section; the adders turn syllables into shared
 * ids and note, on a word's first character, the longest word starting there. read and variants
 * use that length to bound a longest-first search. The first call of shared or sharedLoadError
 * loads the installed file, and both answer from that one result.
 */
#include "core/text/PinyinReadingTable.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unicode/utf8.h>

#include "core/text/Utf8.h"

namespace tavrin {
namespace {

// Entries keep word lengths in a uint8_t, so this must not exceed 255.
constexpr std::size_t kMaxPhraseCharacters = 32;  // the longest useful phrase is far shorter

std::optional<std::u32string> decode(std::string_view text) {
    if (!isValidUtf8(text)) return std::nullopt;
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool isSyllable(std::string_view text) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text) {
        if (c < 'a' || c > 'z') return false;
    }
    return true;
}

// Keeps empty parts, so a stray space is refused by the callers as a bad syllable or a wrong
// count. "yin hang" gives "yin" and "hang"; "yin " gives "yin" and an empty part, because the loop
// also runs with start at the end.
std::vector<std::string_view> splitSpaces(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

// The id is the syllable's position in syllables_, and a repeated syllable gets the id it already
// has. Phrases and characters thus store two-byte numbers instead of strings.
std::optional<std::uint16_t> PinyinReadingTable::syllableIndex(std::string_view syllable) {
    if (!isSyllable(syllable)) return std::nullopt;
    const auto [it, inserted] = syllableIds_.try_emplace(std::string(syllable), static_cast<std::uint16_t>(syllables_.size()));
    if (inserted) {
        if (syllables_.size() >= 0xFFFF) return std::nullopt;
        syllables_.emplace_back(syllable);
    }
    return it->second;
}

// Creates what it does not find, so it serves only the filling of the table. The dense array gets
// its full size at once; 银 (U+94F6) sits at 0x94F6 - 0x3400 = 0x60F6.
PinyinReadingTable::CharacterEntry& PinyinReadingTable::entry(char32_t c) {
    if (c < denseFirst || c >= denseEnd) return sparse_[c];
    if (dense_.empty()) dense_.resize(denseEnd - denseFirst);
    return dense_[c - denseFirst];
}

// Changes nothing. A character the table lacks gives null or, inside the filled dense array, an
// entry with noSyllable and zero lengths, so callers must test the fields as well as the pointer.
const PinyinReadingTable::CharacterEntry* PinyinReadingTable::find(char32_t c) const {
    if (c >= denseFirst && c < denseEnd) return dense_.empty() ? nullptr : &dense_[c - denseFirst];
    const auto found = sparse_.find(c);
    return found == sparse_.end() ? nullptr : &found->second;
}

std::optional<std::string> PinyinReadingTable::addCharacters(std::string_view syllable, std::string_view characters) {
    const auto id = syllableIndex(syllable);
    if (!id) return "bad syllable";
    const auto decoded = decode(characters);
    if (!decoded || decoded->empty()) return "bad characters";
    for (char32_t c : *decoded) {
        CharacterEntry& known = entry(c);
        // The entry may exist already because a phrase or variant starts with this character, so
        // the count goes by the syllable. A character listed twice counts once and keeps the later
        // reading.
        if (known.syllable == CharacterEntry::noSyllable) ++characterCount_;
        known.syllable = *id;
    }
    return std::nullopt;
}

// A phrase needs two characters because read looks up nothing shorter. Having one syllable per
// character lets read skip the phrase's length and still append one view for each character.
std::optional<std::string> PinyinReadingTable::addPhrase(std::string_view phrase, std::string_view syllables) {
    const auto decoded = decode(phrase);
    if (!decoded || decoded->size() < 2 || decoded->size() > kMaxPhraseCharacters) return "bad phrase";
    const auto parts = splitSpaces(syllables);
    if (parts.size() != decoded->size()) return "syllable count differs from the phrase's length";
    std::vector<std::uint16_t> ids;
    for (std::string_view part : parts) {
        const auto id = syllableIndex(part);
        if (!id) return "bad syllable";
        ids.push_back(*id);
    }
    // read starts its search from the first character: after "银行" the entry of 银 holds at least 2.
    // The value never shrinks, so a shorter phrase added later cannot hide a longer one.
    auto& longest = entry(decoded->front()).longestPhrase;
    longest = std::max<std::uint8_t>(longest, static_cast<std::uint8_t>(decoded->size()));
    phrases_.insert_or_assign(*decoded, std::move(ids));
    return std::nullopt;
}

// Unlike a phrase, a word may be a single character here, since variants searches down to length
// 1.
std::optional<std::string> PinyinReadingTable::addVariant(std::string_view word, std::string_view syllables) {
    const auto decoded = decode(word);
    if (!decoded || decoded->empty() || decoded->size() > kMaxPhraseCharacters) return "bad word";
    const auto parts = splitSpaces(syllables);
    if (parts.size() != decoded->size()) return "syllable count differs from the word's length";
    std::vector<std::uint16_t> ids;
    for (std::string_view part : parts) {
        const auto id = syllableIndex(part);
        if (!id) return "bad syllable";
        ids.push_back(*id);
    }
    auto& longest = entry(decoded->front()).longestVariant;
    longest = std::max<std::uint8_t>(longest, static_cast<std::uint8_t>(decoded->size()));
    variants_.insert_or_assign(*decoded, std::move(ids));
    return std::nullopt;
}

std::expected<PinyinReadingTable, std::string> PinyinReadingTable::parse(std::string_view text) {
    PinyinReadingTable table;
    enum class Section { none, characters, phrases, variants } section = Section::none;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so an error names the line's real
        // place in the file.
        ++lineNumber;
        const auto fail = [&](std::string_view why) {
            return std::unexpected("pinyin table line " + std::to_string(lineNumber) + ": " + std::string(why));
        };
        if (line.empty() || line.front() == '#') continue;
        if (line == "[characters]") { section = Section::characters; continue; }
        if (line == "[phrases]") { section = Section::phrases; continue; }
        if (line == "[variants]") { section = Section::variants; continue; }
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || section == Section::none) return fail("expected a section or key<TAB>value");
        const std::string_view key = line.substr(0, tab);
        const std::string_view value = line.substr(tab + 1);
        const auto error = section == Section::characters ? table.addCharacters(key, value)
                           : section == Section::phrases  ? table.addPhrase(key, value)
                                                          : table.addVariant(key, value);
        if (error) return fail(*error);
    }
    return table;
}

std::expected<PinyinReadingTable, std::string> PinyinReadingTable::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected("cannot read the pinyin table " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    return parse(content.str());
}

// A non-empty LOMANTIS_RESOURCE_DIR wins without a check that the file exists, so a wrong folder
// ends in a load error, not in a fallback.
std::filesystem::path PinyinReadingTable::installedFile() {
    const char* override = std::getenv("LOMANTIS_RESOURCE_DIR");
    if (override != nullptr && *override != '\0') return std::filesystem::path(override) / "pinyin" / "readings.txt";
    const std::filesystem::path tree = std::filesystem::path(TAVRIN_RESOURCE_DIR) / "pinyin" / "readings.txt";
    std::error_code error;
    if (std::filesystem::exists(tree, error)) return tree;
    // An installed program: "../share/lomantis" beside its own folder.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return tree;
    // A program at /opt/app/bin/run gets /opt/app/share/lomantis/pinyin/readings.txt; the ".." is
    // resolved in the path's text alone.
    return (executable.parent_path() / ".." / "share" / "lomantis" / "pinyin" / "readings.txt").lexically_normal();
}

namespace {

struct SharedTable {
    PinyinReadingTable table;
    std::optional<std::string> error;
};

// The function-local static makes concurrent first callers wait for a single load. A failure is
// kept as well, with an empty table, so the file is not tried again in this process.
const SharedTable& sharedTable() {
    static const SharedTable shared = [] {
        SharedTable result;
        auto loaded = PinyinReadingTable::load(PinyinReadingTable::installedFile());
        if (loaded) {
            result.table = std::move(*loaded);
        } else {
            result.error = loaded.error();
        }
        return result;
    }();
    return shared;
}

}  // namespace

const PinyinReadingTable& PinyinReadingTable::shared() { return sharedTable().table; }

const std::optional<std::string>& PinyinReadingTable::sharedLoadError() { return sharedTable().error; }

void PinyinReadingTable::read(std::u32string_view han, std::vector<std::string_view>& out) const {
    std::size_t i = 0;
    while (i < han.size()) {
        // Longest known phrase starting here.
        std::size_t matched = 0;
        const CharacterEntry* known = find(han[i]);
        if (known != nullptr && known->longestPhrase >= 2) {
            // With longestPhrase 4 and three characters left, lengths 3 and 2 are tried; with one
            // left, the loop does not run.
            for (std::size_t length = std::min<std::size_t>(known->longestPhrase, han.size() - i); length >= 2; --length) {
                const auto phrase = phrases_.find(han.substr(i, length));
                if (phrase == phrases_.end()) continue;
                for (std::uint16_t id : phrase->second) out.emplace_back(syllables_[id]);
                matched = length;
                break;
            }
        }
        if (matched > 0) {
            i += matched;
            continue;
        }
        const bool read = known != nullptr && known->syllable != CharacterEntry::noSyllable;
        // The empty view holds the unknown character's place, so syllables and characters stay in
        // step.
        out.emplace_back(read ? std::string_view(syllables_[known->syllable]) : std::string_view{});
        ++i;
    }
}

// False means variants would append nothing. True is only a maybe: the first character may occur
// without the rest of its word.
bool PinyinReadingTable::mayHoldVariants(std::u32string_view han) const {
    if (variants_.empty()) return false;
    for (char32_t c : han) {
        const CharacterEntry* known = find(c);
        if (known != nullptr && known->longestVariant > 0) return true;
    }
    return false;
}

void PinyinReadingTable::variants(std::u32string_view han, std::vector<VariantReading>& out) const {
    if (variants_.empty()) return;
    for (std::size_t i = 0; i < han.size();) {
        const CharacterEntry* known = find(han[i]);
        std::size_t matched = 0;
        if (known != nullptr && known->longestVariant > 0) {
            for (std::size_t length = std::min<std::size_t>(known->longestVariant, han.size() - i); length >= 1; --length) {
                const auto word = variants_.find(han.substr(i, length));
                if (word == variants_.end()) continue;
                VariantReading& reading = out.emplace_back(VariantReading{.start = i, .length = length});
                for (std::uint16_t id : word->second) reading.syllables.emplace_back(syllables_[id]);
                matched = length;
                break;
            }
        }
        // After a match this skips the whole word, which keeps words from overlapping; otherwise
        // the minimum of 1 moves the scan on.
        i += std::max<std::size_t>(matched, 1);
    }
}

}  // namespace tavrin
