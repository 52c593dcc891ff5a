// The index: rows, scoring through titles, hosts, folders, pinyin and
// typos, the plan search and the cloud-understood search.

#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"

#include "core/async/CancellationSource.h"
#include "sources/bookmarks/BookmarkSnapshots.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace tavrin {
namespace {

using testing::makeSnapshot;

// Fixed ids for two sources and for the index revision, so that tests can spell out complete row
// ids.
const Uuid chrome = *Uuid::fromString("0A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
const Uuid firefox = *Uuid::fromString("1A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");
const Uuid revision = *Uuid::fromString("2A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");

// Indexes made here share one revision. A test that needs rows to be stale builds another index
// with a random revision instead.
BrowserBookmarkSearchIndex makeIndex(std::vector<BrowserBookmarkSnapshot> snapshots) {
    auto index = BrowserBookmarkSearchIndex::build(snapshots, revision);
    EXPECT_TRUE(index.has_value());
    return *index;
}

const BrowserBookmarkSearchIndex& library() {
    // Built once on the first call and then shared unchanged by the tests. The order of the
    // bookmarks matters: Rust Book sits at position 2, which the row id and the candidate tests
    // rely on, so add new entries at the end. The Firefox source has an empty profile name to show
    // how subtitles treat one.
    static const BrowserBookmarkSearchIndex index = makeIndex({
        makeSnapshot(chrome,
                     {{"GitHub", "https://github.com/"},
                      {"招商银行", "https://www.cmbchina.com/"},
                      {"Rust Book", "https://doc.rust-lang.org/book/", {"开发 Dev", "Level 2"}},
                      {"周报模板", "https://docs.example.com/weekly", {"工作"}},
                      {"Plain site", "http://plain.example.org/"},
                      {"ChatGPT 充值中心", "https://pay.openai.com/"},
                      {"ChatGPT 首页", "https://chatgpt.com/"},
                      {"OpenGPT tools", "https://tools.example.com/"}}),
        makeSnapshot(firefox, {{"Kubernetes docs", "https://kubernetes.io/docs/"}}, "Firefox", ""),
    });
    return index;
}

// "title | score | reason" per row, for readable failures.
std::string describeRows(const std::vector<SearchResultItem>& rows) {
    std::ostringstream out;
    for (const auto& row : rows) out << row.title << " | " << row.score << " | " << row.reason << "\n";
    return out.str();
}

std::string top(const BrowserBookmarkSearchIndex::Searched& rows) {
    // A failed search and an empty one give the same text here, so tests that must tell them apart
    // check has_value themselves.
    if (!rows || rows->empty()) return "<none>";
    const auto& row = rows->front();
    return row.title + " | " + std::to_string(row.score) + " | " + row.reason;
}

TEST(BrowserBookmarkSearchIndex, PlainSearchTable) {
    // Scores rank the kinds of match: a whole title gives 1000, a whole host 960, a folder name
    // 920, while cmbchina as just part of its host gives 760. For "rust 开发" neither field holds
    // the whole text, so the words are scored separately: the weaker gets 820, less 40 for a
    // combined match, which leaves 780. A plain HTTP address puts its warning at the front of the
    // reason.
    const std::pair<std::string, std::string> cases[] = {
        {"GitHub", "GitHub | 1000 | 书签标题：名称完全匹配 · 本机"},
        {"github.com", "GitHub | 960 | 书签域名匹配 · 本机"},
        {"cmbchina", "招商银行 | 760 | 书签域名匹配 · 本机"},
        {"zhaoshang", "招商银行 | 710 | 书签标题：拼音匹配 · 本机"},
        {"zsyh", "招商银行 | 700 | 书签标题：拼音首字母完全匹配 · 本机"},
        {"工作", "周报模板 | 920 | 书签文件夹：名称完全匹配 · 本机"},
        {"www.cmbchina.com", "招商银行 | 960 | 书签域名匹配 · 本机"},
        {"rust 开发", "Rust Book | 780 | 书签标题/域名/文件夹共同匹配 · 本机"},
        {"Kubernetse docs", "typo"},
        {"  书签  。", "<none>"},
        {"plain", "Plain site | 900 | HTTP 未加密 · 书签标题：名称前缀匹配 · 本机"},
    };
    for (const auto& [query, expected] : cases) {
        auto rows = library().search(query);
        ASSERT_TRUE(rows.has_value());
        // "typo" is a marker, not expected text: such a row checks the confidence and the start of
        // the reason and leaves the score open.
        if (expected.ends_with("typo")) {
            ASSERT_EQ(rows->size(), 1u) << describeRows(*rows);
            EXPECT_EQ(rows->front().confidence, SearchMatchConfidence::suggestion);
            EXPECT_TRUE(rows->front().reason.starts_with("书签标题可能是")) << rows->front().reason;
            continue;
        }
        EXPECT_EQ(top(rows), expected) << query << "\n" << describeRows(*rows);
    }
}

// A typo finds a bookmark by its host's name as it does by its title, and a
// Latin word found in a title is explained as a name match, not as pinyin.
TEST(BrowserBookmarkSearchIndex, HostTyposAndLatinWordReasons) {
    // Latin names and Chinese titles are mixed so that each query can match in one way only:
    // bilibli and siina are one letter off a host's name, and the titles of those bookmarks hold
    // no Latin spelling of it.
    const auto index = makeIndex({makeSnapshot(chrome, {{"哔哩哔哩 (゜-゜)つロ 干杯~", "https://www.bilibili.com/"},
                                                        {"新浪首页", "https://news.sina.com.cn/"},
                                                        {"Hello World 教程", "https://hello.example.org/"}})});
    // In the third title the Latin words are joined without their space, so helloworld is a prefix
    // (710) and loworld, starting inside a word, is merely contained (680). Adding jiaocheng, the
    // pinyin of 教程, spells the entire title and gives 750.
    const std::pair<std::string, std::string> cases[] = {
        {"bilibli", "哔哩哔哩 (゜-゜)つロ 干杯~ | 330 | 书签域名可能是名称拼写错误 · 本机"},
        {"siina", "新浪首页 | 330 | 书签域名可能是名称拼写错误 · 本机"},
        {"helloworld", "Hello World 教程 | 710 | 书签标题：名称前缀匹配 · 本机"},
        {"loworld", "Hello World 教程 | 680 | 书签标题：名称包含关键词 · 本机"},
        {"helloworldjiaocheng", "Hello World 教程 | 750 | 书签标题：拼音完全匹配 · 本机"},
    };
    for (const auto& [query, expected] : cases) {
        auto rows = index.search(query);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(top(rows), expected) << query << "\n" << describeRows(*rows);
    }
}

TEST(BrowserBookmarkSearchIndex, RowsCarryWhereTheBookmarkLives) {
    auto rows = library().search("Rust Book");
    ASSERT_EQ(rows->size(), 1u);
    const SearchResultItem& row = rows->front();
    // The id joins the index revision, the source id and the bookmark's zero-based position, which
    // is 2 for Rust Book.
    EXPECT_EQ(row.id, "browser-bookmark:" + revision.toString() + ":" + chrome.toString() + ":2");
    // Browser, profile, host and folder path, in that order. Empty parts vanish with their
    // separator, as the Firefox row below shows with neither a profile nor a folder.
    EXPECT_EQ(row.subtitle, "Chrome · Default · doc.rust-lang.org · 开发 Dev / Level 2");
    EXPECT_EQ(row.kind, SearchResultKind::browserBookmark);
    EXPECT_EQ(library().currentURL(row), row.url);
    EXPECT_EQ(library().search("Kubernetes docs")->front().subtitle, "Firefox · kubernetes.io");

    // A row of another revision, or one whose title changed, is stale.
    auto rebuilt = BrowserBookmarkSearchIndex::build({makeSnapshot(chrome, {})}, Uuid::random());
    EXPECT_EQ(rebuilt->currentURL(row), std::nullopt);
    SearchResultItem renamed = row;
    renamed.title = "Other";
    EXPECT_EQ(library().currentURL(renamed), std::nullopt);

    // A restricted index resolves the rows of its source; only an id exactly
    // as the index writes it resolves.
    EXPECT_EQ(library().restricted(std::string("Chrome"), std::nullopt)->currentURL(row), row.url);
    // Suffixes that a lenient number parser could still read as 2, or that have no number or one
    // part too many. 4294967298 is 2^32 + 2 and would become 2 if cut to 32 bits.
    for (const char* suffix : {":02", ":+2", ":2 ", ":4294967298", ":", ":2:2"}) {
        SearchResultItem forged = row;
        forged.id = "browser-bookmark:" + revision.toString() + ":" + chrome.toString() + suffix;
        EXPECT_EQ(library().currentURL(forged), std::nullopt) << suffix;
    }
}

TEST(BrowserBookmarkSearchIndex, KeepsTheBestThreeInFinderOrder) {
    std::vector<testing::BookmarkLine> lines;
    // Listed out of order, so the result cannot come from insertion order. Comparing plain
    // characters would put Report 10 before Report 2; the expected order reads the digits as
    // numbers.
    for (const char* title : {"Report 10", "Report 2", "Report 1", "Report 3", "Report 20"}) {
        // "Report " is seven bytes, so the rest is the number and each bookmark gets its own
        // address.
        lines.push_back({title, "https://r.example.com/" + std::string(title).substr(7)});
    }
    auto index = makeIndex({makeSnapshot(chrome, lines)});
    auto rows = index.search("Report");
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(0).title, "Report 1");
    EXPECT_EQ(rows->at(1).title, "Report 2");
    EXPECT_EQ(rows->at(2).title, "Report 3");
}

TEST(BrowserBookmarkSearchIndex, PlanSearch) {
    auto plan = BrowserBookmarkQuery::makeSearchPlan("打开ChatGPT充值");
    ASSERT_TRUE(plan);
    auto rows = library().search(*plan);
    // The plan demands the website and the concept in one title, so ChatGPT 首页 drops out although
    // it names the site.
    ASSERT_EQ(rows->size(), 1u) << describeRows(*rows);
    EXPECT_EQ(rows->front().title, "ChatGPT 充值中心");
    EXPECT_EQ(rows->front().reason, "书签标题同时匹配“ChatGPT”、“充值” · 本机语义匹配");
    EXPECT_LE(rows->front().score, 1000);

    auto site = BrowserBookmarkQuery::makeSearchPlan("打开 chatgpt");
    auto siteRows = library().search(*site);
    ASSERT_FALSE(siteRows->empty());
    for (const auto& row : *siteRows) {
        // With just a website and no concept to confirm the choice, scores stay at 760 or less,
        // below a full title match.
        EXPECT_LE(row.score, 760);
        EXPECT_NE(row.title, "OpenGPT tools");  // gpt only inside a longer word
    }
    // An explicit scope without a known site: the plain search of the literal.
    auto scoped = BrowserBookmarkQuery::makeSearchPlan("书签：GitHub");
    EXPECT_EQ(top(library().search(*scoped)), "GitHub | 1000 | 书签标题：名称完全匹配 · 本机");
}

TEST(BrowserBookmarkSearchIndex, CloudUnderstoodSearch) {
    auto rows = library().searchCloudUnderstood("ChatGPT");
    // The two titles that begin with ChatGPT. OpenGPT tools does not contain the word.
    ASSERT_EQ(rows->size(), 2u) << describeRows(*rows);
    for (const auto& row : *rows) {
        EXPECT_TRUE(row.reason.ends_with(" · 联网 AI 理解后本机匹配")) << row.reason;
        EXPECT_EQ(row.confidence, SearchMatchConfidence::direct);
    }
    // Score and match reason equal those of a plain title match; only the closing note about where
    // the matching took place differs.
    EXPECT_EQ(top(library().searchCloudUnderstood("招商银行")), "招商银行 | 1000 | 书签标题：名称完全匹配 · 联网 AI 理解后本机匹配");
}

TEST(BrowserBookmarkSearchIndex, OnDeviceCandidatesAndSuggestions) {
    auto candidates = library().onDeviceCandidates();
    // One candidate for each entry of both sources, in index order, which is why at(2) below is
    // Rust Book.
    ASSERT_EQ(candidates->size(), library().size());
    // Without folders the label stays and nothing follows it.
    EXPECT_EQ(candidates->at(0).semanticDescription, "GitHub；书签文件夹：");
    EXPECT_EQ(candidates->at(2).semanticDescription, "Rust Book；书签文件夹：开发 Dev / Level 2");
    auto row = library().suggestionResult(candidates->at(2));
    ASSERT_TRUE(row);
    // Below 680, the lowest direct score in the tables above, and above the 330 of a misspelt host
    // name.
    EXPECT_EQ(row->score, 440);
    EXPECT_EQ(row->confidence, SearchMatchConfidence::suggestion);
    EXPECT_EQ(row->reason, "书签用途相关 · 端侧建议 · 本机");
    auto stale = candidates->at(2);
    stale.title = "Renamed";
    EXPECT_FALSE(library().suggestionResult(stale));
    // Same title and address, but another revision and position: a candidate is tied to the index
    // that made it, not to its content.
    auto other = BrowserBookmarkSearchIndex::build({makeSnapshot(chrome, {{"Rust Book", "https://doc.rust-lang.org/book/"}})},
                                                   Uuid::random());
    EXPECT_FALSE(other->suggestionResult(candidates->at(2)));
}

// The plain search by its definition, every entry scored in full: the
// search itself looks only at the entries its sketches of titles, hosts
// and folder names leave, and must lose none of the matches.
std::vector<std::string> definedSearch(const BrowserBookmarkSearchIndex& index, const std::string& query) {
    // The whole text is tried first; separate words are a fallback for entries it does not match.
    const PreparedSearchQuery whole = PreparedSearchQuery::make(query);
    std::vector<PreparedSearchQuery> terms;
    std::istringstream words(query);
    for (std::string word; words >> word;) terms.push_back(PreparedSearchQuery::make(word));
    // One word would only repeat the whole query, and more than eight words switch the fallback
    // off, which the nine-letter query "a b c d e f g h i" exercises.
    if (terms.size() < 2 || terms.size() > 8) terms.clear();
    std::vector<SearchResultItem> rows;
    for (const auto& entry : index.entries()) {
        std::optional<MatchScore> match = index.scoreEntry(whole, entry);
        if (!match && !terms.empty()) {
            std::optional<int> smallest;
            for (const PreparedSearchQuery& term : terms) {
                auto termMatch = index.scoreEntry(term, entry);
                // Each word must match directly. One miss or one guessed match clears the result
                // and ends the loop, so the entry is left without a combined score.
                if (!termMatch || termMatch->confidence != SearchMatchConfidence::direct) {
                    smallest.reset();
                    break;
                }
                // For the first word value_or supplies that word's own score, so the minimum
                // starts there: 900 then 820 keeps 820, and the entry gets 820 - 40 = 780.
                smallest = std::min(smallest.value_or(termMatch->value), termMatch->value);
            }
            if (smallest) match = MatchScore{*smallest - 40, "", SearchMatchConfidence::direct};
        }
        if (!match) continue;
        SearchResultItem row;
        row.id = index.entryID(entry);
        row.title = std::string(index.title(entry));
        row.score = match->value;
        row.confidence = match->confidence;
        rows.push_back(row);
    }
    BrowserBookmarkSearchIndex::sortResults(rows);
    // The order of these steps matters. Suggestions are dropped after the cut to three, so two
    // direct rows and one suggestion leave two rows, and no fourth match moves up.
    if (rows.size() > 3) rows.resize(3);
    if (std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.confidence == SearchMatchConfidence::direct; })) {
        std::erase_if(rows, [](const auto& row) { return row.confidence == SearchMatchConfidence::suggestion; });
    }
    std::vector<std::string> described;
    for (const auto& row : rows) described.push_back(row.title + " | " + std::to_string(row.score) + " | " + row.id);
    return described;
}

TEST(BrowserBookmarkSearchIndex, SkipsNoMatchOfTheFullScan) {
    const char* const words[] = {"GitHub", "文档", "Rust", "周报", "设计", "Kubernetes", "招商银行", "Release notes",
                                 "会议纪要", "Dashboard", "Café", "ＡＢＣ全角", "ChatGPT", "充值", "Linux"};
    // A fixed seed lets a failure be repeated with the same build. Adding or moving a call to
    // random changes the entries made after it.
    std::mt19937 random(7);
    auto pick = [&] { return std::string(words[random() % std::size(words)]); };
    std::vector<testing::BookmarkLine> lines;
    for (int i = 0; i < 600; ++i) {
        std::string title = pick();
        // Half the titles get a second word, and about a third of those are glued on without a
        // space, as in the query "rust周报".
        if (random() % 2) title += (random() % 3 ? " " : "") + pick();
        if (random() % 3 == 0) title += " " + std::to_string(random() % 50);
        // Adds 71 characters, so the title ends beyond its 63rd character. Two of the queries look
        // for words from this tail, one of them misspelt.
        if (random() % 40 == 0) title += " and a title far longer than sixty-three characters, as some pages have";
        std::string host = "site" + std::to_string(random() % 30) + (random() % 2 ? ".example.com" : ".cmbchina.com");
        if (random() % 5 == 0) host = "github.com";
        std::vector<std::string> folders;
        // None, one or two folders, drawn partly from the title words, so a query can match by
        // title, by folder or by both at once.
        for (unsigned f = random() % 3; f > 0; --f) folders.push_back(random() % 2 ? pick() : "Level " + std::to_string(random() % 4));
        lines.push_back({title, "https://" + host + "/p/" + std::to_string(i), folders});
    }
    // Titles the collation calls equal (composed and decomposed) or tells
    // apart only by case, tying at one score: the bytes, then the ids decide.
    for (int i = 0; i < 12; ++i) {
        // The second spelling is a plain e followed by the combining acute accent. Twelve lines
        // use each spelling three times, so even identical titles tie and the ids must settle the
        // order.
        const char* const alike[] = {"Café", "Cafe\xCC\x81", "CAFÉ", "café"};
        lines.push_back({alike[i % 4], "https://cafe.example.com/" + std::to_string(i), {}});
    }
    // Firefox repeats the first 50 lines, giving entries with the same title and address that
    // differ in their source.
    const auto index = makeIndex({makeSnapshot(chrome, lines), makeSnapshot(firefox, {lines.begin(), lines.begin() + 50}, "Firefox", "")});
    const auto restricted = index.restricted(std::nullopt, std::string("Rust"));
    ASSERT_TRUE(restricted.has_value());
    // Ranked titles break ties without collating, and pass over the entries
    // that could only tie the third row: the same rows, also restricted.
    const auto ranked = index.rankingTitles();
    ASSERT_TRUE(ranked.has_value());
    const auto rankedRestricted = ranked->restricted(std::nullopt, std::string("Rust"));
    // Restricting a ranked index must keep its ranking; otherwise the fourth variant below would
    // just repeat the second.
    ASSERT_TRUE(rankedRestricted.has_value() && rankedRestricted->ranksTitles());
    // Covers exact words, swapped and missing letters, full pinyin and initials, hosts, folders,
    // full-width text, single characters, and a query meant to find nothing. Several pair words
    // that may sit in different fields.
    const char* const queries[] = {
        "g", "git", "github", "githbu", "gihtub", "rust", "rsut", "rust 周报", "周报 rust", "zhoubao", "zhoubo", "zb",
        "zsyh", "zhaoshang", "zhaoshagn", "yinhang", "cmbchina", "github.com", "site1", "example", "level 2",
        "Level 3 rust", "文档 设计", "会议", "huiyi", "hyjy", "kubernetse", "releas notes", "dashbord", "cafe", "café",
        "abc", "全角", "quanjiao", "chatgpt 充值", "zqxj vwpt", "x", "12", "rust 12", "a b c d e f g h i", "com",
        "设 计", "rust周报", "ghb", "招商", "银", "sixty-three characters", "sixty-tree charactres, as some pages have",
        "github.com 周报", "rust level", "level 1 zhoubao"};
    for (const char* query : queries) {
        for (const auto* searched : {&index, &*restricted, &*ranked, &*rankedRestricted}) {
            auto rows = searched->search(query);
            ASSERT_TRUE(rows.has_value());
            std::vector<std::string> described;
            for (const auto& row : *rows) described.push_back(row.title + " | " + std::to_string(row.score) + " | " + row.id);
            // The reference scores the entries of the same index that was searched, so a
            // restricted index is held to its own entries. Ids are compared too, since titles
            // repeat.
            EXPECT_EQ(described, definedSearch(*searched, query)) << query;
        }
    }
}

TEST(BrowserBookmarkSearchIndex, RestrictionBuildFailuresAndCancellation) {
    // The browser name is matched without regard to case or surrounding spaces.
    auto only = library().restricted(std::string("  FIREFOX "), std::nullopt);
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(only->size(), 1u);
    auto work = library().restricted(std::nullopt, std::string("工作"));
    EXPECT_EQ(work->size(), 1u);
    // An unknown browser gives an empty index, not an error.
    EXPECT_EQ(library().restricted(std::string("Safari"), std::nullopt)->size(), 0u);
    // Both sources are called Chrome and differ just in profile, so the browser name alone cannot
    // choose between them, and the restriction reports that instead of picking one.
    auto twice = makeIndex({makeSnapshot(chrome, {}), makeSnapshot(firefox, {}, "Chrome", "Work")});
    EXPECT_EQ(std::get<BrowserBookmarkSearchIndex::SelectionFailure>(twice.restricted(std::string("chrome"), std::nullopt).error()),
              BrowserBookmarkSearchIndex::SelectionFailure::ambiguousSource);

    // Row ids contain the source id, so a source given twice would make them ambiguous; the build
    // refuses it.
    EXPECT_EQ(BrowserBookmarkSearchIndex::build({makeSnapshot(chrome, {}), makeSnapshot(chrome, {})}, revision).error(),
              BrowserBookmarkFailure(BrowserBookmarkVaultError::invalidSnapshot));
    CancellationSource cancel;
    cancel.cancel();
    // The token was cancelled beforehand. GitHub is in the library, so a missing value here means
    // the search stopped, and a cancelled search must not look like one without matches.
    EXPECT_FALSE(library().search("GitHub", cancel.token()).has_value());
    EXPECT_FALSE(BrowserBookmarkSearchIndex::build({makeSnapshot(chrome, {})}, revision, cancel.token()).has_value());
}

}  // namespace
}  // namespace tavrin
