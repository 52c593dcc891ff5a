/*
 * Checks the time zone answers: one name gives its current time and offset, two names give both
 * times and the difference between them. The current time is passed in, so each row has a fixed
 * answer, and a winter and a summer instant show that offsets follow daylight-saving time. The
 * helpers that split names, resolve them and print offsets are also tested alone.
 */
#include "sources/calculator/AdvancedLocalCalculator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using namespace std::chrono;
using Calc = AdvancedLocalCalculator;

// 2026-12-15 08:15 UTC: New York keeps standard time.
const Calc::TimePoint kWinter = sys_days{2026y / 12 / 15} + 8h + 15min;
// 2026-07-01 04:00 UTC: New York keeps daylight-saving time.
const Calc::TimePoint kSummer = sys_days{2026y / 7 / 1} + 4h;

// This text answers empty input, a wrong number of names and an unknown first or only name. An
// unknown second name has its own message.
const char* kUsage = "请写城市名或 IANA 时区，例如“时区：上海 和 纽约”。";

CalculationPresentation zoneLine(const char* expression, const char* result) {
    return {expression, result, "=", CalculationPresentationOrigin::local, CalculationKind::timeZone};
}

TEST(TimeZoneCalculator, Answers) {
    struct Row { const char* text; Calc::TimePoint now; const char* expression; const char* result; };
    const Row rows[] = {
        {"东京", kWinter, "东京 当前时间", "2026-12-15 17:15（UTC+09:00）"},
        {"Asia/Kolkata", kWinter, "Asia/Kolkata 当前时间", "2026-12-15 13:45（UTC+05:30）"},
        {"America/New_York", kWinter, "America/New_York 当前时间", "2026-12-15 03:15（UTC−05:00）"},
        {"上海 和 北京", kWinter, "上海  ↔  北京", "上海  2026-12-15 16:15， 北京 2026-12-15 16:15；时差 +0 小时"},
        {"上海到纽约", kWinter, "上海 ↔ 纽约", "上海 2026-12-15 16:15，纽约 2026-12-15 03:15；时差 −13 小时"},
        {"上海到纽约", kSummer, "上海 ↔ 纽约", "上海 2026-07-01 12:00，纽约 2026-07-01 00:00；时差 −12 小时"},
        {"纽约→上海", kSummer, "纽约 ↔ 上海", "纽约 2026-07-01 00:00，上海 2026-07-01 12:00；时差 +12 小时"},
        // Zones as the system's tz database has them, newer than ICU's own data.
        {"Asia/Almaty", kWinter, "Asia/Almaty 当前时间", "2026-12-15 13:15（UTC+05:00）"},
        {"America/Ciudad_Juarez", kSummer, "America/Ciudad_Juarez 当前时间", "2026-06-30 22:00（UTC−06:00）"},
        // For a Chinese user "CST" is China Standard Time.
        {"CST 和 东京", kWinter, "CST  ↔  东京", "CST  2026-12-15 16:15， 东京 2026-12-15 17:15；时差 +1 小时"},
        {"Asia/Kolkata 和 Asia/Kathmandu", kWinter, "Asia/Kolkata  ↔  Asia/Kathmandu",
         "Asia/Kolkata  2026-12-15 13:45， Asia/Kathmandu 2026-12-15 14:00；时差 +0 小时 15 分钟"},
    };
    for (const Row& row : rows) {
        // The difference is the second zone minus the first. In winter 08:15 UTC is 16:15 in 上海
        // and 03:15 in 纽约, so −5 − 8 gives −13 hours; in summer 纽约 is at −4 and the result is −12.
        // Spaces around a separator stay with the names, which is why "上海 和 北京" prints wider gaps
        // than "上海到纽约".
        const CalculationOutcome outcome = Calc::convertTimeZone(row.text, row.now);
        ASSERT_NE(outcome.asPresentation(), nullptr) << row.text;
        EXPECT_EQ(*outcome.asPresentation(), zoneLine(row.expression, row.result)) << row.text;
    }
}

TEST(TimeZoneCalculator, Failures) {
    // The text is an owned string because one row is built at run time from 20000 characters.
    struct Row { std::string text; const char* message; };
    const Row rows[] = {
        {"", kUsage},
        {"上海 和 东京 和 伦敦", kUsage},
        {"上海 和 和 纽约", kUsage},
        {"火星", kUsage},
        {"../../etc/passwd", kUsage},
        {"IST", kUsage},
        {"上海 和 火星", "无法识别第二个时区。"},
        {std::string(20000, 'x'), kUsage},
    };
    for (const Row& row : rows) {
        const CalculationOutcome outcome = Calc::convertTimeZone(row.text, kWinter);
        // Only the first 30 bytes are printed, which keeps the very long row from flooding a
        // failure report.
        ASSERT_NE(outcome.asMessage(), nullptr) << row.text.substr(0, 30);
        EXPECT_EQ(outcome.asMessage()->text, row.message);
    }
}

TEST(TimeZoneCalculator, OffsetTexts) {
    EXPECT_EQ(Calc::utcOffsetText(8 * 3600), "UTC+08:00");
    EXPECT_EQ(Calc::utcOffsetText(-5 * 3600), "UTC−05:00");
    EXPECT_EQ(Calc::utcOffsetText(5 * 3600 + 45 * 60), "UTC+05:45");
    EXPECT_EQ(Calc::utcOffsetText(0), "UTC+00:00");
    EXPECT_EQ(Calc::offsetDifferenceText(13 * 3600), "+13 小时");
    EXPECT_EQ(Calc::offsetDifferenceText(-13 * 3600), "−13 小时");
    // Leftover seconds are dropped and minutes appear only when they are not zero, so 2 h 30 min
    // 59 s prints as 2 hours 30 minutes. Negative values use the minus sign −, not the ASCII
    // hyphen.
    EXPECT_EQ(Calc::offsetDifferenceText(2 * 3600 + 30 * 60 + 59), "+2 小时 30 分钟");
    EXPECT_EQ(Calc::splitTimeZoneNames("a和b与c到d→e>f"), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    // Surrounding spaces must be ignored here, because names split from "上海 和 北京" still carry
    // them.
    EXPECT_EQ(Calc::resolveTimeZone(" 旧金山 "), "America/Los_Angeles");
    EXPECT_EQ(Calc::resolveTimeZone("火星"), std::nullopt);
}

}  // namespace
}  // namespace tavrin
