/*
 * Sends typed queries to the calculator and checks which of three outcomes comes back: a line to
 * show, a message, or no calculation at all. Tests fill rows and hand them to check(), which picks
 * the expected outcome from the fields that are set. Much of the behaviour depends on whether the
 * query opens with an explicit request such as 计算 or an equals sign: the same faulty text then
 * gets a message, while without it the calculator stays silent.
 */
#include "sources/calculator/NaturalLanguageCalculator.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

using NLC = NaturalLanguageCalculator;

// A row expects a line ("expression", "=" or "≈", "result"), a message, or
// (all null) "not a calculation".
struct Row {
    const char* query;
    // The null defaults let a row give just its query when no calculation is expected.
    const char* expression = nullptr;
    const char* relation = nullptr;
    const char* result = nullptr;
    const char* message = nullptr;
};

// The expression takes precedence over the message. A failed ASSERT leaves only this function, so
// the caller's loop goes on with its next row.
void check(const Row& row) {
    const CalculationOutcome outcome = NLC::evaluate(row.query);
    if (row.expression) {
        const CalculationPresentation expected{row.expression, row.result, row.relation,
                                               CalculationPresentationOrigin::local, CalculationKind::arithmetic};
        ASSERT_NE(outcome.asPresentation(), nullptr) << row.query;
        EXPECT_EQ(*outcome.asPresentation(), expected) << row.query;
    } else if (row.message) {
        ASSERT_NE(outcome.asMessage(), nullptr) << row.query;
        EXPECT_EQ(outcome.asMessage()->text, row.message) << row.query;
    } else {
        EXPECT_TRUE(outcome.isNotCalculation()) << row.query;
    }
}

const char* kIncomplete = "算式还不完整，请补充数字、运算符或右括号。";
const char* kAmbiguous = "“一万二”这类省略数字有歧义，请写成“一万零二”或“一万二千”。";
const char* kDivideByZero = "不能除以零，请修改除数后重试。";
const char* kTooLarge = "数值超出首批计算范围，请缩小数字或减少运算。";
const char* kUnsupported = "首批支持加、减、乘、除、括号、百分比和折扣，请改写算式。";

TEST(NaturalLanguageCalculator, Arithmetic) {
    // 然后 applies to everything before it, so 3加5然后乘2 becomes (3 + 5) × 2 = 16, while 三加五乘二 follows
    // normal precedence and gives 13. Expressions are rewritten with the signs × ÷ − and Arabic
    // digits: 2万5千 turns into 25000. The prefix also forces arithmetic on text shaped like a date,
    // so 计算2024-01-05 is 2024 − 1 − 5 = 2018.
    const Row rows[] = {
        {"1+2*3", "1 + 2 × 3", "=", "7"},
        {"(1+2)*3", "(1 + 2) × 3", "=", "9"},
        {"（1＋2）×3", "(1 + 2) × 3", "=", "9"},
        {"10/4", "10 ÷ 4", "=", "2.5"},
        {"2-5", "2 − 5", "=", "-3"},
        {"1/3", "1 ÷ 3", "≈", "0.333333333333"},
        {"1/4", "1 ÷ 4", "=", "0.25"},
        {"三加五乘二", "3 + 5 × 2", "=", "13"},
        {"3加5然后乘2", "(3 + 5) × 2", "=", "16"},
        {"3乘2再加1", "3 × 2 + 1", "=", "7"},
        {"计算一下 2万5千除以5", "25000 ÷ 5", "=", "5000"},
        {"２４０÷１２", "240 ÷ 12", "=", "20"},
        {"3 乘以 4 等于多少", "3 × 4", "=", "12"},
        {"=1+1", "1 + 1", "=", "2"},
        {"-5+3", "− 5 + 3", "=", "-2"},
        {"-3+5", "− 3 + 5", "=", "2"},
        {"负三加五", "− 3 + 5", "=", "2"},
        {"计算2024-01-05", "2024 − 1 − 5", "=", "2018"},
        {"1000-1", "1000 − 1", "=", "999"},
        {"计算10000-1", "10000 − 1", "=", "9999"},
        {"计算一万零二加三", "10002 + 3", "=", "10005"},
        {"计算5−3", "5 − 3", "=", "2"},
        {"计算5-3", "5 − 3", "=", "2"},
        {"计算(2+3)*4", "(2 + 3) × 4", "=", "20"},
        {"计算一下1+1", "1 + 1", "=", "2"},
        {"0.1+0.2", "0.1 + 0.2", "=", "0.3"},
    };
    for (const Row& row : rows) check(row);
}

TEST(NaturalLanguageCalculator, LookAlikesAndFailures) {
    // Pairs of rows show the effect of the prefix: 1/0 and 5 are ignored, but 计算1/0 and =5 are
    // answered with a message. Dates, versions and hyphenated digit runs must not be taken for
    // sums. The prefix alone is not enough either: 计算机 is an ordinary word and 计算一下天气 has no
    // formula, so both stay silent. There is no implied multiplication, which makes =2(3+4)
    // incomplete.
    const Row rows[] = {
        {"1+1等于多少？"},  // the suffix stays behind the question mark
        {"1+1="},
        {"1/0"},
        {"计算1/0", nullptr, nullptr, nullptr, kDivideByZero},
        {"5"},
        {"=5", nullptr, nullptr, nullptr, kIncomplete},
        {"=2(3+4)", nullptr, nullptr, nullptr, kIncomplete},
        {"2024-01-05"},
        {"2024/1/5"},
        {"1.2.3"},
        {"V2.0"},
        {"1234567"},
        {"10000-1"},
        {"100-20-30"},
        {"abc+1"},
        {"计算 a+1"},
        {"计算机"},
        {"计算一下天气"},
        {".5+1"},
        {"一万二加三"},
        {"计算一万二加三", nullptr, nullptr, nullptr, kAmbiguous},
        {"计算负3+5", nullptr, nullptr, nullptr, kAmbiguous},
        {"100元"},
        {"5折"},
        {"计算100*5%", nullptr, nullptr, nullptr, kUnsupported},
        {"计算1然后加2然后乘3", nullptr, nullptr, nullptr, kUnsupported},
        {"计算", nullptr},
        {"=", nullptr, nullptr, nullptr, "请在“计算”后输入完整算式。"},
        {"=1+(2", nullptr, nullptr, nullptr, kIncomplete},
        {"=1+*2", nullptr, nullptr, nullptr, kIncomplete},
        {"=1..2+1", nullptr, nullptr, nullptr, "数字格式无法识别，请检查小数点和中文数字写法。"},
    };
    for (const Row& row : rows) check(row);
}

// Digits grouped by spaces are one number; where the grouping cannot be told
// (a group of another length, numbers that only a space separates) the text
// is refused instead of its groups fusing into another number.
TEST(NaturalLanguageCalculator, DigitGroupsAndRepeatedUnits) {
    const char* kInvalidNumber = "数字格式无法识别，请检查小数点和中文数字写法。";
    // After a first group of one to three digits, each further group needs exactly three, so 1 000
    // 000 is read and 1000 000, 1 0000 and 1 00 are not. A group after a fraction or before a unit
    // such as 万 is refused as well. Repeated units multiply: 一亿亿 is 10^8 × 10^8 = 10^16, and 两万亿
    // is 2 × 10^12. A smaller unit after a larger one, as in 一亿万, counts as ambiguous.
    const Row rows[] = {
        {"1 000 000/4", "1000000 ÷ 4", "=", "250000"},
        {"1 000+1", "1000 + 1", "=", "1001"},
        {"12 345.5*2", "12345.5 × 2", "=", "24691"},
        {"计算 2 000 - 1 000", "2000 − 1000", "=", "1000"},
        {"1 000 乘 2", "1000 × 2", "=", "2000"},
        {"计算1 2+3", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算1000 000+1", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算1 0000+1", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算1 00+1", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算1.5 000+1", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算1 000万+1", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算两 千加一", nullptr, nullptr, nullptr, kInvalidNumber},
        {"计算2万 5千加一", nullptr, nullptr, nullptr, kInvalidNumber},
        {"两 千加一"},
        {"1 2+3"},
        {"计算一亿亿加1", "10000000000000000 + 1", "=", "10000000000000001"},
        {"计算一万万加1", "100000000 + 1", "=", "100000001"},
        {"计算3亿亿加1", "30000000000000000 + 1", "=", "30000000000000001"},
        {"计算两万亿加1", "2000000000000 + 1", "=", "2000000000001"},
        {"计算九千亿亿亿加1", nullptr, nullptr, nullptr, kTooLarge},
        {"计算一亿万加1", nullptr, nullptr, nullptr, kAmbiguous},
    };
    for (const Row& row : rows) check(row);
}

// A number typed with more significant digits than are kept is rounded on
// input: the answer is then approximate, never "=".
TEST(NaturalLanguageCalculator, NumbersRoundedOnInputAreApproximate) {
    // The nonzero last digit makes every position significant, so the two strings fall on either
    // side of the 38-digit limit.
    const std::string digits38 = "1" + std::string(36, '0') + "1";
    const std::string digits39 = "1" + std::string(37, '0') + "1";
    // A lone number after the equals sign is incomplete, so +0 and *1 turn it into a formula
    // without changing the value; an approximate sign can then come only from reading the number.
    const std::pair<std::string, const char*> cases[] = {
        {"=" + digits38 + "+0", "="},
        {"=" + digits39 + "+0", "≈"},
        {"=0." + digits39 + "*1", "≈"},
        {"=" + digits38 + "000+0", "="},  // trailing zeros lose nothing
    };
    for (const auto& [query, relation] : cases) {
        const CalculationOutcome outcome = NLC::evaluate(query);
        ASSERT_NE(outcome.asPresentation(), nullptr) << query;
        EXPECT_EQ(outcome.asPresentation()->relationSymbol, relation) << query;
    }
}

TEST(NaturalLanguageCalculator, NestingAndLengthLimits) {
    const auto nested = [](int depth) {
        return "=" + std::string(static_cast<std::size_t>(depth), '(') + "1+1" + std::string(static_cast<std::size_t>(depth), ')');
    };
    // Row keeps bare pointers. The temporary strings live until the end of the full expression,
    // which covers the call to check(); storing such a row in a variable first would leave the
    // pointers dangling.
    check({nested(16).c_str(), (std::string(16, '(') + "1 + 1" + std::string(16, ')')).c_str(), "=", "2"});
    check({nested(17).c_str(), nullptr, nullptr, nullptr, kTooLarge});

    // One character over the limit of 256. With the prefix this earns a message, and the same text
    // without it is not a calculation.
    const std::string body = "1+" + std::string(255, '1');  // 257 characters
    check({("计算" + body).c_str(), nullptr, nullptr, nullptr, "算式太长了，请缩短到 256 个字符以内。"});
    check({body.c_str()});
    check({std::string(20000, '9').c_str()});
    // The nesting is far too deep as well, but the length message is expected, so length is
    // checked first.
    check({("=" + std::string(20000, '(')).c_str(), nullptr, nullptr, nullptr, "算式太长了，请缩短到 256 个字符以内。"});
    std::string accented = "=1";
    // The combining accents all attach to the single digit, so a reader sees only a few
    // characters; the length limit must count the accents themselves.
    for (int i = 0; i < 5000; ++i) accented += "\u0301";
    check({(accented + "+1").c_str(), nullptr, nullptr, nullptr, "算式太长了，请缩短到 256 个字符以内。"});
    // The plus sign ends the hex escape, so the string holds the single byte 0xFF there.
    check({std::string("=1\xff+1").c_str(), nullptr, nullptr, nullptr, kUnsupported});  // invalid UTF-8 is no crash
}

TEST(NaturalLanguageCalculator, ExplicitRequestRecognition) {
    // The result pairs a flag with the remaining text. Polite openings, the full-width ＝ and the
    // space after the prefix are removed, but 计算机 comes back whole, since cutting 计算 off would
    // leave a fragment of a word.
    EXPECT_EQ(NLC::explicitRequest(U"计算一下1+1"), (NLC::ExplicitRequest{true, U"1+1"}));
    EXPECT_EQ(NLC::explicitRequest(U"请帮我计算一下 3×4"), (NLC::ExplicitRequest{true, U"3×4"}));
    EXPECT_EQ(NLC::explicitRequest(U"＝1+1"), (NLC::ExplicitRequest{true, U"1+1"}));
    EXPECT_EQ(NLC::explicitRequest(U"计算机"), (NLC::ExplicitRequest{false, U"计算机"}));
}

}  // namespace
}  // namespace tavrin
