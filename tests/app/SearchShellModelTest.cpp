/*
 * Checks that the shell creates its model lazily through a factory, then passes callbacks,
 * selected text and notices to it, with the effects read back from the harness's state.
 */
#include "app/SearchShellModel.h"

#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(SearchShellModelTest, BuildsTheModelOnFirstUseAndRoutesTheShellsCalls) {
    testing::ModelHarness harness;
    int built = 0;
    // The factory hands out a reference to the harness's model, which stays valid because the
    // harness is declared first and so destroyed last.
    SearchShellModel shell([&]() -> SearchAppModel& {
        ++built;
        return harness.model();
    });
    EXPECT_EQ(built, 0);

    int settings = 0;
    int screenshots = 0;
    shell.setCallbacks({.onRequestSettings = [&] { ++settings; }, .onRequestScreenshot = [&] { ++screenshots; }});
    // Calling what the state holds, not the lambdas directly, proves that setCallbacks reached the
    // model.
    harness.state().onRequestSettings.get()();
    harness.state().onRequestScreenshot.get()();
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(screenshots, 1);

    // Selected text becomes the pending AI context, trimmed, awaiting the
    // user's confirmation; nothing is sent.
    EXPECT_EQ(shell.offerSelectedText("  \n第一行\n第二行 \t\n"), std::nullopt);
    harness.pump();
    const auto& pending = harness.state().pendingAIContext.get();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->text, "第一行\n第二行");
    EXPECT_EQ(pending->source, AIContextSource::selectedText());
    EXPECT_TRUE(harness.state().aiMessages.get().empty());

    shell.showNotice("快捷键已更新");
    EXPECT_EQ(harness.state().notice.get(), std::optional<std::string>("快捷键已更新"));
    // Three shell calls have been made by now, yet the factory ran once, so later calls reuse the
    // first model.
    EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace tavrin
