/*
 * Checks how a decoded cloud file intent becomes a local name search, with an item filter, a
 * search text and a Chinese explanation. The helpers supply a pinned clock, two folders and a bare
 * intent, and adapt() passes them on with a validation context built from the raw query. The query
 * matters as much as the intent, because sizes are read from it and missing kinds are filled in
 * from it. Inputs that must be refused call the adapter directly, since adapt() records a test
 * failure when no result comes back.
 */
#include "ai/cloud/CloudSemanticFileIntentAdapter.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace Adapter = CloudSemanticFileIntentAdapter;
using Kind = CloudFileObjectKind;
using namespace std::chrono;

// 2026-03-10 10:00 in Shanghai.
const system_clock::time_point tenOClock = sys_days{year{2026} / 3 / 10} + hours{2};

// Only desktop and downloads are offered as roots, so an intent that names documents has no folder
// to map to. The argument stands for the user's switch for recently used items.
LocalSearchIntentContext context(bool recentlyUsed = true) {
    LocalSearchIntentContext value;
    value.now = tenOClock;
    value.timeZone = "Asia/Shanghai";
    value.scopeRoots = {{"builtin:desktop", "桌面", Url::fromFilePath("/home/u/Desktop"), {}},
                        {"builtin:downloads", "下载", Url::fromFilePath("/home/u/Downloads"), {}}};
    value.includeRecentlyUsedItems = recentlyUsed;
    return value;
}

// The braces are positional: the first three members are filled and the last four stay empty until
// a test sets them by name. Reordering the members of CloudFileSearchIntent would change what
// lands where.
CloudFileSearchIntent file(std::vector<std::string> names, std::vector<Kind> kinds = {},
                           std::vector<std::string> extensions = {}) {
    return {std::move(names), std::move(kinds), std::move(extensions), {}, {}, {}, {}};
}

LocalNameSearchIntent adapt(const CloudFileSearchIntent& intent, std::string_view query,
                            const LocalSearchIntentContext& local = context()) {
    auto adapted = Adapter::adaptFileIntent(intent, makeValidationContext(query), local);
    EXPECT_TRUE(adapted) << query;
    // EXPECT does not stop the test, so the default intent avoids dereferencing a result that is
    // not there.
    return adapted ? *adapted : LocalNameSearchIntent{};
}

TEST(CloudSemanticFileIntentAdapterTest, KindsAndExtensionsFillFromTheQuery) {
    // The first kind wins: file comes before image, so no image extensions limit the search.
    auto onlyFirst = adapt(file({"合同"}, {Kind::file, Kind::image}), "合同");
    EXPECT_EQ(onlyFirst.itemFilter->typeDescription, "文件");
    EXPECT_FALSE(onlyFirst.itemFilter->allowedFileExtensions);

    // The intent names no kind here, so 视频 in the query supplies it. A video is still a plain file
    // to the local search, and only the extension set narrows it.
    auto video = adapt(file({}), "找视频");
    EXPECT_EQ(video.itemFilter->allowedKinds, std::set<SearchResultKind>{SearchResultKind::file});
    EXPECT_EQ(video.itemFilter->allowedFileExtensions, defaultVideoExtensions());
    EXPECT_EQ(video.itemFilter->typeDescription, "视频");

    // The pdf extension is dropped although both the intent and the query mention it, because the
    // folder kind takes no extension filter.
    auto folder = adapt(file({}, {Kind::folder}, {"pdf"}), "pdf 文件夹");
    EXPECT_EQ(folder.itemFilter->allowedKinds, std::set<SearchResultKind>{SearchResultKind::folder});
    EXPECT_FALSE(folder.itemFilter->allowedFileExtensions);
    EXPECT_EQ(folder.itemFilter->typeDescription, "文件夹");

    // Extensions of one known format share its name, so docx and doc read as Word. Mixed ones are
    // listed in upper case and alphabetical order, which puts MD before PDF although the intent
    // gives pdf first.
    EXPECT_EQ(adapt(file({}, {Kind::document}, {"docx", "doc"}), "word 文档").itemFilter->typeDescription, "Word 文档");
    EXPECT_EQ(adapt(file({}, {Kind::document}, {"pdf", "md"}), "pdf md 文档").itemFilter->typeDescription, "MD / PDF 文件");
}

TEST(CloudSemanticFileIntentAdapterTest, SizeLocationAndDateBecomeConditionsOrErrors) {
    auto intent = file({}, {Kind::video});
    // The intent carries only a slot ID, and the amount comes from the query. Units are decimal:
    // 1.5 GB is 1.5 × 1,000,000,000 = 1,500,000,000 bytes, an exclusive upper bound with no lower
    // one.
    intent.size = CloudFileSizeCondition{CloudFileSizeComparison::lessThan, "s0"};
    auto small = adapt(intent, "1.5 GB 以下的视频");
    EXPECT_EQ(small.itemFilter->maximumFileSizeExclusive, 1'500'000'000);
    EXPECT_FALSE(small.itemFilter->minimumFileSizeExclusive);
    EXPECT_EQ(small.itemFilter->sizeDescription, "小于 1.5 GB");
    // The query holds a single size, so s0 is its only slot and s1 points at nothing.
    intent.size->sizeID = "s1";
    EXPECT_EQ(Adapter::adaptFileIntent(intent, makeValidationContext("1.5 GB 以下的视频"), context()).error(),
              (CloudSemanticFileIntentAdapterError{.kind = CloudSemanticFileIntentAdapterError::Kind::missingFileSizeSlot,
                                                   .sizeID = "s1"}));

    auto located = file({"合同"});
    located.location = CloudFileLocation::downloads;
    auto downloads = adapt(located, "下载里的合同");
    ASSERT_EQ(downloads.itemFilter->scopeRoots.size(), 1u);
    EXPECT_EQ(downloads.itemFilter->scopeRoots[0].id, "builtin:downloads");
    EXPECT_NE(downloads.interpretation->find("位置「下载」"), std::string::npos);
    located.location = CloudFileLocation::documents;
    EXPECT_EQ(Adapter::adaptFileIntent(located, makeValidationContext("文稿里的合同"), context()).error().kind,
              CloudSemanticFileIntentAdapterError::Kind::unavailableLocation);

    // Shanghai is eight hours ahead of UTC, so a local day starts at 16:00 UTC on the day before.
    // Yesterday, 9 March, therefore runs from 8 March 16:00 to 9 March 16:00.
    auto yesterday = Adapter::makeModifiedDateRange(CloudFileModifiedDate::yesterday, context());
    ASSERT_TRUE(yesterday);
    EXPECT_EQ(yesterday->start, sys_days{year{2026} / 3 / 8} + hours{16});
    EXPECT_EQ(yesterday->end, sys_days{year{2026} / 3 / 9} + hours{16});
    EXPECT_EQ(yesterday->displayName, "昨天");
    auto atMidnight = context();
    // This is exactly local midnight at the start of 10 March. No part of today has passed yet, so
    // the range is refused instead of coming back empty.
    atMidnight.now = sys_days{year{2026} / 3 / 9} + hours{16};
    auto dated = file({"合同"});
    dated.modifiedDate = CloudFileModifiedDate::today;
    EXPECT_EQ(Adapter::adaptFileIntent(dated, makeValidationContext("今天的合同"), atMidnight).error().kind,
              CloudSemanticFileIntentAdapterError::Kind::unavailableDateRange);
    auto month = Adapter::makeModifiedDateRange(CloudFileModifiedDate::thisMonth, context());
    // Local midnight on 1 March is 16:00 UTC on 28 February, as 2026 is not a leap year.
    EXPECT_EQ(month->start, sys_days{year{2026} / 2 / 28} + hours{16});
}

TEST(CloudSemanticFileIntentAdapterTest, RecentUseNeedsTheUsersSwitch) {
    auto intent = file({});
    intent.usage = CloudFileUsage::lastUsed;
    // With the switch off the adaptation still succeeds, but it carries a message for the user in
    // place of a filter.
    auto blocked = adapt(intent, "最近打开的文件", context(false));
    EXPECT_EQ(blocked.blockingMessage, "请先在设置的“搜索”页开启“最近使用的项目”。");
    EXPECT_FALSE(blocked.itemFilter);
    auto allowed = adapt(intent, "最近打开的文件");
    EXPECT_TRUE(allowed.itemFilter->requiresLastUsedDate);
    EXPECT_TRUE(allowed.interpretation->starts_with("联网 AI 已理解：最近使用"));
}

TEST(CloudSemanticFileIntentAdapterTest, NameTermsBecomeGroups) {
    using Groups = std::vector<std::vector<std::string>>;
    struct Case {
        std::vector<std::string> terms;
        const char* source;
        Groups groups;
    };
    // Terms joined by 或 get a group each, while terms that must occur together share one. 的 splits
    // a term in two unless the query says it is a file name. Around 、 one-letter pieces are
    // dropped: a、bc、de keeps bc and de, but ab、c would keep only one piece and so stays whole.
    // Repeated terms collapse.
    const Case cases[] = {
        {{"发票", "报销"}, "发票或报销单", {{"发票"}, {"报销"}}},
        {{"季度", "报告"}, "季度销售报告", {{"季度", "报告"}}},
        {{"季度的报告"}, "季度的报告", {{"季度", "报告"}}},
        {{"季度的报告"}, "文件名叫季度的报告", {{"季度的报告"}}},
        {{"a、bc、de"}, "a、bc、de", {{"bc"}, {"de"}}},
        {{"ab、c"}, "ab、c", {{"ab、c"}}},
        {{"报告", "报告"}, "报告", {{"报告"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Adapter::makeNameTermGroups(c.terms, c.source), c.groups) << c.source;

    auto alternatives = adapt(file({"发票", "报销"}), "发票或报销单");
    // The search text stays empty for alternatives, since putting 发票 there would shut out files
    // that match only 报销.
    EXPECT_EQ(alternatives.searchText, "");
    EXPECT_EQ(alternatives.itemFilter->alternativeNameTermGroups, (Groups{{"发票"}, {"报销"}}));
    auto merged = adapt(file({"季度的报告"}), "季度的报告");
    // Within a single group the first term becomes the search text and the rest become required
    // terms.
    EXPECT_EQ(merged.searchText, "季度");
    EXPECT_EQ(merged.itemFilter->requiredNameTerms, std::vector<std::string>{"报告"});
    EXPECT_TRUE(merged.offersOriginalSearch);
}

TEST(CloudSemanticFileIntentAdapterTest, InterpretationListsEveryFactInOrder) {
    CloudFileSearchIntent intent = file({"合同"}, {Kind::document}, {"pdf"});
    intent.usage = CloudFileUsage::lastUsed;
    intent.location = CloudFileLocation::downloads;
    intent.modifiedDate = CloudFileModifiedDate::recentSevenDays;
    intent.size = CloudFileSizeCondition{CloudFileSizeComparison::greaterThan, "s0"};
    // The facts follow a fixed order, not the query's: usage, location, date, name, type, size.
    // The size keeps the spelling of the query, here without a space before MB.
    auto adapted = adapt(intent, "最近打开的下载里最近一周大于 1MB 的 pdf 合同文档");
    EXPECT_EQ(adapted.interpretation,
              "联网 AI 已理解：最近使用 · 位置「下载」 · 修改时间「最近 7 天」 · 名称含「合同」 · PDF 文件 · 大于 1MB");
}

}  // namespace
}  // namespace tavrin
