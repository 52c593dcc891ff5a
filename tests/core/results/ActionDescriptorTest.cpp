/*
 * Checks how an action descriptor becomes a search result row, and what makes two descriptors
 * differ. A helper builds one quick link with variable permission, network and failure settings.
 * The row tests convert it with a given score and compare the texts and fields; the last test
 * alters copies of it and compares both equality and hash.
 */
#include "core/results/ActionDescriptor.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Only the inputs that decide the row's decorations vary. The base subtitle is fixed, so each
// expected subtitle starts with 快速链接.
ActionDescriptor descriptor(bool accessibility, bool network, bool executable,
                            std::optional<std::string> failure) {
    return ActionDescriptor{
        .id = "quick-link:github",
        .title = "打开 GitHub",
        .subtitle = "快速链接",
        .keywords = {"github"},
        .aliases = {},
        .systemImage = "link",
        .kind = ActionKind::quickLink,
        .requiresNetwork = network,
        .requiresAccessibility = accessibility,
        .isExecutable = executable,
        .failureReason = std::move(failure),
        .action = OpenURLAction{*Url::parse("https://github.com/")},
    };
}

TEST(ActionDescriptorRow, DecoratesTheSubtitleInOrder) {
    // Suffixes follow a fixed order: accessibility, network, then failure. An action that cannot
    // run shows its own failure text, or 当前不可执行 when it has none. The reason depends on the
    // network flag alone.
    const struct {
        bool accessibility, network, executable;
        std::optional<std::string> failure;
        const char* subtitle;
        const char* reason;
    } cases[] = {
        {false, false, true, std::nullopt, "快速链接", "本机动作"},
        {true, true, false, std::nullopt, "快速链接 · 需要辅助功能权限 · 执行后联网 · 当前不可执行",
         "用户执行后联网"},
        {false, false, false, "前台应用已退出", "快速链接 · 前台应用已退出", "本机动作"},
        {true, false, true, std::nullopt, "快速链接 · 需要辅助功能权限", "本机动作"},
        {false, true, true, "ignored while executable", "快速链接 · 执行后联网", "用户执行后联网"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        const ActionDescriptor d = descriptor(c.accessibility, c.network, c.executable, c.failure);
        const SearchResultItem row = d.makeSearchResultItem(-7);
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.reason, c.reason);
        EXPECT_EQ(row.isActionExecutable, c.executable);
        // The failure text is copied into the row even for an executable action, whose subtitle
        // leaves it out.
        EXPECT_EQ(row.actionFailureReason, c.failure);
    }
}

TEST(ActionDescriptorRow, CarriesTheActionButNeverAUrlOrPin) {
    const ActionDescriptor d = descriptor(false, true, true, std::nullopt);
    const SearchResultItem row = d.makeSearchResultItem(1234);
    // The id gains the prefix "action:". The target address stays inside the action, so the row's
    // own URL is empty.
    const SearchResultItem expected{
        .id = "action:quick-link:github",
        .title = "打开 GitHub",
        .subtitle = "快速链接 · 执行后联网",
        .kind = SearchResultKind::action,
        .reason = "用户执行后联网",
        .url = std::nullopt,
        .score = 1234,
        .confidence = SearchMatchConfidence::direct,
        .isPinned = false,
        .action = d.action,
        .actionSystemImage = "link",
        .isActionExecutable = true,
        .actionFailureReason = std::nullopt,
    };
    EXPECT_EQ(row, expected);
    EXPECT_FALSE(row.isPersonalizable());
}

TEST(ActionDescriptorEquality, EveryFieldCounts) {
    const ActionDescriptor base = descriptor(false, false, true, std::nullopt);
    // Works on a fresh copy of the base each time, so changes never add up.
    auto changed = [&](auto change) {
        ActionDescriptor d = base;
        change(d);
        return d;
    };
    const ActionDescriptor others[] = {
        changed([](auto& d) { d.id = "quick-link:gitlab"; }),
        changed([](auto& d) { d.keywords.push_back("git"); }),
        changed([](auto& d) { d.aliases = {"gh"}; }),
        changed([](auto& d) { d.kind = ActionKind::system; }),
        changed([](auto& d) { d.failureReason = ""; }),
        changed([](auto& d) { d.action = OpenSettingsAction{}; }),
    };
    const auto hash = std::hash<ActionDescriptor>{};
    for (const auto& other : others) {
        EXPECT_NE(other, base);
        // Unequal values may share a hash in general; for these fixed ones, a collision would
        // suggest that the changed field is not hashed.
        EXPECT_NE(hash(other), hash(base));
    }
    // Moving a word between the two lists is a different descriptor.
    const ActionDescriptor asAlias = changed([](auto& d) {
        // "github" is now the only word in the other list. Hashing both lists as one run of words
        // would give the same result for both descriptors.
        d.keywords.clear();
        d.aliases = {"github"};
    });
    EXPECT_NE(hash(asAlias), hash(base));
}

}  // namespace
}  // namespace tavrin
