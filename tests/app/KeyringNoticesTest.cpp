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
        {Cause::unresponsive, {{"keyring unresponsive", std::string(KeyringNotices::kUnresponsiveText)}}},
        {Cause::moduleUnavailable, {{"keyring module", std::string(KeyringNotices::kModuleText)}}},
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

// Each cause has its own advice: only a missing service is told to start
// one, only a silent one to restart it, only our own module names its file
// and says that reinstalling mends it.
TEST(KeyringNotices, EachCauseGivesAdviceThatCanHelp) {
    struct Case {
        std::string_view text;
        bool start, restart, reinstall;
    };
    const Case cases[] = {
        {KeyringNotices::kAbsentText, true, false, false},
        {KeyringNotices::kUnresponsiveText, false, true, false},
        {KeyringNotices::kModuleText, false, false, true},
    };
    for (const Case& c : cases) {
        const std::string text(c.text);
        EXPECT_EQ(text.find("没有正在运行") != std::string::npos, c.start) << text;
        EXPECT_EQ(text.find("没有响应") != std::string::npos, c.restart) << text;
        EXPECT_EQ(text.find("lomantis-secret-service.so") != std::string::npos, c.reinstall) << text;
        EXPECT_EQ(text.find("重新安装") != std::string::npos, c.reinstall) << text;
    }
}

}  // namespace
}  // namespace tavrin
