/*
 * Checks the text forms of three enumerations and the stepping through search modes. Names are
 * parsed and printed back, and near misses are refused. Stepping is checked one move at a time and
 * over a full round.
 */
#include <gtest/gtest.h>

#include "core/results/ActionKind.h"
#include "core/results/SearchMode.h"
#include "core/results/SearchResultKind.h"

namespace tavrin {
namespace {

TEST(TextEnumerations, RoundTripTheirCaseNamesAndNothingElse) {
    for (const char* name : {"application", "systemSetting", "browserBookmark", "file", "folder", "webAction",
                             "action", "information"}) {
        const auto kind = searchResultKindFromString(name);
        // Stops the test here on failure, since the next line dereferences the result.
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(toString(*kind), name);
    }
    for (const char* name : {"system", "menuCommand", "quickLink", "snippet", "calculationHistory"}) {
        const auto kind = actionKindFromString(name);
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(toString(*kind), name);
    }
    for (SearchMode mode : allSearchModes) EXPECT_EQ(searchModeFromString(toString(mode)), mode);
    // A round trip would pass with any consistent spelling; this pins the text itself.
    EXPECT_EQ(toString(SearchMode::ai), "ai");

    // Every string goes to all three parsers. Matching is exact: capitals, a trailing space or a
    // hyphen are enough to refuse.
    for (const char* bad :
         {"", "Application", "file ", "system-setting", "webaction", "AI", "Local", "menu"}) {
        EXPECT_FALSE(searchResultKindFromString(bad)) << bad;
        EXPECT_FALSE(actionKindFromString(bad)) << bad;
        EXPECT_FALSE(searchModeFromString(bad)) << bad;
    }
}

TEST(SearchModeCycle, StepsThroughTheModesAndWraps) {
    using enum SearchMode;
    const struct {
        SearchMode from;
        bool backward;
        SearchMode to;
    } steps[] = {
        {local, false, content}, {content, false, web}, {web, false, ai},     {ai, false, local},
        {local, true, ai},       {ai, true, web},       {web, true, content}, {content, true, local},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(cycled(s.from, s.backward), s.to)
            << toString(s.from) << (s.backward ? " back" : " forward");
    }
    for (SearchMode start : allSearchModes) {
        for (bool backward : {false, true}) {
            SearchMode mode = start;
            // There are four modes, so four steps in either direction end at the start.
            for (int i = 0; i < 4; ++i) mode = cycled(mode, backward);
            EXPECT_EQ(mode, start);
        }
    }
}

}  // namespace
}  // namespace tavrin
