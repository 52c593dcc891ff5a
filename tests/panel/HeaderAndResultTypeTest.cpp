// The palette header (placeholder, mode tabs and their tooltips) and the
// result-type bar, as the views receive them, in Chinese and in English.
#include "core/i18n/AppLocalization.h"
#include "panel/HeaderPresentation.h"
#include "panel/PanelPresentationMap.h"
#include "panel/ResultTypeTab.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A key missing from the map gives an invalid QVariant, which reads here as an empty string, so a
// missing text shows up as a failed comparison and not as a crash.
std::string text(const QVariant& value) { return value.toString().toStdString(); }

// Both presentation tests build their map here with the same third argument, so two maps differ
// only by the state and the language.
QVariantMap presented(const PanelViewState& state, const AppLocalization& l10n) {
    return panelPresentationMap(state, l10n, false);
}

TEST(PaletteHeader, EachModeHasItsPlaceholderTabAndTooltip) {
    // No language is set in these preferences, and the texts expected below are the Chinese ones.
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    struct Row {
        SearchMode mode;
        const char* placeholder;
        const char* title;
        const char* tooltip;
    };
    // The rows stand in tab order, because row i is compared with modeTabs[i] and its tooltip
    // names Ctrl+(i+1): web is row 2, so Ctrl+3.
    const Row rows[] = {
        {SearchMode::local, "搜索名称、路径，或说「用百度搜索…」", "本机", "Tab 循环切换；Ctrl+1 直接切换到本机模式"},
        {SearchMode::content, "搜索文稿正文", "内容", "Tab 循环切换；Ctrl+2 直接切换到内容模式"},
        {SearchMode::web, "输入关键词，回车后用浏览器搜索", "网页", "Tab 循环切换；Ctrl+3 直接切换到网页模式"},
        {SearchMode::ai, "向 AI 提问", "AI", "Tab 循环切换；Ctrl+4 直接切换到AI模式"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(modeTabText(row.mode).placeholder, row.placeholder);
        PanelViewState state;
        state.mode = row.mode;
        state.query = "kept";  // switching modes keeps the text
        const QVariantMap view = presented(state, l10n);
        EXPECT_EQ(text(view["placeholder"]), row.placeholder);
        EXPECT_EQ(text(view["query"]), "kept");
        const QVariantList tabs = view["modeTabs"].toList();
        // An assertion and not an expectation, since the lines below index up to tabs[3] and a
        // shorter list would be read out of range.
        ASSERT_EQ(tabs.size(), 4);
        const QVariantMap tab = tabs[static_cast<int>(i)].toMap();
        EXPECT_EQ(text(tab["title"]), row.title);
        EXPECT_EQ(text(tab["tooltip"]), row.tooltip);
        // Looks at all four tabs, so that exactly one is selected: for web, tab 2 must be true and
        // tabs 0, 1 and 3 false.
        for (int other = 0; other < 4; ++other) {
            EXPECT_EQ(tabs[other].toMap()["selected"].toBool(), other == static_cast<int>(i)) << row.title;
        }
    }
}

TEST(PaletteHeader, EnglishTextsComeFromTheTable) {
    testing::FakePreferences defaults;
    // Set before AppLocalization is built, so the language is already there when the texts are
    // looked up.
    defaults.setString("appLanguage", "en");
    AppLocalization l10n(defaults);
    PanelViewState state;
    state.mode = SearchMode::content;
    const QVariantMap view = presented(state, l10n);
    EXPECT_EQ(text(view["placeholder"]), l10n.localized("搜索文稿正文"));
    // The lookup above would also agree with itself if it handed back the Chinese key
    // untranslated; this line rules that out.
    EXPECT_NE(text(view["placeholder"]), "搜索文稿正文");
    EXPECT_EQ(text(view["settingsTooltip"]), l10n.localized(settingsTooltip));
    EXPECT_EQ(text(view["modeTabs"].toList()[3].toMap()["title"]), "AI");
}

TEST(ResultTypeBar, TabsFollowTheKindsFoundAndTheSelection) {
    testing::FakePreferences defaults;
    AppLocalization l10n(defaults);
    // A search that found only applications, with "文件" selected.
    PanelViewState state;
    state.canFilterLocalResults = true;
    // Counts in the order of the tabs: 3 in all, 3 applications, and no files, folders or
    // bookmarks.
    state.localResultCounts = {3, 3, 0, 0, 0};
    state.localResultFilter = LocalResultFilter::files;
    struct Expected {
        const char* title;
        bool selected, hasResults, enabled;
        const char* tooltip;
    };
    // A tab is enabled when it has results or is selected, while its tooltip depends on the
    // results alone. So "文件", selected with a count of 0, is enabled but says that nothing was
    // found, and "文件夹", with 0 and not selected, is disabled.
    const Expected expected[] = {
        {"全部", false, true, true, "全部（Alt+1）"},
        {"应用", false, true, true, "应用（Alt+2）"},
        {"文件", true, false, true, "这次结果里没有文件"},  // selected: stays enabled
        {"文件夹", false, false, false, "这次结果里没有文件夹"},
        {"书签", false, false, false, "这次结果里没有书签"},
    };
    // The same state is read twice, as typed tabs and as the map for the views, so a field lost
    // between the two is noticed.
    const auto tabs = resultTypeTabs(state);
    const QVariantList presentedTabs = presented(state, l10n)["resultTabs"].toList();
    ASSERT_EQ(tabs.size(), std::size(expected));
    ASSERT_EQ(presentedTabs.size(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(tabs[i].title, e.title);
        // The shortcut numbers start at 1 while the index starts at 0: tab 0 answers to Alt+1.
        EXPECT_EQ(tabs[i].shortcutNumber, static_cast<int>(i) + 1);
        EXPECT_EQ(tabs[i].isSelected, e.selected) << e.title;
        EXPECT_EQ(tabs[i].hasResults, e.hasResults) << e.title;
        EXPECT_EQ(tabs[i].isEnabled, e.enabled) << e.title;
        const QVariantMap tab = presentedTabs[static_cast<int>(i)].toMap();
        EXPECT_EQ(text(tab["tooltip"]), e.tooltip);
        EXPECT_EQ(tab["enabled"].toBool(), e.enabled) << e.title;
    }
    // With nothing found at all, "全部" still has results and names Alt+1.
    state.localResultCounts = {};
    state.localResultFilter = LocalResultFilter::all;
    // Being selected is enough to enable this tab, so it is the tooltip on the next line that
    // shows it counts as having results even at zero.
    EXPECT_TRUE(resultTypeTabs(state)[0].isEnabled);
    EXPECT_EQ(text(presented(state, l10n)["resultTabs"].toList()[0].toMap()["tooltip"]), "全部（Alt+1）");
}

}  // namespace
}  // namespace tavrin
