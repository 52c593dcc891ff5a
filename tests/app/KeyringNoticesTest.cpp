#include "app/KeyringNotices.h"

#include "core/async/ManualExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

using Cause = KeyringNotices::Cause;
using Told = std::vector<std::pair<std::string, std::string>>;

// Two parts fail before the keyring is asked why, one after: a cause is
// told once in its own words; a keyring that answers unlocked leaves each
// part's own sentence.
TEST(KeyringNotices, TellsEachCauseOnceAndOtherwiseEachPartsOwnSentence) {
    struct Case {
        Cause cause;
        Told expected;
    };
    const Case cases[] = {
        {Cause::absent, {{"keyring absent", std::string(KeyringNotices::kAbsentText)}}},
        {Cause::locked, {{"keyring locked", std::string(KeyringNotices::kLockedText)}}},
        {Cause::none, {{"history a", "a timed out"}, {"keyring", "no key"}, {"history b", "b not given"}}},
    };
    for (const Case& c : cases) {
        ManualExecutor main;
        ManualExecutor worker;
        int asked = 0;
        Told told;
        KeyringNotices notices(
            main, worker,
            [&] {
                ++asked;
                return c.cause;
            },
            [&told](std::string_view key, std::string_view text) { told.emplace_back(key, text); });
        notices.failed("history a", "a timed out");
        notices.failed("keyring", "no key");
        worker.runUntilIdle();
        main.runUntilIdle();
        notices.failed("history b", "b not given");
        worker.runUntilIdle();
        main.runUntilIdle();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(told, c.expected) << static_cast<int>(c.cause);
    }
}

}  // namespace
}  // namespace tavrin
