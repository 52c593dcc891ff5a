#pragma once
// The condition steps the file-query parser runs before names and types: a
// file tag ("带红色标签的pdf"), a request for recently used items ("最近打开
// 的文档"), and a modification date or a search location ("今天修改的",
// "桌面上的"). Each step declines (none: the parser goes on) or decides the
// query: an intent with a filter and its interpretation, or one that says in
// its feedback or blocking message why a condition was not applied.
//
// Pure functions of the text and the context, any thread, apart from two
// synchronous platform queries in the date and location step: the calendar
// (ICU, in the context's zone) and whether a named location exists.

#include "sources/files/LocalNameSearchIntent.h"
#include "sources/files/ModifiedDateRange.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::file_query {

enum class SupportedDateKind { today, yesterday, recentSevenDays, thisMonth };

std::optional<LocalNameSearchIntent> parseFinderTagRequest(std::string_view text);
std::optional<LocalNameSearchIntent> parseRecentlyUsedPhrase(std::string_view text,
                                                             const LocalSearchIntentContext& context);
std::optional<LocalNameSearchIntent> parseDateAndLocation(std::string_view text,
                                                          const LocalSearchIntentContext& context);

// The range of a date word in the context's calendar: today [start of day,
// now), yesterday, the last seven days (six days back to now), this month.
// None when the calendar cannot say, or when the range would be empty.
std::optional<ModifiedDateRange> dateRange(SupportedDateKind kind, const LocalSearchIntentContext& context);

// 最斤/最进 → 最近, 代开 → 打开, 打卡(过|了|的) → 打开, 文建/文价/问件 → 文件.
std::string correctingTypos(std::string_view text);
// What follows a "recently opened" phrase ("" when nothing does); none when
// the text is no such phrase.
std::optional<std::string> recentlyUsedTail(std::string_view text);
// A question's ending ("有哪些", "吧", "？") and a leading "一些"/"这些"/"那些" removed.
std::string removingQuestionEnding(std::string_view text);

}  // namespace tavrin::file_query
