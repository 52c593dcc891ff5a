/*
 * Checks the functions that turn a PanelViewState, a result row or a search's outcome into what
 * the palette shows: empty-state texts, layout regions, footer hints, focus targets, row titles,
 * symbols and colours. Each test fills in plain values by hand, calls the function and compares
 * its answer, so no window is opened. Many tests walk a table whose first field is printed when a
 * case fails. The type bar tests also carry an optional HeldResultTypeBar from one call to the
 * next, because what is shown depends on the previous query. Two tests judge by order instead: the
 * signals that ResultRowsModel emits during an update, and the calls that preparePaletteModel
 * makes on a recording model.
 */
#include "core/i18n/AppLocalization.h"
#include "panel/BannerFocus.h"
#include "panel/ContentLayout.h"
#include "panel/EmptyState.h"
#include "panel/FooterContent.h"
#include "panel/PaletteColors.h"
#include "panel/PaletteModel.h"
#include "IdlePaletteModel.h"
#include "panel/ResultRowPresentation.h"
#include "panel/ResultRowsModel.h"
#include "panel/ResultTypeTab.h"
#include "panel/SymbolCatalog.h"
#include "core/secrets/BoundedSecretStoreError.h"
#include "sources/files/DirectPathTarget.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tavrin {
namespace {

// Sets the query and leaves the other fields, the mode included, at their defaults, so a test has
// to set each flag it depends on. The query is taken by value and moved into the state.
PanelViewState local(std::string query) {
    PanelViewState state;
    state.query = std::move(query);
    return state;
}

TEST(EmptyState, ChoosesByModeFilterAndQuery) {
    // Most variants start as a copy of plain, so they differ from it only in the fields set here
    // and a changed answer can be traced to those fields. For example, files and all both offer
    // the filter, but only files selects one type, and that alone turns the diagnosis offer off.
    auto plain = local("zzz");
    auto files = plain;
    files.canFilterLocalResults = true;
    files.localResultFilter = LocalResultFilter::files;
    auto all = plain;
    all.canFilterLocalResults = true;
    auto interpreted = plain;
    interpreted.localSearchInterpretation = "已理解：PDF";
    auto ideograph = local("猫");
    ideograph.isSingleIdeographQuery = true;
    // The blank before the ">" matters: the query must still be answered as a command, with the
    // text about actions instead of the one about names.
    auto command = local(" >zz");
    auto bookmark = local("书签 abc");
    bookmark.isBookmarkScopedQuery = true;
    PanelViewState content;
    content.mode = SearchMode::content;
    PanelViewState web;
    web.mode = SearchMode::web;

    // Only the beginning of the hint is kept in hintStart and compared by prefix, so the rest of a
    // long hint can be reworded without touching the table. The offer field is whether the empty
    // state proposes a diagnosis.
    struct Case {
        const char* name;
        PanelViewState state;
        const char* symbol;
        const char* title;
        const char* hintStart;
        bool offer;
    };
    const Case cases[] = {
        {"plain local", plain, "magnifyingglass", "没有找到名称匹配的项目", "默认只按名称", true},
        {"files tab", files, "doc.fill", "没有找到匹配的文件", "当前类型没有结果", false},
        {"all tab", all, "square.grid.2x2", "没有找到名称匹配的项目", "默认只按名称", true},
        {"interpreted", interpreted, "magnifyingglass", "没有找到符合条件的文件", "这个范围内没有符合条件", false},
        {"one ideograph", ideograph, "magnifyingglass", "没有找到名称匹配的项目", "关键词较短", true},
        {"command", command, "magnifyingglass", "没有找到这样的动作", "菜单命令、文本片段", true},
        {"bookmark scope", bookmark, "bookmark", "没有找到匹配的书签", "可以换成书签标题", true},
        {"content", content, "doc.text.magnifyingglass", "输入文稿中的关键词", "当前候选格式", true},
        {"web", web, "globe", "输入要在网页中搜索的内容", "按下回车才会打开浏览器。", false},
    };
    // The cases are independent, since emptyState works from the state alone. The name is added to
    // each expectation because the loop would otherwise not tell which row failed.
    for (const Case& c : cases) {
        const EmptyState empty = emptyState(c.state);
        EXPECT_EQ(empty.symbol, c.symbol) << c.name;
        EXPECT_EQ(empty.title, c.title) << c.name;
        EXPECT_TRUE(empty.hint.starts_with(c.hintStart)) << c.name << ": " << empty.hint;
        EXPECT_EQ(empty.offersDiagnosis, c.offer) << c.name;
    }
    // The list of formats comes in hintArgument, apart from the hint whose beginning was checked
    // above.
    EXPECT_EQ(emptyState(content).hintArgument, "TXT、Markdown、RTF、DOCX、文本型 PDF");
    // The same states also choose the text for a running search: bookmark scope, content mode and
    // an interpreted query each have their own wording, and a plain query gets the one about
    // names.
    EXPECT_EQ(searchingStatusText(bookmark), "正在搜索本机书签…");
    EXPECT_EQ(searchingStatusText(content), "正在搜文稿正文…");
    EXPECT_EQ(searchingStatusText(interpreted), "正在筛选本机文件…");
    EXPECT_EQ(searchingStatusText(plain), "正在搜索本机名称…");
}

TEST(ContentLayout, StripsAndMainRegion) {
    // One state is changed step by step from here on, so each expectation depends on all the edits
    // above it. Inserting or moving a step changes what the later ones test.
    SearchResultItem row;
    row.id = "app:a";
    auto state = local("a");
    state.localSearchFeedback = "feedback";
    state.notice = "notice";
    state.canFilterLocalResults = true;
    state.results = {row};
    state.calculation = CalculationPresentation{"1+2", "3", "="};
    // All three strips are wanted at once, in this order from the type bar to the notice. The
    // calculation takes the main region although a row is listed as well.
    EXPECT_EQ(contentLayout(state), (ContentLayout{{ContentStrip::resultTypeBar, ContentStrip::feedback, ContentStrip::notice},
                                                   MainRegion::calculation}));
    state.calculation.reset();
    EXPECT_EQ(contentLayout(state).main, MainRegion::results);
    state.isSearching = true;
    EXPECT_EQ(contentLayout(state).main, MainRegion::results) << "listed rows stay while a search runs";
    // With the rows gone and the search still running, the region stays blank at first. Only
    // showsSlowLoading, set next, brings the status text, so a quick search does not flash it.
    state.results.clear();
    EXPECT_EQ(contentLayout(state).main, MainRegion::blank);
    state.showsSlowLoading = true;
    EXPECT_EQ(contentLayout(state).main, MainRegion::searchingStatus);
    // The feedback, the notice and the filter flag are all still set here, yet no strip is
    // expected: in this mode the conversation takes the place of everything the local search left
    // in the state.
    state.mode = SearchMode::ai;
    EXPECT_EQ(contentLayout(state), (ContentLayout{{}, MainRegion::conversation}));
    // Web mode with an empty query does show an empty state, together with the engine strip. The
    // blank region checked below for an empty query therefore belongs to the states that local()
    // builds.
    PanelViewState web;
    web.mode = SearchMode::web;
    EXPECT_EQ(contentLayout(web), (ContentLayout{{ContentStrip::webEngine}, MainRegion::emptyState}));
    // A notice opens the palette before anything is typed: the notice alone, never "nothing found".
    for (const char* query : {"", "  "}) {
        // Two blanks must behave like no text at all, which is why both queries run through the
        // same expectations.
        auto noticeOnly = local(query);
        noticeOnly.notice = "此桌面没有系统托盘";
        EXPECT_TRUE(noticeOnly.isPanelExpanded());
        EXPECT_EQ(contentLayout(noticeOnly), (ContentLayout{{ContentStrip::notice}, MainRegion::blank})) << '"' << query << '"';
        // Neither a running search nor a kept empty state may bring text into the region while the
        // query is blank. Both flags are set together to show that the blank query outranks them.
        noticeOnly.keepsEmptyState = noticeOnly.isSearching = true;
        EXPECT_EQ(contentLayout(noticeOnly).main, MainRegion::blank) << '"' << query << '"';
    }
}

TEST(ResultTypeBar, StaysAsItWasUntilItsRowsAreReplaced) {
    // Builds rows that carry nothing but an id, which is enough here: the ids tell whether the
    // listed rows are still the old ones.
    const auto rows = [](std::vector<std::string> ids) {
        std::vector<SearchResultItem> out;
        for (auto& id : ids) {
            out.emplace_back();
            out.back().id = std::move(id);
        }
        return out;
    };
    // Starts empty and is filled by the first call, which stores the bar that the state offers.
    // This stored bar, with the applications filter and the counts 3, 2, 1, 0, 0, is what the
    // cases below expect to see again or to see gone.
    std::optional<HeldResultTypeBar> held;
    auto offered = local("ma");
    offered.canFilterLocalResults = true;
    offered.localResultFilter = LocalResultFilter::applications;
    offered.localResultCounts = {3, 2, 1, 0, 0};
    // The order is deliberately not alphabetical. The first case lists the same two ids the other
    // way round and must still count as the old rows.
    offered.results = rows({"app:b", "app:a"});
    holdResultTypeBar(offered, held);
    ASSERT_TRUE(held.has_value());

    // The fields up to mode describe the next query's state before the call. The last one tells
    // whether the old bar must be put back into that state or the state must keep what it brought.
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        bool canFilter;
        bool isSearching;
        bool presented;  // this query's rows have been listed
        SearchMode mode;
        bool barShownAsHeld;
    };
    // The old bar stays while the listed ids are all among app:b and app:a and the new query has
    // not presented rows of its own. So app:a alone keeps it, app:a with file:c does not because
    // file:c is new, and app:a with presented set does not because the row is now the new query's
    // answer.
    const Case cases[] = {
        {"a key: the model cleared the bar, the old rows are still listed", {"app:a", "app:b"}, false, false, false,
         SearchMode::local, true},
        {"the search runs over the old rows (query-specific rows already gone)", {"app:a"}, true, true, false,
         SearchMode::local, true},
        {"new rows replaced them", {"app:a", "file:c"}, false, true, false, SearchMode::local, false},
        {"this query's first rows are some of the old ones: its own bar, before its file search ends", {"app:a"},
         true, true, true, SearchMode::local, false},
        {"the list was emptied", {}, false, false, false, SearchMode::local, false},
        {"another mode", {"app:a"}, false, false, false, SearchMode::web, false},
    };
    for (const Case& c : cases) {
        // holdResultTypeBar changes its second argument, so each case works on a copy. Otherwise a
        // case that drops the bar would leave nothing for the next one to hold.
        std::optional<HeldResultTypeBar> copy = held;
        auto state = local("mar");
        state.mode = c.mode;
        state.results = rows(c.ids);
        state.canFilterLocalResults = c.canFilter;
        state.isSearching = c.isSearching;
        state.hasPresentedLocalResults = c.presented;
        // The call works on both arguments: it may write the held bar's filter and counts into the
        // state, and it may replace or empty the copy.
        holdResultTypeBar(state, copy);
        if (c.barShownAsHeld) {
            // In the first case the state came in with canFilterLocalResults false, so a true here
            // can only have been written by the call. The same goes for the filter and the counts,
            // which this state never set.
            EXPECT_TRUE(state.canFilterLocalResults) << c.what;
            EXPECT_EQ(state.localResultFilter, LocalResultFilter::applications) << c.what;
            EXPECT_EQ(state.localResultCounts, offered.localResultCounts) << c.what;
            EXPECT_EQ(contentLayout(state).strips, std::vector{ContentStrip::resultTypeBar}) << c.what;
        } else {
            // Without the old bar the state keeps its own flag and the default filter. The copy
            // follows that flag: a query that offers a bar leaves its own one stored, and one that
            // offers none leaves nothing stored.
            EXPECT_EQ(state.canFilterLocalResults, c.canFilter) << c.what;
            EXPECT_EQ(state.localResultFilter, LocalResultFilter::all) << c.what;
            EXPECT_EQ(copy.has_value(), c.canFilter) << c.what;
        }
    }

    // Uses held itself and not a copy. It still contains the first query's bar, because the cases
    // above changed only their copies, so the expectations below show the counts 3, 2, 1 being
    // replaced by 1, 1, 0.
    auto finished = local("mar");
    finished.results = rows({"app:a"});
    finished.canFilterLocalResults = true;
    finished.hasPresentedLocalResults = true;
    finished.localResultCounts = {1, 1, 0, 0, 0};
    holdResultTypeBar(finished, held);
    EXPECT_EQ(finished.localResultCounts[1], 1) << "a finished search shows its own counts";
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->counts, finished.localResultCounts);
}

// Typing on after a query that found nothing: the bar and the empty state
// stay as they were until the new query lists rows or its search ends,
// instead of the bar vanishing on the key and the region blanking while the
// search runs.
TEST(ResultTypeBar, AnEmptyListKeepsItsBarAndEmptyStateUntilTheNextAnswer) {
    std::optional<HeldResultTypeBar> held;
    // The bar is stored together with an empty list this time. An empty list that follows is then
    // the same list, unlike in the test above, where emptying a list that had rows ended the hold.
    auto nothing = local("zq");
    nothing.canFilterLocalResults = true;
    nothing.localResultCounts = {0, 0, 0, 0, 0};
    holdResultTypeBar(nothing, held);
    ASSERT_EQ(contentLayout(nothing).main, MainRegion::emptyState);

    // The booleans are copied into the state's fields below, with slow going to showsSlowLoading.
    // The last two fields are what the layout must then contain.
    struct Step {
        const char* what;
        bool scheduled, canFilter, isSearching, presented, slow;
        std::vector<std::string> ids;
        bool barShown;
        MainRegion main;
    };
    // The steps read like a timeline, but each one starts from a fresh state and from the bar
    // stored above, so none depends on the one before. In the first step canFilter is false and
    // the bar shows only because a search is scheduled; in the last step nothing is scheduled or
    // running, and the same false value leaves no bar.
    const Step steps[] = {
        {"the key: the search waits for the typing pause", true, false, false, false, false, {}, true,
         MainRegion::emptyState},
        {"the search runs", true, true, true, false, false, {}, true, MainRegion::emptyState},
        {"its first answer lists nothing, the file search goes on", true, true, true, true, false, {}, true,
         MainRegion::emptyState},
        {"after a while the search says it is still looking", false, true, true, true, true, {}, true,
         MainRegion::searchingStatus},
        {"the search ended without rows", false, true, false, true, false, {}, true, MainRegion::emptyState},
        {"rows came", false, true, true, true, false, {"file:a"}, true, MainRegion::results},
        {"a search that offers no bar (an action search) ended", false, false, false, false, false, {}, false,
         MainRegion::emptyState},
    };
    for (const Step& step : steps) {
        std::optional<HeldResultTypeBar> copy = held;
        auto state = local("zqx");
        state.isSearchScheduled = step.scheduled;
        state.canFilterLocalResults = step.canFilter;
        state.isSearching = step.isSearching;
        state.hasPresentedLocalResults = step.presented;
        state.showsSlowLoading = step.slow;
        // Only the step with an id gets here. It gives the state a row and counts of its own, so
        // the main region turns from the empty state to the results.
        for (const auto& id : step.ids) {
            state.results.emplace_back();
            state.results.back().id = id;
            state.localResultCounts = {1, 0, 1, 0, 0};
        }
        // Has to run before contentLayout, which reads the state as this call leaves it. In the
        // first step the state offers no bar itself, so a layout computed earlier would lack the
        // strip.
        holdResultTypeBar(state, copy);
        const ContentLayout layout = contentLayout(state);
        EXPECT_EQ(layout.strips == std::vector{ContentStrip::resultTypeBar}, step.barShown) << step.what;
        EXPECT_EQ(layout.main, step.main) << step.what;
    }

    // A scheduled search kept the bar in the first step above. Here the query is empty, and that
    // wins: the state gets no bar and the stored one is dropped too, so it cannot return with a
    // later query.
    auto cleared = local("");
    cleared.isSearchScheduled = true;
    holdResultTypeBar(cleared, held);
    EXPECT_FALSE(cleared.canFilterLocalResults) << "an empty query searches nothing: no bar is held";
    EXPECT_FALSE(held.has_value());
}

TEST(FooterContent, StopButtonsAndHints) {
    PanelViewState ai;
    ai.mode = SearchMode::ai;
    // While the answer is streaming the footer offers to stop it; once the phase is completed the
    // key hints are checked.
    ai.aiStreamPhase = AIStreamPhase::streaming;
    EXPECT_EQ(footerContent(ai).stop, FooterStop::aiAnswer);
    ai.aiStreamPhase = AIStreamPhase::completed;
    EXPECT_EQ(footerContent(ai).keyHints, (std::vector<std::string>{"↑↓ 选择", "↩ 执行"}));
    auto cloud = local("abc");
    cloud.cloudPhase = CloudUnderstandingPhase::requesting;
    EXPECT_EQ(footerContent(cloud).stopTitle, "停止");
    // For a shown calculation Return is described as copying the result, not as executing. The
    // order of the hints is part of the expectation.
    auto calc = local("1+2");
    calc.calculation = CalculationPresentation{"1+2", "3", "="};
    calc.canFilterLocalResults = true;
    EXPECT_EQ(footerContent(calc).keyHints,
              (std::vector<std::string>{"↑↓ 选择", "↩ 复制结果", "Alt+1–5 分类", "Ctrl+K 操作"}));
}

TEST(SearchEndAnnouncement, SpeaksTheSelectedRowOnceTheSearchEnds) {
    SearchResultItem row;
    // The title contains a line break and a right-to-left override (U+202E). The spoken text must
    // have a blank for the first and nothing for the second, so that it reads "Fire fox".
    row.title = "Fire\nfox\u202E";
    row.kind = SearchResultKind::application;
    // The first two arguments say whether a search was running before and whether one is running
    // now. Only the change from true to false with a selected row speaks, so a later update of the
    // same finished search does not repeat it.
    EXPECT_EQ(searchEndAnnouncement(true, false, &row), (SearchEndAnnouncement{"Fire fox", "应用"}));
    EXPECT_FALSE(searchEndAnnouncement(true, true, &row)) << "still searching";
    EXPECT_FALSE(searchEndAnnouncement(false, false, &row)) << "it had ended before";
    EXPECT_FALSE(searchEndAnnouncement(true, false, nullptr)) << "no rows";
}

TEST(BannerFocus, TargetFollowsTheBanners) {
    // The conditions pile up: each step adds one and clears none, so every new answer outranks all
    // the earlier ones. Read from top to bottom the expectations are the order of precedence, from
    // cloud as the weakest to original as the strongest.
    auto state = local(">open");
    EXPECT_FALSE(bannerFocusTarget(state));
    state.isCloudSemanticEnhancementEligible = true;
    EXPECT_EQ(bannerFocusTarget(state), BannerFocus::cloud);
    state.intentPhase = IntentPhase::resolved;
    EXPECT_EQ(bannerFocusTarget(state), BannerFocus::intentOriginal);
    state.canExecuteResolvedIntentPlan = true;
    EXPECT_EQ(bannerFocusTarget(state), BannerFocus::intentExecute);
    // Two fields are set for this one step, an interpretation and untrusted menu commands. The
    // resolved plan that can be executed is still in place and has to give way.
    state.localSearchInterpretation = "已理解：命令";
    state.menuCommandsTrusted = false;
    EXPECT_EQ(bannerFocusTarget(state), BannerFocus::accessibility);
    state.canSearchOriginalLocalText = true;
    EXPECT_EQ(bannerFocusTarget(state), BannerFocus::original);
}

TEST(ResultRow, PrimaryActionAndIcons) {
    struct Case {
        const char* id;
        SearchResultKind kind;
        bool snippet;
        const char* title;
    };
    // The third row carries a bookmark's id prefix but the kind action, and must get the general
    // action title: the prefix alone does not make a bookmark. For the direct path the title names
    // the file manager, while an application is simply opened.
    const Case cases[] = {
        {"browser-bookmark:x", SearchResultKind::browserBookmark, false, "用默认浏览器打开书签"},
        {"action:snippet:x", SearchResultKind::action, true, "复制片段"},
        {"browser-bookmark:y", SearchResultKind::action, false, "执行动作"},
        {"website-shortcut:gh", SearchResultKind::webAction, false, "在默认浏览器打开"},
        {"direct-path:/tmp", SearchResultKind::folder, false, "在文件管理器中打开"},
        {"system-setting:net", SearchResultKind::systemSetting, false, "打开系统设置"},
        {"app:firefox", SearchResultKind::application, false, "打开"},
    };
    for (const Case& c : cases) {
        SearchResultItem item;
        item.id = c.id;
        item.kind = c.kind;
        // Only the snippet case carries an action value; the others leave it unset, so their
        // titles have to come from the remaining fields.
        if (c.snippet) item.action = SnippetAction{};
        EXPECT_EQ(primaryActionTitle(item), c.title) << c.id;
    }
    // This row and the application below both have a file URL, but only the application shows a
    // file icon. The kind decides, not the URL's scheme.
    SearchResultItem web;
    web.kind = SearchResultKind::webAction;
    web.url = Url::parse("file:///tmp/x.html");
    EXPECT_FALSE(showsFileIcon(web));
    EXPECT_EQ(rowSymbol(web), "arrow.up.right.square");
    SearchResultItem app;
    app.kind = SearchResultKind::application;
    app.url = Url::parse("file:///usr/share/applications/firefox.desktop");
    EXPECT_TRUE(showsFileIcon(app));
    SearchResultItem action;
    action.kind = SearchResultKind::action;
    // An action that names its own image is drawn with that image.
    action.actionSystemImage = "link";
    EXPECT_EQ(rowSymbol(action), "link");
    SearchResultItem content;
    content.kind = SearchResultKind::file;
    // The subtitle is a sentence of the program and may be translated, while the title of a file
    // is its name and must stay as it is.
    content.subtitle = "系统索引显示正文命中“合同”";
    EXPECT_TRUE(localisesSubtitle(content));
    EXPECT_FALSE(localisesTitle(content));
    // A standard folder is named from our table; a folder on disk that
    // happens to carry the same name keeps it.
    SearchResultItem desktop;
    desktop.id = "standard-directory:desktop";
    desktop.kind = SearchResultKind::folder;
    desktop.title = "桌面";
    EXPECT_TRUE(localisesTitle(desktop));
}

// Program texts around untrusted names reach English; the names stay as they are.
TEST(ResultRow, EnglishFramesProgramTextsAndKeepsNames) {
    testing::FakePreferences preferences;
    // The language is chosen before AppLocalization is built from these preferences.
    preferences.setString("appLanguage", "en");
    // Loads the real English table from the resource folder, so the expectations below fail when a
    // translation is removed or reworded there.
    const auto loaded = StringTable::loadFolder(std::filesystem::path(TAVRIN_RESOURCE_DIR) / "i18n" / "en");
    const AppLocalization l10n(preferences, std::make_shared<StringTable>(loaded.table),
                               [](std::string_view) { return std::optional<std::string>(); });
    // The folder's name is itself a Chinese word that the program has a text for. The sentence
    // around it must become English while the quoted name is kept.
    const auto typedPath = DirectPathTarget{Url::fromFilePath("/home/u/桌面"), SearchResultKind::folder}.searchResult();
    const auto row = ResultRowsModel::present({typedPath}, 0, 0, l10n, QString());
    EXPECT_EQ(row.title.toStdString(), "Open “桌面” in the file manager");
    EXPECT_EQ(row.reason.toStdString(), "Full path · press Return to open");
    EXPECT_EQ(l10n.localizedComposite("已理解：打开「下载」"), "Understood: open “下载”");
    // Looks for UTF-8 lead bytes from 0xE4 to 0xE9, which begin the characters U+4000 to U+9FFF
    // and so the common Han ones; 读 for example starts with 0xE8. Continuation bytes stay below
    // 0xC0 and curly quotes start with 0xE2, so neither matches. The cast is needed because a
    // signed char would make these bytes negative.
    auto hasHan = [](const std::string& text) {
        return std::ranges::any_of(text, [](char c) { return (unsigned char)c >= 0xE4 && (unsigned char)c <= 0xE9; });
    };
    // One timeout is a whole number and one a fraction, so the translation has to recognise the
    // sentence with either form of number in it.
    for (const auto& error : {platform::BoundedSecretStoreError::readTimedOut(2),
                              platform::BoundedSecretStoreError::containsTimedOut(2.5),
                              platform::BoundedSecretStoreError::operationPending()}) {
        const auto english = l10n.localizedComposite(describe(error));
        EXPECT_FALSE(hasHan(english)) << english;
    }
}

TEST(ResultRow, OneSectionHeadPerRunOfSuggestions) {
    std::vector<SearchResultItem> rows(5);
    // Row 0 is direct, rows 1 and 2 are suggestions, row 3 is direct again and row 4 is a
    // suggestion. Heads are expected at 1 and 4 only, since row 2 follows another suggestion.
    const SearchMatchConfidence pattern[] = {SearchMatchConfidence::direct, SearchMatchConfidence::suggestion,
                                             SearchMatchConfidence::suggestion, SearchMatchConfidence::direct,
                                             SearchMatchConfidence::suggestion};
    for (int i = 0; i < 5; ++i) rows[std::size_t(i)].confidence = pattern[i];
    std::vector<int> heads;
    // Runs from one before the first row to one past the last. Both positions lie outside the list
    // and must answer false instead of reading a row.
    for (int i = -1; i <= 5; ++i) {
        if (startsSuggestionSection(rows, i)) heads.push_back(i);
    }
    EXPECT_EQ(heads, (std::vector<int>{1, 4}));
}

// The next query's rows take the list's places: no reset (which rebuilt
// every row item, an empty list in between), only changed places redrawn.
TEST(ResultRows, UpdateKeepsThePlacesAndAnnouncesOnlyWhatChanged) {
    // The id also serves as the title, so another id at a place means another text to draw there.
    const auto rows = [](std::vector<std::string> ids) {
        std::vector<SearchResultItem> out;
        for (auto& id : ids) {
            out.emplace_back();
            out.back().id = id;
            out.back().title = id;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::string> before, after;
        int selectionBefore, selectionAfter;
        std::string events;  // in order: "c<first>-<last>" changed, "+<first>-<last>" inserted, "-<first>-<last>" removed
    };
    // The moved selection gives two separate changes, for rows 0 and 2, and row 1 between them is
    // left alone. A longer list first announces the changed place 1 and then inserts 2 to 3; a
    // shorter one first removes 2 to 3 and then announces 0 to 1, so no change is announced for a
    // row about to go.
    const Case cases[] = {
        {"same rows, selection moves", {"a", "b", "c"}, {"a", "b", "c"}, 0, 2, "c0-0 c2-2 "},
        {"a longer list", {"a", "b"}, {"a", "x", "y", "z"}, 0, 0, "c1-1 +2-3 "},
        {"a shorter list", {"a", "b", "c", "d"}, {"x", "b"}, 0, 0, "-2-3 c0-1 "},
        {"from nothing", {}, {"a", "b"}, 0, 0, "+0-1 "},
        {"to nothing", {"a", "b"}, {}, 0, 0, "-0-1 "},
        {"nothing changed", {"a", "b"}, {"a", "b"}, 1, 1, ""},
    };
    testing::FakePreferences preferences;
    const AppLocalization l10n(preferences);
    for (const Case& c : cases) {
        ResultRowsModel model(l10n);
        // Fills the model before any signal is connected, so the events of this first update are
        // not recorded.
        model.update(rows(c.before), c.selectionBefore, "#000000");
        std::string events;
        const auto span = [](const QModelIndex& first, const QModelIndex& last) {
            return std::to_string(first.row()) + "-" + std::to_string(last.row()) + " ";
        };
        // No expected text contains "reset", so this connection exists to make a reset fail the
        // comparison.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { events += "reset "; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b) { events += "c" + span(a, b); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int a, int b) {
            events += "+" + std::to_string(a) + "-" + std::to_string(b) + " ";
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int a, int b) {
            events += "-" + std::to_string(a) + "-" + std::to_string(b) + " ";
        });
        // The last argument is the same as in the first update, so only the rows and the selection
        // can cause a change.
        model.update(rows(c.after), c.selectionAfter, "#000000");
        EXPECT_EQ(events, c.events) << c.what;
        // Asserted, not just expected, because the loop below uses the model's count to index
        // c.after.
        ASSERT_EQ(model.count(), static_cast<int>(c.after.size())) << c.what;
        for (int i = 0; i < model.count(); ++i) {
            EXPECT_EQ(model.data(model.index(i), ResultRowsModel::IdRole).toString().toStdString(),
                      c.after[static_cast<std::size_t>(i)])
                << c.what;
        }
    }
}

TEST(SymbolCatalog, EverySymbolTheViewsUseIsBundled) {
    const std::filesystem::path folder = std::filesystem::path(TAVRIN_RESOURCE_DIR) / "panel" / "symbols";
    // Collects names from three sources: the fixed list, the symbol of each kind and those of the
    // diagnosis with its actions. The kinds and causes are written out by hand, so a new
    // enumerator is checked only once it is added to these loops.
    std::vector<std::string> used = paletteSymbolNames();
    for (auto kind : {SearchResultKind::application, SearchResultKind::systemSetting, SearchResultKind::browserBookmark,
                      SearchResultKind::file, SearchResultKind::folder, SearchResultKind::webAction,
                      SearchResultKind::action, SearchResultKind::information}) {
        used.push_back(kindSymbol(kind));
    }
    for (auto cause : {SearchDiagnosticCause::available, SearchDiagnosticCause::outsideScope,
                       SearchDiagnosticCause::excluded, SearchDiagnosticCause::notIndexed,
                       SearchDiagnosticCause::permission, SearchDiagnosticCause::notFound,
                       SearchDiagnosticCause::contentIndex, SearchDiagnosticCause::scanIncomplete}) {
        used.push_back(diagnosisSymbol(cause));
        for (const auto& action : diagnosisActions(cause)) used.push_back(action.symbol);
    }
    // A name has to pass twice: the catalog must know it and its file must exist in the resource
    // folder. Either one can be forgotten when a symbol is added.
    for (const std::string& name : used) {
        EXPECT_TRUE(isBundledSymbol(name)) << name;
        EXPECT_TRUE(std::filesystem::exists(folder / symbolFileName(name))) << name;
    }
    // A name outside the catalog gets the question mark's file, so a caller still receives a file
    // name it can use.
    EXPECT_EQ(symbolFileName("no.such.symbol"), "questionmark.circle.svg");
}

TEST(PaletteColors, AppearanceAndTints) {
    // True selects the dark background and false the light one.
    EXPECT_EQ(paletteBackgroundColor(true).hexName(), "#1c1c1f");
    EXPECT_EQ(paletteBackgroundColor(false).hexName(), "#fafafa");
    EXPECT_EQ(modeTint(SearchMode::web).red, 0.0);
    EXPECT_EQ(modeTint(SearchMode::local).hexName(), "#1c59b8");
}

// Writes each call it receives into calls as a short text, in order, and does nothing else with
// it. A test sets pending and resumes first to choose what the two questions answer, then compares
// the whole list, so a call too many or in another place fails as well.
class RecordingModel : public testing::IdlePaletteModel {
public:
    std::optional<std::string> pending;
    bool resumes = false;
    std::vector<std::string> calls;

    std::optional<std::string> takePendingRestoredLocalQuery() override {
        calls.push_back("take");
        // Hands the query out once and leaves nothing behind, so a second call would get no query.
        return std::exchange(pending, std::nullopt);
    }
    void resetForPresentation(SearchMode mode) override { calls.push_back("reset:" + std::string(toString(mode))); }
    bool resumeDismissedLocalSearch() override {
        calls.push_back("resume");
        return resumes;
    }
    void restoreQueryAwaitingSubmission(const std::string& text) override { calls.push_back("restore:" + text); }
    void updateFrontmostProcessID(std::optional<std::int32_t> id) override {
        // A missing process id is written as "none", which keeps a call without an id apart from
        // no call at all.
        calls.push_back("front:" + (id ? std::to_string(*id) : std::string("none")));
    }
    void requestFocus() override { calls.push_back("focus"); }
};

TEST(PaletteModel, PreparationForEachKindOfShow) {
    using V = std::vector<std::string>;
    // Nothing is pending and nothing can be resumed, so both questions are asked before the model
    // is reset. The process id is passed on last, as in every kind of show here.
    RecordingModel fresh;
    preparePaletteModel(fresh, SearchMode::local, 42);
    EXPECT_EQ(fresh.calls, (V{"take", "resume", "reset:local", "front:42"}));
    // When the dismissed search is resumed there must be no reset, which would discard what was
    // just brought back.
    RecordingModel resumed;
    resumed.resumes = true;
    preparePaletteModel(resumed, SearchMode::local, std::nullopt);
    EXPECT_EQ(resumed.calls, (V{"take", "resume", "front:none"}));
    // A pending query takes precedence, so resuming is not even tried. The reset comes before the
    // restore, because the other way round it would clear the text just put in.
    RecordingModel restored;
    restored.pending = "合同";
    preparePaletteModel(restored, SearchMode::local, 7);
    EXPECT_EQ(restored.calls, (V{"take", "reset:local", "restore:合同", "focus", "front:7"}));
    // Showing another mode must not ask for the pending query: taking it would use it up, and it
    // has to be there for the next local show.
    RecordingModel ai;
    ai.pending = "kept for a local show";
    preparePaletteModel(ai, SearchMode::ai, 7);
    EXPECT_EQ(ai.calls, (V{"reset:ai", "front:7"}));
}

}  // namespace
}  // namespace tavrin
