#pragma once
// The phrase-aware pinyin reading table behind the phonetic keys: the most
// common toneless reading of each Han character, and the phrases whose
// reading differs from their characters' ("银行" -> "yin hang" while "行"
// alone may read otherwise, "音乐" -> "yin yue", "重庆" -> "chong qing").
//
// File format (UTF-8, lines starting with '#' are comments):
//   [characters]
//   <syllable>\t<characters read so>
//   [phrases]
//   <phrase>\t<syllable per character, separated by single spaces>
//   [variants]
//   <word>\t<its second reading in common use, likewise>
// resources/pinyin/make-readings.mjs generates it.
//
// Reading a run of Han characters takes, at each position, the longest known
// phrase starting there, else the character's own reading, else marks the
// character unknown (the caller then asks ICU). A few words have a second
// reading in common use besides the one so read (模板 "mo ban" and
// "mu ban"): `variants` finds them, for names to match both.
//
// `shared()` loads the installed table once per process, thread-safely, from
// $LOMANTIS_RESOURCE_DIR/pinyin/readings.txt when that variable is set, else
// from the build's resource folder. A missing or malformed file leaves the
// shared table empty (every character then goes to ICU) and keeps the reason
// in `sharedLoadError()`. A table is immutable after construction; any
// thread may read it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin {

class PinyinReadingTable {
public:
    PinyinReadingTable() = default;

    // Parses the file format above; the error names the first bad line.
    static std::expected<PinyinReadingTable, std::string> parse(std::string_view text);
    static std::expected<PinyinReadingTable, std::string> load(const std::filesystem::path& file);

    static const PinyinReadingTable& shared();
    static const std::optional<std::string>& sharedLoadError();
    static std::filesystem::path installedFile();

    // Appends one syllable per character of `han` to `out`; an empty view
    // marks a character the table does not know. Views stay valid as long as
    // the table.
    void read(std::u32string_view han, std::vector<std::string_view>& out) const;

    // A word of a run of Han characters with a second reading: where it
    // starts and how many characters it has, and that reading, one syllable
    // per character (views valid as long as the table).
    struct VariantReading {
        std::size_t start = 0;
        std::size_t length = 0;
        std::vector<std::string_view> syllables;
    };
    // Appends the words of `han` that have a second reading, from the start,
    // the longest at each place, none overlapping another.
    void variants(std::u32string_view han, std::vector<VariantReading>& out) const;
    // Whether a character of `han` starts such a word (a quick test before
    // `variants`: one array read per character).
    bool mayHoldVariants(std::u32string_view han) const;

    std::size_t characterCount() const { return characterCount_; }
    std::size_t phraseCount() const { return phrases_.size(); }

private:
    struct PhraseHash {
        using is_transparent = void;
        std::size_t operator()(std::u32string_view text) const noexcept {
            return std::hash<std::u32string_view>{}(text);
        }
    };

    std::optional<std::uint16_t> syllableIndex(std::string_view syllable);
    std::optional<std::string> addCharacters(std::string_view syllable, std::string_view characters);
    std::optional<std::string> addPhrase(std::string_view phrase, std::string_view syllables);
    std::optional<std::string> addVariant(std::string_view word, std::string_view syllables);

    // What the table knows of one character: its own reading and the
    // lengths of the longest phrase and of the longest word with a second
    // reading it starts.
    struct CharacterEntry {
        static constexpr std::uint16_t noSyllable = 0xFFFF;
        std::uint16_t syllable = noSyllable;
        std::uint8_t longestPhrase = 0;
        std::uint8_t longestVariant = 0;
    };
    // The common ideographs (extension A and the unified block) are looked up
    // in an array indexed by code point, the rest in a map: reading a name
    // is then a few array reads per character.
    static constexpr char32_t denseFirst = 0x3400;
    static constexpr char32_t denseEnd = 0xA000;

    CharacterEntry& entry(char32_t c);
    const CharacterEntry* find(char32_t c) const;

    std::vector<std::string> syllables_;
    std::unordered_map<std::string, std::uint16_t> syllableIds_;
    std::vector<CharacterEntry> dense_;
    std::unordered_map<char32_t, CharacterEntry> sparse_;
    std::size_t characterCount_ = 0;
    std::unordered_map<std::u32string, std::vector<std::uint16_t>, PhraseHash, std::equal_to<>> phrases_;
    std::unordered_map<std::u32string, std::vector<std::uint16_t>, PhraseHash, std::equal_to<>> variants_;
};

}  // namespace tavrin
