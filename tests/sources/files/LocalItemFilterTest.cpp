// The file query model: the attribute test in its order and at its bounds,
// the name-term verdicts (direct, partial, alternative groups), tag keys,
// relaxation and its mismatch reasons, the display line and the sort.

#include "sources/files/LocalItemFilter.h"
#include "sources/files/LocalNameSearchIntent.h"

#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"

#include <gtest/gtest.h>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;
using Kind = SearchResultKind;
using Clock = std::chrono::system_clock;

// A fixed instant, 20,000 days and 12 hours after the epoch, so the bounds do not move with the
// real clock.
const Clock::time_point noon = Clock::time_point{} + 20000 * 24h + 12h;

// Builds a location from a name and a path without creating a folder; the name serves as the sole
// alias.
LocalSearchScopeRoot root(std::string name, std::string path) {
    return LocalSearchScopeRoot{.id = "custom:" + name, .displayName = name, .url = Url::fromFilePath(path),
                                .aliases = {name}};
}

// The neutral starting point that the tests narrow: files and folders, with the general
// description 文件, which does not count as a constraint of its own.
LocalItemFilter files() {
    LocalItemFilter filter;
    filter.allowedKinds = {Kind::file, Kind::folder};
    filter.typeDescription = "文件";
    return filter;
}

// One item as the filter sees it. An unset optional means the value is unknown, and a row names
// just the fields that matter to it.
struct Attributes {
    Kind kind = Kind::file;
    std::optional<std::string> path = "/home/u/Docs/a.pdf";
    std::optional<std::int64_t> size;
    std::optional<Clock::time_point> modified;
    std::set<std::string> tags;
    std::optional<Clock::time_point> lastUsed;
};

bool admits(const LocalItemFilter& filter, const Attributes& a) {
    // The URL is kept in a local so that the pointer passed on the next line stays valid during
    // the call; an item without a path is passed as a null pointer.
    const std::optional<Url> url = a.path ? std::optional<Url>(Url::fromFilePath(*a.path)) : std::nullopt;
    return filter.matchesAttributes(a.kind, url ? &*url : nullptr, a.size, a.modified, a.tags, a.lastUsed);
}

// Each filter here adds one condition to the neutral one, so a refused row points to a single
// rule. An unknown size, date or last use is refused when the filter asks for it.
TEST(LocalItemFilter, AttributeConditionsAndTheirBounds) {
    LocalItemFilter none = files();
    none.allowedKinds.clear();

    LocalItemFilter sized = files();
    // Both bounds are exclusive: 150 passes, while 100 and 200 do not.
    sized.minimumFileSizeExclusive = 100;
    sized.maximumFileSizeExclusive = 200;

    LocalItemFilter dated = files();
    // The start belongs to the range and the end does not, so an item changed exactly at noon is
    // refused.
    dated.modifiedDateRange = ModifiedDateRange{.start = noon - 1h, .end = noon, .displayName = "今天"};
    // Applications are admitted by kind here, so the row for one can fail only on the date rule.
    dated.allowedKinds.insert(Kind::application);

    LocalItemFilter placed = files();
    // The root matches by whole path components: /home/u/Docs and what lies below it pass,
    // /home/u/Docs2 does not.
    placed.scopeRoots = {root("Docs", "/home/u/Docs")};

    LocalItemFilter pdf = files();
    pdf.allowedFileExtensions = std::set<std::string>{"pdf"};

    LocalItemFilter tagged = files();
    tagged.requiredFinderTags = {"工作"};

    LocalItemFilter used = files();
    used.requiresLastUsedDate = true;

    struct Case {
        const char* name;
        // Rows that pass files() bind this reference to a temporary. Brace initialisation of the
        // aggregate extends its life to that of the array; a constructor taking a reference would
        // leave it dangling.
        const LocalItemFilter& filter;
        Attributes item;
        bool admitted;
    } cases[] = {
        {"empty kinds admit nothing", none, {}, false},
        {"kind outside the set", files(), {.kind = Kind::application}, false},
        {"size inside", sized, {.size = 150}, true},
        {"size at the lower bound", sized, {.size = 100}, false},
        {"size at the upper bound", sized, {.size = 200}, false},
        {"unknown size", sized, {}, false},
        {"a folder never passes a size bound", sized, {.kind = Kind::folder, .size = 150}, false},
        {"modified at start", dated, {.modified = noon - 1h}, true},
        {"modified at end", dated, {.modified = noon}, false},
        {"unknown date", dated, {}, false},
        {"folder in range", dated, {.kind = Kind::folder, .modified = noon - 1min}, true},
        {"an application never passes a date range", dated, {.kind = Kind::application, .modified = noon - 1min}, false},
        {"the root itself", placed, {.kind = Kind::folder, .path = "/home/u/Docs"}, true},
        {"inside the root", placed, {.path = "/home/u/Docs/x/y.txt"}, true},
        {"a sibling sharing the prefix", placed, {.path = "/home/u/Docs2/a.pdf"}, false},
        {"no URL under a location", placed, {.path = std::nullopt}, false},
        {"extension upper case", pdf, {.path = "/a/B.PDF"}, true},
        {"other extension", pdf, {.path = "/a/b.docx"}, false},
        {"a folder under an extension set", pdf, {.kind = Kind::folder, .path = "/a/x.pdf"}, false},
        {"tag with a colour line", tagged, {.tags = {"工作\n6"}}, true},
        {"tag after leading line breaks, in another width", tagged, {.tags = {"\n\n 工作 "}}, true},
        {"blank tag", tagged, {.tags = {" ", ""}}, false},
        {"other tag", tagged, {.tags = {"生活"}}, false},
        {"last use known", used, {.lastUsed = noon}, true},
        {"last use unknown", used, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(admits(c.filter, c.item), c.admitted) << c.name;
}

TEST(LocalItemFilter, TagKeysFoldCaseAndWidthButNotDiacritics) {
    // The key comes from the first line that is not blank, so the colour number after the line
    // break is dropped, and full-width letters become plain lower case.
    EXPECT_EQ(finderTagKey("Ｒｅｄ\n2"), "red");
    EXPECT_EQ(finderTagKey("\r\n  Work  \nx"), "work");
    EXPECT_EQ(finderTagKey("Café"), "café");
    // A tag of blank lines has an empty key, which must not match any required tag.
    EXPECT_EQ(finderTagKey(" \n \n"), "");
    // Tags given to replacing are turned into keys, and the blank one is dropped instead of
    // becoming a condition that nothing could meet.
    LocalItemFilter red = files().replacing(std::set<std::string>{"RED", " "}, true);
    EXPECT_EQ(red.requiredFinderTags, (std::set<std::string>{"red"}));
    EXPECT_TRUE(red.requiresLastUsedDate);
    EXPECT_TRUE(admits(red, {.tags = {"Red"}, .lastUsed = noon}));
}

struct NameCase {
    const char* name;
    std::vector<std::string> required;
    // The outer list holds alternatives, and within an inner list every term is needed.
    std::optional<std::vector<std::vector<std::string>>> groups;
    std::optional<std::string> searchText;
    const char* itemName;
    std::optional<std::string> reason;  // none: no match
    SearchMatchConfidence confidence = SearchMatchConfidence::direct;
};

TEST(LocalItemFilter, NameTermVerdicts) {
    using C = SearchMatchConfidence;
    using Groups = std::vector<std::vector<std::string>>;
    // A required term that is missing turns the match into a suggestion whose reason names both
    // sides. If no term matches, there is no result. For alternatives one complete group is
    // enough: 报告 合同 lacks 2024, so the hit comes from the group with 合同.
    const NameCase cases[] = {
        {"one term missing", {"合同", "2024"}, {}, {}, "合同", "名称只含「合同」，没有「2024」", C::suggestion},
        {"second alternative group alone", {}, Groups{{"报告"}, {"合同"}}, {}, "合同.pdf", "名称含「合同」", C::direct},
        {"alternative group needs all its terms", {}, Groups{{"报告", "2024"}, {"合同"}}, {}, "报告 合同",
         "名称含「合同」", C::direct},
        {"no group matches", {"报告"}, {}, {}, "合同", std::nullopt},
        {"search text is one more required group, first", {"2024"}, {}, "报告", "2024合同",
         "名称只含「2024」，没有「报告」", C::suggestion},
        {"no terms and no text", {}, {}, {}, "合同", std::nullopt},
    };
    for (const auto& c : cases) {
        LocalItemFilter filter = files();
        filter.requiredNameTerms = c.required;
        filter.alternativeNameTermGroups = c.groups;
        const auto score = filter.matchNameTerms(SearchTextProfile::forName(c.itemName), c.searchText);
        ASSERT_EQ(score.has_value(), c.reason.has_value()) << c.name;
        // The assertion above has shown that no match was expected, so there is no score to
        // compare.
        if (!score) continue;
        EXPECT_EQ(score->confidence, c.confidence) << c.name;
        EXPECT_EQ(score->reason, *c.reason) << c.name;
    }
}

TEST(LocalItemFilter, PartialMatchPenaltyFollowsTheBestScore) {
    LocalItemFilter filter = files();
    filter.requiredNameTerms = {"合同", "缺失"};
    const auto profile = SearchTextProfile::forName("合同");
    const auto exact = matchScore(PreparedSearchQuery::make("合同"), profile);
    ASSERT_TRUE(exact);
    const auto partial = filter.matchNameTerms(profile, std::nullopt);
    ASSERT_TRUE(partial);
    // A partial match costs 250 points but does not fall below 200: a term that scores 400 alone
    // would give 200, not 150.
    EXPECT_EQ(partial->value, std::max(200, exact->value - 250));
    EXPECT_EQ(partial->reason, "名称只含「合同」，没有「缺失」");

    LocalItemFilter both = files();
    both.requiredNameTerms = {"合同", "2024"};
    const auto full = both.matchNameTerms(SearchTextProfile::forName("2024合同"), std::nullopt);
    // The full match is expected to take both value and reason from its best term, which is 2024
    // at the start of the name.
    const auto best = matchScore(PreparedSearchQuery::make("2024"), SearchTextProfile::forName("2024合同"));
    ASSERT_TRUE(full && best);
    EXPECT_EQ(full->value, best->value);
    EXPECT_EQ(full->reason, best->reason);
}

TEST(LocalItemFilter, RelaxationAndMismatchReasons) {
    LocalItemFilter filter = files();
    filter.allowedKinds = {Kind::file, Kind::folder};
    filter.allowedFileExtensions = std::set<std::string>{"pdf"};
    filter.typeDescription = "PDF 文档";
    filter.scopeRoots = {root("桌面", "/home/u/Desktop"), root("项目", "/work/p")};
    filter.requiredFinderTags = {"Red"};
    filter.minimumFileSizeExclusive = 5;

    // Relaxing drops the extensions and locations but keeps tags and size bounds. The tag comes
    // back as its key, "red".
    const LocalItemFilter relaxed = filter.relaxed();
    EXPECT_FALSE(relaxed.allowedFileExtensions);
    EXPECT_TRUE(relaxed.scopeRoots.empty());
    EXPECT_EQ(relaxed.requiredFinderTags, (std::set<std::string>{"red"}));
    EXPECT_EQ(relaxed.minimumFileSizeExclusive, 5);

    const Url docx = Url::fromFilePath("/home/u/Desktop/a.Docx");
    const Url folder = Url::fromFilePath("/tmp/reports");
    const Url inside = Url::fromFilePath("/work/p/a.pdf");
    // The file lies inside the first location, so only its type is reported, with the extension in
    // capitals.
    EXPECT_EQ(filter.mismatchReasons(Kind::file, &docx), "类型是DOCX 文件，不是PDF 文档");
    // Both conditions fail, and the two reasons are joined in a fixed order, type before location.
    EXPECT_EQ(filter.mismatchReasons(Kind::folder, &folder),
              "类型是没有扩展名，不是PDF 文档；不在「桌面、项目」，在其他位置");
    // Without a URL the item has neither extension nor place, so it gets the same reasons as the
    // folder.
    EXPECT_EQ(filter.mismatchReasons(Kind::file, nullptr), "类型是没有扩展名，不是PDF 文档；不在「桌面、项目」，在其他位置");
    // Being in one of the two locations is enough, and with the type right as well there is
    // nothing to report.
    EXPECT_EQ(filter.mismatchReasons(Kind::file, &inside), std::nullopt);
}

TEST(LocalItemFilter, DisplayLineAndAttributeConstraint) {
    LocalItemFilter filter = files();
    EXPECT_EQ(filter.interpretationText(), "文件");
    EXPECT_FALSE(filter.hasAttributeConstraint());
    filter.scopeRoots = {root("桌面", "/d")};
    filter.requiredFinderTags = {"蓝色", "Red", "工作"};
    filter.requiresLastUsedDate = true;
    filter.requiredNameTerms = {"x"};
    // A location, tags, recent use and name terms do not count as attribute constraints, even
    // together.
    EXPECT_FALSE(filter.hasAttributeConstraint());
    filter.modifiedDateRange = ModifiedDateRange{.start = noon - 1h, .end = noon, .displayName = "今天"};
    filter.typeDescription = "PDF 文档";
    filter.sizeDescription = "大于 10 MB";
    // The parts appear in this order whatever order they were set in, and the tags follow the byte
    // order of the set: Red, 工作, 蓝色. The name term x does not appear.
    EXPECT_EQ(filter.interpretationText(),
              "位置「桌面」 · 文件标签「Red、工作、蓝色」 · 最近使用 · 修改时间「今天」 · PDF 文档 · 大于 10 MB");
    EXPECT_TRUE(filter.hasAttributeConstraint());

    LocalItemFilter typed = files();
    typed.typeDescription = "文件夹";
    // A type description other than the general 文件 is enough, even with no extensions set.
    EXPECT_TRUE(typed.hasAttributeConstraint());
}

TEST(LocalItemFilter, NameTermGroupsAndDistinctTerms) {
    LocalItemFilter filter = files();
    filter.requiredNameTerms = {"a", "b", "a"};
    // Each required term becomes a group of its own, and the repeated "a" is kept.
    EXPECT_EQ(filter.nameTermGroups(), (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"a"}}));
    // Duplicates are removed in order of first appearance.
    EXPECT_EQ(filter.distinctNameTerms(), (std::vector<std::string>{"a", "b"}));
    filter.alternativeNameTermGroups = std::vector<std::vector<std::string>>{{"c", "a"}, {"a", "d"}};
    // Once alternatives are set they take the place of the required terms, so "b" is gone.
    EXPECT_EQ(filter.distinctNameTerms(), (std::vector<std::string>{"c", "a", "d"}));
}

IndexedItem item(std::string title, Kind kind = Kind::file) {
    // The title is copied rather than moved, since the later initialisers read it again. The
    // profile is built from the same title, because name matching works on the profile.
    return IndexedItem{.id = "file:" + title, .title = title, .url = Url::fromFilePath("/home/u/" + title),
                       .kind = kind, .searchProfile = SearchTextProfile::forName(title)};
}

TEST(LocalNameSearchIntent, VerdictAndSort) {
    LocalNameSearchIntent intent;
    LocalItemFilter pdf = files();
    pdf.allowedKinds = {Kind::file};
    pdf.allowedFileExtensions = std::set<std::string>{"pdf"};
    pdf.typeDescription = "PDF 文档";
    intent.itemFilter = pdf;

    // No name terms and no text: every admitted item is a 760 direct hit.
    EXPECT_EQ(intent.matchScore(item("a.pdf")),
              (MatchScore{.value = 760, .reason = "PDF 文档", .confidence = SearchMatchConfidence::direct}));
    EXPECT_EQ(intent.matchScore(item("a.txt")), std::nullopt);
    // With a type but no name there is nothing to rank by relevance, so the order is by
    // modification date.
    EXPECT_EQ(intent.preferredResultSort(), LocalResultSort::modificationDate);

    intent.searchText = "报告";
    // As soon as there is a search text the name must match too; the right type alone no longer
    // gives a hit.
    EXPECT_EQ(intent.matchScore(item("a.pdf")), std::nullopt);
    EXPECT_TRUE(intent.matchScore(item("报告.pdf")));
    EXPECT_EQ(intent.preferredResultSort(), LocalResultSort::relevance);

    intent.searchText.clear();
    intent.itemFilter->requiresLastUsedDate = true;
    // Recent use goes before the type here: the PDF condition is still set, yet the order is by
    // last use.
    EXPECT_EQ(intent.preferredResultSort(), LocalResultSort::lastUsedDate);
    intent.itemFilter = files();
    // The general filter constrains nothing, so the order goes back to relevance.
    EXPECT_EQ(intent.preferredResultSort(), LocalResultSort::relevance);

    LocalNameSearchIntent blocking;
    EXPECT_FALSE(blocking.hasItemFilter());
    blocking.blockingMessage = "位置范围太宽，请再输入名称、明确类型、大小或修改时间。";
    // A blocking message counts as a filter even though itemFilter is unset.
    EXPECT_TRUE(blocking.hasItemFilter());
}

TEST(LocalNameSearchIntent, OpenRequestTarget) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"帮我打开一下计算器", "计算器"},
        {"请帮我打开 微信。", "微信"},
        {"Open Notes", "Notes"},
        {"please open  Firefox", "Firefox"},
        {"打开：，终端", "终端"},
        {"幫我打開一下記事本", "記事本"},
        {"打开，", std::nullopt},
        {"打开", std::nullopt},
        {"打开 ……", std::nullopt},
        {"opener", std::nullopt},
        {"微信", std::nullopt},
    };
    // The verb, a polite opening and the punctuation around the target are stripped in simplified
    // and traditional Chinese and in English. Nothing is returned when only punctuation remains or
    // when the verb is part of a longer word, as in opener.
    for (const auto& [query, target] : cases) EXPECT_EQ(LocalNameSearchIntent::openRequestTarget(query), target) << query;
}

}  // namespace
}  // namespace tavrin::testing
