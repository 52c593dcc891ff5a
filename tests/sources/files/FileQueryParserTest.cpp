// The natural-language file query parser, read through tables of real
// queries: each phrase family (tags, recently used, dates, locations, file
// names, types and sizes), their combinations and the queries that must stay
// plain name searches. A row states the whole outcome as one line, so a
// failure prints what the parser made of the query.

#include "core/query/NormalizedUtterance.h"
#include "sources/files/FileQueryConditions.h"
#include "sources/files/FileQueryPhrases.h"
#include "sources/files/FileQueryRegex_p.h"
#include "sources/files/FileQueryText_p.h"
#include "sources/files/FileTypeVocabulary.h"
#include "sources/files/LocalNameSearchIntent.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Joins the kinds in the set's own order, so the same kinds give the same text however they were
// inserted, such as "file+folder".
std::string kindsText(const std::set<SearchResultKind>& kinds) {
    std::vector<std::string> names;
    for (auto kind : kinds) names.emplace_back(toString(kind));
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : "+") + name;
    return text;
}

// The whole outcome on one line; absent parts are left out.
std::string described(const LocalNameSearchIntent& intent) {
    // The text part is printed even when empty, so "text=" in a row means the parser left no name
    // to search for. The order of the parts below is fixed, and the expected strings depend on it.
    std::string d = "text=" + intent.searchText;
    if (intent.interpretation) d += " | " + *intent.interpretation;
    if (intent.feedback) d += " | feedback=" + *intent.feedback;
    if (intent.blockingMessage) d += " | blocked=" + *intent.blockingMessage;
    if (intent.offersOriginalSearch) d += " | original";
    if (intent.keepsMatchingApplications) d += " | apps";
    if (const auto& f = intent.itemFilter) {
        d += " | kinds=" + kindsText(f->allowedKinds);
        if (f->allowedFileExtensions) {
            std::string ext;
            // The extensions come from a sorted set, so rows list them alphabetically with digits
            // first, as in "3g2,3gp,avi".
            for (const auto& e : *f->allowedFileExtensions) ext += (ext.empty() ? "" : ",") + e;
            d += " ext=" + ext;
        }
        for (const auto& term : f->requiredNameTerms) d += " and=" + term;
        if (f->alternativeNameTermGroups) {
            // Prints the first term of each group, which is enough for the one-word alternatives
            // in these tables. A group with more terms would look the same as one with a single
            // term.
            for (const auto& group : *f->alternativeNameTermGroups) d += " or=" + (group.empty() ? "" : group[0]);
        }
        if (f->minimumFileSizeExclusive) d += " min=" + std::to_string(*f->minimumFileSizeExclusive);
        if (f->maximumFileSizeExclusive) d += " max=" + std::to_string(*f->maximumFileSizeExclusive);
        // Shows the stored tag key, not the spelling in the query: "Work" keeps its capital in the
        // interpretation but appears here as "work".
        for (const auto& tag : f->requiredFinderTags) d += " tag=" + tag;
        if (f->requiresLastUsedDate) d += " used";
        // The display name stands in for the range, so a wrong start or end would not show in a
        // row. DatePhrases checks the bounds separately.
        if (f->modifiedDateRange) d += " date=" + f->modifiedDateRange->displayName;
        // The id is printed because display names need not be unique: two roots called 资料 still
        // differ as custom:a and custom:b.
        for (const auto& root : f->scopeRoots) d += " root=" + root.id;
    }
    return d;
}

// Gives each test a fixed clock, time zone and set of locations, so results do not depend on the
// machine. GoogleTest builds a new fixture per test, so changes a test makes to the context do not
// reach the next one.
class FileQueryParser : public ::testing::Test {
protected:
    FileQueryParser() {
        // The folders must exist on disk because a location that cannot be reached is refused with
        // feedback. 资料 is created here too, but becomes a search location only when
        // LocationPhrases adds it.
        for (const char* name : {"Desktop", "Downloads", "Documents", "资料"}) {
            std::filesystem::create_directory(folder / name);
        }
        context.now = Clock::time_point{} + 1765888200s;  // 2025-12-16 20:30 in Shanghai
        context.timeZone = "Asia/Shanghai";
        context.includeRecentlyUsedItems = true;
        context.scopeRoots = {root("builtin:desktop", "桌面", "Desktop", {"桌面", "Desktop"}),
                              root("builtin:downloads", "下载", "Downloads", {"下载", "下载项", "Downloads"}),
                              root("builtin:documents", "文稿", "Documents", {"文稿", "文档", "Documents"})};
    }

    // The sub folder is joined to the temporary folder but not created, so a test can name a
    // location that is absent from disk.
    LocalSearchScopeRoot root(std::string id, std::string name, std::string sub, std::vector<std::string> aliases) {
        return LocalSearchScopeRoot{.id = std::move(id), .displayName = std::move(name),
                                    .url = Url::fromFilePath((folder / sub).native()), .aliases = std::move(aliases)};
    }

    struct Row {
        const char* query;
        std::string expected;
    };

    // Reads the context at the moment of the call, so a test can change a setting between two
    // calls and see its effect. EXPECT_EQ lets the remaining rows run after a failure, and the
    // query is printed to tell which row it was.
    void check(std::initializer_list<Row> rows) {
        for (const auto& row : rows) {
            EXPECT_EQ(described(LocalNameSearchIntent::parse(row.query, context)), row.expected) << row.query;
        }
    }

    TemporaryFolder folder;
    LocalSearchIntentContext context;
};

// A tag phrase gives a filter only when it names one tag and something to look for. Negated tags,
// two tags or no tag name keep the whole query as the search text and add feedback without a
// filter, while 标签管理 merely contains the word and stays a plain search with no feedback.
TEST_F(FileQueryParser, TagPhrases) {
    check({
        {"带红色标签的pdf", "text= | 已理解：文件标签「红色」 · PDF 文档 | kinds=file ext=pdf tag=红色"},
        {"带红色标签的文件", "text= | 已理解：文件标签「红色」 · 文件 | kinds=file tag=红色"},
        {"标签为Work的报告", "text=报告 | 已理解：文件标签「Work」 · 名称含「报告」 | kinds=file tag=work"},
        {"带有“重要”标签的图片", "text= | 已理解：文件标签「重要」 · 图片 | kinds=file ext=bmp,gif,heic,heif,jpeg,jpg,png,svg,tif,tiff,webp tag=重要"},
        // The tag step runs first: the date in its tail is not applied.
        {"带红色标签的今天修改的文件", "text= | 已理解：文件标签「红色」 · 文件 | kinds=file tag=红色"},
        {"不要红色标签的文件", "text=不要红色标签的文件 | feedback=没有应用文件标签：首批不支持排除或否定标签。"},
        {"带红色和蓝色标签的文件", "text=带红色和蓝色标签的文件 | feedback=没有应用文件标签：一次查询暂时只支持一个标签。"},
        {"带标签的文件", "text=带标签的文件 | feedback=没有应用文件标签：请提供一个明确的标签名称和要查找的项目。"},
        {"标签管理", "text=标签管理"},
    });
}

// The words after the recent-use phrase decide the rest: a known type such as 文档 sets extensions,
// 项目 admits folders as well, and other words such as 报告 or 表格 become the name. The typo 最斤 is read
// as 最近. A full file name such as a.pdf leaves the query a plain search.
TEST_F(FileQueryParser, RecentlyUsedPhrases) {
    check({
        {"最近打开的文档", "text= | 已理解：最近使用 · 文档 | kinds=file ext=doc,docx,markdown,md,pages,pdf,rtf,txt used"},
        {"最近打开的项目", "text= | 已理解：最近使用 · 文件和文件夹 | kinds=file+folder used"},
        {"最近打开的报告", "text=报告 | 已理解：最近使用 · 名称含「报告」 · 文件 | kinds=file used"},
        {"最近用过的表格", "text=表格 | 已理解：最近使用 · 名称含「表格」 · 文件 | kinds=file used"},
        {"帮我找一下最近看过的视频有哪些", "text= | 已理解：最近使用 · 视频 | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm used"},
        {"有哪些最近打开的图片", "text= | 已理解：最近使用 · 图片 | kinds=file ext=bmp,gif,heic,heif,jpeg,jpg,png,svg,tif,tiff,webp used"},
        {"最斤打开的文件", "text= | 已理解：最近使用 · 文件 | kinds=file used"},
        {"最近打开了什么", "text=最近打开了什么 | feedback=没有应用最近使用条件：请说明要查找文件、文件夹或明确文件类型。 | "
                           "blocked=没有应用最近使用条件：请说明要查找文件、文件夹或明确文件类型。"},
        {"最近打开的a.pdf", "text=最近打开的a.pdf"},
    });
    // With the setting off, the request is recognised but blocked with an empty text. Both rows
    // get the same message, whether or not the words after the phrase name a known type.
    context.includeRecentlyUsedItems = false;
    check({
        {"最近打开的文档", "text= | blocked=请先在设置的“搜索”页开启“最近使用的项目”。"},
        {"最近打开的什么东西", "text= | blocked=请先在设置的“搜索”页开启“最近使用的项目”。"},
    });
}

// A day word counts as a date condition together with a verb of modification. 上周修改的 therefore gets
// feedback about the unsupported period, while 上周的会议纪要 docx has no such verb and stays a plain
// name search. Sizes are decimal, so 10 MB is 10,000,000 bytes.
TEST_F(FileQueryParser, DatePhrases) {
    check({
        {"今天修改的文件", "text= | 已理解：修改时间「今天」 | original | kinds=file date=今天"},
        {"今天修改的pdf", "text= | 已理解：修改时间「今天」 · PDF 文档 | original | kinds=file ext=pdf date=今天"},
        {"昨天更新过的合同", "text=合同 | 已理解：修改时间「昨天」 · 名称含「合同」 | original | kinds=file date=昨天"},
        {"本月修改的大于10MB的视频",
         "text= | 已理解：修改时间「本月」 · 视频 · 大于 10 MB | original | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm min=10000000 date=本月"},
        {"今天修改或昨天修改的文件",
         "text=今天修改或昨天修改的文件 | feedback=没有应用日期条件：一次查询只能选择今天、昨天、最近 7 天或本月中的一个。"},
        {"上周修改的", "text=上周修改的 | feedback=没有应用日期条件：首批只支持今天、昨天、最近 7 天/一周内和本月的修改时间。"},
        {"上周的会议纪要 docx", "text=上周的会议纪要 docx"},
    });

    // The ranges are read from the filter itself because the one-line form shows their names and
    // not their bounds.
    const auto today = LocalNameSearchIntent::parse("今天修改的文件", context).itemFilter->modifiedDateRange;
    const auto week = LocalNameSearchIntent::parse("最近7天修改的pdf", context).itemFilter->modifiedDateRange;
    const auto yesterday = LocalNameSearchIntent::parse("昨天修改的文件", context).itemFilter->modifiedDateRange;
    const auto month = LocalNameSearchIntent::parse("本月修改的文件", context).itemFilter->modifiedDateRange;
    // This is 73,800 seconds, or 20 hours 30 minutes, before the fixture's now. In UTC it is still
    // 16:00 on the 15th, so a parser that used UTC days would miss it.
    const Clock::time_point midnight = Clock::time_point{} + 1765814400s;  // 2025-12-16 00:00 in Shanghai
    // Stops the test if a range is absent, since the lines below dereference all four.
    ASSERT_TRUE(today && week && yesterday && month);
    EXPECT_EQ(today->start, midnight);
    // The range ends at the current time, not at the next midnight.
    EXPECT_EQ(today->end, context.now);
    // Seven days count today as one of them, so the range starts six midnights earlier, on 10
    // December.
    EXPECT_EQ(week->start, midnight - 6 * 24h);
    EXPECT_EQ(week->displayName, "最近 7 天");
    EXPECT_EQ(yesterday->start, midnight - 24h);
    // Yesterday ends exactly where today starts; the end is exclusive, so a file changed at
    // midnight belongs to one day.
    EXPECT_EQ(yesterday->end, midnight);
    // Fifteen days before the 16th is 1 December, the first of the month.
    EXPECT_EQ(month->start, midnight - 15 * 24h);

    // At the first instant of a day "today" has no range.
    context.now = midnight;
    // Start and end would both be midnight, an empty range, so the parser reports feedback and
    // keeps the query as text instead of applying a filter that matches nothing.
    EXPECT_EQ(described(LocalNameSearchIntent::parse("今天修改的文件", context)),
              "text=今天修改的文件 | feedback=没有应用日期条件：当前系统日历无法生成可靠的日期边界。");
}

// A location is matched against the aliases of the configured roots without regard to case, as
// downloads shows. A location with no further condition is understood but blocked as too broad,
// with its filter still filled in. An unknown place gives feedback, and 心里话 stays a plain search
// although it contains 里.
TEST_F(FileQueryParser, LocationPhrases) {
    check({
        {"桌面上的报告", "text=报告 | 已理解：位置「桌面」 · 名称含「报告」 | original | kinds=file root=builtin:desktop"},
        {"桌面里的pdf", "text= | 已理解：位置「桌面」 · PDF 文档 | original | kinds=file ext=pdf root=builtin:desktop"},
        {"桌面上的文件", "text= | 已理解：位置「桌面」 | blocked=位置范围太宽，请再输入名称、明确类型、大小或修改时间。 | original | kinds=file root=builtin:desktop"},
        {"下载文件夹里的压缩包", "text=压缩包 | 已理解：位置「下载」 · 名称含「压缩包」 | original | kinds=file root=builtin:downloads"},
        {"在downloads中今天修改的图片", "text= | 已理解：位置「下载」 · 修改时间「今天」 · 图片 | original | kinds=file ext=bmp,gif,heic,heif,jpeg,jpg,png,svg,tif,tiff,webp date=今天 root=builtin:downloads"},
        {"工作里的文件", "text=工作里的文件 | feedback=没有应用位置条件：“工作”不在当前搜索范围，请先在设置中加入并授权该位置。"},
        {"心里话", "text=心里话"},
    });
    // The two new roots share a name and an alias and differ in id and folder.
    context.scopeRoots.push_back(root("custom:a", "资料", "资料", {"资料"}));
    context.scopeRoots.push_back(root("custom:b", "资料", "资料2", {"资料"}));
    // With two candidates the parser picks neither. Ambiguity is what it reports even though the
    // folder 资料2 was not created.
    check({{"资料里的pdf", "text=资料里的pdf | feedback=没有应用位置条件：当前搜索范围里有多个同名“资料”位置，请先在设置中保留唯一名称。"}});
    // Removing the second root makes the alias unique again, so the next check reaches the test
    // for an accessible folder.
    context.scopeRoots.pop_back();
    // Points the remaining root at a folder that does not exist; its name and alias still match,
    // so the feedback concerns access and not an unknown place.
    context.scopeRoots.back().url = Url::fromFilePath((folder / "gone").native());
    check({{"资料里的pdf", "text=资料里的pdf | feedback=没有应用位置条件：“资料”目前不可访问，请检查磁盘、云端下载或位置授权。"}});
}

// A query that is just a type word also offers the original search and keeps matching
// applications. A lower bound of 0 MB is left out, and 99999999999 TB is 10^23 bytes, past the
// 64-bit limit of about 9.2 × 10^18. Names joined by 、 become alternatives with an empty text;
// with 和 the first name is the search text and the second a required term. Negated or double size
// bounds leave the query plain.
TEST_F(FileQueryParser, NameTypeAndSizePhrases) {
    check({
        {"图片", "text= | 已理解：图片 | original | apps | kinds=file ext=bmp,gif,heic,heif,jpeg,jpg,png,svg,tif,tiff,webp"},
        {"普通文件", "text= | 已理解：文件 | original | apps | kinds=file"},
        {"mp4格式", "text= | 已理解：MP4 文件 | original | apps | kinds=file ext=mp4"},
        {"大于10MB的pdf", "text= | 已理解：PDF 文档 · 大于 10 MB | kinds=file ext=pdf min=10000000"},
        {"大于 100MB 的视频", "text= | 已理解：视频 · 大于 100 MB | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm min=100000000"},
        {"大于1GB的电影视频文件", "text=电影 | 已理解：名称含「电影」 · 视频 · 大于 1 GB | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm min=1000000000"},
        {"大于 1.50 GB 的视频", "text= | 已理解：视频 · 大于 1.5 GB | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm min=1500000000"},
        {"小于500kb的文件", "text= | 已理解：文件 · 小于 500 KB | kinds=file max=500000"},
        {"大于10MB的报告pdf文件", "text=报告 | 已理解：名称含「报告」 · 文件 · 大于 10 MB | kinds=file min=10000000"},
        {"大于0MB的pdf", "text= | 已理解：PDF 文档 | kinds=file ext=pdf"},
        // A bound that does not fit 64 bits is dropped; the type stays.
        {"大于99999999999TB的文件", "text= | 已理解：文件 | kinds=file"},
        {"不大于10MB的文件", "text=不大于10MB的文件"},
        {"大于10MB小于1GB的文件", "text=大于10MB小于1GB的文件"},
        {"文件名含报告的pdf", "text=报告 | 已理解：文件名含“报告” · PDF 文档 | kinds=file ext=pdf"},
        {"文件名含报告、合同的pdf", "text= | 已理解：文件名含其中一个“报告”或“合同” · PDF 文档 | kinds=file ext=pdf or=报告 or=合同"},
        {"文件名含报告和合同的图片", "text=报告 | 已理解：文件名含“报告”和“合同” · 图片 | kinds=file ext=bmp,gif,heic,heif,jpeg,jpg,png,svg,tif,tiff,webp and=合同"},
        {"标题包含报告或合同的word文档", "text=报告 | 已理解：文件名含“报告”和“合同” · Word 文档 | kinds=file ext=doc,docx and=合同"},
        {"名称含a、报告的文件夹", "text=a、报告 | 已理解：文件夹名称含“a、报告” | kinds=folder"},
        {"文件名含报告的pdf ab", "text=报告 | 已理解：文件名含“报告” · PDF 文档 | feedback=句末的“ab”没有算进文件名，仍按名称和文件类型查找。 | kinds=file ext=pdf"},
        {"文件名含的的pdf", "text=文件名含的的pdf"},
        {"报告pdf", "text=报告pdf"},
        {"报告", "text=报告"},
        {"微信", "text=微信"},
        {"", "text="},
        {"。！？", "text="},
    });
}

TEST_F(FileQueryParser, LongTextsStayLinear) {
    // Texts up to the query cap built to make a pattern retry at every
    // position (a lazy name before "pdf" words, a tag name before a line
    // break, a run of question marks): each answers at once, and a long but
    // honest request is still understood.
    auto repeated = [](std::string_view unit, std::size_t count) {
        // Counts units and not bytes: 80 times 报 is 240 bytes in UTF-8.
        std::string text;
        for (std::size_t i = 0; i < count; ++i) text += unit;
        return text;
    };
    const std::string longName = repeated("报", 80);
    // The closing " 1" keeps the words from ending in a type, after 5,000 places where the name
    // could have ended. The expected outcome is a plain search for the whole text.
    const std::string pdfWords = "文件名含报告的pdf" + repeated(" pdf", 5000) + " 1";
    const std::string tagLines = "标签为" + repeated("红 ", 10000) + "\nx";
    // The final x means the run of marks is not at the end of the text, so nothing may be stripped
    // and all 20,000 marks stay in the name. The particles below work the same way.
    const std::string marks = "报告" + repeated("。", 20000) + "x";
    const std::string particles = "报告" + repeated("吧", 20000) + "x";
    // Holds the query as a std::string because these texts are built at run time, unlike the
    // literals in Row.
    struct Long { std::string query; std::string expected; };
    const Long rows[] = {
        {"文件名含" + longName + "的pdf", "text=" + longName + " | 已理解：文件名含“" + longName + "” · PDF 文档 | kinds=file ext=pdf"},
        {pdfWords, "text=" + pdfWords},
        {tagLines, "text=" + tagLines + " | feedback=没有应用文件标签：请提供一个明确的标签名称和要查找的项目。"},
        {"最近打开的" + marks, "text=" + marks + " | 已理解：最近使用 · 名称含「" + marks + "」 · 文件 | kinds=file used"},
        {"最近打开的" + particles, "text=" + particles + " | 已理解：最近使用 · 名称含「" + particles + "」 · 文件 | kinds=file used"},
    };
    for (const Long& row : rows) {
        const std::string got = described(LocalNameSearchIntent::parse(row.query, context));
        // Compares inside EXPECT_TRUE so that a failure does not print or diff strings of 60,000
        // bytes and more. The message shows the first 60 bytes of the query and the last 300 of
        // the result, where the filter parts stand.
        EXPECT_TRUE(got == row.expected) << row.query.substr(0, 60) << "… gave …" << got.substr(got.size() > 300 ? got.size() - 300 : 0);
    }
}

TEST(FileQueryRegex, ReportsUtf8OffsetsAndSkipsTextsThePrefilterRulesOut) {
    using file_query::FileQueryRegex;
    // Offsets and groups in the UTF-8 text, past characters outside the
    // basic plane and ill-formed bytes (each read as one U+FFFD).
    const FileQueryRegex size(R"re((?:大于)\s*([0-9]+)\s*(MB))re", true, 0, {.containsAny = {"大于"}});
    // The match starts at byte 12: four bytes for the emoji, one for each of the two ill-formed
    // bytes and six for 报告. It ends at byte 23. Offsets counted in decoded characters would cut
    // the text in the wrong place.
    const std::string text = "😀\xff\xe5报告大于 12MB😀";
    const auto match = size.first(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(text.substr(match->begin, match->end - match->begin), "大于 12MB");
    EXPECT_EQ(match->group(1), "12");
    EXPECT_EQ(match->group(2), "MB");
    // The required word 大于 is absent, so the prefilter can answer without running the pattern; the
    // answer has to be the same either way.
    EXPECT_FALSE(size.first("小于 12MB"));
    // Replacements keep everything between the matches byte for byte.
    const FileQueryRegex spaces(R"re(\s+)re", false, 0, {.containsWhiteSpace = true});
    // The byte \xff must come back unchanged and not as U+FFFD. Each run of white space becomes
    // one space, including the two ideographic spaces and the tab.
    EXPECT_EQ(spaces.replacingAll("a\xff  😀\u3000\u3000b\tc", " "), "a\xff 😀 b c");
    EXPECT_EQ(spaces.replacingAll("没有空白", " "), "没有空白");
    // "$" also matches before a final line break, and so does the ending check.
    const FileQueryRegex marks(R"re([。？]++$)re", false, 256, {.endsWithAny = {"。", "？"}});
    EXPECT_TRUE(marks.first("报告。。\n"));
    // The ending must be found however long the text before it is.
    EXPECT_TRUE(marks.first(std::string(30000, 'a') + "？"));
    // The marks are followed by x, so neither the ending check nor "$" accepts them.
    EXPECT_FALSE(marks.first("报告。x"));
}

TEST(FileQueryRegex, ShortcutsOnLongTextsGiveTheSameAnswers) {
    using file_query::FileQueryRegex;
    const auto repeated = [](std::string_view unit, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += unit;
        return text;
    };
    // A tail window read alone, also after ill-formed bytes before it; an
    // ill-formed window falls back to the whole text.
    const FileQueryRegex marks(R"re([。？]++$)re", false, 4, {.endsWithAny = {"。", "？"}});
    // Six marks end the text while the pattern is given a window of four, so it is visible whether
    // the match stops at the window.
    const std::string longText = "\xff\xe5" + repeated("报", 300) + "告。。。。。。";
    const auto match = marks.first(longText);
    ASSERT_TRUE(match);
    // Only the last four marks are matched, 12 bytes in UTF-8, and the start is still counted from
    // the beginning of the whole text.
    EXPECT_EQ(longText.size() - match->begin, std::string_view("。。。。").size());
    // Two of the six marks lie before the window and survive; the four inside it become one "!".
    // The ill-formed bytes at the front are kept.
    EXPECT_EQ(marks.replacingAll(longText, "!"), "\xff\xe5" + repeated("报", 300) + "告。。!");
    // Here the bad byte falls within the last four characters, so the whole text is read, and the
    // result still keeps that byte.
    EXPECT_EQ(marks.replacingAll("报\xff。。", "!"), "报\xff!");
    // "。" and "、" share their first bytes with the ideographic space.
    const FileQueryRegex spaces(R"re(\s+)re", false, 0, {.containsWhiteSpace = true});
    // In UTF-8 these are E3 80 82 and E3 80 81, against E3 80 80 for the ideographic space, so a
    // check of the first two bytes would replace punctuation.
    EXPECT_EQ(spaces.replacingAll("报告。、x", " "), "报告。、x");
    EXPECT_EQ(spaces.replacingAll("报告\u3000x\u2028y", " "), "报告 x y");

    // Size bounds: only where a number and a unit letter follow the words.
    const std::pair<std::string, std::optional<std::pair<std::int64_t, std::string>>> sizes[] = {
        {"大于 1.5 mb 的视频", std::pair<std::int64_t, std::string>{1'500'000, "1.5 MB"}},
        {"大于\u3000 2 KB", std::pair<std::int64_t, std::string>{2'000, "2 KB"}},
        {"不大于 5MB", std::nullopt},
        {"不大于 5MB 超过 7GB", std::pair<std::int64_t, std::string>{7'000'000'000, "7 GB"}},
        {"大于 5 个 MB", std::nullopt},
        {repeated("大于1", 3000), std::nullopt},
        {repeated("大于1", 3000) + "大于 3MB", std::pair<std::int64_t, std::string>{3'000'000, "3 MB"}},
    };
    // A negated bound is passed over and the search goes on, so 不大于 5MB 超过 7GB gives
    // 7,000,000,000. In 大于 5 个 MB a word stands between number and unit, which rules it out. The
    // 3,000 false starts must not hide the real bound after them.
    for (const auto& [text, expected] : sizes) EXPECT_EQ(file_query::matchLargerThan(text), expected) << text.substr(0, 40);
    // 不少于 is negated and skipped, so the bound comes from 小于 2 GB.
    EXPECT_EQ(file_query::matchSmallerThan("不少于 1MB，小于 2 GB")->first, 2'000'000'000);

    // Kind words longer than every table word: spaces do not count, and an
    // extension may still hide among filler words.
    EXPECT_EQ(file_types::itemTypeDescriptor("图" + std::string(40, ' ') + "片"), file_types::imageTypeDescriptor());
    // The extension is recognised in upper case once the twenty filler words are set aside.
    EXPECT_EQ(file_types::itemTypeDescriptor(repeated("文件", 20) + "PDF")->description, "PDF 文档");
    EXPECT_FALSE(file_types::itemTypeDescriptor(repeated("文件", 20) + "x"));
    // What remains after the filler must be one extension; three in a row are not read as pdf.
    EXPECT_FALSE(file_types::itemTypeDescriptor(repeated("文件", 20) + "pdfpdfpdf"));

    // Words looked up in long texts.
    const std::string chinese = repeated("年度报告", 200);
    // The word sits at the very end, after 2,400 bytes without it.
    EXPECT_TRUE(file_query::contains(chinese + "标签", "标签"));
    EXPECT_FALSE(file_query::contains(chinese, "标签"));
    // 报 is followed by 告 in every repetition, so this pair does not occur although both characters
    // do.
    EXPECT_FALSE(file_query::contains(chinese, "报年"));
    // This pair exists only across the seam between two repetitions, where 告 meets the next 年.
    EXPECT_TRUE(file_query::contains(chinese, "告年"));
    EXPECT_TRUE(file_query::containsWhitespaceOrNewline(chinese + "\u3000"));
    // These marks share their leading bytes with the ideographic space and must not count as white
    // space.
    EXPECT_FALSE(file_query::containsWhitespaceOrNewline(chinese + "。、"));
}

TEST_F(FileQueryParser, EntryRetriesOnTheCoreOfAPoliteRequest) {
    // Nothing recognised in the whole text: the steps run again on its core.
    const auto polite = LocalNameSearchIntent::parse("麻烦帮我找图片吧", context);
    const NormalizedUtterance utterance = NormalizedUtterance::make("麻烦帮我找图片吧");
    // If the core equalled the original, the comparison below would not show that a second pass
    // took place.
    ASSERT_NE(utterance.core, utterance.original);
    EXPECT_EQ(polite, LocalNameSearchIntent::parseCore(utterance.core, context));
    // Two plain results would also be equal, so this makes sure the retry really recognised the
    // type.
    EXPECT_TRUE(polite.itemFilter);
    // A first reading with a filter is kept.
    EXPECT_EQ(LocalNameSearchIntent::parse("图片", context), LocalNameSearchIntent::parseCore("图片", context));
}

// This entry point also accepts 最近的文档, which has no verb of opening. It returns nothing when the
// query is not about recent use, so the caller can tell that apart from a request that was
// recognised but blocked.
TEST_F(FileQueryParser, RecentlyUsedRequestForTheCloudUnderstanding) {
    const auto plainRequest = LocalNameSearchIntent::parseRecentlyUsedRequest("最近的文档", context);
    ASSERT_TRUE(plainRequest);
    // The word 文档 sets no extensions here; the result covers files in general, unlike 最近打开的文档 in
    // the table above.
    EXPECT_EQ(described(*plainRequest), "text= | 已理解：最近使用 · 文件 | kinds=file used");
    EXPECT_EQ(LocalNameSearchIntent::parseRecentlyUsedRequest("最近打开的报告", context)->searchText, "报告");
    EXPECT_FALSE(LocalNameSearchIntent::parseRecentlyUsedRequest("今天修改的文件", context));
    EXPECT_FALSE(LocalNameSearchIntent::parseRecentlyUsedRequest("报告", context));
    context.includeRecentlyUsedItems = false;
    // With the setting off a value is still returned, carrying the blocking message and an empty
    // text, for the phrase with a verb and the one without.
    for (const char* query : {"最近的文档", "最近打开的文档"}) {
        const auto blocked = LocalNameSearchIntent::parseRecentlyUsedRequest(query, context);
        ASSERT_TRUE(blocked) << query;
        EXPECT_EQ(described(*blocked), "text= | blocked=请先在设置的“搜索”页开启“最近使用的项目”。") << query;
    }
}

TEST(FileQueryRecognizers, RecentlyOpenedVideoAndFileName) {
    const std::pair<const char*, bool> recent[] = {
        {"最近打开的文件", true}, {"最近修改的文件", false}, {"最近的文档", true},
        {"打开文件", false},      {"最 近 打 开", true},     {"最尽代开的", true},
    };
    // Spaces are ignored and typos corrected before the test, so 最 近 打 开 and 最尽代开的 pass. 最近 with a
    // verb of modification does not, nor does 打开 without 最近.
    for (const auto& [query, expected] : recent) EXPECT_EQ(LocalNameSearchIntent::isRecentlyUsedRequest(query), expected) << query;

    const std::pair<const char*, std::optional<std::string>> video[] = {
        {"找mp4文件", "mp4"},  {"找MP4和mp4视频", "mp4"}, {"找mp4和mov文件", std::nullopt},
        {"mp4", std::nullopt}, {"找mp40文件", std::nullopt}, {"搜索 旅行.MKV。", "mkv"},
    };
    // An extension is returned when the query mentions exactly one and has other words around it.
    // MP4 and mp4 count as the same, mp4 with mov is ambiguous, and mp40 is not read as mp4.
    for (const auto& [query, expected] : video) EXPECT_EQ(LocalNameSearchIntent::mentionedVideoExtension(query), expected) << query;

    EXPECT_EQ(LocalNameSearchIntent::fileName("文件名含旅行的mp4", "mp4"), "旅行");
    // The extension passed in must be the one in the query, otherwise no name is returned.
    EXPECT_EQ(LocalNameSearchIntent::fileName("文件名含旅行的mp4", "mov"), std::nullopt);
    // The name would be 是, which is not accepted as a file name.
    EXPECT_EQ(LocalNameSearchIntent::fileName("文件名含是的mp4", "mp4"), std::nullopt);
    // Quotation marks are taken off the name, and ".MOV" matches the lower-case argument.
    EXPECT_EQ(LocalNameSearchIntent::fileName("帮我找文件名含“海边”的.MOV视频", "mov"), "海边");
}

TEST(FileQueryRecognizers, OnDeviceFileIntent) {
    // The extension is passed in upper case on purpose: the filter must hold it in lower case,
    // while the interpretation shows it in capitals.
    const auto named = LocalNameSearchIntent::onDeviceFileIntent("文件名含旅行的mp4", "MP4");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->searchText, "旅行");
    EXPECT_EQ(named->interpretation, "本机 AI 已理解：文件名含“旅行” · MP4 文件");
    EXPECT_EQ(named->itemFilter->allowedFileExtensions, (std::set<std::string>{"mp4"}));
    const auto bare = LocalNameSearchIntent::onDeviceFileIntent("找mov视频", "mov");
    ASSERT_TRUE(bare);
    // With no name announced, the extension alone is enough for an intent, and the search text
    // stays empty.
    EXPECT_EQ(bare->searchText, "");
    EXPECT_EQ(bare->interpretation, "本机 AI 已理解：MOV 文件");
    // The extension must agree with the query; mp4 is refused when the text says mov, and below
    // when it names no extension at all.
    EXPECT_FALSE(LocalNameSearchIntent::onDeviceFileIntent("找mov视频", "mp4"));
    EXPECT_FALSE(LocalNameSearchIntent::onDeviceFileIntent("我的视频", "mp4"));
    // A name is announced but cannot be read: no guess.
    EXPECT_FALSE(LocalNameSearchIntent::onDeviceFileIntent("找文件名含 mp4 的", "mp4"));
}

TEST(FileTypeVocabulary, KindWords) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Word 文档", "Word 文档"}, {"影像", "图片"},   {"影片", "视频"},          {"pdf文檔", "PDF 文档"},
        {"mp4格式", "MP4 文件"},    {"MKV 文件", "MKV 文件"}, {"markdown 后缀", "Markdown 文档"}, {"md", "Markdown 文档"},
        {"目錄", "文件夹"},         {"jpg", std::nullopt}, {"3gp", std::nullopt},     {"文件格式", std::nullopt},
    };
    for (const auto& [word, description] : cases) {
        const auto descriptor = LocalNameSearchIntent::itemTypeDescriptor(word);
        // Turns a missing descriptor into nullopt, so one comparison covers both the recognised
        // words and those such as jpg or 文件格式 that are not kind words.
        EXPECT_EQ(descriptor ? std::optional(descriptor->description) : std::nullopt, description) << word;
    }
    // Compares whole descriptors, so the short and long spelling must agree in their extensions as
    // well as in the description.
    EXPECT_EQ(LocalNameSearchIntent::itemTypeDescriptor("md"), LocalNameSearchIntent::itemTypeDescriptor("markdown"));
    // Pins the size of the table, so adding or removing a keyword has to be matched here.
    EXPECT_EQ(file_types::knownExtensionKeywords().size(), 16u);
    // The two sets differ on purpose of use: 3gp is not in the plain extension list, yet a filter
    // for videos in general must still admit it.
    EXPECT_FALSE(file_types::videoFileExtensions().contains("3gp"));
    EXPECT_TRUE(file_types::videoTypeDescriptor().allowedFileExtensions->contains("3gp"));
}

TEST(FileQueryPhrases, ConditionTail) {
    using file_query::parseConditionTail;
    // The tail is what follows a condition such as recent use. Question words and type words are
    // taken out of it, and what is left becomes the name; an empty tail gives a filter for files
    // with no name.
    EXPECT_EQ(described(parseConditionTail("报告", false)), "text=报告 | kinds=file");
    EXPECT_EQ(described(parseConditionTail("什么文件", false)), "text= | kinds=file");
    EXPECT_EQ(described(parseConditionTail("哪些视频文件", false)),
              "text= | kinds=file ext=3g2,3gp,avi,m4v,mkv,mov,mp4,mpeg,mpg,webm");
    EXPECT_EQ(described(parseConditionTail("", false)), "text= | kinds=file");
    // The flag decides how 项目 is read: as files and folders when true, as a name to search for
    // when false.
    EXPECT_EQ(described(parseConditionTail("项目", true)), "text= | kinds=file+folder");
    EXPECT_EQ(described(parseConditionTail("项目", false)), "text=项目 | kinds=file");
    // Leading filler is removed as well as the question at the end, and the spaces around the name
    // go with them.
    EXPECT_EQ(file_query::removingQuestionEnding("、一些 报告 都有哪些东西？"), "报告");
    // Several typos are corrected in one pass: 最进 to 最近, 代开 and 打卡 to 打开, 文建 and 问件 to 文件.
    EXPECT_EQ(file_query::correctingTypos("最进代开打卡过的文建和问件"), "最近打开打开过的文件和文件");
}

}  // namespace
}  // namespace tavrin::testing
