// The decisions behind the palette's banners, its two layers, the AI
// conversation, the confirmation of AI context and the web engine control.
#include "core/i18n/AppLocalization.h"
#include "panel/AIContextConfirmation.h"
#include "panel/AIConversationPresentation.h"
#include "panel/BannerFocus.h"
#include "panel/FileDetailsCard.h"
#include "panel/IntentPlanBanner.h"
#include "panel/PanelPresentationMap.h"
#include "panel/PanelPresentationMap_p.h"
#include "panel/ResultActionsMenu.h"
#include "panel/UnderstandingBanners.h"
#include "panel/WebEngineMenu.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using Strings = std::vector<std::string>;

// Only the given arguments and a fixed title are set, so a test adds whatever else its decision
// reads. Without a path the url stays unset, and in the table below such rows get no preview,
// details, reveal or copy entries.
SearchResultItem row(std::string id, SearchResultKind kind, std::optional<std::string> path = std::nullopt) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = "t";
    item.kind = kind;
    if (path) item.url = Url::fromFilePath(*path);
    return item;
}

// Turns the entries into their action names, so one comparison checks both which entries are there
// and in which order, and a failure prints readable words.
Strings names(const std::vector<ResultActionEntry>& entries) {
    Strings out;
    for (const auto& entry : entries) out.emplace_back(toString(entry.action));
    return out;
}

// The table fixes the list of actions for each sort of row; the checks after it fix titles,
// symbols and shortcuts, which the names alone do not show.
TEST(ResultActionsMenu, EntriesFollowTheRow) {
    auto pinnedApp = row("app:/usr/share/applications/firefox.desktop", SearchResultKind::application,
                         "/usr/share/applications/firefox.desktop");
    pinnedApp.isPinned = true;
    auto snippet = row("action:snippet:1", SearchResultKind::action);
    // The kind alone does not make a snippet. With this payload the primary entry copies and has
    // the symbol "doc.on.clipboard"; the plain action row of the next test, which lacks it, gets
    // "bolt.fill".
    snippet.action = SnippetAction{};
    struct Case {
        const char* name;
        SearchResultItem row;
        ResultActionOptions options;
        Strings entries;
    };
    // The application has a path like the files but gets no "copyFile". "sendToAI" stands in the
    // one case that sets sendsToAI, and "editAliases" is there by default: the two folder rows
    // differ in that option alone.
    const Case cases[] = {
        {"application", row("app:/a.desktop", SearchResultKind::application, "/a.desktop"), {},
         {"primary", "preview", "details", "reveal", "copyPath", "pin", "editAliases"}},
        {"text file", row("file:/d/notes.md", SearchResultKind::file, "/d/notes.md"), {.sendsToAI = true},
         {"primary", "preview", "details", "reveal", "copyFile", "copyPath", "pin", "sendToAI", "editAliases"}},
        {"pdf file", row("file:/d/a.pdf", SearchResultKind::file, "/d/a.pdf"), {},
         {"primary", "preview", "details", "reveal", "copyFile", "copyPath", "pin", "editAliases"}},
        {"folder", row("file:/d", SearchResultKind::folder, "/d"), {},
         {"primary", "preview", "details", "reveal", "copyFile", "copyPath", "pin", "editAliases"}},
        {"aliases not editable here", row("file:/d", SearchResultKind::folder, "/d"), {.offersAliasEditing = false},
         {"primary", "preview", "details", "reveal", "copyFile", "copyPath", "pin"}},
        {"website shortcut", row("website-shortcut:gh", SearchResultKind::webAction), {}, {"primary"}},
        {"bookmark", row("browser-bookmark:s:b", SearchResultKind::browserBookmark), {}, {"primary"}},
        {"snippet", snippet, {}, {"primary", "insertSnippet"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(resultActionEntries(c.row, c.options)), c.entries) << c.name;

    // The indices below are places in the application list above: 0 primary, 1 preview, 2 details,
    // 3 reveal, 4 copyPath, 5 pin. An entry added before one of them shifts the checks that follow
    // it.
    const auto app = resultActionEntries(pinnedApp, {});
    EXPECT_EQ(app[0], (ResultActionEntry{ResultAction::primary, "打开", "arrow.up.forward.app", ""}));
    EXPECT_EQ(app[1].shortcut, "Ctrl+Y");
    EXPECT_EQ(app[2].shortcut, "Ctrl+I");
    EXPECT_EQ(app[3].title, "在文件管理器中显示");
    // A pinned row keeps the same action at the same place; just the title and the symbol turn
    // into those for unpinning. The name list could not tell the two apart.
    EXPECT_EQ(app[5], (ResultActionEntry{ResultAction::pin, "取消固定", "pin.slash", ""}));
    EXPECT_EQ(resultActionEntries(snippet, {})[0], (ResultActionEntry{ResultAction::primary, "复制片段", "doc.on.clipboard", ""}));
}

// Two symbols are checked for a row: that of its primary action and that of the menu's header.
// They need not agree: the file row has "arrow.up.forward.app" for the action and "doc" in the
// header.
TEST(ResultActionsMenu, PrimarySymbolAndHeader) {
    const std::pair<SearchResultItem, const char*> cases[] = {
        {row("browser-bookmark:s:b", SearchResultKind::browserBookmark), "safari"},
        {row("action:x", SearchResultKind::action), "bolt.fill"},
        {row("website-shortcut:gh", SearchResultKind::webAction), "safari"},
        {row("direct-path:/tmp", SearchResultKind::folder), "folder"},
        {row("system-setting:net", SearchResultKind::systemSetting), "gearshape.2"},
        {row("file:/a", SearchResultKind::file), "arrow.up.forward.app"},
    };
    for (const auto& [item, symbol] : cases) EXPECT_EQ(primaryActionSymbol(item), symbol) << item.id;
    auto setting = row("system-setting:net", SearchResultKind::systemSetting);
    // A symbol the row brings along is used by the header: "network" here, not the "gearshape.2"
    // that the table gives as the primary symbol of a setting without one. The flag beside it is
    // true for the setting's title and false for a file's name.
    setting.actionSystemImage = "network";
    EXPECT_EQ(resultActionsHeader(setting), (ResultActionsHeader{"network", true}));
    EXPECT_EQ(resultActionsHeader(row("file:/a", SearchResultKind::file)), (ResultActionsHeader{"doc", false}))
        << "file names are shown as stored";
}

TEST(FileDetailsCard, RowsByWhatTheFileSystemSaid) {
    // The same moment serves as creation and modification date. The card lists which facts are
    // present, not their values, so the exact time has no effect on the result.
    const auto now = std::chrono::system_clock::now();
    // The size of 4096 is there on purpose: the size row has to be missing because the last
    // argument says this is a directory, not because no size was known.
    FileDetails folder{Url::fromFilePath("/home/u/Docs"), "Docs", "文件夹", 4096, now, now, "名称匹配", true};
    EXPECT_EQ(fileDetailsCard(folder),
              (FileDetailsCard{"folder.fill",
                               {FileDetailsFact::type, FileDetailsFact::created, FileDetailsFact::modified,
                                FileDetailsFact::reason},
                               "/home/u/Docs",
                               false}))
        << "a folder shows no size, whatever the file system reports, and no “open with”";
    // The space in the name matters: a file URL writes it as %20, while the card has to show
    // "/tmp/a b.txt". The missing creation date and the empty reason are the two absences that are
    // treated differently.
    FileDetails file{Url::fromFilePath("/tmp/a b.txt"), "a b.txt", "TXT 文件", 6, std::nullopt, now, "", false};
    EXPECT_EQ(fileDetailsCard(file),
              (FileDetailsCard{"doc.fill",
                               {FileDetailsFact::type, FileDetailsFact::size, FileDetailsFact::modified,
                                FileDetailsFact::reason},
                               "/tmp/a b.txt",
                               true}))
        << "no creation date, no row; an empty reason still has its row; the path is plain";
}

// Everything but the query keeps its default, so a test that starts from here states in its own
// lines the fields its decision depends on.
PanelViewState localQuery(std::string query) {
    PanelViewState state;
    state.query = std::move(query);
    return state;
}

// The dates of the card are written in the interface language, in the
// desktop's zone, whatever the locale of the process.
TEST(FileDetailsCard, DatesInTheInterfaceLanguage) {
    // The value is copied before the variable is changed, because setenv may invalidate the text
    // getenv returned. Afterwards the pointer only tells whether the variable was set at all.
    const char* zone = std::getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    setenv("TZ", "Asia/Shanghai", 1);
    // The moment is given in UTC: 05:23:41 on 16 February 2025. Shanghai is eight hours ahead, so
    // the card has to say 13:23:41, and a time written in UTC would not match.
    const auto date = std::chrono::sys_days{std::chrono::year{2025} / 2 / 16} + std::chrono::hours{5} +
                      std::chrono::minutes{23} + std::chrono::seconds{41};
    PanelViewState state;
    state.fileDetails = FileDetails{Url::fromFilePath("/tmp/a.txt"), "a.txt", "纯文本文档", 6, std::nullopt, date, "", false};
    struct Case {
        const char* language;
        std::vector<std::string> parts;
    };
    // Date and time are looked for separately, which leaves open what stands between them. The
    // English time must use the twelve-hour clock: "13:23:41" does not contain "1:23:41", so a
    // 24-hour time fails.
    for (const Case& c : {Case{"zh-Hans", {"2025年2月16日", "13:23:41"}}, Case{"en", {"Feb 16, 2025", "1:23:41"}}}) {
        testing::FakePreferences preferences;
        preferences.setString("appLanguage", c.language);
        const AppLocalization l10n(preferences);
        // The facts are read from the finished map that the interface gets, so the choice of rows
        // and the wording of their values are tested together.
        const QVariantList facts = panelPresentationMap(state, l10n, false)["fileDetails"].toMap()["facts"].toList();
        ASSERT_EQ(facts.size(), 4) << "type, size, modified, reason";
        // The modification date is at index 2 because this file has no creation date; with one,
        // that row would come before it and move it to 3.
        const std::string modified = facts[2].toMap()["value"].toString().toStdString();
        for (const std::string& part : c.parts) EXPECT_NE(modified.find(part), std::string::npos) << c.language << ": " << modified;
    }
    // A variable that was not set is removed instead of being written back as an empty string: an
    // empty TZ is still a setting and need not mean the system's own zone, which later tests would
    // then inherit.
    if (zone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
}

// Every fact of the card, and its type line, in the interface language; the
// type made from the name's extension ("BIN 文件") goes through its pattern.
TEST(FileDetailsCard, EveryFactInTheInterfaceLanguage) {
    const auto date = std::chrono::sys_days{std::chrono::year{2025} / 2 / 16} + std::chrono::hours{5};
    // Type and reason are stored in Chinese, and one state serves both languages. The translation
    // therefore has to happen when the map is built, not when the details are put into the state.
    PanelViewState state;
    state.fileDetails = FileDetails{Url::fromFilePath("/tmp/a.bin"), "a.bin", "BIN 文件", 6, std::nullopt, date,
                                    "名称包含关键词", false};
    struct Case {
        const char* language;
        const char* type;
        std::vector<std::string> labels;
        const char* size;
        const char* reason;
    };
    // The Chinese row expects the stored type and reason back unchanged, the English row both
    // translated. In "BIN File" the extension is carried over and only the word after it changes.
    const Case cases[] = {
        {"zh-Hans", "BIN 文件", {"类型", "大小", "修改时间", "命中原因"}, "6 字节", "名称包含关键词"},
        {"en", "BIN File", {"Kind", "Size", "Modified", "Why it matched"}, "6 bytes", "Name contains your search"},
    };
    for (const Case& c : cases) {
        testing::FakePreferences preferences;
        preferences.setString("appLanguage", c.language);
        const AppLocalization l10n(preferences);
        const QVariantMap card = panelPresentationMap(state, l10n, false)["fileDetails"].toMap();
        EXPECT_EQ(card["type"].toString().toStdString(), c.type) << c.language;
        const QVariantList facts = card["facts"].toList();
        // The count is asserted before the loop, since the loop uses the position of each fact as
        // an index into the four expected labels.
        ASSERT_EQ(facts.size(), 4) << c.language;
        for (int i = 0; i < facts.size(); ++i) {
            EXPECT_EQ(facts[i].toMap()["label"].toString().toStdString(), c.labels[static_cast<std::size_t>(i)]) << c.language;
        }
        // The type reaches the interface twice, as the card's own type line and as the value of
        // the first fact. Both are compared, so translating one and forgetting the other fails.
        EXPECT_EQ(facts[0].toMap()["value"].toString().toStdString(), c.type) << c.language;
        // The values at 0, 1 and 3 are compared. The date at index 2 is left out here, as it
        // depends on the time zone, which this test does not set.
        EXPECT_EQ(facts[1].toMap()["value"].toString().toStdString(), c.size) << c.language;
        EXPECT_EQ(facts[3].toMap()["value"].toString().toStdString(), c.reason) << c.language;
    }
}

// The card's own kind words read as a kind in English (one file, one
// folder), not as the result tabs' plurals; the desktop's words, already in
// the interface language, are shown as they are.
TEST(FileDetailsCard, KindWordsReadAsAKind) {
    testing::FakePreferences preferences;
    preferences.setString("appLanguage", "en");
    const AppLocalization english(preferences);
    struct Case {
        const char* kind;
        bool isDirectory;
        const char* shown;
    };
    // The first four kinds are translated, the last comes in English already and has to pass
    // through untouched, although it looks much like the extension pattern of "BIN 文件".
    const Case cases[] = {
        {"文件", false, "File"},         {"文件夹", true, "Folder"},          {"二进制文件", false, "Binary file"},
        {"BIN 文件", false, "BIN File"}, {"CSV document", false, "CSV document"},
    };
    for (const Case& c : cases) {
        PanelViewState state;
        // Size and dates are all absent, so the type is the fact under test; it still has to come
        // first in the list.
        state.fileDetails = FileDetails{Url::fromFilePath("/tmp/x"), "x", c.kind, std::nullopt, std::nullopt,
                                        std::nullopt, "", c.isDirectory};
        const QVariantMap card = panelPresentationMap(state, english, false)["fileDetails"].toMap();
        EXPECT_EQ(card["type"].toString().toStdString(), c.shown) << c.kind;
        // value(0) gives an empty QVariant if the list has no entries, so a card without facts
        // shows up as a failed comparison instead of an access out of range.
        EXPECT_EQ(card["facts"].toList().value(0).toMap()["value"].toString().toStdString(), c.shown) << c.kind;
    }
}

// Follows one banner through three states: an understood query, a sentence of another form, and a
// command query that lacks a permission.
TEST(UnderstandingBanners, InterpretationSentenceAndButtons) {
    auto state = localQuery("上周 pdf");
    state.localSearchInterpretation = "已理解：PDF · 修改时间「上周」";
    InterpretationBanner banner = interpretationBanner(state);
    // The stored sentence is taken apart: its opening "已理解：" goes, and the rest, "PDF · 修改时间「上周」",
    // becomes the argument of a fixed pattern, marked as segments so that its parts can be
    // localised.
    EXPECT_EQ(banner.sentence,
              PanelText::fixed("本机已理解：%@", {"PDF · 修改时间「上周」"}, PanelText::Arguments::segments));
    EXPECT_FALSE(banner.offersOriginalSearch);
    EXPECT_FALSE(banner.offersAccessibilitySettings);

    state.localSearchInterpretation = "动作搜索：文本片段和带关键词的网页搜索";
    state.canSearchOriginalLocalText = true;
    banner = interpretationBanner(state);
    // A sentence without that opening is kept whole as composite text. The button for the original
    // search appears with canSearchOriginalLocalText, which was unset in the first state.
    EXPECT_EQ(banner.sentence, PanelText::composite("动作搜索：文本片段和带关键词的网页搜索"));
    EXPECT_TRUE(banner.offersOriginalSearch);

    auto command = localQuery(">复制");
    command.localSearchInterpretation = "动作搜索";
    // The settings button needs this flag off and canOpenAccessibilitySettings on. The latter is
    // on by default, as the check below passes before the test changes it.
    command.menuCommandsTrusted = false;
    EXPECT_TRUE(interpretationBanner(command).offersAccessibilitySettings);
    // The focus target has to follow the button: once the button is withdrawn below, there is no
    // target either, or Tab would aim at something that is not drawn.
    EXPECT_EQ(bannerFocusTarget(command), BannerFocus::accessibility);
    command.canOpenAccessibilitySettings = false;
    EXPECT_FALSE(interpretationBanner(command).offersAccessibilitySettings);
    EXPECT_EQ(bannerFocusTarget(command), std::nullopt) << "no button, so focus stays in the query field";
}

// Each row runs one phase through the banner and compares the control at its end, the button's
// title, the status with its tone, and the banner's title.
TEST(UnderstandingBanners, CloudBannerByState) {
    using P = CloudUnderstandingPhase;
    using T = CloudTrailingControl;
    struct Case {
        P phase;
        bool bookmark;
        T trailing;
        const char* requestTitle;
        PanelText status;
        TextTone tone;
    };
    // Idle offers a first request, the later phases a renewed one, worded differently for
    // bookmarks. While a request runs the control is stop. Orange marks an answer that brought
    // nothing usable, red a failure, and a cancelled request stays secondary.
    const Case cases[] = {
        {P::idle, false, T::request, "让 AI 直接找",
         PanelText::fixed("已经打开「让 AI 帮我找」时，本机找不到才会把这句话发出去，而且要你按回车才发。"
                          "打字过程不发，也不会带上文件、路径、应用列表或历史。"),
         TextTone::secondary},
        {P::idle, true, T::request, "在书签里让 AI 找",
         PanelText::fixed("“书签：”已明确限定本机书签。只有点击按钮或在没有候选时按回车，才会发送冒号后的文字；"
                          "不会发送书签标题、文件夹、网址、来源、候选或历史。"),
         TextTone::secondary},
        {P::requesting, true, T::stop, "重新查找书签",
         PanelText::fixed("正在等当前 AI 服务理解这条书签查找。本机结果先留着。"), TextTone::secondary},
        {P::applied, false, T::appliedLabel, "重新让 AI 找", PanelText::composite("摘要"), TextTone::secondary},
        {P::noLocalMatch, false, T::request, "重新让 AI 找", PanelText::composite("摘要"), TextTone::orange},
        {P::notApplied, false, T::notAppliedLabel, "重新让 AI 找", PanelText::composite("摘要"), TextTone::orange},
        {P::failed, false, T::request, "重新让 AI 找", PanelText::composite("摘要"), TextTone::red},
        {P::cancelled, true, T::request, "重新查找书签", PanelText::fixed("已取消联网请求，原有本机结果未改变。"),
         TextTone::secondary},
    };
    for (const Case& c : cases) {
        auto state = localQuery(c.bookmark ? "书签：rust" : "上个月的报销表");
        state.isBookmarkScopedQuery = c.bookmark;
        state.cloudPhase = c.phase;
        // The summary is set in all phases, also in those that must ignore it: idle, requesting
        // and cancelled expect their own fixed sentence, while applied, noLocalMatch, notApplied
        // and failed expect exactly this text.
        state.cloudText = "摘要";
        state.aiTargetDisplayName = "工作 · DeepSeek · deepseek-chat";
        const CloudUnderstandingBanner banner = cloudUnderstandingBanner(state);
        // Marks the failing row by the number of its phase. The two idle rows share a number;
        // their bookmark setting, visible in the expected texts, tells them apart.
        const auto name = static_cast<int>(c.phase);
        EXPECT_EQ(banner.trailing, c.trailing) << name;
        EXPECT_EQ(banner.requestTitle, c.requestTitle) << name;
        EXPECT_EQ(banner.status, c.status) << name;
        EXPECT_EQ(banner.statusTone, c.tone) << name;
        // The target's name contains the same " · " that the pattern uses, yet it is passed as a
        // single argument and must not be split.
        EXPECT_EQ(banner.title, PanelText::fixed(c.bookmark ? "AI 帮忙找 · 书签 · %@" : "AI 帮忙找 · %@",
                                                 {"工作 · DeepSeek · deepseek-chat"}))
            << name;
    }
}

TEST(IntentPlanBanner, ControlsAndStatusByPhase) {
    using C = IntentPlanControl;
    struct Case {
        IntentPhase phase;
        bool executable;
        std::vector<C> controls;
        PanelText status;
        TextTone tone;
    };
    // Execute needs both the resolved phase and an executable plan; the two resolved rows differ
    // in nothing else. While work is under way the sole control is stop, a locally understood
    // query can just be closed, and idle has no controls and an empty status.
    const Case cases[] = {
        {IntentPhase::requesting, false, {C::stop},
         PanelText::fixed("正在问当前 AI 服务怎么理解这句话。本机已有的结果先留着，不会被执行或替换。"),
         TextTone::secondary},
        {IntentPhase::local, false, {C::close}, PanelText::fixed("本机已理解：%@。仍需你按回车或点击结果后执行。", {"文本"}),
         TextTone::secondary},
        {IntentPhase::resolved, true, {C::execute, C::original, C::close},
         PanelText::fixed("已理解：%@。你确认后才会在本机执行。", {"查找文件"}, PanelText::Arguments::localized),
         TextTone::secondary},
        {IntentPhase::resolved, false, {C::original, C::close},
         PanelText::fixed("已理解：%@。你确认后才会在本机执行。", {"查找文件"}, PanelText::Arguments::localized),
         TextTone::secondary},
        {IntentPhase::executing, false, {C::stop},
         PanelText::fixed("正在执行：%@。只使用当前已注册的低风险本机工具。", {"查找文件"}, PanelText::Arguments::localized),
         TextTone::aiTint},
        {IntentPhase::completed, false, {C::original, C::close}, PanelText::composite("文本"), TextTone::secondary},
        {IntentPhase::failed, false, {C::original, C::close}, PanelText::composite("文本"), TextTone::red},
        {IntentPhase::ambiguous, false, {C::original, C::close},
         PanelText::fixed("没能可靠判断这句话的意思。本机结果还在，也可以按原文再搜一次。"), TextTone::orange},
        {IntentPhase::cancelled, false, {C::original, C::close}, PanelText::fixed("已取消计划预览，原有本机结果未改变。"),
         TextTone::secondary},
        {IntentPhase::idle, false, {}, PanelText::fixed(""), TextTone::secondary},
    };
    for (const Case& c : cases) {
        auto state = localQuery("打开上周的报告");
        state.intentPhase = c.phase;
        state.canExecuteResolvedIntentPlan = c.executable;
        // The decision and the text are both set in each case, so the table also shows which one a
        // phase uses: resolved and executing name the decision as "查找文件", while local, completed
        // and failed show the text.
        state.intentDecision = "searchFile";
        state.intentText = "文本";
        EXPECT_EQ(intentPlanBanner(state), (IntentPlanBanner{c.controls, c.status, c.tone})) << static_cast<int>(c.phase);
    }
    // The identifier is mapped to a title meant for people. An unknown one gets a general title,
    // so its raw name does not reach the banner.
    EXPECT_EQ(intentDecisionTitle("openSystemSetting"), "打开系统设置");
    EXPECT_EQ(intentDecisionTitle("formatDisk"), "暂不支持的请求") << "an intent the banner does not know";
}

TEST(AIConversationPresentation, HeaderEmptyStateAndBubbles) {
    // The last field says whether the target is ready for use. The third target is a cloud
    // provider without name and model, and not ready.
    const AITargetView local{"本机", AIProviderKind::ollama, "qwen2.5", true};
    const AITargetView cloud{"工作", AIProviderKind::qwen, "qwen-max", true};
    const AITargetView unset{"", AIProviderKind::openAI, "", false};
    // A local provider is described by where it runs, so it mentions no key although it is ready
    // like the second target. The two cloud targets share a symbol and differ by readiness: green
    // with a key, orange without.
    EXPECT_EQ(aiConversationHeader(local),
              (AIConversationHeader{"desktopcomputer", "仅本机", "checkmark.shield.fill", TextTone::green}));
    EXPECT_EQ(aiConversationHeader(cloud),
              (AIConversationHeader{"network", "密钥已就绪", "checkmark.shield.fill", TextTone::green}));
    EXPECT_EQ(aiConversationHeader(unset),
              (AIConversationHeader{"network", "需要配置", "exclamationmark.triangle.fill", TextTone::orange}));

    // The empty state follows the same readiness: a ready target offers to choose a file, one that
    // is not ready asks for the set-up and offers no file.
    const auto ready = aiConversationEmptyState(cloud);
    EXPECT_TRUE(ready.offersFileChoice);
    EXPECT_EQ(ready.detail.arguments, (Strings{"工作", "通义千问"}));
    EXPECT_EQ(ready.detail.argumentStyle, PanelText::Arguments::nameThenLocalized)
        << "the profile's name as the user wrote it, the provider in the interface's language";
    const auto notReady = aiConversationEmptyState(unset);
    EXPECT_EQ(notReady.headline, "先配置模型服务");
    EXPECT_FALSE(notReady.offersFileChoice);

    // The question is aligned at the trailing side and the answer at the leading side. The flag
    // that turns true for the empty answer marks it as still waiting, and it stays false for the
    // question.
    EXPECT_EQ(aiMessageBubble({Uuid{}, AIMessageRole::user, "问"}),
              (AIMessageBubble{BubbleAlignment::trailing, true, false, "你"}));
    EXPECT_EQ(aiMessageBubble({Uuid{}, AIMessageRole::assistant, ""}),
              (AIMessageBubble{BubbleAlignment::leading, false, true, "AI"}))
        << "an answer without text yet shows that it connects";
    EXPECT_EQ(aiMessageBubble({Uuid{}, AIMessageRole::system, "s"}).alignment, BubbleAlignment::centred);
}

// Three things must hold together: the stream has completed, the last message is the assistant's,
// and it has text. The test starts with all three and then breaks them one at a time.
TEST(AIConversationPresentation, CopyOnlyAfterACompletedNonEmptyAnswer) {
    PanelViewState state;
    state.mode = SearchMode::ai;
    state.aiMessages = {{Uuid{}, AIMessageRole::user, "问"}, {Uuid{}, AIMessageRole::assistant, "答"}};
    state.aiStreamPhase = AIStreamPhase::completed;
    EXPECT_TRUE(offersAnswerCopy(state));
    state.aiStreamPhase = AIStreamPhase::streaming;
    EXPECT_FALSE(offersAnswerCopy(state));
    // The phase goes back to completed, so that the two refusals below come from the last message
    // and not from the stream.
    state.aiStreamPhase = AIStreamPhase::completed;
    state.aiMessages.pop_back();
    EXPECT_FALSE(offersAnswerCopy(state)) << "stopped before any text: the question is last";
    state.aiMessages.push_back({Uuid{}, AIMessageRole::assistant, ""});
    EXPECT_FALSE(offersAnswerCopy(state));
}

TEST(AIContextConfirmation, SourceScopeDestinationAndButtons) {
    // The text has five characters, which are 15 bytes in UTF-8. The expected "5 个字符" would fail
    // if bytes were counted.
    PendingAIContext selection{.source = AIContextSource::selectedText(), .text = "你好，世界",
                               .originalCharacterCount = 5, .targetProfileName = "本机",
                               .targetProvider = AIProviderKind::ollama, .targetModel = "qwen2.5"};
    // The second argument says whether a usable key is there. With true the sheet offers three
    // quick actions, with false, as for the file below, none.
    const auto local = aiContextConfirmation(selection, true);
    EXPECT_EQ(local.source, PanelText::fixed("其他应用中选中的文字"));
    EXPECT_EQ(local.sendScope, PanelText::composite("将发送全部 5 个字符"));
    EXPECT_EQ(local.targetProviderLabel, "Ollama（本机）");
    EXPECT_EQ(local.destinationSymbol, "desktopcomputer");
    EXPECT_EQ(local.destinationTone, TextTone::green);
    ASSERT_EQ(local.quickActions.size(), 3u);
    EXPECT_EQ(local.quickActions[0], (AIQuickAction{"解释", "questionmark.bubble"}));
    EXPECT_FALSE(local.notice);

    // The two numbers come from different places: 5 is counted from the shortened text, 30000 is
    // the stored count of the original. The words of the text play no part in either.
    PendingAIContext file{.source = AIContextSource::file("笔记.md"), .text = "前二十个字", .originalCharacterCount = 30000,
                          .wasTruncated = true, .targetProvider = AIProviderKind::deepSeek,
                          .confirmationNotice = "目标服务已变化。请核对新的目标后再次确认。"};
    const auto remote = aiContextConfirmation(file, false);
    EXPECT_EQ(remote.source, PanelText::composite("文件“笔记.md”"));
    EXPECT_EQ(remote.sendScope, PanelText::composite("将发送前 5 个字符；原内容共 30000 个字符"))
        << "characters are user-perceived characters";
    EXPECT_EQ(remote.destination, "确认后，上述内容会离开这台电脑，发送到当前显示的模型服务。");
    EXPECT_EQ(remote.destinationTone, TextTone::orange);
    EXPECT_TRUE(remote.quickActions.empty()) << "without a usable key only the settings are offered";
    // The notice is handed on unchanged; the first sheet, whose context had none, must show none.
    EXPECT_EQ(remote.notice, "目标服务已变化。请核对新的目标后再次确认。");
}

TEST(WebEngineMenu, BuiltInEnginesFirstAndOneCheckMarkById) {
    const std::vector<WebSearchEngine> builtIns = {{"baidu", "百度", "", true}, {"google", "Google", "", true},
                                                   {"bing", "必应", "", true}};
    // One custom engine has the same title as a built-in one. The expected lists keep both, so
    // entries must not be merged by title.
    const std::vector<WebSearchEngine> custom = {{"custom:A", "Kagi", "", false}, {"custom:B", "百度", "", false}};
    // The current engine carries an outdated title on purpose: the check mark has to land on the
    // entry with the id "google", although no entry has this title.
    WebSearchEngine current{"google", "Google（旧名）", "", true};
    testing::FakePreferences preferences;
    preferences.setString("appLanguage", "zh-Hans");
    AppLocalization l10n(preferences);
    const auto entries = webEngineMenuEntries(current, builtIns, custom, l10n);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].title, "百度");
    // The three built-in engines take places 0 to 2, so the first custom one is at 3.
    EXPECT_EQ(entries[3], (WebEngineMenuEntry{"custom:A", "Kagi", false}));
    EXPECT_TRUE(entries[1].isChecked) << "compared by id, not by title";
    int checked = 0;
    // Each bool adds 0 or 1, so the sum is the number of check marks, which has to be exactly one.
    for (const auto& entry : entries) checked += entry.isChecked;
    EXPECT_EQ(checked, 1);
    // In English a built-in engine is named in English, whatever title it
    // was stored with; the user's own keep theirs.
    l10n.setLanguage(AppLanguage::en);
    std::vector<std::string> titles;
    for (const auto& entry : webEngineMenuEntries(current, builtIns, custom, l10n)) titles.push_back(entry.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Baidu", "Google", "Bing", "Kagi", "百度"}));
    // An id found in neither list, as after a custom engine was deleted, leaves the menu without a
    // check mark instead of falling back to some entry.
    current.id = "custom:gone";
    for (const auto& entry : webEngineMenuEntries(current, builtIns, custom, l10n)) EXPECT_FALSE(entry.isChecked) << entry.id;
}

TEST(PanelText, LocalisedByKindInEnglish) {
    testing::FakePreferences preferences;
    preferences.setString("appLanguage", "en");
    // The test brings its own small table, which holds the translations it expects. "PDF" is not
    // in it, so in the first check it has to come out as it went in.
    const AppLocalization l10n(preferences,
                               std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
                                   {"本机已理解：%@", "Understood locally: %@"},
                                   {"已理解：%@。你确认后才会在本机执行。", "Understood: %@. Runs after you confirm."},
                                   {"查找文件", "Find files"},
                                   {"AI 帮忙找 · %@", "AI Finder · %@"},
                                   {"目标：%@ · %@", "Target: %@ · %@"},
                                   {"通义千问", "Qwen"}}),
                               [](std::string_view) { return std::optional<std::string>(); });
    EXPECT_EQ(panel_detail::localisedText(PanelText::fixed("本机已理解：%@", {"PDF"}, PanelText::Arguments::segments), l10n),
              "Understood locally: PDF");
    // Here the argument is looked up as well as the pattern: "查找文件" becomes "Find files" before it
    // is put in.
    EXPECT_EQ(panel_detail::localisedText(
                  PanelText::fixed("已理解：%@。你确认后才会在本机执行。", {"查找文件"}, PanelText::Arguments::localized), l10n),
              "Understood: Find files. Runs after you confirm.");
    // Without a style the argument stays as it is, although "查找文件" is in the table. The "%@"
    // inside it must survive too, which shows that the filled-in text is not scanned for
    // placeholders again.
    EXPECT_EQ(panel_detail::localisedText(PanelText::fixed("AI 帮忙找 · %@", {"查找文件 · %@"}), l10n),
              "AI Finder · 查找文件 · %@")
        << "names stay as stored, and an argument is never read as a format";
    // The same word is given twice, so its place alone decides: the first is a name and stays, the
    // second is translated to "Qwen".
    EXPECT_EQ(panel_detail::localisedText(PanelText::fixed("目标：%@ · %@", {"通义千问", "通义千问"},
                                                           PanelText::Arguments::nameThenLocalized),
                                          l10n),
              "Target: 通义千问 · Qwen");
}

TEST(FooterPresentation, AKeyAnotherProgramHoldsIsNotPromised) {
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    PanelViewState state;
    state.hotKeyText = "Alt+Space";
    // The map is a snapshot of the state, so it is built anew on each call; the captured reference
    // lets a call see what the test changed since the last one.
    const auto footer = [&] { return panelPresentationMap(state, l10n, false)["footer"].toMap(); };
    // hotKeyRegistered has not been touched yet, so by default the key counts as registered and
    // the footer promises that it works.
    EXPECT_EQ(footer()["hotKey"].toString().toStdString(), "Alt+Space 唤起");
    state.hotKeyRegistered = false;
    EXPECT_EQ(footer()["hotKey"].toString().toStdString(), "Alt+Space 被占用，未生效");
    // The compact form of the footer has to carry the warning as well, or a small palette would
    // still promise the key.
    EXPECT_EQ(footer()["compactHotKey"].toString().toStdString(), "Alt+Space 被占用，未生效");
}

}  // namespace
}  // namespace tavrin
