// Desktop notifications reach the notification service of the private
// session bus as plain text.
#include "platform/linux/dbus/FreedesktopNotifications.h"
#include "support/notifications/NotificationServer.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using platform::FreedesktopNotifications;
using testing::NotificationServer;

TEST(FreedesktopNotifications, WithoutAServiceTheCallFailsWithAReason) {
    auto notifications = FreedesktopNotifications::connect();
    ASSERT_TRUE(notifications) << notifications.error();
    auto sent = (*notifications)->notify("Lomantis", "无法保存");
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
        ASSERT_TRUE((*notifications)->notify("Lomantis 设置", body));
        ASSERT_TRUE(server->waitForCount(1));
        const auto received = server->received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].application, "Lomantis");
        EXPECT_EQ(received[0].summary, "Lomantis 设置");
        EXPECT_EQ(received[0].body, c.expectedBody);
        EXPECT_EQ(received[0].desktopEntry, "lomantis");
    }
}

}  // namespace
}  // namespace tavrin
