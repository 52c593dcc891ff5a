/*
 * Reads a query with fixed phrases and regular expressions and turns it into the facts a model's
 * reply is later held to. `makeValidationContext` runs the detectors one after another on the same
 * text; none of them uses another's result. A detector that finds nothing, or nothing unambiguous,
 * returns an empty value instead of an error. Where several phrases could apply, the order of the
 * tests decides, so reordering them changes results. The regular expressions are function-local
 * statics, compiled on first use and then shared by later calls.
 */
#include "ai/cloud/CloudSemanticValidationContext.h"

#include "ai/cloud/CloudRegex.h"
#include "core/text/SearchFolding.h"
#include "sources/calculator/Decimal.h"
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

constexpr std::size_t maximumNumberSlots = 16;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Substring search ignoring case and width.
bool finds(std::string_view foldedText, std::string_view phrase) { return contains(foldedText, searchFold(phrase)); }

// Only the phrases are folded here; the caller must pass text that has already been through
// `searchFold`, or differences in case and width stay and hide a match.
template <std::size_t N>
bool findsAny(std::string_view foldedText, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view p) { return finds(foldedText, p); });
}

std::string replacingAll(std::string text, std::string_view part, std::string_view replacement) {
    // An empty part is found at every position, so without this return the loop would keep
    // inserting the replacement and never end.
    if (part.empty()) return text;
    std::size_t at = 0;
    while ((at = text.find(part, at)) != std::string::npos) {
        text.replace(at, part.size(), replacement);
        // Resumes behind the inserted text, so a replacement that contains the part is not
        // replaced again.
        at += replacement.size();
    }
    return text;
}

// Compares the whole match, not its first character: "两" before "个" is dropped, while "十二" or "3"
// before "个" remains an operand. In "百分之二十" the number pattern finds "百" and "二十" separately, and
// only the "百" is dropped here.
bool isNonOperandNumber(const CloudRegex::Match& match) {
    if (match.text == "百" && match.following.starts_with("分之")) return true;
    static constexpr std::array<std::string_view, 12> digits = {"零", "〇", "一", "二", "两", "三",
                                                                "四", "五", "六", "七", "八", "九"};
    if (std::find(digits.begin(), digits.end(), match.text) == digits.end()) return false;
    static constexpr std::array<std::string_view, 12> counters = {"下", "个", "款", "台", "份", "种",
                                                                  "条", "张", "本", "次", "轮", "步"};
    return std::any_of(counters.begin(), counters.end(),
                       [&](std::string_view counter) { return match.following.starts_with(counter); });
}

}  // namespace

// One matching pattern is enough. The lookaheads after "算" and "计算" keep a query that merely names
// the calculator ("打开计算器") from counting as a request. The written form also refuses a letter
// directly before or after the operation, so "v2-3" does not match.
bool looksLikeCalculation(std::string_view text) {
    static const CloudRegex requestWords(
        "(?:算(?!器)|计算(?!器)|求|解方程|平方根|正弦|对数|算完|做.+(?:加|减|乘|除)|合计|总共|总数|累计|所得|前面的结果|"
        "刚才结果|那个数|接着|继续算|往下|下一步|百分之|增加|增长|减少|\\d+倍|[零〇一二两三四五六七八九十百千万亿]+倍|"
        "打\\s*[0-9零〇一二两三四五六七八九十]+\\s*折|[%％折]|加上|再加|减去|再减|减掉|扣掉|乘以|再乘|除以|再除|去除|作为除数)");
    static const CloudRegex spokenOperation(
        "(?:[0-9]+(?:\\.[0-9]+)?|[零〇一二两三四五六七八九十百千万亿]+)\\s*(?:加|减|乘|除)\\s*"
        "(?:[0-9]+(?:\\.[0-9]+)?|[零〇一二两三四五六七八九十百千万亿]+)");
    static const CloudRegex writtenOperation(
        "(?<![\\p{L}])(?:[0-9]+(?:\\.[0-9]+)?|[零〇一二两三四五六七八九十百千万亿]+)\\s*(?:[+＋\\-−×*÷/＝=]|加|减|乘|除)\\s*"
        "(?:[0-9]+(?:\\.[0-9]+)?|[零〇一二两三四五六七八九十百千万亿]+)(?![\\p{L}])");
    return requestWords.search(text) || spokenOperation.search(text) || writtenOperation.search(text);
}

std::vector<CalculationNumberSlot> extractCalculationNumbers(std::string_view text) {
    if (!looksLikeCalculation(text)) return {};
    // A leading "负" belongs to the number, but a minus sign does not, so "7-3" gives the operands
    // 7 and 3. "三点五" is taken as one number.
    static const CloudRegex number(
        "[负]?(?:[0-9]+(?:\\.[0-9]+)?|[零〇一二两三四五六七八九十百千万亿]+(?:点[零〇一二两三四五六七八九]+)?)");
    std::vector<CalculationNumberSlot> slots;
    for (const auto& match : number.all(text)) {
        // Runs before the limit is checked, so counting words use up neither a slot nor an id.
        // "算一下3加5" skips "一" and yields n0 = 3 and n1 = 5.
        if (isNonOperandNumber(match)) continue;
        // More operands than a program may use: no slots at all, never a
        // calculation that silently leaves numbers out.
        if (slots.size() == maximumNumberSlots) return {};
        auto value = NaturalLanguageCalculator::parseNumber(std::string_view(match.text));
        if (!value) return {};
        slots.push_back({"n" + std::to_string(slots.size()), match.text, value->toString()});
    }
    static const CloudRegex divisorPhrase("^\\s*以.+作为除数计算.+\\s*$");
    if (slots.size() == 2 && divisorPhrase.search(text)) {
        // Only the contents change places; the ids keep their positions. "以 4 作为除数计算 20" is first
        // read as n0 = 4, n1 = 20 and leaves as n0 = 20, n1 = 4.
        std::swap(slots[0].sourceText, slots[1].sourceText);
        std::swap(slots[0].normalizedValue, slots[1].normalizedValue);
    }
    return slots;
}

// The slot and the comparison are returned together or not at all, so callers never see one
// without the other. "大于 1.5 GB" gives amount 1.5 and multiplier 1,000,000,000, hence slot s0 with
// 1,500,000,000 bytes and `greaterThan`.
CloudFileSizeFacts extractFileSizeSlot(std::string_view text) {
    static const CloudRegex size("([0-9]+(?:\\.[0-9]+)?)\\s*(TB|GB|MB|KB|B|字节)", CloudRegex::Case::insensitive);
    static const CloudRegex greater(
        "(?:大于|超过|以上|往上|还大|比\\s*[0-9]+(?:\\.[0-9]+)?\\s*(?:TB|GB|MB|KB|B|字节)\\s*大)", CloudRegex::Case::insensitive);
    static const CloudRegex less(
        "(?:小于|少于|不到|以下|往下|还小|比\\s*[0-9]+(?:\\.[0-9]+)?\\s*(?:TB|GB|MB|KB|B|字节)\\s*小)", CloudRegex::Case::insensitive);
    const auto matches = size.all(text);
    if (matches.size() != 1) return {};
    const bool isGreater = greater.search(text);
    const bool isLess = less.search(text);
    // Equal flags mean that the text has either no comparison word or words for both directions;
    // neither case settles a comparison.
    if (isGreater == isLess) return {};
    const auto& match = matches.front();
    auto amount = Decimal::parse(*match.groups[0]);
    if (!amount) return {};
    std::string unit = *match.groups[1];
    // Matching ignores case, so "gb" arrives as typed and must be raised before the comparisons
    // below. "B" and "字节" match none of them and keep the multiplier 1.
    std::transform(unit.begin(), unit.end(), unit.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    std::int64_t multiplier = 1;
    if (unit == "TB") multiplier = 1'000'000'000'000;
    else if (unit == "GB") multiplier = 1'000'000'000;
    else if (unit == "MB") multiplier = 1'000'000;
    else if (unit == "KB") multiplier = 1000;
    auto product = Decimal::multiply(*amount, Decimal::fromInt64(multiplier));
    if (!product) return {};
    const Decimal bytes = product->value;
    static const Decimal largest = *Decimal::parse("9223372036854775807");
    // Admits only exact whole counts from 1 to the largest signed 64-bit value. 1.5 KB passes as
    // 1500; 1.0005 KB would be 1000.5 bytes and is refused, as is 10000000 TB, which exceeds the
    // limit.
    if (bytes.isNegative() || bytes.isZero() || bytes > largest || bytes.rounded(0) != bytes || product->lostPrecision) {
        return {};
    }
    const std::string digits = bytes.toString();
    std::int64_t count = 0;
    // Depends on the check above: the value is whole, positive and within range, so there is no
    // sign or fraction to read and the sum cannot overflow.
    for (char digit : digits) count = count * 10 + (digit - '0');
    return {{CloudFileSizeSlot{"s0", match.text, count}},
            isGreater ? CloudFileSizeComparison::greaterThan : CloudFileSizeComparison::lessThan};
}

std::set<std::string> detectRequiredFileExtensions(std::string_view text) {
    const std::string folded = searchFold(text);
    static const CloudRegex word("(?:^|[^a-z])word(?:[^a-z]|$)", CloudRegex::Case::insensitive);
    static const CloudRegex markdown("(?:^|[^a-z])markdown(?:[^a-z]|$)", CloudRegex::Case::insensitive);
    // A hit on either name returns its pair at once, and the per-extension patterns are not tried.
    // The pattern wants no letter on either side, so "password" is no mention of Word.
    if (word.search(folded)) return {"doc", "docx"};
    if (markdown.search(folded)) return {"md", "markdown"};
    static const auto mentions = [] {
        std::vector<std::pair<std::string, CloudRegex>> patterns;
        for (const auto& extension : cloudSupportedFileExtensions()) {
            // Letters and digits on either side rule out a mention, so "doc" is not found inside
            // "docx". Chinese characters count as a boundary, which lets "找pdf文件" match without
            // spaces.
            patterns.emplace_back(extension, CloudRegex("(?:^|[^a-z0-9])\\.?" + regexLiteral(extension) + "(?:[^a-z0-9]|$)",
                                                        CloudRegex::Case::insensitive));
        }
        return patterns;
    }();
    std::set<std::string> extensions;
    for (const auto& [extension, mention] : mentions) {
        if (mention.search(folded)) extensions.insert(extension);
    }
    return extensions;
}

std::optional<CloudFileObjectKind> detectRequiredFileObjectKind(std::string_view text) {
    static constexpr std::array<std::string_view, 15> locationPhrases = {
        "下载文件夹", "下载目录",        "下载位置",    "Downloads 目录", "Downloads 文件夹",
        "Desktop 目录", "Desktop 文件夹", "桌面目录",    "桌面文件夹",     "桌面位置",
        "文稿文件夹",  "文稿目录",        "文稿位置",    "Documents 目录", "Documents 文件夹"};
    std::string blanked = searchFold(text);
    // Without this step "文稿文件夹" would demand documents and "桌面文件夹" a folder, though both only say
    // where to look. The space keeps the text on both sides from joining into a new word.
    for (auto phrase : locationPhrases) blanked = replacingAll(std::move(blanked), searchFold(phrase), " ");
    // Accepts "图" standing alone, as in "找图", but not as part of a longer word such as "地图" or
    // "图标".
    static const CloudRegex loneImage("(?:^|[的张个份找搜更新修改动过\\s])图(?:$|[，。！？、\\s])");
    if (findsAny(blanked, std::array<std::string_view, 3>{"图片", "照片", "图像"})) return CloudFileObjectKind::image;
    if (loneImage.search(blanked)) return CloudFileObjectKind::image;
    if (findsAny(blanked, std::array<std::string_view, 3>{"视频", "影片", "片子"})) return CloudFileObjectKind::video;
    if (findsAny(blanked, std::array<std::string_view, 2>{"文档", "文稿"})) return CloudFileObjectKind::document;
    // Tested last, so a content kind wins over the container: "照片文件夹" gives `image`.
    if (findsAny(blanked, std::array<std::string_view, 2>{"文件夹", "目录"})) return CloudFileObjectKind::folder;
    return std::nullopt;
}

// The first hit wins: a text with both "昨天" and "今天" gives `yesterday`.
std::optional<CloudFileModifiedDate> detectRequiredModifiedDate(std::string_view text) {
    if (contains(text, "昨天")) return CloudFileModifiedDate::yesterday;
    // The same phrase table the validation grounds a date with.
    if (isModifiedDateGrounded(CloudFileModifiedDate::recentSevenDays, text)) return CloudFileModifiedDate::recentSevenDays;
    if (isModifiedDateGrounded(CloudFileModifiedDate::thisMonth, text)) return CloudFileModifiedDate::thisMonth;
    if (contains(text, "今天")) return CloudFileModifiedDate::today;
    return std::nullopt;
}

// "桌面" alone names a place, but bare "下载" and "文稿" do not, since they may be a verb or a kind of
// file; they need a following word such as "里" or "目录".
std::optional<CloudFileLocation> detectRequiredLocation(std::string_view text) {
    const std::string folded = searchFold(text);
    if (findsAny(folded, std::array<std::string_view, 7>{"下载里", "下载中", "下载项", "下载文件夹", "下载目录", "下载位置",
                                                         "Downloads"})) {
        return CloudFileLocation::downloads;
    }
    if (findsAny(folded, std::array<std::string_view, 2>{"桌面", "Desktop"})) return CloudFileLocation::desktop;
    if (findsAny(folded, std::array<std::string_view, 6>{"文稿里", "文稿中", "文稿文件夹", "文稿目录", "文稿位置",
                                                         "Documents"})) {
        return CloudFileLocation::documents;
    }
    return std::nullopt;
}

CloudSemanticRuntimeProjection makeValidationContext(std::string_view sourceText) {
    CloudSemanticRuntimeProjection projection;
    auto& context = projection.validationContext;
    context.sourceText = std::string(sourceText);
    context.calculationNumbers = extractCalculationNumbers(sourceText);
    auto size = extractFileSizeSlot(sourceText);
    context.fileSizeSlots = std::move(size.slots);
    context.requiredFileSizeComparison = size.comparison;
    context.requiredFileExtensions = detectRequiredFileExtensions(sourceText);
    context.requiredFileObjectKind = detectRequiredFileObjectKind(sourceText);
    context.requiredModifiedDate = detectRequiredModifiedDate(sourceText);
    context.requiredLocation = detectRequiredLocation(sourceText);
    // Copied from the finished context, so the request carries the same text and slots that the
    // reply is checked against. This must stay after the slot fields are filled.
    projection.submission = {context.sourceText, context.calculationNumbers, context.fileSizeSlots};
    return projection;
}

}  // namespace tavrin
