/*
 * Checks how text becomes a number along three paths of the calculator. Tables of inputs go
 * through parseNumber for plain decimals and Chinese numerals, and through numeralRunValue for
 * digits mixed with Chinese units, while isAbbreviatedChineseNumber is asked directly about
 * numerals that leave out their last unit. Results are compared in their printed form and failures
 * by their exact error.
 */
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using E = CalculatorError;

TEST(NumberReading, ReadsDigitsAndNumerals) {
    struct Row { const char* text; const char* value; };
    const Row rows[] = {
        {"负三", "-3"},       {"-3.5", "-3.5"},       {"三点一四", "3.14"},   {"两点五", "2.5"},
        {"零", "0"},          {"十五", "15"},         {"二十", "20"},         {"一百零五", "105"},
        {"两千", "2000"},     {"一万零二", "10002"},  {"一万二千", "12000"},  {"十万", "100000"},
        {"一亿二千万", "120000000"}, {"万", "10000"}, {"二零二四", "2024"},   {"一二三", "123"},
        {"二三十", "30"},     {" 3. ", "3"},          {".5", "0.5"},
    };
    for (const Row& row : rows) {
        // Outer spaces and a bare trailing point are accepted, so " 3. " prints as 3. Digits
        // without units are read by position, so 二零二四 is 2024, and in 二三十 the 二 adds nothing,
        // which leaves 30.
        const auto value = NaturalLanguageCalculator::parseNumber(row.text);
        ASSERT_TRUE(value.has_value()) << row.text;
        EXPECT_EQ(value->toString(), row.value) << row.text;
    }
}

TEST(NumberReading, Failures) {
    struct Row { const char* text; E error; };
    const Row rows[] = {
        {"一万二", E::ambiguousChineseNumber}, {"三百五", E::ambiguousChineseNumber},
        {"点五", E::invalidNumber},  {"三点", E::invalidNumber},    {"三点五点", E::invalidNumber},
        {"负", E::invalidNumber},    {"", E::invalidNumber},        {"3点5", E::invalidNumber},
        {"三点五万", E::invalidNumber}, {"负 三", E::invalidNumber}, {"3abc", E::invalidNumber},
        {"1.2.3", E::invalidNumber}, {"一二三四五六七八九零一二三四五六七八九零", E::tooLarge},
        {"九九九九九九九九九九九九九九九九九九九", E::tooLarge},
    };
    // 一万二 could be heard as 12000 or 10002, so it is refused as ambiguous instead of being given
    // either value. Twenty digits in a row are too large.
    for (const Row& row : rows) EXPECT_EQ(NaturalLanguageCalculator::parseNumber(row.text).error(), row.error) << row.text;
}

TEST(NumberReading, AbbreviationRule) {
    EXPECT_TRUE(isAbbreviatedChineseNumber(U"一万二"));
    EXPECT_TRUE(isAbbreviatedChineseNumber(U"三百五"));
    // 二十五 is complete because its last digit counts ones, and the 零 in 一万零二 says the same
    // outright.
    EXPECT_FALSE(isAbbreviatedChineseNumber(U"二十五"));
    EXPECT_FALSE(isAbbreviatedChineseNumber(U"一万零二"));
    EXPECT_FALSE(isAbbreviatedChineseNumber(U"五"));
}

TEST(NumberReading, MixedNumeralRuns) {
    struct Row { const char32_t* run; const char* value; };  // nullptr: ambiguous
    const Row rows[] = {
        {U"3万", "30000"}, {U"1.5亿", "150000000"}, {U"2万5千", "25000"}, {U"3万五千", "35000"},
        {U"2万5", nullptr}, {U"3万零五", nullptr}, {U"三5", nullptr}, {U"3点5", nullptr}, {U"负3", nullptr},
    };
    for (const Row& row : rows) {
        const auto value = NaturalLanguageCalculator::numeralRunValue(row.run);
        // 2万5千 is 2 × 10000 + 5 × 1000 = 25000, while 2万5 has no unit after the 5 and is refused.
        if (row.value) {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(value->toString(), row.value);
        } else {
            EXPECT_EQ(value.error(), E::ambiguousChineseNumber);
        }
    }
}

}  // namespace
}  // namespace tavrin
