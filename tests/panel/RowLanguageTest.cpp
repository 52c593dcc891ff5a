// An English palette speaks English in every text of its own: one row of
// each kind, made by the model over the real sources where a source writes
// the row's texts (matcher reasons, bookmark and settings rows, pins,
// understood file queries, web searches), is drawn by the row presenter in
// English, and so is every text the palette's views receive around it
// (banners, the engine menu, the actions menu, the file details card). Only
// the user's own data (names, titles, paths, what was typed) may be Chinese.
#include "ai/config/AIConfiguration.h"
#include "ai/config/AIProfile.h"
#include "core/i18n/AppLocalization.h"
#include "panel/PanelPresentationMap.h"
#include "panel/ResultRowsModel.h"
#include "panel/SearchAppModelPalette.h"
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/LocalSearchScopeRoot.h"
#include "support/model/ModelHarness.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <functional>
#include <optional>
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

// The text with every piece of the user's data taken out, longest first
// (a name holds the query that found it).
QString withoutUserData(QString text, std::vector<std::string> userData) {
    std::ranges::sort(userData, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& piece : userData) text.remove(QString::fromStdString(piece));
    return text;
}

// Every text in a presentation map the views bind to, with where it sits.
void collectTexts(const QVariant& value, const QString& where, std::vector<std::pair<QString, QString>>& out) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) collectTexts(it.value(), where + "." + it.key(), out);
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) collectTexts(list[i], where + "[" + QString::number(i) + "]", out);
        break;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        for (qsizetype i = 0; i < list.size(); ++i) out.emplace_back(where + "[" + QString::number(i) + "]", list[i]);
        break;
    }
    case QMetaType::QString: out.emplace_back(where, value.toString()); break;
    default: break;
    }
}

void expectNoChineseOfItsOwn(const QVariantMap& presentation, const std::vector<std::string>& userData,
                             const char* when) {
    std::vector<std::pair<QString, QString>> texts;
    collectTexts(presentation, "palette", texts);
    for (const auto& [where, text] : texts) {
        EXPECT_FALSE(hasCjk(withoutUserData(text, userData)))
            << when << ", " << where.toStdString() << ": " << text.toStdString();
    }
}

// A file row as the directory index gives it for an understood query
// without a name: its reason is the query's conditions. A path without a
// leading "/" lies in the harness's folder, where the desktop is.
std::function<void(ModelHarness&)> browsedFile(std::string where) {
    return [where](ModelHarness& h) {
        const std::filesystem::path desktopFolder = h.folder / "Desktop";
        std::filesystem::create_directories(desktopFolder);
        const std::string path = where.starts_with('/') ? where : (h.folder / where).string();
        h.directoryIndex->answer = [path](const std::string&, const LocalItemFilter* filter) {
            SearchResultItem row;
            row.id = "file:" + path;
            row.title = path.substr(path.rfind('/') + 1);
            row.subtitle = path.substr(0, path.rfind('/'));
            row.kind = SearchResultKind::file;
            row.url = Url::fromFilePath(path);
            row.reason = filter ? filter->interpretationText() : std::string("名称包含搜索词");
            row.score = 500;
            row.contentModificationDate = std::chrono::system_clock::now();
            return std::vector<SearchResultItem>{row};
        };
        const Url desktop = Url::fromFilePath(desktopFolder.native());
        h.scopes->included = {desktop};
        h.scopes->roots = {LocalSearchScopeRoot{.id = "builtin:desktop", .displayName = "桌面", .url = desktop,
                                                .aliases = {"桌面", "Desktop"}}};
    };
}

// The AI service a query without results offers to ask: a local Ollama.
void askOllama(ModelHarness& h) {
    h.aiConfiguration->name = "我的配置";
    h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::ollama);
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
    std::optional<SearchResultKind> rowKind;  // nothing: a query without results
    const char* kindLabel;                    // in English
    std::vector<std::string> userData;        // names the user's things carry, what the user typed
    bool pinned = false;
    const char* reason = nullptr;             // in English, where the case is about it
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
        {"understood file query: a date and a type", browsedFile("/home/u/文稿/方案.pdf"), "最近 7 天修改的 PDF",
         SearchResultKind::file, "File", {"方案.pdf", "/home/u/文稿"}, false, "Modified: Last 7 days · PDF documents"},
        {"understood file query: a date", browsedFile("/home/u/文稿/周报.docx"), "今天修改的文件",
         SearchResultKind::file, "File", {"周报.docx", "/home/u/文稿"}, false, "Modified: Today · Files"},
        {"understood file query: a location", browsedFile("Desktop/笔记.txt"), "桌面上的 txt 文件",
         SearchResultKind::file, "File", {"笔记.txt"}, false, "Location “Desktop” · TXT documents"},
        {"web search with Baidu", [](ModelHarness& h) {
             h.model().switchMode(SearchMode::web);
             h.model().setWebEngine(WebSearchEngine::builtIns()[0]);
         },
         "猫咪", SearchResultKind::webAction, "Web", {"猫咪"}},
        {"web search with a user's engine", [](ModelHarness& h) {
             h.model().switchMode(SearchMode::web);
             h.model().setWebEngine(*WebSearchEngine::customEngine("custom:A", "我的引擎", "https://s.example.com/?q={query}"));
         },
         "猫咪", SearchResultKind::webAction, "Web", {"猫咪", "我的引擎"}},
        {"web search named in the query", {}, "用必应搜索 github", SearchResultKind::webAction, "Web", {}},
        {"site search named in the query", {}, "在知乎上搜一下 显卡", SearchResultKind::webAction, "Web", {"显卡"}},
        {"a built-in site", {}, "打开知乎", SearchResultKind::webAction, "Web", {}},
        {"nothing found, a local AI to ask", askOllama, "zqxj 报表", std::nullopt, "", {"zqxj 报表", "我的配置"}},
        {"nothing found in bookmarks, a local AI to ask", askOllama, "书签：zqxj", std::nullopt, "",
         {"zqxj", "我的配置"}},
        {"a conversation with a local AI", [](ModelHarness& h) {
             askOllama(h);
             h.model().switchMode(SearchMode::ai);
         },
         "", std::nullopt, "", {"我的配置"}},
        {"a conversation with the AI profile the program made", [](ModelHarness& h) {
             h.aiConfiguration->aiConfiguration = AIConfiguration::defaults(AIProviderKind::ollama);
             h.model().switchMode(SearchMode::ai);
         },
         "", std::nullopt, "", {}},
        {"web mode before typing", [](ModelHarness& h) {
             h.model().switchMode(SearchMode::web);
             h.model().setWebEngine(WebSearchEngine::builtIns()[2]);
         },
         "", std::nullopt, "", {}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.kind);
        ModelHarness h([](testing::FakePreferences& defaults) { defaults.setString("appLanguage", "en"); });
        ASSERT_TRUE(h.localization->isEnglish());
        SearchAppModelPalette palette(h.model(), h.main);
        // The AI profile a first start creates: its name is the program's.
        h.aiConfiguration->name = std::string(AIProfile::defaultName);
        if (c.arrange) c.arrange(h);
        h.type(c.query);
        h.advance(1s);  // the typing delay
        h.advance(1s);  // the file-name search's batch
        if (c.pinned && !h.state().results.get().empty()) {
            h.model().services().pinnedResultStore->togglePin(h.state().results.get().front().id);
            h.model().scheduleSearch(true);
            h.advance(1s);
        }
        const auto presentation = [&] { return panelPresentationMap(palette.viewState(), *h.localization, false); };
        // Around the rows: the query as typed is the user's too.
        std::vector<std::string> userData = {c.query};
        userData.insert(userData.end(), c.userData.begin(), c.userData.end());
        expectNoChineseOfItsOwn(presentation(), userData, "as typed");
        const auto rows = h.state().results.get();
        if (!c.rowKind) {
            EXPECT_TRUE(rows.empty()) << rows.size() << " rows";
            continue;
        }
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) {
            return row.kind == *c.rowKind && row.isPinned == c.pinned;
        });
        ASSERT_NE(found, rows.end()) << rows.size() << " rows, none of this kind";
        const auto index = static_cast<int>(found - rows.begin());
        const ResultRowView view = ResultRowsModel::present(rows, index, index, *h.localization, QStringLiteral("blue"));
        EXPECT_EQ(view.kindLabel.toStdString(), c.kindLabel);
        if (c.reason) {
            EXPECT_EQ(view.reason.toStdString(), c.reason);
        }
        for (const auto& [field, text] : {std::pair{"title", view.title}, {"subtitle", view.subtitle},
                                          {"kind", view.kindLabel}, {"reason", view.reason},
                                          {"spoken name", view.accessibleName}, {"spoken hint", view.accessibleHint}}) {
            EXPECT_FALSE(hasCjk(withoutUserData(text, c.userData))) << field << ": " << text.toStdString();
        }
        // The row's actions menu, and a file's details card.
        h.model().showActions(index);
        h.pump();
        expectNoChineseOfItsOwn(presentation(), userData, "actions menu");
        if (found->isLocalFileResult()) {
            h.model().showFileDetails(*found);
            h.pump();
            expectNoChineseOfItsOwn(presentation(), userData, "file details");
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
