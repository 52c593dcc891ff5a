/*
 * Pins the number type under the calculator: parsing, rendering, the four operations, ordering and
 * rounding. Values keep 38 significant digits, and an operation returns either a value with a
 * lostPrecision flag or an error. Most tests sit at the edges, where a 39th digit, the largest
 * exponent or the smallest value changes the outcome.
 */
#include "sources/calculator/Decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

// A text that does not parse is reported as a failure but does not stop the test, which goes on
// with a default Decimal, equal to zero.
Decimal d(const char* text) {
    const auto v = Decimal::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Decimal{});
}

const std::string kNines38(38, '9');

TEST(Decimal, ReadsWholeTextsOnly) {
    struct Row { const char* text; const char* rendered; };  // nullptr: not a number
    // A point needs a digit on at least one side, so "3." and ".5" are read and "." is not.
    // Exponents, leading spaces and trailing letters are refused. Rendering is canonical: a plus
    // sign, leading zeros, trailing fraction zeros and the sign of zero disappear.
    const Row rows[] = {
        {"3abc", nullptr}, {"1.2.3", nullptr}, {"3.", "3"},   {".5", "0.5"},       {".", nullptr},
        {"", nullptr},     {"-", nullptr},     {"1e5", nullptr}, {" 3", nullptr},   {"-2.5", "-2.5"},
        {"+7", "7"},       {"007", "7"},       {"1.50", "1.5"},  {"-0", "0"},       {"0.000", "0"},
        {"120000", "120000"}, {"0.0000000000001", "0.0000000000001"},
    };
    for (const Row& row : rows) {
        const auto value = Decimal::parse(row.text);
        if (!row.rendered) {
            EXPECT_FALSE(value.has_value()) << row.text;
        } else {
            ASSERT_TRUE(value.has_value()) << row.text;
            EXPECT_EQ(value->toString(), row.rendered) << row.text;
        }
    }
}

TEST(Decimal, ArithmeticIsExactWithin38Digits) {
    struct Row { char op; const char* a; const char* b; const char* result; bool lost; };
    // The flag tells whether digits were dropped, not whether the fraction is long: 1/4 is exact,
    // 1/3 is not. 2/3 ends in 7 because the last kept digit is rounded. The last two rows differ
    // only in how many digits the exact sum spans, 39 against a number that still fits.
    const Row rows[] = {
        {'+', "0.1", "0.2", "0.3", false},
        {'-', "2", "5", "-3", false},
        {'*', "1.5", "-4", "-6", false},
        {'/', "1", "4", "0.25", false},
        {'/', "1", "3", "0.33333333333333333333333333333333333333", true},
        {'/', "2", "3", "0.66666666666666666666666666666666666667", true},
        {'-', "5", "5", "0", false},
        {'*', "0.028349523125", "1000", "28.349523125", false},
        {'+', "1", "0.00000000000000000000000000000000000001", "1", true},  // 39 digits needed
        {'+', "1000000000000000000000000000000000000", "0.1", "1000000000000000000000000000000000000.1", false},
    };
    for (const Row& row : rows) {
        const Decimal a = d(row.a), b = d(row.b);
        const auto r = row.op == '+'   ? Decimal::add(a, b)
                       : row.op == '-' ? Decimal::subtract(a, b)
                       : row.op == '*' ? Decimal::multiply(a, b)
                                       : Decimal::divide(a, b);
        ASSERT_TRUE(r.has_value()) << row.a << row.op << row.b;
        EXPECT_EQ(r->value.toString(), row.result) << row.a << row.op << row.b;
        EXPECT_EQ(r->lostPrecision, row.lost) << row.a << row.op << row.b;
    }
}

TEST(Decimal, PrecisionFlagAtThe38DigitEdge) {
    // This is 10^38 − 1, the largest integer that uses every kept digit.
    const Decimal max38 = d(kNines38.c_str());
    EXPECT_EQ(max38.significantDigits(), 38);

    auto up = Decimal::add(max38, d("1"));  // 10^38: one digit, exact
    ASSERT_TRUE(up);
    EXPECT_FALSE(up->lostPrecision);
    EXPECT_EQ(up->value.toString(), "1" + std::string(38, '0'));

    auto tenth = Decimal::add(max38, d("0.1"));  // would need 39 digits
    ASSERT_TRUE(tenth);
    EXPECT_TRUE(tenth->lostPrecision);

    auto almost = Decimal::subtract(max38, d("1"));  // still 38 digits
    ASSERT_TRUE(almost);
    EXPECT_FALSE(almost->lostPrecision);
    EXPECT_EQ(almost->value.toString(), std::string(37, '9') + "8");

    // The exact product is 3 × 10^38 − 3, that is 2, then 37 nines, then 7; dropping the 7 rounds
    // up and carries through to 3 × 10^38.
    auto tripled = Decimal::multiply(max38, d("3"));  // 39 digits: rounded
    ASSERT_TRUE(tripled);
    EXPECT_TRUE(tripled->lostPrecision);
    EXPECT_EQ(tripled->value.toString(), "3" + std::string(38, '0'));

    // Parsing keeps 38 digits and rounds halves away from zero.
    EXPECT_EQ(d("123456789012345678901234567890123456785").toString(), "123456789012345678901234567890123456790");
    // The leading zero is not a significant digit. The 38 kept digits end in 678, and the dropped
    // 5 moves them to 679, further from zero on the negative side too.
    EXPECT_EQ(d("-0.123456789012345678901234567890123456785").toString(), "-0.12345678901234567890123456789012345679");
}

TEST(Decimal, RangeErrors) {
    // 38 nines followed by 127 zeros. Both ten times and twice this value must report overflow
    // instead of returning a clamped number.
    const Decimal largest = d((kNines38 + std::string(127, '0')).c_str());
    EXPECT_EQ(Decimal::multiply(largest, d("10")).error(), DecimalError::overflow);
    EXPECT_EQ(Decimal::add(largest, largest).error(), DecimalError::overflow);
    EXPECT_FALSE(Decimal::parse(("1" + std::string(166, '0')).c_str()).has_value());

    const Decimal smallest = d(("0." + std::string(127, '0') + "1").c_str());  // 10^-128
    // A tenth of the smallest step would round to zero, and that is an error, not a silent 0. Half
    // a step below still rounds up to a value.
    EXPECT_EQ(Decimal::divide(smallest, d("10")).error(), DecimalError::underflow);
    const auto halved = Decimal::divide(smallest, d("2"));  // 0.5 × 10^-128 rounds up to 10^-128
    ASSERT_TRUE(halved);
    EXPECT_TRUE(halved->lostPrecision);
    EXPECT_EQ(halved->value, smallest);

    EXPECT_EQ(Decimal::divide(d("1"), Decimal{}).error(), DecimalError::divideByZero);
}

TEST(Decimal, AddsOperandsFarApart) {
    // The small operand lies wholly below the last kept digit.
    const auto sum = Decimal::add(d(("1" + std::string(60, '0')).c_str()), d("0.5"));
    ASSERT_TRUE(sum);
    EXPECT_TRUE(sum->lostPrecision);
    EXPECT_EQ(sum->value.toString(), "1" + std::string(60, '0'));
    // The exact difference needs 43 digits, 40 nines before the point and 999 after it. Rounded to
    // 38 it is 10^40 again, so only the flag shows that something was subtracted.
    const auto difference = Decimal::subtract(d(("1" + std::string(40, '0')).c_str()), d("0.001"));
    ASSERT_TRUE(difference);
    EXPECT_TRUE(difference->lostPrecision);
    EXPECT_EQ(difference->value.toString(), "1" + std::string(40, '0'));
}

TEST(Decimal, OrdersAndRounds) {
    EXPECT_LT(d("-2"), d("-1.5"));
    EXPECT_LT(d("0.999"), d("1"));
    EXPECT_GT(d("100"), d("99.99999"));
    // Equality goes by value, not by how many decimals were typed.
    EXPECT_EQ(d("1.10"), d("1.1"));
    // The magnitude of INT64_MIN does not fit in int64_t, so a conversion that simply negates the
    // input would break here.
    EXPECT_EQ(Decimal::fromInt64(INT64_MIN).toString(), "-9223372036854775808");

    // The scale is the largest number of decimals kept; shorter values are not padded, so 123.4567
    // at scale 6 stays as it is. Halves go away from zero on both sides, and 0.6 at scale 0 must
    // carry into a digit that was not there before.
    struct Row { const char* value; int scale; const char* rounded; };
    const Row rows[] = {
        {"0.6666666666666666", 12, "0.666666666667"}, {"2.5", 0, "3"},   {"-2.5", 0, "-3"},
        {"0.0000000000001", 12, "0"},                 {"0.6", 0, "1"},   {"0.04", 0, "0"},
        {"123.4567", 6, "123.4567"},
    };
    for (const Row& row : rows) EXPECT_EQ(d(row.value).rounded(row.scale).toString(), row.rounded) << row.value;
}

}  // namespace
}  // namespace tavrin
