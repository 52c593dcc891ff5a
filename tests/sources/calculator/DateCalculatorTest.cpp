/*
 * Feeds date questions to the local calculator with a fixed current time and a named time zone,
 * then compares the presentation or the message. The fixed instant makes 今天 repeatable, and the
 * zone decides which calendar day it falls on. Failures split into text that cannot be read, a
 * difference without exactly two readable dates, and a shift whose result is out of range.
 */
#include "sources/calculator/AdvancedLocalCalculator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using namespace std::chrono;
using Calc = AdvancedLocalCalculator;

// 2026-03-08 23:30 in Shanghai is still 2026-03-08 15:30 UTC.
const Calc::TimePoint kNow = sys_days{2026y / 3 / 8} + 15h + 30min;
const char* kShanghai = "Asia/Shanghai";
const char* kFormat = "请写成“日期：2026-09-29 + 30 天”或“日期：2026-01-01 和 2026-01-31 相差”。";
const char* kTwoDates = "请提供两个明确日期，例如“日期：2026-01-01 和 2026-01-31 相差”。";

TEST(DateCalculator, Answers) {
    struct Row { const char* text; const char* zone; const char* expression; const char* result; };
    // Adding a month keeps the day where possible and otherwise takes the month's last day, so
    // January 31 becomes February 28. Differences ignore the order of the dates and count calendar
    // days, so the 23-hour day in New York's March does not shorten the 31. The expression keeps
    // the typed date and amount, even 007, but normalizes spacing. The year 1002026 in the last
    // row is beyond the 32767 that std::chrono::year can hold.
    const Row rows[] = {
        {"2026-09-29 + 30 天", kShanghai, "2026-09-29 + 30 天", "2026-10-29"},
        {"2026/01/31 + 1 月", kShanghai, "2026/01/31 + 1 月", "2026-02-28"},
        {"2026年1月1日 - 2 周", kShanghai, "2026年1月1日 - 2 周", "2025-12-18"},
        {"今天 + 0 天", kShanghai, "今天 + 0 天", "2026-03-08"},
        {"今天 + 0 天", "America/Los_Angeles", "今天 + 0 天", "2026-03-08"},
        {"今天+1日", "Asia/Tokyo", "今天 + 1 日", "2026-03-10"},  // 00:30 on the 9th in Tokyo
        {"2026-03-07 + 007 天", "America/New_York", "2026-03-07 + 007 天", "2026-03-14"},  // across the DST change
        {"2026-03-07 + 1 星期", "America/New_York", "2026-03-07 + 1 星期", "2026-03-14"},
        {"2026-01-31 和 2026-01-01 相差", kShanghai, "两个日期相差", "30 天"},
        {"2026-01-01 至 2026-01-31 相差多少天", kShanghai, "两个日期相差", "30 天"},
        {"2026-03-01 到 2026-04-01 相差", "America/New_York", "两个日期相差", "31 天"},
        {"2026-01-31 + 12000000 月", kShanghai, "2026-01-31 + 12000000 月", "1002026-01-31"},
    };
    for (const Row& row : rows) {
        const CalculationOutcome outcome = Calc::dateArithmetic(row.text, kNow, row.zone);
        // Must stop the test before the pointer is dereferenced below.
        ASSERT_NE(outcome.asPresentation(), nullptr) << row.text;
        EXPECT_EQ(*outcome.asPresentation(), (CalculationPresentation{row.expression, row.result, "=",
                                                                      CalculationPresentationOrigin::local,
                                                                      CalculationKind::date}))
            << row.text;
    }
}

TEST(DateCalculator, Failures) {
    struct Row { std::string text; const char* message; };
    // The amount decides between two messages: 12345678901234567890 does not fit a signed 64-bit
    // integer and counts as unreadable, while 3000000000 is read and fails only in the
    // calculation. Going back a day from 0001-01-01 fails as well. The long run of spaces must
    // still end in the ordinary format message.
    const Row rows[] = {
        {"2026-02-30 + 1 天", kFormat},
        {"明天 + 1 天", kFormat},
        {"2026-01-01 + 1 年", kFormat},
        {"2026-01-01 + 12345678901234567890 天", kFormat},
        {"2026-01-01 + 3000000000 天", "无法完成日期计算。"},
        {"2026-01-01 - 999999999 月", "无法完成日期计算。"},
        // Beyond the calendar's few million years a shift must fail, not wrap.
        {"2026-01-01 + 999999999 月", "无法完成日期计算。"},
        {"2026-01-01 + 100000000 月", "无法完成日期计算。"},
        {"2026-01-01 + 2000000000 周", "无法完成日期计算。"},
        {"0001-01-01 - 1 天", "无法完成日期计算。"},
        {"2026-01-01 相差", kTwoDates},
        {"2026-01-01 和 2026-01-02 和 2026-01-03 相差", kTwoDates},
        {"2026-01-01 和 昨天 相差", kTwoDates},
        {std::string(20000, ' ') + "x" + std::string(20000, ' ') + "y", kFormat},
    };
    for (const Row& row : rows) {
        const CalculationOutcome outcome = Calc::dateArithmetic(row.text, kNow, kShanghai);
        // Cut to 40 bytes because the last row is 40002 characters long.
        ASSERT_NE(outcome.asMessage(), nullptr) << row.text.substr(0, 40);
        EXPECT_EQ(outcome.asMessage()->text, row.message) << row.text.substr(0, 40);
    }
}

}  // namespace
}  // namespace tavrin
