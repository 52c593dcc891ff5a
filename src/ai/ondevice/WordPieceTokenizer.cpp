/*
 * Loads a WordPiece vocabulary and turns text into id sequences of one fixed length. `fromFile`
 * passes its bytes to `fromText`, which numbers the lines and refuses a vocabulary without the
 * four special tokens, so a built tokenizer has the ids `encode` needs. `encode` takes words from
 * `basicTokens`, which cleans, folds and splits the text, and gets their ids from `wordPieces`.
 * Copies of a tokenizer share one constant vocabulary.
 */
#include "ai/ondevice/WordPieceTokenizer.h"

#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "core/files/Files.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

// A vocabulary larger than this is not a vocabulary (gte-small-zh has 21128
// lines; BERT's multilingual one 119547).
constexpr std::size_t largestVocabularyFile = 64u * 1024u * 1024u;

// Covers blocks of Han ideographs only. Kana and Hangul fall outside, so words in them are not
// split character by character.
bool isCJKIdeograph(UChar32 c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
           (c >= 0x2A700 && c <= 0x2CEAF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool isPunctuation(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

// Decodes UTF-8 one code point at a time. `U8_NEXT` moves `at` forward and yields a negative value
// for malformed bytes, which callers see as U+FFFD.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        visit(c < 0 ? UChar32{0xFFFD} : c);
    }
}

// Step 1: control and format characters out, white space as one space,
// ideographs set apart.
icu::UnicodeString cleaned(std::string_view text) {
    icu::UnicodeString out;
    forEachScalar(text, [&](UChar32 c) {
        // These three belong to the control category, so without the exception they would be
        // dropped and "a", tab, "b" would join into "ab".
        const bool lineBreakOrTab = c == 0x09 || c == 0x0A || c == 0x0D;
        if (!lineBreakOrTab) {
            const auto type = u_charType(c);
            if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return;
        }
        if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            out.append(UChar32{0x20});
        } else if (isCJKIdeograph(c)) {
            // Neighbouring ideographs end up with two spaces between them, which is harmless
            // because `basicTokens` emits no empty words.
            out.append(UChar32{0x20}).append(c).append(UChar32{0x20});
        } else {
            out.append(c);
        }
    });
    return out;
}

// Steps 2 to 4: lower case, canonical decomposition, no nonspacing marks.
std::string folded(std::string_view text) {
    icu::UnicodeString value = cleaned(text);
    // A fixed locale keeps ids independent of the device's settings; Turkish rules, for one, would
    // turn "I" into a dotless letter.
    value.toLower(icu::Locale("zh_Hans_CN"));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed;
    if (U_SUCCESS(status)) decomposed = nfd->normalize(value, status);
    // Without the decomposition, the text goes on merely lower-cased, and precomposed letters keep
    // their accents.
    if (U_FAILURE(status)) decomposed = value;
    icu::UnicodeString kept;
    for (std::int32_t at = 0; at < decomposed.length();) {
        // Reads a surrogate pair as one code point, and the step is then two units, so characters
        // above U+FFFF are tested whole.
        const UChar32 c = decomposed.char32At(at);
        at += U16_LENGTH(c);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

// One failing scalar decides: "#" followed by the enclosing keycap U+20E3 is not punctuation,
// because the second scalar is a mark. Empty input gives false.
bool allScalars(std::string_view character, bool (*test)(UChar32)) {
    bool all = !character.empty();
    forEachScalar(character, [&](UChar32 c) { all = all && test(c); });
    return all;
}

// A carriage return and line feed form one cluster of two scalars, hence the separate test. Any
// other cluster counts only if it is a single white-space scalar.
bool isWhiteSpaceCharacter(std::string_view character) {
    if (character == "\r\n") return true;
    bool single = true;
    bool space = false;
    std::size_t count = 0;
    forEachScalar(character, [&](UChar32 c) {
        space = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        single = ++count == 1;
    });
    return single && space;
}

}  // namespace

std::expected<WordPieceTokenizer, TokenizerError> WordPieceTokenizer::fromFile(const std::filesystem::path& vocabularyURL,
                                                                               std::int32_t maximumLength) {
    auto bytes = platform::readFile(vocabularyURL, largestVocabularyFile);
    if (!bytes) return std::unexpected(TokenizerError::unreadableVocabulary());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return fromText(text, maximumLength);
}

std::expected<WordPieceTokenizer, TokenizerError> WordPieceTokenizer::fromText(std::string_view text,
                                                                               std::int32_t maximumLength) {
    if (!isValidUtf8(text)) return std::unexpected(TokenizerError::unreadableVocabulary());
    auto vocabulary = std::make_shared<Vocabulary>();
    std::int64_t line = 0;
    std::size_t start = 0;
    // Assigning, rather than inserting, lets a later duplicate win, and `line` advances either
    // way, so ids remain line numbers.
    auto take = [&](std::size_t end) {
        (*vocabulary)[std::string(text.substr(start, end - start))] = static_cast<std::int32_t>(line);
        ++line;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        // For "a\r\nb\nc" the first line feed is passed over: "a\r\nb" gets id 0 and "c" gets id
        // 1.
        if (text[at] != '\n' || (at > 0 && text[at - 1] == '\r')) continue;
        // Stopping here leaves a valid id for the final line, which is taken after the loop
        // without a test.
        if (line == std::numeric_limits<std::int32_t>::max()) return std::unexpected(TokenizerError::unreadableVocabulary());
        take(at);
        start = at + 1;
    }
    // Whatever follows the last line feed is a line too, even if empty: "a\nb\n" gives three ids,
    // 0 to 2. So `line` is at least 1 and the largest id is never negative.
    take(text.size());

    WordPieceTokenizer tokenizer;
    tokenizer.vocabulary_ = std::move(vocabulary);
    tokenizer.largestID_ = static_cast<std::int32_t>(line - 1);
    // Must stay in the same order as `names`, as the loop pairs them by index.
    std::int32_t* slots[] = {&tokenizer.unknownID_, &tokenizer.classificationID_, &tokenizer.separatorID_,
                             &tokenizer.paddingID_};
    const std::string_view names[] = {"[UNK]", "[CLS]", "[SEP]", "[PAD]"};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto id = tokenizer.lookUp(names[i]);
        if (!id) return std::unexpected(TokenizerError::missingSpecialToken(std::string(names[i])));
        *slots[i] = *id;
    }
    // The minimum leaves `encode` room for [CLS], [SEP] and two pieces.
    tokenizer.maximumLength_ = std::max(maximumLength, smallestMaximumLength);
    return tokenizer;
}

std::optional<std::int32_t> WordPieceTokenizer::lookUp(std::string_view token) const {
    const auto found = vocabulary_->find(token);
    if (found == vocabulary_->end()) return std::nullopt;
    return found->second;
}

// Folding comes first, so the split sees the spaces added around ideographs: "Hi, 中国!" gives "hi",
// ",", "中", "国", "!".
std::vector<std::string> WordPieceTokenizer::basicTokens(std::string_view text) {
    const std::string value = folded(text);
    std::vector<std::string> words;
    std::string current;
    auto emit = [&] {
        if (!current.empty()) words.push_back(std::move(current));
        // A moved-from string has no guaranteed content, so it is emptied before the next word is
        // collected.
        current.clear();
    };
    for (const std::string_view character : graphemeClusters(value)) {
        if (isWhiteSpaceCharacter(character)) {
            emit();
        } else if (allScalars(character, isPunctuation)) {
            emit();
            words.emplace_back(character);
        } else {
            current.append(character);
        }
    }
    emit();
    return words;
}

// The whole word is looked up before its length is tested, so a vocabulary entry of over 100
// characters is still found.
std::vector<std::int32_t> WordPieceTokenizer::wordPieces(std::string_view word) const {
    if (const auto whole = lookUp(word)) return {*whole};
    const auto characters = graphemeClusters(word);
    if (characters.size() > longestWordCharacters) return {unknownID_};
    // Byte offset of each character boundary.
    std::vector<std::size_t> offsets;
    offsets.reserve(characters.size() + 1);
    // Works because the clusters are views into `word`; the pointer differences are byte
    // positions. The extra entry after the loop lets a piece reach the end of the word.
    for (const auto character : characters) offsets.push_back(static_cast<std::size_t>(character.data() - word.data()));
    offsets.push_back(word.size());

    std::vector<std::int32_t> pieces;
    std::string candidate;
    // With "un", "##afford" and "##able" in the vocabulary, "unaffordable" shrinks from the right
    // until "un" matches, then continues from there with "##afford" and "##able".
    for (std::size_t start = 0; start < characters.size();) {
        std::optional<std::int32_t> found;
        std::size_t end = characters.size();
        for (; end > start; --end) {
            candidate.assign(start > 0 ? "##" : "");
            candidate.append(word.substr(offsets[start], offsets[end] - offsets[start]));
            found = lookUp(candidate);
            if (found) break;
        }
        // Empty only when not even a single character matched. Pieces found earlier are discarded,
        // so the word never yields a partial result.
        if (!found) return {unknownID_};
        pieces.push_back(*found);
        // A match leaves `end` beyond `start`, so each round moves forward and the loop ends.
        start = end;
    }
    return pieces;
}

WordPieceEncoding WordPieceTokenizer::encode(std::string_view text) const {
    const auto length = static_cast<std::size_t>(maximumLength_);
    WordPieceEncoding encoding;
    encoding.inputIDs.reserve(length);
    encoding.inputIDs.push_back(classificationID_);
    for (const auto& word : basicTokens(text)) {
        // One place is held back for [SEP]. With length 8, the first budget is 6; a word of four
        // pieces leaves 2, so a following word of three loses its last piece. The arithmetic is
        // signed so that the test below could see a negative budget.
        const auto budget = static_cast<std::int64_t>(length) - static_cast<std::int64_t>(encoding.inputIDs.size()) - 1;
        if (budget <= 0) break;
        const auto pieces = wordPieces(word);
        const auto taken = std::min(static_cast<std::size_t>(budget), pieces.size());
        encoding.inputIDs.insert(encoding.inputIDs.end(), pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    encoding.inputIDs.push_back(separatorID_);
    // Must run before the padding: the current size covers [CLS], the pieces and [SEP], which get
    // 1, and the resize below gives the padding 0.
    encoding.attentionMask.assign(encoding.inputIDs.size(), 1);
    encoding.inputIDs.resize(length, paddingID_);
    encoding.attentionMask.resize(length, 0);
    // The input is one text, so all positions belong to segment 0.
    encoding.tokenTypeIDs.assign(length, 0);
    return encoding;
}

}  // namespace tavrin
