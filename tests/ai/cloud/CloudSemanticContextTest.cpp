/*
 * Checks which facts are read out of a query's text: the operands of a calculation, a file size
 * with its comparison, and the extensions, kind, date and place it names. The first tests call the
 * extractors directly, while the last goes through makeValidationContext and reads the required
 * fields of its result. Each works from fixed texts and shares no state. Where a text is unclear
 * or out of range, the expected result is mostly an absent fact, not a guess.
 */
#include "ai/cloud/CloudSemanticValidationContext.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Flattens each slot to id=source:value, for example n0=二十:20, so one comparison covers the order,
// the original wording and the number.
std::vector<std::string> sources(const std::vector<CalculationNumberSlot>& slots) {
    std::vector<std::string> texts;
    for (const auto& slot : slots) texts.push_back(slot.id + "=" + slot.sourceText + ":" + slot.normalizedValue);
    return texts;
}

TEST(CloudSemanticContextTest, NumberSlotsComeOnlyFromCalculations) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Slots follow the calculation, not the text: with 4 as the divisor, 20 comes first as n0. A
    // year in a file request gives no slot, nor does the 一 in 一个苹果. For 八折 the slot holds 8, not
    // 0.8.
    const Case cases[] = {
        {"找 2024 年的报告", {}},
        {"3 加 5", {"n0=3:3", "n1=5:5"}},
        {"以 4 作为除数计算 20", {"n0=20:20", "n1=4:4"}},
        {"百分之二十是多少", {"n0=二十:20"}},
        {"算一下一个苹果 3 元", {"n0=3:3"}},
        {"把 3 个 199 元打八折", {"n0=3:3", "n1=199:199", "n2=八:8"}},
        {"负三加 2.5", {"n0=负三:-3", "n1=2.5:2.5"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sources(extractCalculationNumbers(c.text)), c.expected) << c.text;
}

TEST(CloudSemanticContextTest, MoreThanSixteenOperandsGiveNoSlotsRatherThanAWrongSum) {
    std::string sixteen = "合计";
    // Yields "合计 1 2 … 16", exactly at the limit. One more operand empties the whole list instead
    // of cutting it to sixteen.
    for (int i = 1; i <= 16; ++i) sixteen += " " + std::to_string(i);
    EXPECT_EQ(extractCalculationNumbers(sixteen).size(), 16u);
    EXPECT_TRUE(extractCalculationNumbers(sixteen + " 17").empty());
    // Counting words do not count as operands.
    EXPECT_EQ(extractCalculationNumbers(sixteen + " 算一下").size(), 16u);
}

TEST(CloudSemanticContextTest, OneSizeWithOneComparisonBecomesTheSizeSlot) {
    struct Case {
        const char* text;
        std::optional<CloudFileSizeSlot> slot;
        std::optional<CloudFileSizeComparison> comparison;
    };
    // Units are decimal, so 1.5 gb is 1500000000 bytes. A slot needs one size and one comparison.
    // 1.0005KB is refused because it comes to 1000.5 bytes, and 9999999TB because it exceeds
    // INT64_MAX, which is itself still accepted.
    const Case cases[] = {
        {"大于 500MB 的视频", CloudFileSizeSlot{"s0", "500MB", 500000000}, CloudFileSizeComparison::greaterThan},
        {"1.5 gb 以下", CloudFileSizeSlot{"s0", "1.5 gb", 1500000000}, CloudFileSizeComparison::lessThan},
        {"比 2GB 大", CloudFileSizeSlot{"s0", "2GB", 2000000000}, CloudFileSizeComparison::greaterThan},
        {"500MB 的文件", std::nullopt, std::nullopt},
        {"大于 1GB 小于 2GB", std::nullopt, std::nullopt},
        {"1GB 以上或以下", std::nullopt, std::nullopt},
        {"大于 0KB", std::nullopt, std::nullopt},
        {"大于 1.0005KB", std::nullopt, std::nullopt},
        {"大于 9999999TB", std::nullopt, std::nullopt},
        {"大于 9223372036854775807B", CloudFileSizeSlot{"s0", "9223372036854775807B", INT64_MAX},
         CloudFileSizeComparison::greaterThan},
    };
    for (const auto& c : cases) {
        auto facts = extractFileSizeSlot(c.text);
        EXPECT_EQ(facts.slots.empty() ? std::nullopt : std::optional(facts.slots.front()), c.slot) << c.text;
        EXPECT_EQ(facts.comparison, c.comparison) << c.text;
    }
}

TEST(CloudSemanticContextTest, ReadsTheFactsTheQueryStatesPlainly) {
    struct Case {
        const char* text;
        std::set<std::string> extensions;
        std::optional<CloudFileObjectKind> kind;
        std::optional<CloudFileModifiedDate> date;
        std::optional<CloudFileLocation> location;
    };
    using Kind = CloudFileObjectKind;
    using Date = CloudFileModifiedDate;
    using Place = CloudFileLocation;
    // Latin names match as whole words, so "keyword" and "mp4s" give nothing. An extension does
    // not set a kind as well. With two dates or places one is chosen: 昨天 over 今天, 下载 over 桌面. 上周
    // sets no date. In 下载文件夹 the folder word belongs to the place, whereas 项目目录 asks for a folder.
    const Case cases[] = {
        {"Word 文件", {"doc", "docx"}, std::nullopt, std::nullopt, std::nullopt},
        {"keyword 列表", {}, std::nullopt, std::nullopt, std::nullopt},
        {"找 PDF 和 .png", {"pdf", "png"}, std::nullopt, std::nullopt, std::nullopt},
        {"mp4s", {}, std::nullopt, std::nullopt, std::nullopt},
        {"下载文件夹里的 PDF", {"pdf"}, std::nullopt, std::nullopt, Place::downloads},
        {"改过的图", {}, Kind::image, std::nullopt, std::nullopt},
        {"昨天和今天改的", {}, std::nullopt, Date::yesterday, std::nullopt},
        {"桌面或下载里", {}, std::nullopt, std::nullopt, Place::downloads},
        {"上周改过的 PDF 合同", {"pdf"}, std::nullopt, std::nullopt, std::nullopt},
        {"最近一周的视频", {}, Kind::video, Date::recentSevenDays, std::nullopt},
        {"当月的文档", {}, Kind::document, Date::thisMonth, std::nullopt},
        {"Desktop 文件夹里的项目目录", {}, Kind::folder, std::nullopt, Place::desktop},
    };
    for (const auto& c : cases) {
        const auto context = makeValidationContext(c.text).validationContext;
        EXPECT_EQ(context.requiredFileExtensions, c.extensions) << c.text;
        EXPECT_EQ(context.requiredFileObjectKind, c.kind) << c.text;
        EXPECT_EQ(context.requiredModifiedDate, c.date) << c.text;
        EXPECT_EQ(context.requiredLocation, c.location) << c.text;
    }
}

}  // namespace
}  // namespace tavrin
