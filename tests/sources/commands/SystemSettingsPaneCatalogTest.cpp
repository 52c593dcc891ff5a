// The settings-pane catalog: which panes it offers, how a query is cleaned,
// and how titles and aliases rank.

#include "sources/commands/SystemSettingsPaneCatalog.h"

#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::runToEnd;

// Checks the catalog from its fixed table to the rows a query returns. The Catalog helper feeds it
// an invented set of installed panes and counts the scans, and runToEnd drives its tasks on a
// manual executor. A query is first cleaned of words such as "open" and "settings", then matched
// against the titles and aliases of installed panes; recommendations skip the matching and take
// ids directly. The ranking helper only turns rows into text for failure messages.
std::vector<std::string> ranking(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id + "=" + std::to_string(row.score) + " " + row.reason);
    return out;
}

// The catalog is declared last because its constructor takes the executor, and the scan callback
// counts in scans through this. A copy would go on counting in the original.
struct Catalog {
    explicit Catalog(std::set<std::string> installed)
        : catalog(executor, [this, installed] {
              ++scans;
              return installed;
          }) {}
    std::vector<SearchResultItem> search(std::string query, std::size_t limit = 12) {
        return runToEnd(executor, catalog.search(std::move(query), limit));
    }
    ManualExecutor executor;
    int scans = 0;
    SystemSettingsPaneCatalog catalog;
};

std::set<std::string> allPanes() {
    std::set<std::string> ids;
    for (const auto& d : SystemSettingsPaneCatalog::descriptors()) ids.insert(d.id);
    return ids;
}

TEST(SystemSettingsPaneCatalog, TableFollowsTheSettingIDs) {
    const auto& table = SystemSettingsPaneCatalog::descriptors();
    ASSERT_EQ(table.size(), cloudSystemSettingIDCount);
    // Position matters as well as content: row i must carry the i-th id, and its text form must
    // convert back to the same id.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].semanticID, allCloudSystemSettingIDs()[i]);
        EXPECT_EQ(table[i].id, toString(table[i].semanticID));
        EXPECT_EQ(cloudSystemSettingIDFromString(table[i].id), table[i].semanticID);
    }
}

TEST(SystemSettingsPaneCatalog, CleansTheQuery) {
    // An empty result means the query named no particular pane. A lone "打开" is kept as it is,
    // though the same word is removed in front of a name, and "Wi-Fi" keeps its case and hyphen.
    const std::pair<const char*, const char*> cases[] = {
        {"打开蓝牙", "蓝牙"},          {"蓝牙设置", "蓝牙"},         {"打开蓝牙。", "蓝牙"},
        {"打开设置", ""},              {"系统设置", ""},             {"Settings", ""},
        {"SYSTEM PREFERENCES", ""},    {"系统偏好设置", ""},         {"打开", "打开"},
        {"打开设置里的声音", "声音"},  {"进入 显示器 这个设置", "显示器"}, {"Wi-Fi", "Wi-Fi"},
    };
    for (const auto& [query, cleaned] : cases) EXPECT_EQ(SystemSettingsPaneCatalog::cleanedQuery(query), cleaned) << query;
}

TEST(SystemSettingsPaneCatalog, OffersOnlyInstalledPanesAndScansOnce) {
    // The third id has no row in the table, so two panes are left of three.
    Catalog c({"bluetooth", "sound", "not-a-pane"});
    EXPECT_EQ(runToEnd(c.executor, c.catalog.loadPanels()), 2u);
    const auto panels = runToEnd(c.executor, c.catalog.panels());
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].id, "bluetooth");
    EXPECT_EQ(panels[0].aliases, (std::vector<std::string>{"bluetooth", "蓝牙设置"}));
    EXPECT_TRUE(c.search("显示器").empty());
    // loadPanels, panels and search share one scan.
    EXPECT_EQ(c.scans, 1);

    // An empty scan has to be remembered too: two searches, still one scan.
    Catalog none({});
    EXPECT_TRUE(none.search("蓝牙").empty());
    EXPECT_TRUE(none.search("声音").empty());
    EXPECT_EQ(none.scans, 1);
}

TEST(SystemSettingsPaneCatalog, RanksTitlesBeforeAliases) {
    Catalog c(allPanes());
    auto rows = c.search("打开蓝牙");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].id, "system-setting:bluetooth");
    // An exact title match gets 1000 + 60, which keeps it 20 above an exact alias match.
    EXPECT_EQ(rows[0].score, 1060);
    EXPECT_EQ(rows[0].reason, "系统设置名称完全匹配 · 本机");
    EXPECT_EQ(rows[0].url->text(), "lomantis-settings:bluetooth");
    EXPECT_EQ(rows[0].kind, SearchResultKind::systemSetting);
    EXPECT_EQ(rows[0].subtitle, "在桌面设置中打开 · 本机已安装");

    rows = c.search("wallpaper");  // only an alias matches: 1000 - 20 + 60
    ASSERT_FALSE(rows.empty()) << ::testing::PrintToString(ranking(rows));
    EXPECT_EQ(rows[0].id, "system-setting:wallpaper");
    EXPECT_EQ(rows[0].score, 1040);
    EXPECT_EQ(rows[0].reason, "设置别名匹配：wallpaper · 本机");

    rows = c.search("wallpapr");  // a typo in the alias
    ASSERT_FALSE(rows.empty()) << ::testing::PrintToString(ranking(rows));
    EXPECT_EQ(rows[0].id, "system-setting:wallpaper");
    // The missing letter still finds the pane, but the row is marked as a suggestion and its
    // reason names the alias that was meant.
    EXPECT_EQ(rows[0].confidence, SearchMatchConfidence::suggestion);
    EXPECT_EQ(rows[0].reason, "可能是设置名称输入错误：wallpaper · 本机");

    // 网 matches many panes: best first, cut to the limit.
    rows = c.search("网", 2);
    EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(ranking(rows));
    EXPECT_EQ(rows[0].id, "system-setting:network") << ::testing::PrintToString(ranking(rows));
    // A limit of 0 gives no rows even for an exact title.
    EXPECT_TRUE(c.search("蓝牙", 0).empty());
}

TEST(SystemSettingsPaneCatalog, RecommendationsKeepTheModelsOrder) {
    Catalog c({"bluetooth", "sound", "display"});
    using ID = CloudSystemSettingID;
    // Traced with limit 2: sound is taken, siri is not installed, the second sound is a repeat,
    // bluetooth fills the last place and display is cut. Skipped ids do not use up the limit.
    const auto rows = runToEnd(c.executor, c.catalog.recommendedResults(
                                               {ID::sound, ID::siri, ID::sound, ID::bluetooth, ID::display}, 2));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "system-setting:sound");
    EXPECT_EQ(rows[1].id, "system-setting:bluetooth");
    EXPECT_EQ(rows[0].score, 1040);
    EXPECT_EQ(rows[0].reason, "联网 AI 推荐 · 本机系统设置目录已校验");
    EXPECT_TRUE(runToEnd(c.executor, c.catalog.recommendedResults({ID::sound}, 0)).empty());
}

}  // namespace
}  // namespace tavrin
