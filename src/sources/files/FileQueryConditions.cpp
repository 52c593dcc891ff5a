// Tag, recently-used, date and location phrases of the file-query parser.
//
// Each step recognises a fixed set of phrasings with the patterns below
// (compiled once) and hands what follows its own phrase to the name and type
// layer (FileQueryPhrases). A condition it recognises but cannot apply is
// reported in words while the query is still searched by name.
//
// Tags: on Linux the file managers keep an item's tags in "user.xdg.tags";
// the query's tag ("红色", "工作") is compared through its tag key. Dates
// are computed in the context's zone with ICU's gregorian calendar.

#include "sources/files/FileQueryConditions.h"

#include "core/time/SystemTimeZones.h"

#include "sources/files/FileQueryPhrases.h"
#include "sources/files/FileQueryRegex_p.h"
#include "sources/files/FileQueryText_p.h"
#include "sources/files/FileTypeVocabulary.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <array>
#include <filesystem>
#include <memory>

namespace tavrin::file_query {

namespace {

// Texts the user reads. The tag messages say "文件标签": on Linux the tags
// are the file manager's, not Finder's.
constexpr std::string_view negatedTagFeedback = "没有应用文件标签：首批不支持排除或否定标签。";
constexpr std::string_view unclearTagFeedback = "没有应用文件标签：请提供一个明确的标签名称和要查找的项目。";
constexpr std::string_view severalTagsFeedback = "没有应用文件标签：一次查询暂时只支持一个标签。";
constexpr std::string_view recentlyUsedOffMessage = "请先在设置的“搜索”页开启“最近使用的项目”。";
constexpr std::string_view recentlyUsedNothingNamed =
    "没有应用最近使用条件：请说明要查找文件、文件夹或明确文件类型。";
constexpr std::string_view severalDatesFeedback = "没有应用日期条件：一次查询只能选择今天、昨天、最近 7 天或本月中的一个。";
constexpr std::string_view unsupportedDateFeedback =
    "没有应用日期条件：首批只支持今天、昨天、最近 7 天/一周内和本月的修改时间。";
constexpr std::string_view unreliableCalendarFeedback = "没有应用日期条件：当前系统日历无法生成可靠的日期边界。";
constexpr std::string_view locationTooBroadMessage = "位置范围太宽，请再输入名称、明确类型、大小或修改时间。";

// A step that reports a condition it could not apply: the text is still
// searched by name.
LocalNameSearchIntent feedbackIntent(std::string_view text, std::string feedback) {
    LocalNameSearchIntent intent;
    intent.searchText = std::string(text);
    intent.feedback = std::move(feedback);
    return intent;
}

// Leaves the search text empty and sets only the blocking message, unlike feedbackIntent, which
// keeps the text searchable.
LocalNameSearchIntent recentlyUsedBlockedIntent() {
    LocalNameSearchIntent intent;
    intent.blockingMessage = std::string(recentlyUsedOffMessage);
    return intent;
}

// --- Tags

const FileQueryRegex& finderTagMentionPattern() {
    static const FileQueryRegex p(R"re((?:标签\s*(?:为|是|叫)|带(?:有)?[^\n]{0,40}标签))re", true, 0, {.containsAny = {"标签"}});
    return p;
}

// Up to 24 characters may stand between the negating word and 标签, in either order: 不要红色标签 matches
// the first branch, 标签红色以外 the second.
const FileQueryRegex& finderTagNegationPattern() {
    static const FileQueryRegex p(R"re((?:不要|不带|没有|排除|去掉|忽略)[^\n]{0,24}标签|标签[^\n]{0,24}(?:不要|排除|以外))re",
                                  true, 0, {.containsAny = {"标签"}});
    return p;
}

// Group 1 is the tag and group 2 what to look for. The tag is matched lazily, so it ends at the
// first 的 or whitespace that has text after it: 标签为红色的照片 gives 红色 and 照片.
const FileQueryRegex& finderTagIsPattern() {
    static const FileQueryRegex p(
        R"re(^(?:(?:Finder|访达)\s*)?标签\s*(?:为|是|叫)\s*[“”"「」『』]?(.+?)[“”"「」『』]?(?:\s*的\s*|\s+)(.++)$)re",
        true, 0, {.containsAny = {"标签"}});
    return p;
}

// The groups are the same as in finderTagIsPattern, for the tag named before the word: 带红色标签的照片
// gives 红色 and 照片. 带有 has to come before 带 in the alternation, or 带有红色标签 would yield the tag 有红色.
const FileQueryRegex& finderTagWithPattern() {
    static const FileQueryRegex p(
        R"re(^(?:带有|带|有)\s*[“”"「」『』]?(.+?)[“”"「」『』]?\s*(?:(?:Finder|访达)\s*)?标签\s*的?\s*(.++)$)re",
        true, 0, {.containsAny = {"标签"}});
    return p;
}

// 和 and 或 separate tags wherever they stand, while 与 does so only with whitespace on both sides.
// 工作和学习 therefore counts as two tags and 工作与学习 as one.
const FileQueryRegex& tagSeparatorPattern() {
    static const FileQueryRegex p(R"re((?:、|，|,|和|或|\s+与\s+))re", false, 0,
                                  {.containsAny = {"、", "，", ",", "和", "或", "与"}});
    return p;
}

// --- Recently used

const FileQueryRegex& recentlyUsedPatternVerbLast() {
    // The time word comes before the verb, and group 1 is what follows: 最近打开的文件 leaves 文件. 用 and 看
    // are listed apart from the other verbs because they need 过, 了, 到 or 的 after them; otherwise
    // 最近看板 would be read as a verb phrase with 板 as the name.
    static const FileQueryRegex p(
        R"re(^(?:(?:请\s*|請\s*)?(?:帮我\s*|幫我\s*)?(?:给我\s*|給我\s*)?(?:找|查找|搜索|搜尋|搜|查看)(?:一下|下)?\s*)?(?:我(?:的)?\s*)?(?:最近|近期|剛剛|刚刚|剛才|刚才|刚|剛|新近|不久前|上次|上回)(?:\s*的?\s*(?:一段时间|一段時間|这阵子|這陣子|这些天|這些天|这几天|這幾天|一阵子|一陣子|近几天|近幾天|前阵子|前陣子|前几天|前幾天|前些日子))?(?:\s*都)?\s*(?:(?:使用|打开|打開|開啟|浏览|瀏覽|访问|訪問|瞧)(?:过|過|了|到|的)?|(?:用|看)(?:过|過|了|到|的))\s*的?\s*(?:什么|什麼|哪些|哪个|哪個|啥)?\s*(.*)$)re",
        true, 0, {.containsAny = {"最近", "近期", "刚", "剛", "新近", "不久前", "上次", "上回"}});
    return p;
}

// The verb comes before the time word: 看最近的照片 leaves 照片 in group 1. A bare 用 or 看 is enough here,
// since the time word has to follow it.
const FileQueryRegex& recentlyUsedPatternVerbFirst() {
    static const FileQueryRegex p(
        R"re(^(?:(?:请\s*|請\s*)?(?:帮我\s*|幫我\s*)?(?:给我\s*|給我\s*)?(?:找|查找|搜索|搜尋|搜|查看)(?:一下|下)?\s*)?(?:我(?:的)?\s*)?(?:使用|打开|打開|浏览|瀏覽|访问|訪問|瞧|用|看)(?:一下|下|过|過|了)?\s*(?:我(?:的)?\s*)?(?:最近|近期|剛剛|刚刚|剛才|刚才|刚|剛|新近|不久前|上次|上回)(?:\s*的?\s*(?:一段时间|一段時間|这阵子|這陣子|这些天|這些天|这几天|這幾天|一阵子|一陣子|近几天|近幾天|前阵子|前陣子|前几天|前幾天|前些日子))?\s*的?\s*(?:什么|什麼|哪些|哪个|哪個|啥)?\s*(.*)$)re",
        true, 0, {.containsAny = {"最近", "近期", "刚", "剛", "新近", "不久前", "上次", "上回"}});
    return p;
}

const FileQueryRegex& leadingQuestionWordsPattern() {
    static const FileQueryRegex p(R"re(^(?:有什么|有啥|有哪些|哪些)\s*)re", false, 0,
                                  {.containsAny = {"有什么", "有啥", "哪些"}});
    return p;
}

// The endings are anchored at the end only: each is tried in the last
// characters of the text, so a long text cannot make it quadratic.
constexpr std::size_t questionEndingWindow = 256;

// The order matters, because removingQuestionEnding applies each pattern to what the one before it
// left. With 照片有哪些？ the first two find nothing at the end, the third drops ？, and only then can
// the fourth drop 有哪些 to leave 照片.
const std::array<const FileQueryRegex*, 5>& questionEndingPatterns() {
    static const FileQueryRegex p1(
        R"re([。！？!?…~～，,\s]++(?:都)?(?:有啥|有什么|是什么|是啥|有哪些|有哪一些|是哪些|哪些)\s*$)re", false,
        questionEndingWindow, {.endsWithAny = {"有啥", "有什么", "是什么", "是啥", "哪些", "有哪一些"}});
    static const FileQueryRegex p2(R"re((?:都)?(?:有啥|有什么|是什么|是啥|有哪些|有哪一些|是哪些|哪些)\s*$)re", false,
                                   questionEndingWindow, {.endsWithAny = {"有啥", "有什么", "是什么", "是啥", "哪些", "有哪一些"}});
    static const FileQueryRegex p3(R"re([。！？!?…~～]++$)re", false, questionEndingWindow,
                                   {.endsWithAny = {"。", "！", "？", "!", "?", "…", "~", "～"}});
    static const FileQueryRegex p4(
        R"re((?:[。！？!?…~～，,\s]++)?(?:(?:下|里|中|里面|下面|里头)\s*)?(?:都\s*)?(?:有啥|有什么|是什么|是啥|有哪些|有哪一些|是哪些|哪些)(?:\s*(?:东西|东东|玩意))?\s*$)re",
        false, questionEndingWindow, {.endsWithAny = {"有啥", "有什么", "是什么", "是啥", "哪些", "有哪一些", "东西", "东东", "玩意"}});
    static const FileQueryRegex p5(R"re((?:吧|呢|啊|呀|吗|嘛|哦|哈|啦|了)++$)re", false, questionEndingWindow,
                                   {.endsWithAny = {"吧", "呢", "啊", "呀", "吗", "嘛", "哦", "哈", "啦", "了"}});
    static const std::array<const FileQueryRegex*, 5> all = {&p1, &p2, &p3, &p4, &p5};
    return all;
}

const FileQueryRegex& fileNameEndingPattern() {
    // The window of 17 is the longest ending the pattern allows: the dot and sixteen letters or
    // digits.
    static const FileQueryRegex p(R"re(\.[A-Za-z0-9]{1,16}$)re", false, 17);
    return p;
}

// --- Dates and locations

struct SupportedDateDescriptor {
    SupportedDateKind kind;
    // Used twice by parseDateAndLocation, first to detect the phrase and then to cut it out. It
    // points at a function-local static, so it stays valid.
    const FileQueryRegex* pattern;
};

// A date word counts only with 修改 or 更新 after it: 今天修改的照片 sets a condition, while 今天的照片 does not.
const std::array<SupportedDateDescriptor, 4>& supportedDateDescriptors() {
    static const FileQueryRegex sevenDays(R"re((?:最近\s*7\s*天|一周内)\s*(?:修改|更新)(?:过)?\s*的?)re", true, 0,
                                          {.containsAny = {"最近", "一周内"}});
    static const FileQueryRegex today(R"re(今天\s*(?:修改|更新)(?:过)?\s*的?)re", true, 0, {.containsAny = {"今天"}});
    static const FileQueryRegex yesterday(R"re(昨天\s*(?:修改|更新)(?:过)?\s*的?)re", true, 0,
                                          {.containsAny = {"昨天"}});
    static const FileQueryRegex thisMonth(R"re(本月\s*(?:修改|更新)(?:过)?\s*的?)re", true, 0,
                                          {.containsAny = {"本月"}});
    static const std::array<SupportedDateDescriptor, 4> all = {{
        {SupportedDateKind::recentSevenDays, &sevenDays},
        {SupportedDateKind::today, &today},
        {SupportedDateKind::yesterday, &yesterday},
        {SupportedDateKind::thisMonth, &thisMonth},
    }};
    return all;
}

const FileQueryRegex& unsupportedDatePattern() {
    static const FileQueryRegex p(
        R"re((?:前几天|最近的|上周|上个月|去年|明天|未来|近期|这几天)\s*(?:修改|更新)(?:过)?\s*的?)re", true, 0,
        {.containsAny = {"前几天", "最近的", "上周", "上个月", "去年", "明天", "未来", "近期", "这几天"}});
    return p;
}

// Group 1 is the shortest place name that fits. Apart from 的 and whitespace, the word after 里 or 中
// is only looked at, not consumed, so it remains for the later steps: 下载里大于10MB的视频 matches just
// 下载里 and leaves the size condition whole.
const FileQueryRegex& locationPhrasePattern() {
    static const FileQueryRegex p(
        R"re(^\s*(?:在\s*)?(.{1,40}?)(?:文件夹|目录)?(?:中|里|内|上)(?:的|\s|$|(?=大于|超过|小于|少于|今天|昨天|最近|本月|视频|图片|照片|图像|文档|文件|pdf|word)))re",
        true, 0, {.containsAny = {"中", "里", "内", "上"}});
    return p;
}

const FileQueryRegex& searchVerbPrefixPattern() {
    static const FileQueryRegex p(R"re(^(?:(?:帮我)?(?:找|查找|搜索)(?:一下)?\s*))re");
    return p;
}

// UDate counts milliseconds from the Unix epoch as a double; anything finer than a millisecond is
// dropped.
UDate toUDate(std::chrono::system_clock::time_point t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

std::chrono::system_clock::time_point fromUDate(UDate d) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(
            static_cast<std::int64_t>(d))));
}

// An empty zone in the context stands for the system's own. The result can be null, which
// dateRange tests before use.
std::unique_ptr<icu::TimeZone> zoneOf(const LocalSearchIntentContext& context) {
    if (context.timeZone.empty()) return systemTimeZone(systemTimeZoneIdentifier());
    return systemTimeZone(context.timeZone);
}

// The overload with an error code does not throw when the path cannot be examined; such a failure
// counts as not existing.
bool pathExists(const Url& url) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(url.path()), error) && !error;
}

std::string nameCompareKey(std::string_view text) { return caseAndWidthFolded(text); }

}  // namespace

// --- Tags

std::optional<LocalNameSearchIntent> parseFinderTagRequest(std::string_view text) {
    // Returning nullopt says the text is no tag request. Once a negated or plain mention is found
    // the result is always an intent, with feedback when the tag could not be applied.
    if (!contains(text, "标签")) return std::nullopt;
    // Looked for separately, because 没有标签的照片 has no form that the mention pattern knows.
    const bool negated = finderTagNegationPattern().search(text);
    if (!negated && !finderTagMentionPattern().search(text)) return std::nullopt;
    if (negated) return feedbackIntent(text, std::string(negatedTagFeedback));

    auto match = finderTagIsPattern().first(text);
    if (!match) match = finderTagWithPattern().first(text);
    if (!match || !match->group(1) || !match->group(2)) return feedbackIntent(text, std::string(unclearTagFeedback));
    const std::string tag = trimmedQuotes(*match->group(1));
    const std::string rest = normalizingSeparators(*match->group(2));
    const std::string key = finderTagKey(tag);
    if (key.empty() || rest.empty()) return feedbackIntent(text, std::string(unclearTagFeedback));
    // A second tag can show up in either half: as a list such as 红色和蓝色 inside the tag, or as
    // another 标签 in the rest.
    if (tagSeparatorPattern().search(tag) || contains(rest, "标签")) {
        return feedbackIntent(text, std::string(severalTagsFeedback));
    }

    // The tail supplies name, type and other conditions, and the tag is added to its filter.
    // parseConditionTail has to return a filter here, as it is dereferenced without a test.
    LocalNameSearchIntent sub = parseConditionTail(rest, false);
    LocalItemFilter filter = sub.itemFilter->replacing(std::set<std::string>{key}, std::nullopt);
    std::vector<std::string> parts{"文件标签「" + tag + "」"};
    const bool named = !sub.searchText.empty();
    if (named) parts.push_back("名称含「" + sub.searchText + "」");
    // The general type 文件 says nothing more once a name is shown, so a tail read as name 报告 and
    // type 文件 is described by its tag and name alone.
    if (!(named && filter.typeDescription == "文件")) parts.push_back(filter.typeDescription);

    LocalNameSearchIntent intent;
    intent.searchText = std::move(sub.searchText);
    intent.itemFilter = std::move(filter);
    intent.interpretation = "已理解：" + joined(parts, " · ");
    return intent;
}

// --- Recently used

std::string correctingTypos(std::string_view text) {
    // Mends common input slips before the phrase is matched: 最进打开的文价 becomes 最近打开的文件. The tail is
    // cut from the mended text, so a name taken from it is mended too.
    static const FileQueryRegex recent(R"re(最[进尽斤])re", false, 0, {.containsAny = {"最进", "最尽", "最斤"}});
    // Replaced only before 过, 了 or 的, so that 打卡记录 keeps its own meaning.
    static const FileQueryRegex punchedOpen(R"re(打卡(?=过|了|的))re", false, 0, {.containsAny = {"打卡"}});
    static const FileQueryRegex file(R"re(文[建价])re", false, 0, {.containsAny = {"文建", "文价"}});
    std::string t = recent.replacingAll(text, "最近");
    t = replacingAll(t, "代开", "打开");
    t = punchedOpen.replacingAll(t, "打开");
    t = file.replacingAll(t, "文件");
    return replacingAll(t, "问件", "文件");
}

// Returns what follows the phrase, which may be empty, or nullopt when there is no such phrase.
// The text is tried as given and then without its question opening: 有哪些最近打开的文件 matches only in the
// second form and leaves 文件.
std::optional<std::string> recentlyUsedTail(std::string_view text) {
    std::vector<std::string> candidates{std::string(text)};
    std::string withoutQuestion = leadingQuestionWordsPattern().replacingAll(text, "");
    if (withoutQuestion != text && !withoutQuestion.empty()) candidates.push_back(std::move(withoutQuestion));
    for (const auto& candidate : candidates) {
        for (const FileQueryRegex* pattern : {&recentlyUsedPatternVerbLast(), &recentlyUsedPatternVerbFirst()}) {
            const auto match = pattern->whole(candidate);
            if (match && match->group(1)) return *match->group(1);
        }
    }
    return std::nullopt;
}

std::string removingQuestionEnding(std::string_view text) {
    std::string t = normalizingSeparators(text);
    for (const FileQueryRegex* pattern : questionEndingPatterns()) t = pattern->replacingAll(t, "");
    // These words only point at what follows and would spoil a name search: 这些照片 becomes 照片.
    for (std::string_view determiner : {"一些", "这些", "那些"}) {
        if (t.starts_with(determiner)) t = trimmed(std::string_view(t).substr(determiner.size()));
    }
    return trimmed(t);
}

// The tail decides the outcome. If a name remains after the question ending is removed, it is
// parsed for further conditions; if the tail was only a question, files in general are meant; if
// there was no tail at all, the query is blocked because it names nothing.
std::optional<LocalNameSearchIntent> parseRecentlyUsedPhrase(std::string_view text,
                                                             const LocalSearchIntentContext& context) {
    const auto tail = recentlyUsedTail(correctingTypos(text));
    if (!tail) return std::nullopt;
    // One unbroken word with a file ending is taken as a file name that happens to contain the
    // phrase: 最近打开的文件.txt is searched as typed, without the typo corrections. This comes before
    // the setting is checked, so such a name is not blocked when recently used items are off.
    if (!containsWhitespaceOrNewline(text) && fileNameEndingPattern().search(text)) {
        return LocalNameSearchIntent::plain(std::string(text));
    }
    const std::string name = removingQuestionEnding(*tail);
    // Keeps the question words that name has lost, which tells the two empty cases apart: for
    // 最近打开的有哪些 it is 有哪些, for 最近打开的 it is empty.
    const std::string lead = normalizingSeparators(*tail);
    if (!name.empty()) {
        if (!context.includeRecentlyUsedItems) return recentlyUsedBlockedIntent();
        LocalNameSearchIntent sub = parseConditionTail(name, true);
        LocalItemFilter filter = sub.itemFilter->replacing(std::nullopt, true);
        std::vector<std::string> parts{"最近使用"};
        const bool named = !sub.searchText.empty();
        if (named) parts.push_back("名称含「" + sub.searchText + "」");
        // The type omitted beside a name is 文件和文件夹 here, where the tag step omits 文件.
        if (!(named && filter.typeDescription == "文件和文件夹")) parts.push_back(filter.typeDescription);
        LocalNameSearchIntent intent;
        intent.searchText = std::move(sub.searchText);
        intent.itemFilter = std::move(filter);
        intent.interpretation = "已理解：" + joined(parts, " · ");
        return intent;
    }
    if (lead.empty()) {
        LocalNameSearchIntent intent;
        intent.searchText = std::string(text);
        intent.feedback = std::string(recentlyUsedNothingNamed);
        intent.blockingMessage = std::string(recentlyUsedNothingNamed);
        return intent;
    }
    if (!context.includeRecentlyUsedItems) return recentlyUsedBlockedIntent();
    LocalNameSearchIntent intent;
    intent.itemFilter = LocalItemFilter::withTypeDescriptor(file_types::fileTypeDescriptor()).replacing(std::nullopt, true);
    intent.interpretation = "已理解：最近使用 · 文件";
    return intent;
}

// --- Dates and locations

std::optional<ModifiedDateRange> dateRange(SupportedDateKind kind, const LocalSearchIntentContext& context) {
    // Builds the range in the context's zone, from midnight of the first day up to now; only
    // yesterday ends earlier. A null result makes parseDateAndLocation report that no reliable
    // boundary could be found.
    const auto zone = zoneOf(context);
    if (!zone) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(*zone, icu::Locale("zh_CN"), status);
    if (U_FAILURE(status)) return std::nullopt;
    calendar.setLenient(false);
    calendar.setTime(toUDate(context.now), status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    // A day that starts with a daylight-saving gap has no midnight: the
    // lenient reading moves to the first instant that exists.
    calendar.setLenient(true);
    // Read before the switch moves the calendar, since yesterday needs today's midnight as its
    // end.
    const UDate dayStart = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;

    ModifiedDateRange range;
    range.end = context.now;
    switch (kind) {
    case SupportedDateKind::today:
        range.start = fromUDate(dayStart);
        range.displayName = "今天";
        break;
    case SupportedDateKind::yesterday:
        // Steps by calendar day instead of subtracting 24 hours, because a day on which the clocks
        // change is shorter or longer than that.
        calendar.add(UCAL_DATE, -1, status);
        range.start = fromUDate(calendar.getTime(status));
        range.end = fromUDate(dayStart);
        range.displayName = "昨天";
        break;
    case SupportedDateKind::recentSevenDays:
        // Today is one of the seven days, so only six are subtracted: on the 10th the range starts
        // at midnight on the 4th.
        calendar.add(UCAL_DATE, -6, status);
        range.start = fromUDate(calendar.getTime(status));
        range.displayName = "最近 7 天";
        break;
    case SupportedDateKind::thisMonth:
        calendar.set(UCAL_DATE, 1);
        range.start = fromUDate(calendar.getTime(status));
        range.displayName = "本月";
        break;
    }
    // ICU calls do nothing once the status holds a failure, so this one test covers the calls made
    // in the switch. An empty range is refused too: at exactly midnight, today would start and end
    // at the same instant.
    if (U_FAILURE(status) || !(range.start < range.end)) return std::nullopt;
    return range;
}

// Works on a shrinking copy of the text: the date phrase is cut out, then the search verb, then
// the place, and the remainder is read as name and type. Feedback returned from here carries the
// original text, so nothing already cut is lost to the name search. The result is nullopt when the
// text has neither a supported date nor a phrase that can be taken for a place.
std::optional<LocalNameSearchIntent> parseDateAndLocation(std::string_view text,
                                                          const LocalSearchIntentContext& context) {
    // 1–4: the date word.
    std::optional<SupportedDateKind> kind;
    const FileQueryRegex* kindPattern = nullptr;
    for (const auto& descriptor : supportedDateDescriptors()) {
        if (!descriptor.pattern->search(text)) continue;
        // Two different dates are refused together; neither is preferred.
        if (kind && *kind != descriptor.kind) return feedbackIntent(text, std::string(severalDatesFeedback));
        kind = descriptor.kind;
        kindPattern = descriptor.pattern;
    }
    if (!kind && unsupportedDatePattern().search(text)) return feedbackIntent(text, std::string(unsupportedDateFeedback));
    std::string working(text);
    std::optional<ModifiedDateRange> range;
    if (kind) {
        range = dateRange(*kind, context);
        if (!range) return feedbackIntent(text, std::string(unreliableCalendarFeedback));
        // The space keeps the neighbours apart: 报告昨天修改的照片 becomes 报告 照片, not one run of
        // characters.
        working = kindPattern->replacingAll(working, " ");
    }
    // The verb has to go before the place is matched, because that pattern starts at the beginning
    // of the text: 找下载里的视频 would otherwise give the place name 找下载.
    working = trimmed(searchVerbPrefixPattern().replacingAll(working, ""));

    // 6: the location.
    std::optional<LocalSearchScopeRoot> applied;
    if (const auto match = locationPhrasePattern().first(working)) {
        std::string name = trimmed(match->group(1).value_or(""));
        // The pattern already skips a folder word directly after the name; this also removes one
        // inside it, so 文件夹下载 is compared as 下载.
        name = trimmed(replacingAll(replacingAll(name, "文件夹", ""), "目录", ""));
        // The match offsets refer to working, which must therefore stay unchanged until the erase
        // below.
        const std::string phrase = working.substr(match->begin, match->end - match->begin);
        const std::string key = nameCompareKey(name);
        // Counts roots, not aliases: a root with two matching aliases is still one place. The
        // pointers refer to context.scopeRoots.
        std::vector<const LocalSearchScopeRoot*> roots;
        for (const auto& root : context.scopeRoots) {
            const bool named = std::any_of(root.aliases.begin(), root.aliases.end(),
                                           [&](const std::string& alias) { return nameCompareKey(alias) == key; });
            if (named && std::find(roots.begin(), roots.end(), &root) == roots.end()) roots.push_back(&root);
        }
        if (roots.size() == 1) {
            if (!pathExists(roots.front()->url)) {
                return feedbackIntent(text, "没有应用位置条件：“" + name + "”目前不可访问，请检查磁盘、云端下载或位置授权。");
            }
            working.erase(match->begin, match->end - match->begin);
            applied = *roots.front();
        } else if (roots.size() >= 2) {
            return feedbackIntent(text,
                                  "没有应用位置条件：当前搜索范围里有多个同名“" + name + "”位置，请先在设置中保留唯一名称。");
        } else if (contains(phrase, "的") || contains(phrase, "文件夹") || contains(phrase, "目录") || kind) {
            return feedbackIntent(text, "没有应用位置条件：“" + name + "”不在当前搜索范围，请先在设置中加入并授权该位置。");
        } else {
            // Without 的, a folder word or a date beside it, 上 or 里 may simply belong to a name, as
            // in 晚上 照片, so the text is given back instead of being reported as an unknown place.
            return std::nullopt;
        }
    } else if (!kind) {
        return std::nullopt;
    }

    // 7: the name and type of what is left.
    const std::string rest = normalizingSeparators(working);
    LocalNameSearchIntent inner;
    // The first reader that accepts the rest wins, and the plain name comes last. Whichever branch
    // is taken has to leave inner.itemFilter set, because it is dereferenced afterwards.
    if (auto named = parseNameTermRequest(rest)) {
        inner = std::move(*named);
    } else if (auto typed = parseTypeAndSize(rest)) {
        inner.searchText = std::move(typed->second);
        inner.itemFilter = std::move(typed->first);
    } else if (auto split = splitTrailingKindWord(rest)) {
        inner.searchText = std::move(split->first);
        inner.itemFilter = LocalItemFilter::withTypeDescriptor(split->second);
    } else if (rest.empty()) {
        inner.itemFilter = LocalItemFilter::withTypeDescriptor(file_types::fileTypeDescriptor());
    } else if (auto descriptor = kindWordDescriptor(rest)) {
        inner.itemFilter = LocalItemFilter::withTypeDescriptor(*descriptor);
    } else if (mentionsConditionWords(rest)) {
        inner = parseConditionTail(rest, false);
    } else {
        inner.searchText = rest;
        inner.itemFilter = LocalItemFilter::withTypeDescriptor(file_types::fileTypeDescriptor());
    }

    // 8–11: the combined filter and its reading.
    LocalItemFilter filter = *inner.itemFilter;
    // Both fields are overwritten even when there is no date or place here, so values the inner
    // filter may have held do not survive.
    filter.modifiedDateRange = range;
    filter.scopeRoots = applied ? std::vector<LocalSearchScopeRoot>{*applied} : std::vector<LocalSearchScopeRoot>{};
    LocalNameSearchIntent intent;
    intent.offersOriginalSearch = true;
    // A place with no name, date, size or particular type would list everything under it. The
    // filter and its reading are still filled in, but the blocking message asks for a narrower
    // query.
    if (inner.searchText.empty() && !range && !filter.minimumFileSizeExclusive && !filter.maximumFileSizeExclusive &&
        !filter.allowedFileExtensions && filter.typeDescription == "文件" && applied) {
        intent.itemFilter = std::move(filter);
        intent.interpretation = "已理解：位置「" + applied->displayName + "」";
        intent.blockingMessage = std::string(locationTooBroadMessage);
        return intent;
    }
    std::vector<std::string> parts;
    if (applied) parts.push_back("位置「" + applied->displayName + "」");
    if (range) parts.push_back("修改时间「" + range->displayName + "」");
    if (!inner.searchText.empty()) parts.push_back("名称含「" + inner.searchText + "」");
    // Text with neither a date nor a place has returned by now, so parts is not empty and the
    // general type 文件 is left out.
    if (!(filter.typeDescription == "文件" && !parts.empty())) parts.push_back(filter.typeDescription);
    if (filter.sizeDescription) parts.push_back(*filter.sizeDescription);
    intent.searchText = std::move(inner.searchText);
    intent.itemFilter = std::move(filter);
    intent.interpretation = "已理解：" + joined(parts, " · ");
    // Any feedback at this point comes from reading the rest, since a date or place that could not
    // be applied has already returned.
    intent.feedback = std::move(inner.feedback);
    return intent;
}

}  // namespace tavrin::file_query
