// The menu-command provider over menus in memory: the walk's rules, the
// cache and its refresh, matching with folding, and running a command.

#include "sources/commands/AccessibleMenuCommandProvider.h"

#include "core/async/ManualExecutor.h"
#include "core/async/VirtualClock.h"
#include "support/workspace/FakeAccessibleMenus.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::FakeMenuNode;

// Process ids for the tests: the program the provider itself runs in, the one whose menus are
// filled in, and a third that has no menus until a test adds some.
constexpr std::int32_t self = 100;
constexpr std::int32_t editor = 200;
constexpr std::int32_t other = 300;

// An enabled state of nothing stands for a menu item that reports no state.
FakeMenuNode item(std::string title, std::vector<FakeMenuNode> children = {}, std::optional<bool> enabled = true) {
    return FakeMenuNode{.title = std::move(title), .enabled = enabled, .children = std::move(children)};
}

// Each odd entry here tests one rule of the walk: a missing title, a blank title with a child, a
// disabled item, an item without a state, a title starting with a hyphen, and the same title 历史记录
// both nested and at the top level.
FakeMenuNode editorMenus() {
    return FakeMenuNode{.children = {
        item("文件", {item("新建"), item("导出", {item("导出为 PDF"), item("导出为 PNG")}),
                     FakeMenuNode{},  // a separator: no title
                     item("   ", {item("藏在空白标题下")}), item("关闭", {}, false), item("无状态", {}, std::nullopt),
                     item("-分组", {item("分组里的项")})}),
        item("编辑", {item("Café Ｆｕｌｌ"), item("历史记录", {item("撤销历史")})}),
        item("历史记录", {item("昨天")}),
    }};
}

// The provider keeps pointers to the executor, clock, menus and front application, so it is
// declared after them: it is built last and destroyed first.
struct Fixture {
    ManualExecutor main;
    VirtualClock clock{main};
    testing::FakeAccessibleMenus menus;
    testing::FakeFrontApplication front;
    std::optional<std::int32_t> application = editor;
    std::optional<std::int32_t> target = editor;
    int updates = 0;
    AccessibleMenuCommandProvider provider{{.menus = &menus, .front = &front, .mainExecutor = &main, .clock = &clock,
                                            .currentProcessIdentifier = self}};
    // Starts with the provider's own program in front and the editor as both the searched and the
    // target program. The callbacks read the fields when called, so a test can change them midway.
    // They capture this, so a fixture must stay where it was built.
    Fixture() {
        menus.menus[editor] = editorMenus();
        front.running = {self, editor, other};
        front.front = self;
        provider.setSearchApplicationProvider([this] { return application; });
        provider.setActionTargetApplicationProvider([this] { return target; });
        provider.setOnCommandsUpdated([this] { ++updates; });
    }
    // Asking for matches is not a pure read: it can also queue a refresh on the main executor, and
    // some tests call this for that effect alone.
    std::vector<std::string> ids(std::string_view query) {
        std::vector<std::string> out;
        for (const auto& command : provider.matchingCommands(query)) out.push_back(command.id);
        return out;
    }
};

TEST(MenuCommandProvider, WalksTitledItemsAndSkipsClosedMenus) {
    testing::FakeAccessibleMenus menus;
    menus.menus[editor] = editorMenus();
    auto bar = menus.menuBar(editor);
    std::vector<std::string> listed;
    std::vector<bool> enabled;
    // Walks the menus directly, without the cache. A parent is listed before its children, and
    // each command carries the process id and path needed to find it again.
    for (const auto& command : AccessibleMenuCommandProvider::menuCommands(*bar, editor)) {
        listed.push_back(command.id);
        enabled.push_back(command.isEnabled);
        EXPECT_EQ(command.reference.processIdentifier, editor);
        EXPECT_EQ(command.reference.menuPath, command.path);
        EXPECT_EQ(command.title, command.path.back());
    }
    // The blank title is dropped together with its child. The title with a hyphen is not listed
    // itself, yet its child is, with the full path. The top-level 历史记录 is listed but not opened,
    // so 昨天 is missing, while the nested menu of the same name is walked as usual.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "menu-command:文件", "menu-command:文件/新建", "menu-command:文件/导出",
                          "menu-command:文件/导出/导出为 PDF", "menu-command:文件/导出/导出为 PNG", "menu-command:文件/关闭",
                          "menu-command:文件/无状态", "menu-command:文件/-分组/分组里的项", "menu-command:编辑",
                          "menu-command:编辑/Café Ｆｕｌｌ", "menu-command:编辑/历史记录", "menu-command:编辑/历史记录/撤销历史",
                          "menu-command:历史记录"}));
    EXPECT_FALSE(enabled[5]);  // 关闭
    EXPECT_TRUE(enabled[6]);   // no state reported: enabled

    // The walk stops descending at 400 commands.
    testing::FakeAccessibleMenus big;
    FakeMenuNode root;
    for (int m = 0; m < 10; ++m) {
        FakeMenuNode menu = item("菜单" + std::to_string(m));
        for (int i = 0; i < 60; ++i) menu.children.push_back(item("项" + std::to_string(i)));
        root.children.push_back(menu);
    }
    big.menus[editor] = root;
    const auto commands = AccessibleMenuCommandProvider::menuCommands(*big.menuBar(editor), editor);
    // Ten menus of 61 commands would make 610. Six of them give 366, and the seventh passes 400
    // partway through, so the upper bound leaves room for the rest of that menu and the remaining
    // titles.
    EXPECT_GE(commands.size(), 400u);
    EXPECT_LT(commands.size(), 470u);
}

TEST(MenuCommandProvider, AnswersFromTheCacheAndRefreshesInTheBackground) {
    Fixture f;
    // The first query for a program returns at once with nothing and queues the walk, which runs
    // when the executor does. The update callback then tells that asking again is worthwhile.
    EXPECT_TRUE(f.ids("导出").empty()) << "nothing cached for a new program";
    EXPECT_EQ(f.updates, 0);
    f.main.runUntilIdle();
    EXPECT_EQ(f.updates, 1);
    EXPECT_EQ(f.ids("导出"), (std::vector<std::string>{"menu-command:文件/导出", "menu-command:文件/导出/导出为 PDF",
                                                       "menu-command:文件/导出/导出为 PNG"}));
    f.main.runUntilIdle();
    // The second query came before the clock moved, so it queued no walk and the count of reads
    // stays at one.
    EXPECT_EQ(f.menus.menuBarReads, 1) << "within 2 s the cache answers";

    f.clock.advance(std::chrono::seconds(2));
    // At two seconds the list counts as old. It still answers this query, and the new walk waits
    // for the executor, so typing never has to wait for the menus.
    EXPECT_EQ(f.ids("新建").size(), 1u) << "a stale list is still served";
    f.main.runUntilIdle();
    EXPECT_EQ(f.menus.menuBarReads, 2);
    EXPECT_EQ(f.updates, 2);

    // Two refreshes in one turn: only the newest walks.
    f.application = other;
    f.menus.menus[other] = FakeMenuNode{.children = {item("窗口")}};
    // Both queries queue a refresh before the executor runs. The count of reads goes from 2 to 3,
    // not to 4, because the older one gives up when its turn comes.
    f.ids("窗");
    f.ids("窗口");
    f.main.runUntilIdle();
    EXPECT_EQ(f.menus.menuBarReads, 3);
    EXPECT_EQ(f.ids("窗"), (std::vector<std::string>{"menu-command:窗口"}));
}

TEST(MenuCommandProvider, MatchesFoldedTitlesAndPaths) {
    Fixture f;
    // Fills the cache; the query text does not matter, since the walk collects every command.
    f.ids("x");
    f.main.runUntilIdle();
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"cafe full", {"menu-command:编辑/Café Ｆｕｌｌ"}},
        {"Café Ｆｕｌｌ", {"menu-command:编辑/Café Ｆｕｌｌ"}},  // typed exactly as shown
        {"CAFÉ", {"menu-command:编辑/Café Ｆｕｌｌ"}},
        {"编辑历史", {"menu-command:编辑/历史记录", "menu-command:编辑/历史记录/撤销历史"}},  // the path without separators
        {"", {}},
    };
    // Case, accents and full-width letters are folded, so "cafe full" finds "Café Ｆｕｌｌ". 编辑历史
    // matches the joined path 编辑历史记录, which leaves out the top-level menu because its path lacks
    // 编辑. An empty query matches nothing.
    for (const auto& [query, expected] : cases) EXPECT_EQ(f.ids(query), expected) << query;
}

TEST(MenuCommandProvider, NothingForThisProgramAnEndedOneOrWithoutAccess) {
    // Each variant gets a new fixture and breaks one condition: the searched program is this one,
    // there is none, it has ended, or access is off.
    for (int variant = 0; variant < 4; ++variant) {
        Fixture f;
        if (variant == 0) f.application = self;
        if (variant == 1) f.application = std::nullopt;
        if (variant == 2) f.front.running.erase(editor);
        if (variant == 3) f.menus.enabled = false;
        EXPECT_TRUE(f.ids("导出").empty());
        f.main.runUntilIdle();
        // No read at all shows that the condition is checked before the menus are touched, not
        // just that the result is dropped.
        EXPECT_EQ(f.menus.menuBarReads, 0) << variant;
        EXPECT_TRUE(f.ids("导出").empty());
    }
}

TEST(MenuCommandProvider, ExecutesInTheRememberedProgram) {
    struct Case {
        const char* name;
        std::optional<std::int32_t> front;
        std::optional<std::int32_t> target;
        bool access;
        std::vector<std::string> path;
        bool expected;
        // The programs brought to the front, in order; empty when none had to be.
        std::vector<std::int32_t> activated;
    };
    const Case cases[] = {
        {"palette in front: the target comes first", self, editor, true, {"文件", "导出", "导出为 PDF"}, true, {editor}},
        {"target already in front", editor, editor, true, {"文件", "新建"}, true, {}},
        {"no access", self, editor, false, {"文件", "新建"}, false, {}},
        {"neither in front nor remembered", self, other, true, {"文件", "新建"}, false, {}},
        {"another program in front", other, editor, true, {"文件", "新建"}, false, {}},
        {"item gone", self, editor, true, {"文件", "不存在"}, false, {editor}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.front.front = c.front;
        f.target = c.target;
        f.menus.enabled = c.access;
        // With the palette in front, the editor is activated first and its item pressed
        // afterwards. If a third program is in front, the call fails without activating anything.
        // For a missing item the editor has already been activated when the lookup fails, so that
        // row expects an activation but no press.
        EXPECT_EQ(f.provider.execute(editor, c.path), c.expected) << c.name;
        EXPECT_EQ(f.front.activated, c.activated) << c.name;
        // A press is recorded under the item's own title, the last part of the path, and a failed
        // call must press nothing.
        EXPECT_EQ(f.menus.pressed, c.expected ? std::vector<std::string>{c.path.back()} : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
}  // namespace tavrin
