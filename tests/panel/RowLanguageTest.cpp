// An English palette speaks English in every text of its own: one row of
// each kind, made by the model over the real sources where a source writes
// the row's texts (matcher reasons, bookmark and settings rows, pins), is
// drawn by the row presenter in English and may show Chinese only in the
// user's own data (names, titles, paths).
#include "core/i18n/AppLocalization.h"
#include "panel/PanelPresentationMap.h"
#include "panel/ResultRowsModel.h"
#include "panel/SearchAppModelPalette.h"
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "support/model/ModelHarness.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// Chinese characters (the unified ideographs, their extension A and the
// compatibility block) and the CJK punctuation the program writes.
bool hasCjk(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// The text with every piece of the user's data taken out.
QString withoutUserData(QString text, const std::vector<std::string>& userData) {
    for (const std::string& piece : userData) text.remove(QString::fromStdString(piece));
    return text;
}

std::vector<SearchResultItem> settingsRows(const char* query) {
    ManualExecutor executor;
    SystemSettingsPaneCatalog catalog(executor, [] { return std::set<std::string>{"bluetooth"}; });
    std::vector<SearchResultItem> rows;
    spawn(executor, [&]() -> Task<> { rows = co_await catalog.search(query, 5); });
    executor.runUntilIdle();
    return rows;
}

std::vector<SearchResultItem> bookmarkRows(const char* query) {
    auto index = BrowserBookmarkSearchIndex::build(
        {testing::makeSnapshot(Uuid::random(), {{"GitHub 首页", "https://github.com/", {"常用网站"}}})}, Uuid::random());
    EXPECT_TRUE(index);
    if (!index) return {};
    auto rows = index->search(query);
    return rows ? *rows : std::vector<SearchResultItem>{};
}

struct RowCase {
    const char* kind;
    std::function<void(ModelHarness&)> arrange;
    std::string query;
    SearchResultKind rowKind;
    const char* kindLabel;               // in English
    std::vector<std::string> userData;   // names the user's things carry
    bool pinned = false;
};

TEST(RowLanguage, AnEnglishPaletteShowsNoChineseOfItsOwnInAnyRow) {
    const RowCase cases[] = {
        {"application", [](ModelHarness& h) { h.applicationLocator->add("moban.desktop", "模板大师"); }, "模板大师",
         SearchResultKind::application, "App", {"模板大师"}},
        {"file", [](ModelHarness& h) {
             h.spotlight->script = [](std::string_view) {
                 return std::vector<testing::FakeSpotlightNameSearch::Batch>{
                     {10ms, {testing::fileItem("/home/u/文稿/季度报告.txt")}}};
             };
         },
         "季度报告", SearchResultKind::file, "File", {"季度报告.txt", "/home/u/文稿"}},
        {"folder", [](ModelHarness& h) {
             h.spotlight->script = [](std::string_view) {
                 IndexedItem folder = testing::fileItem("/home/u/项目资料");
                 folder.kind = SearchResultKind::folder;
                 return std::vector<testing::FakeSpotlightNameSearch::Batch>{{10ms, {folder}}};
             };
         },
         "项目资料", SearchResultKind::folder, "Folder", {"项目资料", "/home/u"}},
        {"bookmark", [](ModelHarness& h) { h.bookmarks->rows = bookmarkRows("github"); }, "github",
         SearchResultKind::browserBookmark, "Bookmark", {"GitHub 首页", "常用网站", "Chrome", "Default"}},
        {"bookmark by its domain", [](ModelHarness& h) { h.bookmarks->rows = bookmarkRows("github.com"); }, "github.com",
         SearchResultKind::browserBookmark, "Bookmark", {"GitHub 首页", "常用网站", "Chrome", "Default"}},
        {"pinned", [](ModelHarness& h) { h.applicationLocator->add("moban.desktop", "模板大师"); }, "模板",
         SearchResultKind::application, "App", {"模板大师"}, true},
        {"web", [](ModelHarness& h) { h.model().switchMode(SearchMode::web); }, "weather", SearchResultKind::webAction,
         "Web", {}},
        {"command", [](ModelHarness& h) {
             h.menuCommands->accessible = true;
             h.menuCommands->commands = {MenuCommand::make(4242, {"编辑器菜单", "插入表格"}, true)};
         },
         ">插入表格", SearchResultKind::action, "Action", {"编辑器菜单", "插入表格"}},
        {"snippet", [](ModelHarness& h) {
             h.snippets->snippets.set({LocalSnippet{.id = Uuid::random(), .title = "邮箱签名", .aliases = {"邮箱签名"},
                                                    .body = "此致"}});
         },
         ">邮箱签名", SearchResultKind::action, "Action", {"邮箱签名", "此致"}},
        {"setting", [](ModelHarness& h) { h.settingsCatalog->rows = settingsRows("bluetooth"); }, "bluetooth",
         SearchResultKind::systemSetting, "System Setting", {}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.kind);
        ModelHarness h([](testing::FakePreferences& defaults) { defaults.setString("appLanguage", "en"); });
        ASSERT_TRUE(h.localization->isEnglish());
        c.arrange(h);
        h.type(c.query);
        h.advance(1s);  // the typing delay
        h.advance(1s);  // the file-name search's batch
        if (c.pinned && !h.state().results.get().empty()) {
            h.model().services().pinnedResultStore->togglePin(h.state().results.get().front().id);
            h.model().scheduleSearch(true);
            h.advance(1s);
        }
        const auto& rows = h.state().results.get();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) {
            return row.kind == c.rowKind && row.isPinned == c.pinned;
        });
        ASSERT_NE(found, rows.end()) << rows.size() << " rows, none of this kind";
        const auto index = static_cast<int>(found - rows.begin());
        const ResultRowView view = ResultRowsModel::present(rows, index, index, *h.localization, QStringLiteral("blue"));
        EXPECT_EQ(view.kindLabel.toStdString(), c.kindLabel);
        for (const auto& [field, text] : {std::pair{"title", view.title}, {"subtitle", view.subtitle},
                                          {"kind", view.kindLabel}, {"reason", view.reason},
                                          {"spoken name", view.accessibleName}, {"spoken hint", view.accessibleHint}}) {
            EXPECT_FALSE(hasCjk(withoutUserData(text, c.userData))) << field << ": " << text.toStdString();
        }
    }
}

// The calculation card of an English palette, and what Return copies from it:
// the calculators write Chinese lines (units, "两个日期相差", "时差"), which
// read in English but for what the user typed (a city). A Chinese palette
// shows the calculator's own line.
TEST(RowLanguage, AnEnglishCalculationCardShowsNoChinese) {
    struct CalculationCase {
        const char* query;
        const char* understood;            // in English; null where it depends on the clock
        const char* result;
        std::vector<std::string> userData;  // what the user typed and the line repeats
    };
    const CalculationCase cases[] = {
        {"1+2", "Understood: 1 + 2", "3", {}},
        {"(3 + 4) * 2", "Understood: (3 + 4) × 2", "14", {}},
        {"换算：1 千米 = 米", "Understood: 1 km → m", "1000 m", {}},
        {"换算：10 公里 = 英里", "Understood: 10 km → mi", "6.213712 mi", {}},
        {"换算：1 磅 = 克", "Understood: 1 lb → g", "453.59237 g", {}},
        {"换算：100 摄氏度 = 华氏度", "Understood: 100 °C → °F", "212 °F", {}},
        {"换算：1 GB = MB", "Understood: 1 GB → MB", "1000 MB", {}},
        {"100元打八折", nullptr, "80 yuan", {}},
        {"时区：上海 和 纽约", "Understood: 上海  ↔  纽约", nullptr, {"上海", "纽约"}},
        {"时区：Asia/Kolkata 和 Asia/Kathmandu", nullptr, nullptr, {}},
        {"时区：东京", "Understood: 东京 current time", nullptr, {"东京"}},
        {"日期：2026-01-01 和 2026-01-31 相差", "Understood: Days between the two dates", "30 days", {}},
        {"日期：2026-01-01 和 2026-01-02 相差", "Understood: Days between the two dates", "1 day", {}},
        {"日期：2026-09-29 + 2 周", "Understood: 2026-09-29 + 2 weeks", "2026-10-13", {}},
    };
    for (const CalculationCase& c : cases) {
        SCOPED_TRACE(c.query);
        ModelHarness h([](testing::FakePreferences& defaults) { defaults.setString("appLanguage", "en"); });
        SearchAppModelPalette palette(h.model(), h.main);
        h.type(c.query);
        h.advance(1s);
        ASSERT_TRUE(h.state().calculation.get().has_value());
        const QVariantMap card = panelPresentationMap(palette.viewState(), *h.localization, false)["calculation"].toMap();
        ASSERT_FALSE(card.isEmpty());
        if (c.understood) {
            EXPECT_EQ(card["understood"].toString().toStdString(), c.understood);
        }
        if (c.result) {
            EXPECT_EQ(card["result"].toString().toStdString(), c.result);
        }
        for (auto it = card.begin(); it != card.end(); ++it) {
            if (it.value().typeId() != QMetaType::QString) continue;
            const QString text = it.value().toString();
            EXPECT_FALSE(hasCjk(withoutUserData(text, c.userData))) << it.key().toStdString() << ": " << text.toStdString();
        }
        h.model().copyCalculationResult();
        EXPECT_EQ(h.pasteboard->text.value_or(""), card["result"].toString().toStdString());

        h.localization->setLanguage(AppLanguage::zhHans);
        const QVariantMap chinese = panelPresentationMap(palette.viewState(), *h.localization, false)["calculation"].toMap();
        EXPECT_EQ(chinese["result"].toString().toStdString(), h.state().calculation.get()->result);
        EXPECT_EQ(chinese["understood"].toString().toStdString(), "已理解：" + h.state().calculation.get()->expression);
    }
}

}  // namespace
}  // namespace tavrin
