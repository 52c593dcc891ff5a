/*
 * Runs an application catalog against a fake locator and a hand-set clock, and checks what it
 * lists, how it ranks a query and when it scans again. The fixture owns the clock and shares the
 * locator, and the catalogs read both live, so a test can change the installed applications or the
 * time after a catalog exists. Without a scan executor the scan happens inside the call that needs
 * the list. The background tests pass a manual executor instead, so a call only queues the work
 * and the test decides when each batch runs.
 */
#include "sources/apps/ApplicationCatalog.h"

#include "core/async/ManualExecutor.h"
#include "support/apps/FakeApplicationLocator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::FakeApplicationLocator;

// The prefix keeps a persistence key from ever equalling the id it came from, so a test can tell
// which of the two the catalog used.
std::string fakeKey(std::string_view id) { return "sha256:" + std::string(id); }

// Appended to failure messages, so that a wrong first row is shown together with the whole ranking
// that produced it.
std::string describeRows(const std::vector<SearchResultItem>& rows) {
    std::ostringstream out;
    for (const auto& row : rows) {
        out << "\n  " << row.id << " " << row.score << " " << row.reason << " " << toString(row.confidence);
    }
    return out.str();
}

// The order of the add() calls is the scan order, and tests index into it: position 0 is WeChat, 3
// is Files and 4 is Kate. An application inserted before these shifts the positions, and one added
// anywhere changes the expected counts of 7.
class ApplicationCatalogTest : public ::testing::Test {
protected:
    ApplicationCatalogTest() {
        locator_->add("wechat.desktop", "WeChat", {"微信", "Messenger"});
        locator_->add("google-chrome.desktop", "Google Chrome");
        locator_->add("firefox.desktop", "Firefox");
        locator_->add("org.gnome.Nautilus.desktop", "Files", {"文件"});
        locator_->add("org.kde.kate.desktop", "Kate");
        locator_->add("code.desktop", "Visual Studio Code");
        // Translated for the locale: the untranslated Name is one of its own names.
        locator_->add("org.example.Scribble.desktop", "Scribble").bundle.localizedDisplayName = "涂鸦板";
    }

    // The catalog scans on the caller's path. Its clock callback captures the fixture, so the
    // catalog must not outlive it, and a later change to now_ takes effect at the next call.
    ApplicationCatalog makeCatalog() {
        return ApplicationCatalog({.locator = locator_, .now = [this] { return now_; }, .persistenceKey = fakeKey});
    }

    // The default initializer runs before the constructor body, which is what lets that body call
    // add().
    std::shared_ptr<FakeApplicationLocator> locator_ = std::make_shared<FakeApplicationLocator>();
    // Moves only when a test moves it, so the age of a cached scan does not depend on how long the
    // test takes.
    std::chrono::system_clock::time_point now_{std::chrono::hours(1000)};
};

// Each application keeps its own desktop id; the table's built-in identifier
// brings its aliases, categories and purposes.
TEST_F(ApplicationCatalogTest, MapsLinuxDesktopIdsOntoTheBuiltInProfiles) {
    ApplicationCatalog catalog = makeCatalog();
    const auto items = catalog.scanApplications();
    std::vector<std::string> ids;
    for (const auto& item : *items) ids.push_back(item.indexedItem.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"app:wechat.desktop", "app:google-chrome.desktop", "app:firefox.desktop",
                                             "app:org.gnome.Nautilus.desktop", "app:org.kde.kate.desktop", "app:code.desktop",
                                             "app:org.example.Scribble.desktop"}));
    const ApplicationItem& files = (*items)[3];
    // Three sources meet in this list: the desktop id without its suffix, the locator's own 文件,
    // and Finder and 访达 from the built-in profile. The names are expected in byte order, Latin
    // before Chinese, and the title Files is not among them.
    EXPECT_EQ(files.nameAliases(), (std::vector<std::string>{"Finder", "org.gnome.Nautilus", "文件", "访达"}));
    EXPECT_EQ(files.categories, ApplicationCategorySet{CloudApplicationCategory::fileManager});
    EXPECT_EQ(files.indexedItem.url.text(), "file:///usr/share/applications/org.gnome.Nautilus.desktop");
    // The key is derived from the full catalog id, app: prefix included, not from the bare desktop
    // id.
    EXPECT_EQ(files.indexedItem.persistenceKey, fakeKey("app:org.gnome.Nautilus.desktop"));
    EXPECT_EQ((*items)[1].nameAliases(), (std::vector<std::string>{"Chrome浏览器", "google-chrome", "谷歌浏览器"}));
}

// A name hit gains 20 and an alias hit first loses 30. So "wechat" scores 1000 + 20 = 1020 on the
// title, while 微信 scores 1000 - 30 + 20 = 990 as an alias. A purpose gets no bonus: the 440 passed
// in for 写剧本 comes out as 440.
TEST_F(ApplicationCatalogTest, RanksNamesAliasesPinyinTyposAndPurposes) {
    ApplicationCatalog catalog = makeCatalog();
    // User aliases may be stored under the plain id or under the persistence key. Firefox uses the
    // first form and Kate the second, and both must reach 990.
    const ApplicationAliasDictionary userAliases = {{"app:firefox.desktop", {"狐狸"}},
                                                    {fakeKey("app:org.kde.kate.desktop"), {"小编辑"}}};
    const PurposeMatches purposes = {
        {"app:org.kde.kate.desktop", {440, "功能相关：写剧本", SearchMatchConfidence::suggestion}}};
    struct Case {
        const char* query;
        // Null means that the query must return no rows at all; the remaining fields are then
        // ignored.
        const char* topId;
        std::int64_t score;  // 0: not checked
        // Null leaves the reason unchecked.
        const char* reason;
        SearchMatchConfidence confidence;
    };
    using enum SearchMatchConfidence;
    // The Scribble row is the odd one: its title is the translated 涂鸦板, so the untranslated name
    // scores like an alias, 990, yet the reason keeps the wording of a name match.
    const Case cases[] = {
        {"wechat", "app:wechat.desktop", 1020, "名称完全匹配", direct},
        {"微信", "app:wechat.desktop", 990, "别名匹配：微信", direct},
        {"微信。", "app:wechat.desktop", 0, "别名匹配：微信", direct},
        {"weixin", "app:wechat.desktop", 740, "别名匹配：微信", direct},
        {"wx", "app:wechat.desktop", 690, "别名匹配：微信", direct},
        {"wechta", "app:wechat.desktop", 0, "可能是名称拼写错误", suggestion},
        {"聊天", "app:wechat.desktop", 440, "功能相关：聊天和发送消息", suggestion},
        {"帮我找一个记笔记的软件", nullptr, 0, nullptr, direct},
        {"谷歌浏览器", "app:google-chrome.desktop", 990, "别名匹配：谷歌浏览器", direct},
        {"访达", "app:org.gnome.Nautilus.desktop", 990, "别名匹配：访达", direct},
        {"vsc", "app:code.desktop", 0, nullptr, direct},
        {"狐狸", "app:firefox.desktop", 990, "别名匹配：狐狸", direct},
        {"小编辑", "app:org.kde.kate.desktop", 990, "别名匹配：小编辑", direct},
        {"写剧本", "app:org.kde.kate.desktop", 440, "功能相关：写剧本", suggestion},
        {"写代码", "app:code.desktop", 440, "功能相关：编写代码和开发软件", suggestion},
        {"zzzzqqq", nullptr, 0, nullptr, direct},
        {"Scribble", "app:org.example.Scribble.desktop", 990, "名称完全匹配", direct},
    };
    for (const Case& c : cases) {
        // Purposes are only passed for the query they answer, as the store would.
        const PurposeMatches none;
        // The string_view makes this a comparison of text; == on two plain char pointers would
        // compare addresses.
        const auto rows = catalog.search(c.query, userAliases, std::string_view(c.query) == "写剧本" ? purposes : none, 30);
        if (c.topId == nullptr) {
            EXPECT_TRUE(rows.empty()) << c.query << describeRows(rows);
            continue;
        }
        ASSERT_FALSE(rows.empty()) << c.query;
        EXPECT_EQ(rows.front().id, c.topId) << c.query << describeRows(rows);
        if (c.score != 0) {
            EXPECT_EQ(rows.front().score, c.score) << c.query << describeRows(rows);
        }
        if (c.reason != nullptr) {
            EXPECT_EQ(rows.front().reason, c.reason) << c.query << describeRows(rows);
        }
        EXPECT_EQ(rows.front().confidence, c.confidence) << c.query << describeRows(rows);
        EXPECT_EQ(rows.front().subtitle, "/usr/share/applications");
        EXPECT_EQ(rows.front().kind, SearchResultKind::application);
    }
}

// A name with a word of two readings in common use is found by either, in
// full pinyin and in initials, at the same rank.
TEST_F(ApplicationCatalogTest, EitherReadingOfAWordFindsTheNameAlike) {
    // Added before the first search, because that search scans and caches the list, and later
    // additions would stay unseen while the cache is fresh.
    locator_->add("org.example.Templates.desktop", "模板大师");
    locator_->add("org.example.Roles.desktop", "角色管理");
    locator_->add("org.example.Grants.desktop", "给予清单");
    ApplicationCatalog catalog = makeCatalog();
    struct Case {
        const char* id;
        std::vector<const char*> queries;  // each finds it first, with the same score and reason
    };
    // 模 reads mo or mu, 角 jiao or jue, 给 ji or gei. Both readings of 模 start with m, so "mb" and
    // "mbds" have no counterpart, whereas 给 changes its initial and needs "jyqd" as well as
    // "gyqd".
    const Case cases[] = {
        {"app:org.example.Templates.desktop", {"moban", "muban"}},
        {"app:org.example.Templates.desktop", {"mobandashi", "mubandashi"}},
        {"app:org.example.Templates.desktop", {"mb"}},
        {"app:org.example.Templates.desktop", {"mbds"}},
        {"app:org.example.Roles.desktop", {"jiaose", "juese"}},
        {"app:org.example.Grants.desktop", {"jiyuqingdan", "geiyuqingdan"}},
        {"app:org.example.Grants.desktop", {"jyqd", "gyqd"}},
        {"app:org.example.Grants.desktop", {"jy", "gy"}},
    };
    for (const Case& c : cases) {
        // Empty again for each case: the first query sets the score and reason that the case's
        // other queries must equal, and nothing is compared across cases.
        std::optional<SearchResultItem> first;
        for (const char* query : c.queries) {
            const auto rows = catalog.search(query, {}, {}, 30);
            ASSERT_FALSE(rows.empty()) << query;
            const SearchResultItem& top = rows.front();
            EXPECT_EQ(top.id, c.id) << query << describeRows(rows);
            EXPECT_EQ(top.confidence, SearchMatchConfidence::direct) << query;
            if (!first) {
                first = top;
                continue;
            }
            EXPECT_EQ(top.score, first->score) << query << describeRows(rows);
            EXPECT_EQ(top.reason, first->reason) << query;
        }
    }
}

// Name and purpose are compared before the bonus of 20 is added. At 1000 against 1000 the name
// wins and ends at 1020; a purpose of 1001 beats the name's 1000 and is reported as 1001, although
// that is below 1020.
TEST_F(ApplicationCatalogTest, NameWinsTiesWithPurposeAndEarnsTwenty) {
    ApplicationCatalog catalog = makeCatalog();
    const auto purposeOf = [](int value) {
        return PurposeMatches{{"app:org.kde.kate.desktop", {value, "功能相关：编辑", SearchMatchConfidence::suggestion}}};
    };
    auto rows = catalog.search("Kate", {}, purposeOf(1000), 30);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].score, 1020);
    EXPECT_EQ(rows[0].reason, "名称完全匹配");
    rows = catalog.search("Kate", {}, purposeOf(1001), 30);
    EXPECT_EQ(rows[0].score, 1001);
    EXPECT_EQ(rows[0].reason, "功能相关：编辑");
    EXPECT_EQ(rows[0].confidence, SearchMatchConfidence::suggestion);
}

// Chrome is scanned before Firefox and both score 440, so Firefox in front shows that the title
// breaks the tie, not the scan order.
TEST_F(ApplicationCatalogTest, EqualCapabilityMatchesAreOrderedByTitle) {
    ApplicationCatalog catalog = makeCatalog();
    const auto rows = catalog.search("上网", {}, {}, 30);
    ASSERT_EQ(rows.size(), 2u) << describeRows(rows);
    EXPECT_EQ(rows[0].title, "Firefox");
    EXPECT_EQ(rows[1].title, "Google Chrome");
    EXPECT_EQ(rows[0].score, 440);
}

TEST_F(ApplicationCatalogTest, LimitKeepsTheBestInNaturalTitleOrder) {
    locator_->candidates.clear();
    // Added from 40 down to 1, so scan order cannot produce the expected result. Numbers must
    // compare as numbers: in plain text order Tool 10 would come before Tool 2. The sort also has
    // to precede the cut to 30, or the first rows kept would be Tool 40 to Tool 11.
    for (int i = 40; i >= 1; --i) locator_->add("tool" + std::to_string(i) + ".desktop", "Tool " + std::to_string(i));
    ApplicationCatalog catalog = makeCatalog();
    const auto rows = catalog.search("tool", {}, {}, 30);
    ASSERT_EQ(rows.size(), 30u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].title, "Tool " + std::to_string(i + 1));
    EXPECT_TRUE(catalog.search("tool", {}, {}, 0).empty());
}

// The locator's call counter tells a cached answer from a new scan. The clock is moved relative to
// the first scan, which is the time the cache is measured from.
TEST_F(ApplicationCatalogTest, CachesScansForAMinuteUntilInvalidated) {
    ApplicationCatalog catalog = makeCatalog();
    const auto first = catalog.scanApplications();
    now_ += 59s;
    EXPECT_EQ(catalog.scanApplications(), first);
    catalog.search("wechat", {}, {}, 30);
    EXPECT_EQ(locator_->calls, 1);
    now_ -= 3600s;  // a scan time in the future still counts as fresh
    EXPECT_EQ(catalog.scanApplications(), first);
    // Relative to the first scan the clock now stands at 59 - 3600 + 3602 = 61 seconds, just past
    // the minute, so this call scans again.
    now_ += 3600s + 2s;
    catalog.scanApplications();
    EXPECT_EQ(locator_->calls, 2);
    catalog.invalidateCache();
    // The clock has not moved since the last scan, so only the invalidation can cause this third
    // one. It also shows that listing the applications goes through the same cache as searching.
    catalog.installedApplications();
    EXPECT_EQ(locator_->calls, 3);
}

// With a scan executor nothing is scanned on the caller's path: the first
// scan publishes batch after batch, each query answers from what is there,
// and the owner hears of the list after the first batch, when it has
// doubled and at the end.
class BackgroundScanTest : public ApplicationCatalogTest {
protected:
    // The catalog borrows scans_ by pointer and both callbacks capture the fixture, so it has to
    // be destroyed before the fixture is. With 2 applications a batch, the 7 of the fixture need
    // four batches, the last holding one.
    std::unique_ptr<ApplicationCatalog> makeBackgroundCatalog() {
        auto catalog = std::make_unique<ApplicationCatalog>(ApplicationCatalog::Options{.locator = locator_,
                                                                                        .now = [this] { return now_; },
                                                                                        .persistenceKey = fakeKey,
                                                                                        .scanExecutor = &scans_,
                                                                                        .batchSize = 2});
        catalog->setPublicationHandler([this] { ++announcements_; });
        return catalog;
    }
    // Not a pure read: when the list is missing or stale, the search also queues a scan on scans_.
    // Ids come back in rank order.
    std::vector<std::string> found(ApplicationCatalog& catalog, std::string_view query) {
        std::vector<std::string> ids;
        for (const auto& row : catalog.search(query, {}, {}, 30)) ids.push_back(row.id);
        return ids;
    }

    // Holds queued work until runOne() or runUntilIdle() is called, which makes the state between
    // two batches observable.
    ManualExecutor scans_;
    int announcements_ = 0;
};

TEST_F(BackgroundScanTest, AnswersFromEachPublishedBatchWhileTheFirstScanRuns) {
    const auto owned = makeBackgroundCatalog();
    ApplicationCatalog& catalog = *owned;
    // The first query finds nothing published yet, returns empty and queues the scan as a side
    // effect. The second query must not queue another.
    EXPECT_TRUE(found(catalog, "Firefox").empty());
    EXPECT_EQ(locator_->calls, 0) << "the query did not scan";
    EXPECT_EQ(scans_.pendingCount(), 1u);
    EXPECT_TRUE(found(catalog, "Kate").empty());
    EXPECT_EQ(scans_.pendingCount(), 1u) << "one scan at a time";

    struct Step {
        std::size_t listed;
        int announcements;
    };
    // 7 applications, 2 a batch: announced at 2, 4 (doubled) and at the end.
    for (const Step step : {Step{2, 1}, Step{4, 2}, Step{6, 2}, Step{7, 2}, Step{7, 3}}) {
        // Each task handles one batch. At 6 there is no announcement, since doubling the 4
        // announced last would take 8. The count of 7 appears twice because the fourth task
        // publishes the last application and a fifth ends the pass and announces it.
        ASSERT_TRUE(scans_.runOne());
        EXPECT_EQ(catalog.installedApplications().size(), step.listed);
        EXPECT_EQ(announcements_, step.announcements) << step.listed;
        // The first four in scan order are WeChat, Chrome, Firefox and Files; Kate is the fifth,
        // so it must still be missing here.
        if (step.listed == 4) {
            EXPECT_EQ(found(catalog, "Firefox"), std::vector<std::string>{"app:firefox.desktop"});
            EXPECT_TRUE(found(catalog, "Kate").empty()) << "not scanned yet";
            EXPECT_EQ(catalog.applicationPersistenceKeys()->size(), 4u);
        }
    }
    EXPECT_EQ(scans_.pendingCount(), 0u);
    EXPECT_EQ(found(catalog, "Kate"), std::vector<std::string>{"app:org.kde.kate.desktop"});
    EXPECT_EQ(catalog.applicationPersistenceKeys()->size(), 7u);
    // The counter goes up once for a whole pass, not once for each batch.
    EXPECT_EQ(locator_->calls, 1);
    EXPECT_EQ(scans_.pendingCount(), 0u) << "a fresh list starts no scan";
}

TEST_F(BackgroundScanTest, ARescanReplacesTheListWholeAndAnInvalidatedScanStartsOver) {
    const auto owned = makeBackgroundCatalog();
    ApplicationCatalog& catalog = *owned;
    // Called only to queue the scan; runOne() then publishes the first batch, so the invalidation
    // below hits a pass that is already under way.
    catalog.scanApplications();
    ASSERT_TRUE(scans_.runOne());
    // Installed while the first scan runs: the pass starts over and finds it.
    locator_->add("dingtalk.desktop", "DingTalk");
    catalog.invalidateCache();
    scans_.runUntilIdle();
    // One call for the abandoned pass and one for the pass that replaced it.
    EXPECT_EQ(locator_->calls, 2);
    EXPECT_EQ(found(catalog, "DingTalk"), std::vector<std::string>{"app:dingtalk.desktop"});
    EXPECT_EQ(catalog.installedApplications().size(), 8u);

    // A stale list keeps answering, whole, until its rescan is complete.
    const int announced = announcements_;
    locator_->candidates.erase(locator_->candidates.begin());  // WeChat removed
    now_ += 61s;
    // This search does two things: it answers from the stale list and queues the rescan whose
    // first batch runs next.
    EXPECT_EQ(found(catalog, "wechat"), std::vector<std::string>{"app:wechat.desktop"});
    ASSERT_TRUE(scans_.runOne());
    EXPECT_EQ(found(catalog, "wechat"), std::vector<std::string>{"app:wechat.desktop"}) << "no partial rescan";
    EXPECT_EQ(catalog.installedApplications().size(), 8u);
    scans_.runUntilIdle();
    EXPECT_TRUE(found(catalog, "wechat").empty());
    EXPECT_EQ(catalog.installedApplications().size(), 7u);
    EXPECT_EQ(announcements_, announced + 1);

    // A rescan that finds the same applications is not announced.
    catalog.invalidateCache();
    catalog.scanApplications();
    scans_.runUntilIdle();
    // The fourth pass: the abandoned one, its replacement, the rescan after 61 seconds and this
    // one.
    EXPECT_EQ(locator_->calls, 4);
    EXPECT_EQ(announcements_, announced + 1);
}

// The inner scope destroys the catalog while its task is still queued. The executor belongs to the
// fixture and lives on, so the task does run, and it must notice that its catalog is gone without
// calling the locator or the publication handler.
TEST_F(BackgroundScanTest, AScanQueuedForAGoneCatalogEndsWithoutScanning) {
    {
        const auto owned = makeBackgroundCatalog();
    ApplicationCatalog& catalog = *owned;
        catalog.scanApplications();
    }
    scans_.runUntilIdle();
    EXPECT_EQ(locator_->calls, 0);
    EXPECT_EQ(announcements_, 0);
}

TEST_F(ApplicationCatalogTest, SemanticSuggestionsRankACategoryByHints) {
    ApplicationCatalog catalog = makeCatalog();
    auto rows = catalog.semanticSuggestions(CloudApplicationCategory::webBrowser, {}, {}, 8);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Google Chrome");  // scan order
    EXPECT_EQ(rows[0].score, 520);
    EXPECT_EQ(rows[0].reason, "联网增强：网页浏览类应用");

    // A hint that equals the name adds 1000 to the category's 520, giving 1520, which lifts
    // Firefox over Chrome despite its later place in the scan. The hint is also named in the
    // reason.
    rows = catalog.semanticSuggestions(CloudApplicationCategory::webBrowser, {"Firefox"}, {}, 8);
    EXPECT_EQ(rows[0].title, "Firefox");
    EXPECT_EQ(rows[0].score, 1520);
    EXPECT_EQ(rows[0].reason, "联网增强：网页浏览类应用，名称提示：Firefox");
    EXPECT_EQ(rows[0].confidence, SearchMatchConfidence::suggestion);

    // A long hint that contains the name still finds it through the reverse score.
    EXPECT_GT(ApplicationCatalog::hintScore("打开 Firefox 浏览器", "Firefox", {}), 0);
    EXPECT_TRUE(catalog.semanticSuggestions(CloudApplicationCategory::webBrowser, {}, {}, 0).empty());
    // No video editor is installed, and the result stays empty instead of falling back to another
    // category.
    EXPECT_TRUE(catalog.semanticSuggestions(CloudApplicationCategory::videoEditor, {}, {}, 8).empty());
}

TEST_F(ApplicationCatalogTest, ListsEveryApplicationForSettingsAndTheAssistant) {
    ApplicationCatalog catalog = makeCatalog();
    EXPECT_EQ(catalog.installedApplications().size(), 7u);
    EXPECT_EQ(catalog.applicationPersistenceKeys()->size(), 7u);
    const auto candidates = catalog.onDeviceCandidates({{"app:org.kde.kate.desktop", {"小编辑"}}});
    ASSERT_EQ(candidates.size(), 7u);
    // Position 4 is Kate. The description joins the title, the desktop id without its suffix and
    // the user's alias.
    EXPECT_EQ(candidates[4].semanticDescription, "Kate，org.kde.kate，小编辑");
    // WeChat's description also carries purpose text, which neither the locator nor the user
    // aliases supplied.
    EXPECT_NE(candidates[0].semanticDescription.find("聊天并发送消息"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
