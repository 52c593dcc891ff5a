// Desktop notifications reach the notification service of the private
// session bus as plain text, without the caller ever waiting for it.
#include "platform/linux/dbus/FreedesktopNotifications.h"
#include "support/notifications/NotificationServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace tavrin {
namespace {

using platform::FreedesktopNotifications;
using testing::NotificationServer;
using Result = std::expected<void, std::string>;

// Sends one message; the future holds the service's answer.
std::future<Result> send(FreedesktopNotifications& notifications, std::string_view body) {
    auto answer = std::make_shared<std::promise<Result>>();
    auto future = answer->get_future();
    notifications.notify("Lomantis 设置", body, [answer](Result result) { answer->set_value(std::move(result)); });
    return future;
}

constexpr auto kAnswerLimit = std::chrono::seconds(20);

TEST(FreedesktopNotifications, WithoutAServiceTheAnswerIsAFailureWithAReason) {
    auto notifications = FreedesktopNotifications::connect();
    ASSERT_TRUE(notifications) << notifications.error();
    auto answer = send(**notifications, "无法保存");
    ASSERT_EQ(answer.wait_for(kAnswerLimit), std::future_status::ready);
    auto sent = answer.get();
    ASSERT_FALSE(sent);
    EXPECT_FALSE(sent.error().empty());
}

TEST(FreedesktopNotifications, TextsArriveAsPlainTextWhateverTheServerReads) {
    // A file name with markup characters and a byte that is not UTF-8.
    const std::string body = "旧文件在 /tmp/<b>a&b</b>\xff.json";
    struct Case {
        std::vector<std::string> capabilities;
        std::string expectedBody;
    };
    const Case cases[] = {
        {{"body"}, "旧文件在 /tmp/<b>a&b</b>\xef\xbf\xbd.json"},
        {{"body", "body-markup"}, "旧文件在 /tmp/&lt;b&gt;a&amp;b&lt;/b&gt;\xef\xbf\xbd.json"},
    };
    for (const Case& c : cases) {
        auto server = NotificationServer::start(c.capabilities);
        ASSERT_TRUE(server) << "the private bus's notification name is taken";
        auto notifications = FreedesktopNotifications::connect();
        ASSERT_TRUE(notifications) << notifications.error();
        // Two at once: the second goes out before the capabilities are known.
        auto first = send(**notifications, body);
        auto second = send(**notifications, body);
        ASSERT_EQ(first.wait_for(kAnswerLimit), std::future_status::ready);
        ASSERT_EQ(second.wait_for(kAnswerLimit), std::future_status::ready);
        EXPECT_TRUE(first.get());
        EXPECT_TRUE(second.get());
        ASSERT_TRUE(server->waitForCount(2));
        for (const auto& received : server->received()) {
            EXPECT_EQ(received.application, "Lomantis");
            EXPECT_EQ(received.summary, "Lomantis 设置");
            EXPECT_EQ(received.body, c.expectedBody);
            EXPECT_EQ(received.desktopEntry, "lomantis");
        }
    }
}

TEST(FreedesktopNotifications, AServiceThatNeverAnswersIsNotWaitedFor) {
    auto server = NotificationServer::start({"body"}, NotificationServer::Answers::never);
    ASSERT_TRUE(server) << "the private bus's notification name is taken";
    auto notifications = FreedesktopNotifications::connect();
    ASSERT_TRUE(notifications) << notifications.error();
    // notify() returned at once: the call is now held by the service.
    auto answer = send(**notifications, "无法保存");
    for (int i = 0; i < 200 && server->heldCalls() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->heldCalls(), 1u);
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The call's own bound ends it as a failure.
    ASSERT_EQ(answer.wait_for(kAnswerLimit), std::future_status::ready);
    EXPECT_FALSE(answer.get());

    // A message abandoned by destruction is never answered, and destruction does not wait for the service.
    bool answered = false;
    (*notifications)->notify("Lomantis", "再一次", [&answered](Result) { answered = true; });
    notifications->reset();
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavrin
