/*
 * Checks percentage and discount wording from query to answer. Whole queries go through evaluate
 * and are compared as complete presentations, while percentageCalculation and discountFactor are
 * called directly to pin down errors and single factors. A form that is not a percentage
 * calculation must be told apart from one that is but has a bad rate.
 */
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using NLC = NaturalLanguageCalculator;
using E = CalculatorError;

TEST(PercentageForms, Answers) {
    // The relation defaults to an equals sign, so only a rounded result has to name its own. In
    // the last row 0.333333333333333 is cut to twelve decimals, which makes it approximate.
    struct Row { const char* query; const char* expression; const char* result; const char* relation = "="; };
    const Row rows[] = {
        {"100元打八折", "100 × 0.8", "80 元"},
        {"200块打八五折", "200 × 0.85", "170 元"},
        {"200打8.5折", "200 × 0.85", "170"},
        {"200打十折", "200 × 1", "200"},
        {"100 元 打 八 折", "100 × 0.8", "80 元"},
        {"100增加13%", "100 × (1 + 13%)", "113"},
        {"100+13%", "100 × (1 + 13%)", "113"},
        {"100元增加百分之十三", "100 × (1 + 13%)", "113 元"},
        {"100减少20%", "100 × (1 - 20%)", "80"},
        {"100-20%", "100 × (1 - 20%)", "80"},
        {"100减少150%", "100 × (1 - 150%)", "-50"},
        {"200的15%", "200 × 15%", "30"},
        {"200的１５％", "200 × 15%", "30"},
        {"一百的百分之二十", "100 × 20%", "20"},
        {"1的33.3333333333333%", "1 × 33.3333333333333%", "0.333333333333", "≈"},
    };
    for (const Row& row : rows) {
        const CalculationOutcome outcome = NLC::evaluate(row.query);
        ASSERT_NE(outcome.asPresentation(), nullptr) << row.query;
        EXPECT_EQ(*outcome.asPresentation(), (CalculationPresentation{row.expression, row.result, row.relation,
                                                                      CalculationPresentationOrigin::local,
                                                                      CalculationKind::arithmetic}))
            << row.query;
    }
}

TEST(PercentageForms, Failures) {
    struct Row { const char32_t* core; E error; };
    const Row rows[] = {
        {U"200打85折", E::invalidPercentage}, {U"200打零折", E::invalidPercentage},
        {U"200打负八折", E::invalidPercentage}, {U"100增加-5%", E::invalidPercentage},
        {U"2万的5%", E::invalidNumber},
    };
    // Chinese 八五 is a valid rate but the digits 85 are not, since a rate written in digits is read
    // as tenths.
    for (const Row& row : rows) EXPECT_EQ(NLC::percentageCalculation(row.core).error(), row.error);
    // Three outcomes exist here: an error, a calculation, or success holding nothing. The last
    // means that no percentage form matched, and evaluate then reports that the text is not a
    // calculation.
    EXPECT_EQ(NLC::percentageCalculation(U"100*5%").value(), std::nullopt);
    EXPECT_TRUE(NLC::evaluate("100*5%").isNotCalculation());
    EXPECT_EQ(NLC::evaluate("计算200打85折").asMessage()->text, "百分比或折扣范围无法理解，请写成“增加 13%”或“打八折”。");
}

TEST(PercentageForms, DiscountFactor) {
    struct Row { const char32_t* rate; const char* factor; };
    const Row rows[] = {{U"八五", "0.85"}, {U"七五", "0.75"}, {U"八", "0.8"}, {U"8", "0.8"}, {U"8.5", "0.85"}, {U"十", "1"}};
    // One numeral counts tenths and two Chinese digits count hundredths, so 八 gives 0.8 and 八五
    // gives 0.85. 十 gives 1, which is no discount at all.
    for (const Row& row : rows) EXPECT_EQ(NLC::discountFactor(row.rate)->toString(), row.factor);
}

}  // namespace
}  // namespace tavrin
