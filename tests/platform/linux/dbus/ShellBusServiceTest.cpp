// On the private session bus of the test run.
#include "platform/linux/dbus/ShellBusService.h"

#include "core/async/ManualExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace tavrin::platform {
namespace {

// A name of its own per test, so tests never meet a running Lomantis.
std::string testName() {
    return std::string("com.kordel.tavrin.Test") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs `call` on another thread while the main executor answers requests.
template <class Call>
auto whilePumping(ManualExecutor& main, Call call) {
    auto pending = std::async(std::launch::async, call);
    while (pending.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) main.runUntilIdle();
    return pending.get();
}

TEST(ShellBusServiceTest, SecondStartReachesTheRunningInstance) {
    ManualExecutor main;
    auto first = ShellBusService::connect(testName());
    ASSERT_TRUE(first) << first.error();
    int reopened = 0;
    auto claim = (*first)->serve(main, {.reopen = [&] { ++reopened; }});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(*claim, ShellBusService::Claim::primary);

    auto second = ShellBusService::connect(testName());
    ASSERT_TRUE(second);
    auto secondClaim = (*second)->serve(main, {});
    ASSERT_TRUE(secondClaim);
    EXPECT_EQ(*secondClaim, ShellBusService::Claim::alreadyRunning);

    auto result = whilePumping(main, [&] { return (*second)->callReopen(); });
    EXPECT_TRUE(result) << result.error();
    main.runUntilIdle();  // the request was accepted before it ran
    EXPECT_EQ(reopened, 1);
}

TEST(ShellBusServiceTest, AStartWhileTheFirstIsStillStartingIsQueuedNotLost) {
    // The first instance's main thread is busy (nothing pumps): the second
    // start is accepted at once and the palette shows once the first is ready.
    ManualExecutor main;
    auto first = ShellBusService::connect(testName());
    ASSERT_TRUE(first) << first.error();
    int reopened = 0;
    ASSERT_TRUE((*first)->serve(main, {.reopen = [&] { ++reopened; }}));
    auto second = ShellBusService::connect(testName());
    ASSERT_TRUE(second);
    auto result = (*second)->callReopen();
    EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(reopened, 0);
    main.runUntilIdle();
    EXPECT_EQ(reopened, 1);
}

TEST(ShellBusServiceTest, SelectionRequestsCarryTextAndRefusals) {
    ManualExecutor main;
    auto server = ShellBusService::connect(testName());
    ASSERT_TRUE(server);
    std::string received;
    ASSERT_TRUE((*server)->serve(main, {.useSelection = [&](std::string_view text) -> std::optional<std::string> {
        received = text;
        if (text.find_first_not_of(" \n") == std::string_view::npos) return "没有收到可处理的选中文字。";
        return std::nullopt;
    }}));
    auto client = ShellBusService::connect(testName());
    ASSERT_TRUE(client);

    auto accepted = whilePumping(main, [&] { return (*client)->callUseSelection("  一段选中的文字\n"); });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(received, "  一段选中的文字\n");  // as received, untrimmed

    auto refused = whilePumping(main, [&] { return (*client)->callUseSelection(" \n"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "没有收到可处理的选中文字。");

    auto invalid = (*client)->callUseSelection("\xff\xfe");
    EXPECT_FALSE(invalid);
}

TEST(ShellBusServiceTest, NameIsFreeAgainWhenTheInstanceEnds) {
    ManualExecutor main;
    {
        auto first = ShellBusService::connect(testName());
        ASSERT_TRUE(first);
        ASSERT_EQ((*first)->serve(main, {}), ShellBusService::Claim::primary);
    }
    auto next = ShellBusService::connect(testName());
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)->serve(main, {}), ShellBusService::Claim::primary);
    auto nobody = ShellBusService::connect(testName() + "Nobody");
    ASSERT_TRUE(nobody);
    EXPECT_FALSE((*nobody)->callReopen());  // no instance answers: an error, not a hang
}

}  // namespace
}  // namespace tavrin::platform
