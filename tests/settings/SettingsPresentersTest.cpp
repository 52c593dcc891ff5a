// The settings window's decisions: sidebar rows and the page each section
// shows, status lines, folder rows, the diagnosis area and the About texts.

#include "settings/AIConnectionPage.h"
#include "settings/PrivacyPage.h"
#include "settings/ShortcutsPage.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsPages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin::settings {
namespace {

TEST(SettingsNavigation, EachSectionShowsItsPageOrTheNearestBuiltOne) {
    struct Case {
        SettingsSection section;
        // The section asked for and the section shown are the same in each row here; they differ
        // only when the AI settings store is absent, as checked after the loop.
        SettingsSection shown;
    } cases[] = {
        {SettingsSection::general, SettingsSection::general},     {SettingsSection::search, SettingsSection::search},
        {SettingsSection::shortcuts, SettingsSection::shortcuts},   {SettingsSection::diagnostics, SettingsSection::diagnostics},
        {SettingsSection::web, SettingsSection::web},             {SettingsSection::ai, SettingsSection::ai},
        {SettingsSection::aiUnderstanding, SettingsSection::aiUnderstanding}, {SettingsSection::privacy, SettingsSection::privacy},
        {SettingsSection::about, SettingsSection::about},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownSection(c.section), c.shown) << toString(c.section);
        // toString and sectionFromString must undo each other, so a section can be kept as text
        // and found again.
        EXPECT_EQ(sectionFromString(toString(c.section)), c.section);
        const auto rows = sidebarRows(c.section);
        // Exactly one row is selected, and the next check pins which one. The selection follows
        // the page shown, not the section asked for.
        EXPECT_EQ(std::ranges::count_if(rows, [](const SidebarRow& r) { return r.selected; }), 1);
        for (const auto& row : rows) EXPECT_EQ(row.selected, row.section == c.shown);
    }
    // A name that toString does not produce, here one that differs in its capital letter, gives an
    // empty result and not a fallback section.
    EXPECT_FALSE(sectionFromString("Privacy"));
    // Without an AI settings store the AI sections show the General page.
    EXPECT_EQ(shownSection(SettingsSection::ai, false), SettingsSection::general);
    EXPECT_EQ(shownSection(SettingsSection::aiUnderstanding, false), SettingsSection::general);
    // Seven is the nine rows of the full sidebar less the two AI rows, which are left out when
    // there is no store for them.
    EXPECT_EQ(sidebarRows(SettingsSection::general, false).size(), 7u);
}

TEST(SettingsNavigation, SidebarListsTheBuiltPagesInOrderWithTitlesAndSymbols) {
    // The second argument is left at its default, which lists the AI pages too.
    const auto rows = sidebarRows(SettingsSection::general);
    std::vector<std::string> titles, symbols;
    for (const auto& row : rows) {
        titles.push_back(row.title);
        symbols.push_back(row.symbol);
    }
    // Both lists are compared in full and in order, so a new, moved or removed page needs its
    // title and its symbol changed at the same position in each.
    EXPECT_EQ(titles, (std::vector<std::string>{"通用", "搜索", "快捷功能", "诊断", "网页", "AI 连接", "AI 理解", "隐私", "关于"}));
    EXPECT_EQ(symbols, (std::vector<std::string>{"gearshape", "magnifyingglass", "bolt.fill", "stethoscope", "globe", "bolt.horizontal.circle",
                                                 "sparkles", "hand.raised", "info.circle"}));
}

TEST(AIConnectionPage, WhatThePageShowsFollowsTheStore) {
    using Test = ConnectionTestState;
    struct Case {
        const char* name;
        // Each case names only the members that matter, and the rest keep their defaults: no
        // stored key, nothing busy and no test result. The default provider is not the local one,
        // as the isLocal check below requires.
        AIConnectionState state;
        // Expected: key line, its symbol, delete button shown/enabled,
        // profile controls, editing, save, test, testing, status colour.
        std::string keyLine;
        // The shield goes with a stored key. While the store is checking, or after the check
        // failed, the plain key symbol stays and only the key line changes.
        std::string keySymbol;
        // The delete button needs a stored key and a provider that is not local, and it is shown
        // but disabled during a test. A running test also stops saving and profile changes but
        // leaves the fields editable, while saving a key stops editing as well. The test button
        // follows canStartConnectionTest.
        bool showsDeleteKey, deleteKeyEnabled, profileControls, editing, save, test, testing;
        // A passed test is green only while it is current. Once the settings are edited the same
        // success turns orange, because it no longer speaks for what is on the page. A failure is
        // red, and the other states stay secondary.
        std::string statusTint;
    } cases[] = {
        {"no key yet", {.canStartConnectionTest = true}, "当前配置尚未保存密钥", "key", false, false, true, true, true,
         true, false, "secondary"},
        {"checking", {.isCheckingStoredKey = true}, "正在检查密钥环条目，不读取密钥内容…", "key", false, false, true, true,
         true, false, false, "secondary"},
        {"check failed", {.storedKeyStateError = "暂时无法确认"}, "暂时无法确认", "key", false, false, true, true, true,
         false, false, "secondary"},
        {"stored", {.hasStoredKey = true, .canStartConnectionTest = true}, "当前配置的密钥已保存在系统密钥环",
         "checkmark.shield.fill", true, true, true, true, true, true, false, "secondary"},
        {"testing",
         {.hasStoredKey = true, .connectionTestState = {Test::Testing{}}, .isConnectionTestBusy = true},
         "当前配置的密钥已保存在系统密钥环", "checkmark.shield.fill", true, false, false, true, false, false, true,
         "secondary"},
        {"saving a key", {.isCredentialOperationBusy = true}, "当前配置尚未保存密钥", "key", false, false, false, false,
         false, false, false, "secondary"},
        {"passed", {.hasStoredKey = true, .connectionTestState = {Test::Success{}}, .canStartConnectionTest = true,
                    .isConnectionTestCurrent = true},
         "当前配置的密钥已保存在系统密钥环", "checkmark.shield.fill", true, true, true, true, true, true, false, "green"},
        {"passed, then edited", {.hasStoredKey = true, .connectionTestState = {Test::Success{}}},
         "当前配置的密钥已保存在系统密钥环", "checkmark.shield.fill", true, true, true, true, true, false, false, "orange"},
        {"failed", {.connectionTestState = {Test::Failure{"401"}}, .canStartConnectionTest = true}, "当前配置尚未保存密钥",
         "key", false, false, true, true, true, true, false, "red"},
        {"local service with a stale key", {.provider = AIProviderKind::ollama, .hasStoredKey = true},
         "当前配置的密钥已保存在系统密钥环", "checkmark.shield.fill", false, false, true, true, true, false, false,
         "secondary"},
    };
    for (const auto& c : cases) {
        const AIConnectionView v = aiConnectionView(c.state);
        EXPECT_EQ(v.keyStateText, c.keyLine) << c.name;
        EXPECT_EQ(v.keyStateSymbol, c.keySymbol) << c.name;
        // The tint has no column of its own, since it must follow the symbol: the plain key is
        // secondary and the shield is green.
        EXPECT_EQ(v.keyStateTint, c.keySymbol == "key" ? "secondary" : "green") << c.name;
        EXPECT_EQ(v.showsDeleteKey, c.showsDeleteKey) << c.name;
        EXPECT_EQ(v.deleteKeyEnabled, c.deleteKeyEnabled) << c.name;
        EXPECT_EQ(v.profileControlsEnabled, c.profileControls) << c.name;
        EXPECT_EQ(v.editingEnabled, c.editing) << c.name;
        EXPECT_EQ(v.saveEnabled, c.save) << c.name;
        EXPECT_EQ(v.testEnabled, c.test) << c.name;
        EXPECT_EQ(v.testing, c.testing) << c.name;
        EXPECT_EQ(v.statusTint, c.statusTint) << c.name;
        // Depends on the stored key alone, so it also tells the user of a kept key when the
        // provider is local and the delete button is hidden.
        EXPECT_EQ(v.keyPlaceholder, c.state.hasStoredKey ? "已保存；留空表示不更改" : "粘贴服务商给你的密钥") << c.name;
        EXPECT_EQ(v.isLocal, c.state.provider == AIProviderKind::ollama) << c.name;
        // Compared as two bools, so the check works both ways: the local provider must have this
        // opening, and the others must not.
        EXPECT_EQ(v.testDescription.starts_with("测试会向本机 Ollama"), v.isLocal) << c.name;
    }
}

TEST(GeneralPage, HotKeyStatusLines) {
    struct Case {
        // With no status the palette shows a hint on how to set a key, while the other key shows
        // nothing, even with the error flag set. An empty text gives no line for that other key
        // either.
        std::optional<std::string> status;
        bool error;
        bool palette;
        // The last member of the line is true for a reported status and false for the standing
        // hint. The colour of a status comes from the error flag: green without an error, red with
        // one.
        std::optional<StatusLine> expected;
    } cases[] = {
        {"快捷键已更新为 ⌥Space。", false, true, StatusLine{"快捷键已更新为 ⌥Space。", "green", true}},
        {"快捷键至少需要包含 Command、Option 或 Control。", true, false,
         StatusLine{"快捷键至少需要包含 Command、Option 或 Control。", "red", true}},
        {std::nullopt, false, true,
         StatusLine{"点击快捷键框，再按下新组合。若发生冲突，原快捷键会继续有效。", "secondary", false}},
        {std::nullopt, true, false, std::nullopt},
        {"", false, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(hotKeyStatusLine(c.status, c.error, c.palette), c.expected);
}

TEST(SearchPage, FolderRowsNameThePathAndWarnOnlyForIncludedFolders) {
    // The name is the last part of the path with the trailing slash ignored, so it is not empty
    // here. The path itself keeps the slash as it was given.
    EXPECT_EQ(folderRow("1", "/media/u/备份盘/", false, true),
              (FolderRow{"1", "备份盘", "/media/u/备份盘/", false, true}));
    // The last flag goes in as true and comes out false, because the flag before it marks the
    // folder as excluded, and an excluded folder gets no warning.
    EXPECT_EQ(folderRow("2", "/srv/share", true, true), (FolderRow{"2", "share", "/srv/share", true, false}));
    // The root has no last part, so the whole path serves as its name.
    EXPECT_EQ(folderRow("3", "/", false, false).name, "/");
    // These two bytes are not valid UTF-8, but Linux allows them in a file name. The name must
    // come back byte for byte, neither replaced nor dropped.
    const std::string invalid = "/data/\xff\xfe";
    EXPECT_EQ(folderRow("4", invalid, false, false).name, "\xff\xfe");
}

TEST(DiagnosticsPage, TheAreaFollowsTheModel) {
    const SearchDiagnosticReport permission{.cause = SearchDiagnosticCause::permission, .title = "没有权限"};
    auto progress = diagnosticsArea(true, std::nullopt, false, std::nullopt);
    EXPECT_EQ(progress.kind, DiagnosticsArea::Kind::progress);
    EXPECT_FALSE(progress.target);
    // An earlier report is still present while a new check runs. The target must come through all
    // the same, so the page can name what is being checked.
    EXPECT_EQ(diagnosticsArea(true, permission, false, "“合同”").target, "“合同”");
    // The third argument only adds a waiting line to a result; without a running check or a report
    // it shows nothing.
    EXPECT_EQ(diagnosticsArea(false, std::nullopt, true, std::nullopt).kind, DiagnosticsArea::Kind::none);

    auto result = diagnosticsArea(false, permission, true, "“合同”");
    EXPECT_EQ(result.kind, DiagnosticsArea::Kind::result);
    EXPECT_TRUE(result.showsWaitingLine);
    EXPECT_EQ(result.tint, "red");
    EXPECT_EQ(result.symbol, "lock.trianglebadge.exclamationmark.fill");
    // Stops the test if the count is wrong, because the checks below index into the list.
    ASSERT_EQ(result.actions.size(), 2u);
    EXPECT_EQ(result.actions[0].action, DiagnosticSafeAction::reauthorizeSearchLocation);
    EXPECT_EQ(result.actions[0].title, "重新选择并授权…");

    // Takes the causes other than permission. The button order matters: the action that fits the
    // cause comes first and recheck last. An incomplete scan offers recheck alone, and an
    // available item is green but can still have its index refreshed.
    struct Case {
        SearchDiagnosticCause cause;
        std::string tint;
        std::vector<DiagnosticSafeAction> actions;
    } cases[] = {
        {SearchDiagnosticCause::available, "green", {DiagnosticSafeAction::refreshSupplementalIndex, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::outsideScope, "orange", {DiagnosticSafeAction::addSearchLocation, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::excluded, "orange", {DiagnosticSafeAction::reviewExcludedLocations, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::notIndexed, "orange", {DiagnosticSafeAction::openIndexSettings, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::notFound, "secondary", {DiagnosticSafeAction::addSearchLocation, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::contentIndex, "orange", {DiagnosticSafeAction::openIndexSettings, DiagnosticSafeAction::recheck}},
        {SearchDiagnosticCause::scanIncomplete, "orange", {DiagnosticSafeAction::recheck}},
    };
    for (const auto& c : cases) {
        // The report holds a cause and nothing else, so the tint and the buttons must come from
        // the cause and not from the texts.
        const auto area = diagnosticsArea(false, SearchDiagnosticReport{.cause = c.cause}, false, std::nullopt);
        EXPECT_EQ(area.tint, c.tint) << toString(c.cause);
        std::vector<DiagnosticSafeAction> actions;
        for (const auto& button : area.actions) actions.push_back(button.action);
        EXPECT_EQ(actions, c.actions) << toString(c.cause);
        EXPECT_FALSE(area.showsWaitingLine);
    }
}

TEST(DiagnosticsPage, TheCheckButtonWantsAName) {
    // U+3000 is the wide space typed by Chinese input methods. It takes three bytes in UTF-8, so a
    // test of single ASCII characters would take it for a name.
    for (std::string_view blank : {"", "   ", "\t\n", "\u3000 "}) EXPECT_FALSE(canStartNameCheck(blank));
    for (std::string_view name : {"周报", " a ", "\u3000x"}) EXPECT_TRUE(canStartNameCheck(name));
}

TEST(AboutPage, NamesLinuxAndWhatItReallyUses) {
    // The version comes first, then the build in brackets. The next check shows that a placeholder
    // text for an unknown version passes through in the same form.
    EXPECT_EQ(aboutCopyText("1.2.0", "42"), "Lomantis 岚衡 1.2.0 (42) · Linux");
    EXPECT_EQ(aboutCopyText("未知", "未知"), "Lomantis 岚衡 未知 (未知) · Linux");
    // The notes must not carry over wording from macOS, such as 钥匙串, its name for the keychain;
    // the AI page speaks of the 密钥环 instead.
    for (const auto& note : aboutNotes()) {
        EXPECT_EQ(note.detail.find("Apple"), std::string::npos);
        EXPECT_EQ(note.detail.find("钥匙串"), std::string::npos);
    }
    // No promise may say that the clipboard is not read.
    for (const auto& promise : aboutPromises()) EXPECT_EQ(promise.find("不读取剪贴板"), std::string::npos);
    const auto components = thirdPartyComponents();
    EXPECT_TRUE(std::ranges::any_of(components, [](const auto& c) { return c.name == "Qt 6" && c.licence == "LGPL-3.0"; }));
    // The position is part of the check: the third note must be the feedback address, so adding a
    // note before it breaks this line.
    EXPECT_EQ(aboutNotes()[2].detail, kFeedbackEmailAddress);
}

TEST(AIUnderstandingPage, TheSwitchOpensOnlyForACurrentPassedTestWithACredential) {
    using Line = AIUnderstandingView::Line;
    struct Case {
        // Turning the switch on needs both a current passed test and a credential. When it is
        // already on, the other two do not matter, so a user can always turn it off.
        bool enabled, current, credential;
        // Holds whether the switch is on, whether it can be used, and the line below it. With a
        // current test but no credential the switch is disabled and no line is shown; testFirst
        // appears only when the test is not current.
        AIUnderstandingView expected;
    } cases[] = {
        {true, false, false, {true, true, Line::bound}},  // always switchable off
        {true, true, true, {true, true, Line::bound}},
        {false, true, true, {false, true, Line::none}},
        {false, true, false, {false, false, Line::none}},
        {false, false, true, {false, false, Line::testFirst}},
        {false, false, false, {false, false, Line::testFirst}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aiUnderstandingView(c.enabled, c.current, c.credential), c.expected)
            << c.enabled << c.current << c.credential;
    }
}

TEST(PrivacyPage, ResetsAreOfferedForKeptDataAndStatusLinesShow) {
    PrivacyState empty;
    // Set from the start, so that the missing line below is due to the page's own rule and not to
    // an empty status.
    empty.aiStatus = "已保存配置";
    const PrivacyView none = privacyView(empty);
    EXPECT_FALSE(none.usageClearEnabled || none.pinsClearEnabled || none.aliasClearEnabled ||
                 none.historyButtonsEnabled || none.calculationButtonsEnabled);
    // The AI store's line belongs to the AI page until a reset is asked here.
    EXPECT_FALSE(none.aiStatus);

    // Copied from the empty state, so the AI status is already in it.
    PrivacyState kept = empty;
    kept.usageRecordCount = 3;
    kept.pinnedCount = 1;
    kept.aliasCount = 2;
    kept.historyEntries = {{.query = "报告"}};
    kept.calculationEntries = {{.query = "1+1", .expression = "1 + 1", .result = "2"}};
    kept.calculationStatus = "计算历史清除不完整，请重试。";
    kept.historyStatus = "本机搜索历史已全部清除。";
    // This flag alone lets the AI status through; its text is the same as in the empty state,
    // where the line was hidden.
    kept.aiClearRequested = true;
    const PrivacyView all = privacyView(kept);
    EXPECT_TRUE(all.usageClearEnabled && all.pinsClearEnabled && all.aliasClearEnabled && all.historyButtonsEnabled &&
                all.calculationButtonsEnabled);
    EXPECT_EQ(all.calculationStatus, kept.calculationStatus);
    EXPECT_EQ(all.historyStatus, kept.historyStatus);
    EXPECT_EQ(all.aiStatus, std::optional<std::string>("已保存配置"));
    // The line is built from the normalised expression, not from the typed query: 1+1 was typed
    // and 1 + 1 is shown.
    EXPECT_EQ(calculationLine(kept.calculationEntries[0]), "1 + 1 = 2");
    // Switching the search history off keeps its entries reachable.
    kept.historyEnabled = false;
    EXPECT_TRUE(privacyView(kept).historyButtonsEnabled);
}

TEST(ShortcutsPage, AliasesAreManagedForTheFirstEightApplicationsFilesAndFolders) {
    using Kind = SearchResultKind;
    // The kind is not enough to decide. The direct path and the standard directory are folders and
    // the website shortcut is a file, yet all three are left out because of their id prefix.
    std::vector<SearchResultItem> results = {
        {.id = "app:notes", .kind = Kind::application},        {.id = "direct-path:/tmp", .kind = Kind::folder},
        {.id = "standard-directory:home", .kind = Kind::folder}, {.id = "website-shortcut:youku", .kind = Kind::file},
        {.id = "web-search:baidu", .kind = Kind::webAction},   {.id = "bookmark:1", .kind = Kind::browserBookmark},
        {.id = "file:a", .kind = Kind::file},                  {.id = "folder:b", .kind = Kind::folder},
    };
    // Three of the eight results above are kept, and these ten make thirteen candidates. The limit
    // of eight then leaves room for file:0 to file:4, which is why index 7 must be file:4.
    for (int i = 0; i < 10; ++i) results.push_back({.id = "file:" + std::to_string(i), .kind = Kind::file});
    const auto kept = aliasManagedResults(results);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0].id, "app:notes");
    EXPECT_EQ(kept[1].id, "file:a");
    EXPECT_EQ(kept[2].id, "folder:b");
    EXPECT_EQ(kept[7].id, "file:4");
    // The title is dropped from the editable text because it is not an alias the user added. The
    // rest comes out sorted, yk before youku, whatever order it is written in here.
    EXPECT_EQ(aliasFieldText({"优酷", "youku", "yk"}, "优酷"), "yk，youku");
    // The list keeps the title and joins with a different mark from the field. ASCII sorts before
    // Chinese characters, so youku comes first.
    EXPECT_EQ(aliasListText({"优酷", "youku"}), "youku、优酷");
}

}  // namespace
}  // namespace tavrin::settings
