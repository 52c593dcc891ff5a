/*
 * Checks file search from the engines up to the providers: the crawler that walks the disk, the
 * index that joins it with an indexer, the conversion of hits into shown items, and the name and
 * content providers on top. Crawler and combined tests walk real files in a temporary folder, and
 * their shared helpers lock while they collect batches. Provider tests drive two manual executors
 * and a virtual clock, so work runs when a test pumps it and a deadline passes when it advances
 * the time. That lets them place an engine's answer before or after a deadline or a newer search.
 */
#include "core/async/ManualExecutor.h"
#include "core/async/VirtualClock.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/NaturalOrder.h"
#include "sources/files/CombinedFileMetadataIndex.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/MetadataContentSearchProvider.h"
#include "sources/files/MetadataNameSearchProvider.h"
#include "sources/files/NameResultConversion.h"
#include "support/files/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using platform::FileMetadataHit;
using platform::FileMetadataQuery;
using platform::FileMetadataSort;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// Takes a string_view, so contents with zero bytes are written in full if the caller gives their
// length. Binary mode keeps the bytes as they are.
void write(const fs::path& path, std::string_view contents = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Sorted by bytes because the order in which the walk meets the entries is not fixed; capitals
// therefore come before small letters, and Chinese names last. A hit without a name shows up as a
// question mark instead of being dropped.
std::vector<std::string> names(const std::vector<FileMetadataHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.name.value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
}

// Runs a crawler with default options, which has no list of recently used files. The workers may
// hand over batches at the same time, so the lock guards the vector; it is read without the lock
// once run has returned.
std::vector<FileMetadataHit> crawl(const FileMetadataQuery& query) {
    CrawlingFileMetadataIndex crawler;
    std::mutex mutex;
    std::vector<FileMetadataHit> hits;
    const auto outcome = crawler.run(query, {}, [&](std::vector<FileMetadataHit> batch) {
        std::lock_guard lock(mutex);
        for (auto& hit : batch) hits.push_back(std::move(hit));
    });
    EXPECT_TRUE(outcome.has_value());
    return hits;
}

// A tree with a little of everything the crawler must tell apart.
class CrawlerTree : public ::testing::Test {
protected:
    // The files in the folders to be left out carry report in their names and zebra in their text,
    // so a folder entered by mistake shows up as an extra hit.
    void SetUp() override {
        // Exactly 100 bytes, which the tests of the size bounds rely on.
        write(root / "Report.PDF", std::string(100, 'r'));
        write(root / "report-notes.md", "Meeting about the ZEBRA budget");
        write(root / "deep/a/b/report draft.txt", "nothing to see");
        write(root / "deep/Reports/inside.txt", "x");
        write(root / ".hidden/report.txt", "zebra");
        write(root / "node_modules/report.js", "zebra");
        write(root / "Caches/report.txt", "zebra");
        write(root / "skip/report.txt", "zebra");
        // A byte order mark and five letters of little-endian UTF-16, 2 + 5 * 2 = 12 bytes.
        // Without the length the string would end at the first zero byte.
        write(root / "utf16.txt", std::string("\xFF\xFEz\0e\0b\0r\0a\0", 12));
        // The first four bytes are 中文 in GBK and are not valid UTF-8.
        write(root / "gbk.txt", "\xD6\xD0\xCE\xC4 zebra");
        write(root / "会议纪要.txt", "今天的会议讨论了斑马");
        // Holds the searched word, but also the two control bytes that make it count as binary.
        // The length 7 is five letters plus these two.
        write(root / "binary.txt", std::string("zebra\0\x01", 7));
        // UTF-8 except for one invalid byte, which must not keep the file from being found.
        write(root / "stray byte.txt", "a zebra \xFF in UTF-8 会议");
        // Reads Café zébra in Latin-1, so a search for zebra has to ignore the accent too. The
        // literal is split because b is a hex digit and would be taken into the escape before it.
        write(root / "latin1.txt", "Caf\xE9 z\xE9" "bra");
        write(root / "big.bin", std::string(5000, 'b'));
        // Its own name contains report and it leads to deep a second time. The name tests expect
        // neither the link nor repeated hits through it.
        fs::create_symlink(root / "deep", root / "link-report");
    }
    // The common starting point of the tests. The folder skip is excluded by the query itself,
    // while node_modules and Caches are left out by the crawler's own rules.
    FileMetadataQuery query() const {
        FileMetadataQuery q;
        q.locations = {root.native()};
        q.excludedPaths = {(root / "skip").native()};
        return q;
    }
    testing::TemporaryFolder folder;
    fs::path root = folder / "home";
};

TEST_F(CrawlerTree, NameConditions) {
    FileMetadataQuery byName = query();
    // Case is ignored. The file deep/Reports/inside.txt is no hit, because an entry's own name
    // counts and not the folders above it.
    byName.nameContains = {"REPORT"};
    EXPECT_THAT(names(crawl(byName)),
                ElementsAre("Report.PDF", "Reports", "report draft.txt", "report-notes.md"));

    FileMetadataQuery folders = byName;
    folders.foldersOnly = true;
    EXPECT_THAT(names(crawl(folders)), ElementsAre("Reports"));

    FileMetadataQuery pdf = query();
    // Given in small letters, it still finds the extension PDF.
    pdf.extensions = {"pdf"};
    EXPECT_THAT(names(crawl(pdf)), ElementsAre("Report.PDF"));

    FileMetadataQuery chinese = query();
    chinese.nameContains = {"会议"};
    EXPECT_THAT(names(crawl(chinese)), ElementsAre("会议纪要.txt"));

    FileMetadataQuery nothing = byName;
    // The flag overrides the name condition, which is still set and matches four entries by
    // itself.
    nothing.nameMatchesNothing = true;
    EXPECT_THAT(crawl(nothing), IsEmpty());
}

// Hidden entries are read inside the folders that show them (the user's
// added folders) and only there; the folders no search shows stay out.
TEST_F(CrawlerTree, HiddenEntriesOnlyInsideTheFoldersThatShowThem) {
    write(root / "added/.notes/report.txt", "zebra");
    write(root / "added/.report.md", "zebra");
    write(root / "added/.git/report.txt", "zebra");
    FileMetadataQuery q = query();
    q.nameContains = {"report"};
    // Keeps out Report.PDF and the folder Reports, which the name condition alone would let
    // through.
    q.extensions = {"txt", "md"};
    // Written with a trailing slash here and without one in the combined tests, so both forms have
    // to work.
    q.hiddenEntryLocations = {(root / "added").native() + "/"};
    std::vector<std::string> paths;
    // Relative paths are compared because several files in this tree share the name report.txt,
    // and names alone would not tell them apart.
    for (const auto& hit : crawl(q)) paths.push_back(fs::path(hit.path).lexically_relative(root).native());
    std::sort(paths.begin(), paths.end());
    EXPECT_THAT(paths, ElementsAre("added/.notes/report.txt", "added/.report.md", "deep/a/b/report draft.txt",
                                   "report-notes.md"));
}

class ListedRecentFiles final : public platform::RecentlyUsedFiles {
public:
    std::vector<platform::RecentlyUsedFile> recentlyUsed() override { return files; }
    std::vector<platform::RecentlyUsedFile> files;
};

// "Recently used" looks at the desktop's list only, keeps the walk's rules
// (locations, hidden and excluded entries, the name), and dates the hits.
TEST_F(CrawlerTree, LastUseComesFromTheRecentlyUsedList) {
    const auto at = [](int seconds) { return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)); };
    auto recent = std::make_shared<ListedRecentFiles>();
    // Seven entries lead to two hits. The draft is listed twice; the others drop out because they
    // are hidden, excluded or outside the location, or, for gone.txt, because the file does not
    // exist and its name does not match either.
    recent->files = {{(root / "report-notes.md").native(), at(100)},
                     {(root / "deep/a/b/report draft.txt").native(), at(50)},
                     {(root / "deep/a/b/report draft.txt").native(), at(300)},  // the later use counts
                     {(root / ".hidden/report.txt").native(), at(200)},
                     {(root / "skip/report.txt").native(), at(200)},
                     {(root / "gone.txt").native(), at(200)},
                     {"/elsewhere/report.txt", at(200)}};
    CrawlingFileMetadataIndex crawler(CrawlingFileMetadataIndex::Options{.recentlyUsed = recent});
    FileMetadataQuery q = query();
    q.requiresLastUsed = true;
    q.nameContains = {"report"};
    std::map<std::string, std::optional<std::chrono::system_clock::time_point>> used;
    (void)crawler.run(q, {}, [&](std::vector<FileMetadataHit> batch) {
        for (const auto& hit : batch) used[*hit.name] = hit.lastUsed;
    });
    // The draft was listed with the times 50 and 300 and is dated 300.
    EXPECT_EQ(used, (decltype(used){{"report draft.txt", at(300)}, {"report-notes.md", at(100)}}));

    // A shallow query keeps what lies directly in the location, so the draft three folders down
    // drops out.
    q.shallow = true;
    used.clear();
    (void)crawler.run(q, {}, [&](std::vector<FileMetadataHit> batch) {
        for (const auto& hit : batch) used[*hit.name] = hit.lastUsed;
    });
    EXPECT_EQ(used, (decltype(used){{"report-notes.md", at(100)}}));
    EXPECT_THAT(crawl(q), IsEmpty());  // without the list nothing has a last use
}

TEST_F(CrawlerTree, SizeBoundsAreStrictAndSkipFolders) {
    FileMetadataQuery q = query();
    // Report.PDF has exactly 100 bytes and so fails a bound that must be exceeded; big.bin has
    // 5000.
    q.minimumSizeExclusive = 100;
    EXPECT_THAT(names(crawl(q)), ElementsAre("big.bin"));
    // With bounds of 99 and 5000 the result is reversed: 100 lies above 99, but 5000 is not below
    // 5000.
    q.minimumSizeExclusive = 99;
    q.maximumSizeExclusive = 5000;
    EXPECT_THAT(names(crawl(q)), ElementsAre("Report.PDF"));
}

TEST_F(CrawlerTree, TagsAreComparedLiterally) {
    // The attribute holds the tags as one comma-separated text, and the length 8 leaves out the
    // terminating zero. The test stops here if the file system refuses, since the later checks
    // would mean nothing.
    ASSERT_EQ(::setxattr((root / "Report.PDF").c_str(), "user.xdg.tags", "Red,work", 8, 0), 0)
        << "the temporary folder's file system keeps no user attributes";
    ASSERT_EQ(::setxattr((root / "big.bin").c_str(), "user.xdg.tags", "r*d", 3, 0), 0);
    FileMetadataQuery q = query();
    // Tags are compared without regard to case: red finds Red. It does not find the tag r*d, which
    // is on the other file.
    q.requiredTags = {"red"};
    EXPECT_THAT(names(crawl(q)), ElementsAre("Report.PDF"));
    q.requiredTags = {"r*d"};  // a typed wildcard is a plain character
    EXPECT_THAT(names(crawl(q)), ElementsAre("big.bin"));
    // Read as a pattern this would match both Red and r*d. Taken literally it matches neither.
    q.requiredTags = {"r?d"};
    EXPECT_THAT(crawl(q), IsEmpty());
    // Both tags have to be present. The hit returns them as they are stored, with their capitals
    // and in their order.
    q.requiredTags = {"red", "work"};
    const auto hits = crawl(q);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].tags, (std::vector<std::string>{"Red", "work"}));

    // A name search that requires no tag still hands over its hits' tags,
    // a folder's too.
    ASSERT_EQ(::setxattr((root / "deep/Reports").c_str(), "user.xdg.tags", "blue", 4, 0), 0);
    FileMetadataQuery byName = query();
    byName.nameContains = {"report"};
    std::map<std::string, std::optional<std::vector<std::string>>> tagsByName;
    for (const auto& hit : crawl(byName)) tagsByName[hit.name.value_or("?")] = hit.tags;
    EXPECT_EQ(tagsByName["Report.PDF"], (std::vector<std::string>{"Red", "work"}));
    EXPECT_EQ(tagsByName["Reports"], (std::vector<std::string>{"blue"}));
    // Without the attribute the tags stay unset rather than becoming an empty list.
    EXPECT_EQ(tagsByName["report-notes.md"], std::nullopt);
}

TEST_F(CrawlerTree, TextConditionReadsEncodingsAndSkipsBinaries) {
    FileMetadataQuery q = query();
    q.textContains = "zebra";
    q.extensions = {"md", "txt"};
    const auto hits = crawl(q);
    // The file binary.txt contains the word as well but is skipped for its control bytes. The
    // matching files under .hidden, Caches and skip stay out of a text search just as they do of a
    // name search.
    EXPECT_THAT(names(hits), ElementsAre("gbk.txt", "latin1.txt", "report-notes.md", "stray byte.txt", "utf16.txt"));
    for (const auto& hit : hits) {
        ASSERT_TRUE(hit.textContent) << hit.path;
        // The text comes back converted to UTF-8, not as the bytes of the file.
        if (hit.name == "gbk.txt") {
            EXPECT_EQ(*hit.textContent, "中文 zebra");
        }
        // A text hit carries the file's size and date like any other hit.
        struct stat info{};
        ASSERT_EQ(::stat(hit.path.c_str(), &info), 0);
        EXPECT_EQ(hit.size, static_cast<std::int64_t>(info.st_size)) << hit.path;
        // Seconds and nanoseconds are joined in 64 bits and then cast to the clock's own duration,
        // so the comparison is exact down to the clock's tick.
        EXPECT_EQ(hit.modified, std::chrono::system_clock::time_point(std::chrono::duration_cast<
                                    std::chrono::system_clock::duration>(std::chrono::nanoseconds(
                                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                                    info.st_mtim.tv_nsec))))
            << hit.path;
    }
    // The word stands in the middle of a sentence without spaces, so the search must not depend on
    // word breaks.
    q.textContains = "斑马";
    EXPECT_THAT(names(crawl(q)), ElementsAre("会议纪要.txt"));
}

TEST_F(CrawlerTree, StopsAtTheLimitAndWhenCancelled) {
    FileMetadataQuery q = query();
    // The query has no further condition, so the tree offers far more than two entries.
    q.limit = 2;
    EXPECT_EQ(crawl(q).size(), 2u);
    CancellationSource cancelled;
    // Cancelled before the run starts, so not even a first batch may arrive.
    cancelled.cancel();
    CrawlingFileMetadataIndex crawler;
    std::size_t count = 0;
    (void)crawler.run(query(), cancelled.token(), [&](auto batch) { count += batch.size(); });
    EXPECT_EQ(count, 0u);
}

// A limit in name order keeps the first names, wherever the walk meets them.
TEST_F(CrawlerTree, LimitInNameOrderKeepsTheFirstNames) {
    FileMetadataQuery byName = query();
    byName.nameContains = {"report"};
    std::vector<std::string> all = names(crawl(byName));
    // Sorts the full result again in natural order, since names returns it in byte order. The
    // limited runs below are measured against this list.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return localizedStandardCompare(a, b) < 0; });
    // Guards the indexing below, which reaches up to all[2].
    ASSERT_EQ(all.size(), 4u);
    byName.sort = FileMetadataSort::nameAscending;
    for (std::size_t limit = 1; limit <= 3; ++limit) {
        byName.limit = limit;
        for (int round = 0; round < 5; ++round) {  // the workers' order varies
            const std::vector<std::string> got = names(crawl(byName));
            // The check asks that the first names are present and accepts further ones. With a
            // limit of 2, all[0] and all[1] have to be there.
            for (std::size_t k = 0; k < limit; ++k) EXPECT_THAT(got, Contains(all[k])) << limit;
        }
    }
    byName.sort = FileMetadataSort::none;
    // Without a sort order the limit is a plain count, and the number of hits is exact again.
    byName.limit = 1;
    EXPECT_EQ(crawl(byName).size(), 1u);
}

TEST_F(CrawlerTree, LaterNameHitsLeaveTheirAttributesToTheConversion) {
    // With a count of 0 even the first hit is a later one, so the walk hands it over without size
    // and date.
    CrawlingFileMetadataIndex crawler(CrawlingFileMetadataIndex::Options{.attributedHits = 0});
    // Picks one known hit out of the batches, or returns nothing if it did not come.
    const auto pdf = [&](const FileMetadataQuery& q) {
        std::optional<FileMetadataHit> found;
        (void)crawler.run(q, {}, [&](std::vector<FileMetadataHit> batch) {
            for (auto& hit : batch) {
                if (hit.name == "Report.PDF") found = std::move(hit);
            }
        });
        return found;
    };
    FileMetadataQuery byName = query();
    byName.nameContains = {"report"};
    const auto bare = pdf(byName);
    ASSERT_TRUE(bare);
    // The kind is known even when the other attributes are left out.
    EXPECT_EQ(bare->isDirectory, false);
    EXPECT_EQ(bare->size, std::nullopt);
    EXPECT_EQ(bare->modified, std::nullopt);
    byName.minimumSizeExclusive = 0;  // a condition on the size: read in the walk
    const auto sized = pdf(byName);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size, 100);
}

// ---- The indexer and the walk together ----

// An indexer that answers for some folders with fixed hits, then (when
// told) waits for its cancellation as a slow full-text query does.
class FakeIndexer final : public platform::FileMetadataIndex {
public:
    // Hands over the fixed hits whatever the query asks, and does so before it fails or waits. A
    // test that wants a failure without results has to clear the hits first. The lock allows for
    // calls from a thread other than the test's.
    std::expected<void, platform::FileMetadataError> run(const FileMetadataQuery& query, CancellationToken token,
                                                         const Gathered& gathered) override {
        {
            std::lock_guard lock(mutex);
            queries.push_back(query);
        }
        if (!hits.empty()) gathered(hits);
        if (fails) return std::unexpected(platform::FileMetadataError{"gone"});
        while (waitsForCancellation && !token.isCancelled()) std::this_thread::sleep_for(1ms);
        return {};
    }
    std::optional<platform::FileMetadataCoverage> coverage() const override { return covered; }

    std::vector<FileMetadataHit> hits;
    std::optional<platform::FileMetadataCoverage> covered;
    bool fails = false;
    bool waitsForCancellation = false;
    std::mutex mutex;
    std::vector<FileMetadataQuery> queries;
};

class Combined : public ::testing::Test {
protected:
    void SetUp() override {
        write(home / "top report.txt", "zebra");
        write(home / "Documents/indexed report.txt", "zebra");
        write(home / "Documents/unindexed report.txt", "zebra");  // the indexer has not seen it
        write(home / "Projects/.plans/report.md", "zebra");
        // The indexer knows Documents in full but home at its top level only. The shallow entry
        // does not spare the walk anything: top report.txt is missing from the indexer's hits and
        // is still expected.
        indexer->covered = platform::FileMetadataCoverage{.recursive = {(home / "Documents").native()},
                                                          .shallow = {home.native()}};
        // The first file is also on the disk, so the indexer and the walk can both report it. The
        // second is not on the disk and can come from the indexer alone.
        indexer->hits = {{.path = (home / "Documents/indexed report.txt").native(), .name = "indexed report.txt"},
                         {.path = (home / "Documents/only indexed.pdf").native(), .name = "only indexed.pdf"}};
    }
    // Projects lies inside home but is also a location of its own, as a folder added by the user
    // would be. Being listed for hidden entries opens its .plans folder to the walk.
    FileMetadataQuery query() const {
        FileMetadataQuery q;
        q.locations = {home.native(), (home / "Projects").native()};
        q.hiddenEntryLocations = {(home / "Projects").native()};
        q.nameContains = {"report", "indexed"};
        return q;
    }
    // Keeps repeated paths in the list, so a path handed over twice makes the expectation fail.
    std::vector<std::string> run(CombinedFileMetadataIndex& engine, const FileMetadataQuery& q) {
        std::mutex mutex;
        std::vector<std::string> paths;
        const auto outcome = engine.run(q, {}, [&](std::vector<FileMetadataHit> batch) {
            std::lock_guard lock(mutex);
            for (const auto& hit : batch) paths.push_back(fs::path(hit.path).lexically_relative(home).native());
        });
        EXPECT_TRUE(outcome.has_value());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // Gives the engine a way to connect instead of a finished indexer; the counter shows how often
    // it is used. The engine keeps the pointer to the counter, so the counter must live as long as
    // the engine.
    CombinedFileMetadataIndex engine(int* connections = nullptr) {
        return CombinedFileMetadataIndex([this, connections]() -> std::shared_ptr<platform::FileMetadataIndex> {
            if (connections) ++*connections;
            return indexer;
        }, std::make_shared<CrawlingFileMetadataIndex>(), 0s);
    }
    testing::TemporaryFolder folder;
    fs::path home = folder / "home";
    std::shared_ptr<FakeIndexer> indexer = std::make_shared<FakeIndexer>();
};

// A name query leaves the indexer's recursive folders to it, walks the rest
// (the added folder's hidden entries too) and hands each path over once.
TEST_F(Combined, NamesWalkOnlyWhatTheIndexerDoesNotCover) {
    auto combined = engine();
    // The file unindexed report.txt is missing here: it lies in Documents, which is left to the
    // indexer, and the indexer does not know it.
    EXPECT_THAT(run(combined, query()), ElementsAre("Documents/indexed report.txt", "Documents/only indexed.pdf",
                                                    "Projects/.plans/report.md", "top report.txt"));
    ASSERT_EQ(indexer->queries.size(), 1u);
    // The indexer is still asked about the full locations; it is the walk that is narrowed.
    EXPECT_EQ(indexer->queries[0].locations, query().locations);
}

// A text query walks everything, so a slow indexer never holds it up.
TEST_F(Combined, TextIsWalkedEverywhereAndDoesNotWaitForTheIndexer) {
    // From here on the fake's run ends only when its token is cancelled, so the engine has to
    // cancel it once the walk is done.
    indexer->waitsForCancellation = true;
    auto combined = engine();
    FileMetadataQuery q = query();
    q.nameContains.clear();
    q.textContains = "zebra";
    // Documents is walked as well, so unindexed report.txt appears now, while indexed report.txt,
    // known to both sides, is listed once.
    EXPECT_THAT(run(combined, q), ElementsAre("Documents/indexed report.txt", "Documents/only indexed.pdf",
                                              "Documents/unindexed report.txt", "Projects/.plans/report.md",
                                              "top report.txt"));
}

// An indexer that fails leaves its folders to the walk and is connected
// afresh on the next run.
TEST_F(Combined, AFailedIndexerRunIsWalkedAndForgotten) {
    indexer->fails = true;
    indexer->hits.clear();
    int connections = 0;
    auto combined = engine(&connections);
    // The walk takes over Documents and finds the file the indexer had not seen. The file only
    // indexed.pdf is gone, because it never was on the disk.
    EXPECT_THAT(run(combined, query()), ElementsAre("Documents/indexed report.txt", "Documents/unindexed report.txt",
                                                    "Projects/.plans/report.md", "top report.txt"));
    (void)run(combined, query());
    // Two runs make two connections, so the failed indexer was not kept for the second run.
    EXPECT_EQ(connections, 2);
}

TEST(CombinedCoverage, FoldersLeftToTheIndexer) {
    struct Case {
        // The last list holds the recursive folders that the walk may skip, as the function
        // returns them, without a trailing slash.
        std::vector<std::string> locations, hiddenShown, recursive, left;
    };
    // In the first case /h contains Documents and Music but not /elsewhere, so two folders are
    // left to the indexer. In the last one Music contains a folder whose hidden entries are shown,
    // so the walk keeps Music and leaves out Documents alone.
    const Case cases[] = {
        {{"/h"}, {}, {"/h/Documents", "/h/Music/", "/elsewhere"}, {"/h/Documents", "/h/Music"}},
        {{"/h/Documents"}, {}, {"/h/Documents"}, {"/h/Documents"}},
        // an added folder inside or around an indexed one: the walk keeps it
        {{"/h", "/h/Documents/work"}, {}, {"/h/Documents"}, {}},
        {{"/h", "/h/Documents"}, {"/h/Documents"}, {"/h/Documents"}, {}},
        {{"/h"}, {"/h/Music/mine"}, {"/h/Documents", "/h/Music"}, {"/h/Documents"}},
    };
    for (const auto& c : cases) {
        FileMetadataQuery q;
        q.locations = c.locations;
        q.hiddenEntryLocations = c.hiddenShown;
        EXPECT_EQ(CombinedFileMetadataIndex::foldersLeftToIndexer(q, {.recursive = c.recursive}), c.left)
            << c.locations[0];
    }
}

// ---- Name result conversion ----

class Conversion : public ::testing::Test {
protected:
    // Sets path, name and kind and nothing else, like an engine that knows no size, date or tags.
    // An unset kind has to be passed as nullopt, since the default is a file.
    FileMetadataHit hit(const fs::path& path, std::optional<bool> isDirectory = false) {
        return {.path = path.native(), .name = path.filename().native(), .isDirectory = isDirectory};
    }
    NameResultConversion conversion(std::string query) {
        return {.defaultLocations = {Url::fromFilePath(home.native())}, .query = std::move(query)};
    }
    std::vector<std::string> titles(const std::vector<IndexedItem>& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item.title);
        return out;
    }
    testing::TemporaryFolder folder;
    fs::path home = folder / "home";
};

TEST_F(Conversion, DropsWhatIsOutsideExcludedRepeatedOrNoLongerMatching) {
    fs::create_directories(home / "Photos.APP");
    write(home / "notes.txt");
    // The text no occurs in notes.txt but in neither unrelated.txt nor Photos.APP.
    auto c = conversion("no");
    c.excludedPaths = {(home / "private").native()};
    // Seven hits leave one item. Photos.APP drops out here for its name and not for its kind,
    // which is why it is converted again below with a query that matches.
    const std::vector<FileMetadataHit> hits = {
        hit(home / "notes.txt"),
        hit(home / "notes.txt"),                     // repeated
        hit(folder / "elsewhere/notes.txt"),         // outside the locations
        hit(home / "private/notes.txt"),             // excluded folder
        hit(home / "Library/Caches/notes.txt"),      // never shown
        hit(home / "unrelated.txt"),                 // the engine matched more loosely
        hit(home / "Photos.APP", std::nullopt),      // kind read from the name
    };
    const auto items = indexedItems(hits, c);
    EXPECT_THAT(titles(items), ElementsAre("notes.txt"));
    auto apps = conversion("photos");
    const auto app = indexedItems({hit(home / "Photos.APP", std::nullopt)}, apps);
    ASSERT_EQ(app.size(), 1u);
    // With the kind unset, the ending decides, and its capitals do not matter.
    EXPECT_EQ(app[0].kind, SearchResultKind::application);
    EXPECT_EQ(app[0].id, "file:" + (home / "Photos.APP").native());
    // The key is the hash of the id, which is the word file, a colon and the path. The alias test
    // below builds its keys by the same rule.
    EXPECT_EQ(app[0].persistenceKey, hashedPersistenceKey(app[0].id));
}

TEST_F(Conversion, AliasesComeFirstBeyondTheLimit) {
    std::vector<FileMetadataHit> hits;
    for (int i = 0; i < 20; ++i) hits.push_back(hit(home / ("doc" + std::to_string(i) + ".txt")));
    // The two files with aliases stand last in the hits and do not contain doc, so their place in
    // the result is due to the aliases alone.
    hits.push_back(hit(home / "zz-first.txt"));
    hits.push_back(hit(home / "zz-second.txt"));
    auto c = conversion("doc");
    c.limit = 8;
    c.aliasMatchedKeys = {hashedPersistenceKey("file:" + (home / "zz-first.txt").native()),
                          hashedPersistenceKey("file:" + (home / "zz-second.txt").native())};
    const auto items = indexedItems(hits, c);
    // The limit of 8 applies to the ordinary matches and the two aliased files are added to it: 2
    // + 8 = 10, which ends with doc7.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0].title, "zz-first.txt");
    EXPECT_EQ(items[1].title, "zz-second.txt");
    EXPECT_EQ(items[2].title, "doc0.txt");
    EXPECT_EQ(items[9].title, "doc7.txt");
}

TEST_F(Conversion, FilterTestsWhatTheEngineOrTheDiskKnows) {
    write(home / "big.txt", std::string(300, 'x'));
    fs::create_directories(home / "folder");
    LocalItemFilter filter;
    filter.allowedKinds = {SearchResultKind::file, SearchResultKind::folder};
    filter.minimumFileSizeExclusive = 200;
    auto c = conversion("");
    // The conversion keeps a pointer, so the change to the filter further down applies to the
    // second call without setting it again.
    c.filter = &filter;
    // Without a query or terms every hit that passes the filter comes back;
    // the size is read from the disk when the engine had none.
    const auto items = indexedItems({hit(home / "big.txt"), hit(home / "folder", true)}, c);
    // The 300 bytes of big.txt exceed the bound of 200. The folder is of an allowed kind but drops
    // out, since a folder does not meet a size condition.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].fileSize, 300);

    // Without the size bound the folder passes. The size and date that the engine gave for it are
    // not carried over to the item.
    filter.minimumFileSizeExclusive.reset();
    const auto folder = indexedItems({FileMetadataHit{.path = (home / "folder").native(), .isDirectory = true,
                                                      .size = 4096, .modified = std::chrono::system_clock::now()}},
                                     c);
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].kind, SearchResultKind::folder);
    EXPECT_EQ(folder[0].fileSize, std::nullopt);
    EXPECT_EQ(folder[0].contentModificationDate, std::nullopt);
}

TEST_F(Conversion, ReadsWhatTheEngineLeftUnknownOfAShownFile) {
    write(home / "plan.txt", std::string(300, 'x'));
    ASSERT_EQ(::setxattr((home / "plan.txt").c_str(), "user.xdg.tags", "Red", 3, 0), 0);
    // No filter is set, so the size, date and tags are read for the item itself and not to test a
    // condition.
    const auto items = indexedItems({hit(home / "plan.txt")}, conversion("plan"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].fileSize, 300);
    EXPECT_TRUE(items[0].contentModificationDate.has_value());
    EXPECT_EQ(items[0].finderTags, (std::set<std::string>{"Red"}));
}

// ---- Providers ----

// An engine the test answers by hand.
class ScriptedEngine final : public platform::FileMetadataIndex {
public:
    // Each run takes one batch from the front, so tests queue batches in the order of their
    // searches, and a run with none left delivers nothing. The token is recorded but not obeyed: a
    // cancelled run still hands over its batch, and it is up to the provider to ignore it.
    std::expected<void, platform::FileMetadataError> run(const FileMetadataQuery& query, CancellationToken token,
                                                         const Gathered& gathered) override {
        queries.push_back(query);
        tokens.push_back(token);
        if (!batches.empty()) {
            gathered(batches.front());
            batches.erase(batches.begin());
        }
        if (fails) return std::unexpected(platform::FileMetadataError{"down"});
        return {};
    }
    std::vector<FileMetadataQuery> queries;
    std::vector<CancellationToken> tokens;
    std::vector<std::vector<FileMetadataHit>> batches;
    bool fails = false;
};

// One call of the completion, reduced to titles and the final flag, so that a whole sequence of
// calls can be compared at once.
struct Delivery {
    std::vector<std::string> titles;
    bool isFinal;
    bool operator==(const Delivery&) const = default;
};

class NameProvider : public ::testing::Test {
protected:
    // The provider is made in the body, when all members are ready, although they are declared
    // further down.
    NameProvider() {
        provider = std::make_unique<MetadataNameSearchProvider>(MetadataNameSearchProvider::Options{
            .engine = engine, .mainExecutor = &main, .workExecutor = &work, .clock = &clock,
            .defaultLocations = {Url::fromFilePath(home.native())}});
    }
    // The callback keeps a reference, so the vector must last as long as the provider may still
    // call it.
    SpotlightNameSearchProvider::Completion recorder(std::vector<Delivery>& into) {
        return [&into](std::vector<IndexedItem> items, bool isFinal) {
            Delivery delivery{{}, isFinal};
            for (const auto& item : items) delivery.titles.push_back(item.title);
            into.push_back(std::move(delivery));
        };
    }
    FileMetadataHit file(std::string name) {
        return {.path = (home / name).native(), .name = name, .isDirectory = false};
    }
    // Each executor can give work to the other, so this repeats until a round runs nothing. The
    // sum, unlike a logical or, makes both run in every round.
    void pump() {
        while (main.runUntilIdle() + work.runUntilIdle() > 0) {}
    }

    testing::TemporaryFolder folder;
    fs::path home = folder / "home";
    ManualExecutor main, work;
    // The clock works through the main executor, so after advancing the time a test still has to
    // run main before it sees the effect.
    VirtualClock clock{main};
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    // Declared last and so destroyed first, while the executors and the clock it points to still
    // exist.
    std::unique_ptr<MetadataNameSearchProvider> provider;
};

TEST_F(NameProvider, EarlyBatchThenFinal) {
    engine->batches = {{file("plan.txt"), file("plan b.txt")}};
    std::vector<Delivery> got;
    provider->search("plan", {}, {}, nullptr, {}, {}, recorder(got));
    work.runOne();  // the engine gathers, not yet finished on the main thread
    main.runOne();  // the batch arrives: the early delivery
    EXPECT_THAT(got, ElementsAre(Delivery{{"plan.txt", "plan b.txt"}, false}));
    pump();
    EXPECT_THAT(got, ElementsAre(Delivery{{"plan.txt", "plan b.txt"}, false},
                                 Delivery{{"plan.txt", "plan b.txt"}, true}));
    // Two seconds lie beyond the deadline of 1800 ms, which must not add a second final delivery.
    clock.advance(2s);
    pump();
    EXPECT_EQ(got.size(), 2u);
    ASSERT_EQ(engine->queries.size(), 1u);
    EXPECT_EQ(engine->queries[0].nameContains, std::vector<std::string>{"plan"});
    EXPECT_EQ(engine->queries[0].locations, std::vector<std::string>{home.native()});
}

TEST_F(NameProvider, DeadlineAnswersWithTheEarlyBatchAndCancelsTheEngine) {
    std::vector<Delivery> got;
    provider->search("plan", {}, {}, nullptr, {}, {}, recorder(got));
    // The engine is still running (its job waits on the worker): nothing yet.
    clock.advance(1799ms);
    main.runUntilIdle();
    EXPECT_THAT(got, IsEmpty());
    // 1799 + 1 = 1800 ms is the deadline. The final delivery is empty because no batch has arrived
    // by then.
    clock.advance(1ms);
    main.runUntilIdle();
    EXPECT_THAT(got, ElementsAre(Delivery{{}, true}));
    // Queued after the deadline has answered, so this batch can only reach the provider too late.
    engine->batches = {{file("plan.txt")}};
    pump();  // the engine ends late: nothing more arrives
    EXPECT_EQ(got.size(), 1u);
    ASSERT_EQ(engine->tokens.size(), 1u);
    EXPECT_TRUE(engine->tokens[0].isCancelled());
}

TEST_F(NameProvider, ANewSearchSilencesTheOldOne) {
    std::vector<Delivery> first, second;
    // Both searches still reach the engine, in order, so the replaced one takes the first batch
    // and its result has to be thrown away.
    engine->batches = {{file("old.txt")}, {file("new.txt")}};
    provider->search("old", {}, {}, nullptr, {}, {}, recorder(first));
    provider->search("new", {}, {}, nullptr, {}, {}, recorder(second));
    pump();
    clock.advance(5s);
    pump();
    EXPECT_THAT(first, IsEmpty());
    ASSERT_FALSE(second.empty());
    // An early delivery may come before the final one, so only the last is compared.
    EXPECT_EQ(second.back(), (Delivery{{"new.txt"}, true}));
    EXPECT_TRUE(engine->tokens[0].isCancelled());
}

TEST_F(NameProvider, NothingToLookForEndsAtOnce) {
    // Tells two ways of finding nothing apart: answering without the engine, or asking it with a
    // condition that nothing meets.
    struct Case {
        std::string query;
        bool filesOnlyFilter;
        bool engineAsked;
    };
    const Case cases[] = {
        {"  。", false, false},    // cleaned to nothing
        {"???", false, false},     // question marks are trailing punctuation
        {"", true, false},         // a filter with no condition the engine can test
        {"***", false, true},      // a name condition nothing meets
    };
    for (const auto& c : cases) {
        // The engine is shared by the cases, so the queries of the case before have to go.
        engine->queries.clear();
        std::vector<Delivery> got;
        LocalItemFilter filter;
        filter.allowedKinds = {SearchResultKind::file};
        provider->search(c.query, {}, {}, c.filesOnlyFilter ? &filter : nullptr, {}, {}, recorder(got));
        pump();
        EXPECT_THAT(got, ElementsAre(Delivery{{}, true})) << c.query;
        EXPECT_EQ(!engine->queries.empty(), c.engineAsked) << c.query;
        if (c.engineAsked) {
            EXPECT_TRUE(engine->queries[0].nameMatchesNothing);
        }
    }
}

TEST_F(NameProvider, FilterBecomesTheEngineQuery) {
    LocalItemFilter filter;
    filter.allowedKinds = {SearchResultKind::folder};
    filter.allowedFileExtensions = std::set<std::string>{"pdf", "Bad.Ext", "docx"};
    filter.minimumFileSizeExclusive = 10;
    filter.requiredFinderTags = {"red"};
    filter.scopeRoots = {LocalSearchScopeRoot{.url = Url::fromFilePath((home / "Downloads").native())}};
    std::vector<Delivery> got;
    // The search text is empty, so the filter alone drives the search. The folder and the alias
    // passed here leave no trace in the query: the scope root takes the place of the other
    // locations, and no alias matches an empty text.
    provider->search("", {Url::fromFilePath("/srv/shared")}, {}, &filter, {{"k", {"alias"}}}, {}, recorder(got));
    pump();
    ASSERT_EQ(engine->queries.size(), 1u);
    const FileMetadataQuery& q = engine->queries[0];
    EXPECT_TRUE(q.foldersOnly);
    // In alphabetical order, because the filter holds the extensions in a set.
    EXPECT_EQ(q.extensions, (std::vector<std::string>{"docx", "pdf"}));  // "Bad.Ext" is not passed on
    EXPECT_EQ(q.minimumSizeExclusive, 10);
    EXPECT_EQ(q.requiredTags, std::vector<std::string>{"red"});
    EXPECT_EQ(q.locations, std::vector<std::string>{(home / "Downloads").native()});
    EXPECT_EQ(q.sort, platform::FileMetadataSort::modifiedDescending);
    EXPECT_TRUE(q.nameContains.empty());

    filter.allowedFileExtensions = std::set<std::string>{"../x"};  // nothing valid is left: nothing found
    provider->search("", {}, {}, &filter, {}, {}, recorder(got));
    pump();
    // Sending an empty list of extensions instead would drop the condition and let files of any
    // type through.
    EXPECT_TRUE(engine->queries.back().nameMatchesNothing);
}

TEST_F(NameProvider, AliasTextsWidenTheNamesWithoutAFilter) {
    const SpotlightNameSearchProvider::AliasesByID aliases = {{"key-a", {"Weixin", "wx"}}, {"key-b", {"other"}}};
    // The keys name the items whose alias matches, and the texts below are the matching aliases
    // themselves. Case is ignored, and wx is not returned although it belongs to the same key.
    EXPECT_EQ(MetadataNameSearchProvider::aliasMatchedKeys("weixin", aliases), std::set<std::string>{"key-a"});
    EXPECT_EQ(MetadataNameSearchProvider::matchingAliasTexts("weixin", aliases), std::vector<std::string>{"Weixin"});
    // A single letter adds no alias texts, although Weixin and wx both begin with it.
    EXPECT_THAT(MetadataNameSearchProvider::matchingAliasTexts("w", aliases), IsEmpty());
    std::vector<std::string> many(40, "t");
    for (int i = 0; i < 40; ++i) many[i] += std::to_string(i);
    // The query comes first with its wildcards removed, so q*? becomes q. With 40 aliases there
    // would be 41 names, and the list is cut to 32.
    EXPECT_EQ(MetadataNameSearchProvider::nameAlternatives("q*?", many).size(), 32u);
    EXPECT_EQ(MetadataNameSearchProvider::nameAlternatives("q*?", many)[0], "q");
}

// ---- Content provider over the crawler ----

TEST(ContentProvider, FindsFilesByTheirWordsInNameOrder) {
    testing::TemporaryFolder folder;
    const fs::path home = folder / "home";
    write(home / "b notes.txt", "about the quarterly zebra count");
    // Long enough on both sides of the word that the snippet has to be cut out of the middle.
    write(home / "a notes.md", std::string(500, '.') + " the zebra appears here " + std::string(500, '.'));
    write(home / "zebra.txt", "no match in the text");
    write(home / "code.cpp", "zebra");  // not a content-search type
    write(home / "Demo.app/Contents/readme.md", "zebra");
    write(home / "dir.md/inner.txt", "zebra");  // a folder named .md is never a hit, its contents are
    write(home / "excluded/x.txt", "zebra");
    ManualExecutor main, work;
    VirtualClock clock{main};
    MetadataContentSearchProvider provider({.engine = std::make_shared<CrawlingFileMetadataIndex>(),
                                            .mainExecutor = &main, .workExecutor = &work, .clock = &clock,
                                            .defaultLocations = {Url::fromFilePath(home.native())}});
    // Optional, so that a completion that was not called differs from one with no items.
    std::optional<std::vector<ContentIndexedItem>> got;
    // Has a capital and a Chinese full stop that the texts lack, so the query has to be cleaned
    // and compared without regard to case.
    provider.search("Zebra。", {}, {(home / "excluded").native()}, [&](auto items) { got = std::move(items); });
    while (main.runUntilIdle() + work.runUntilIdle() > 0) {}
    ASSERT_TRUE(got);
    std::vector<std::string> titles;
    for (const auto& item : *got) titles.push_back(item.title);
    // The file zebra.txt has the word in its name only, and readme.md lies inside an application
    // folder. The titles come in name order although b notes.txt was written first.
    EXPECT_THAT(titles, ElementsAre("a notes.md", "b notes.txt", "inner.txt"));
    // A short text is shown whole, while the long one below starts with an ellipsis.
    EXPECT_EQ((*got)[1].snippet, "about the quarterly zebra count");
    EXPECT_EQ((*got)[1].id, "content:" + (home / "b notes.txt").native());
    EXPECT_TRUE((*got)[0].snippet.starts_with("…")) << (*got)[0].snippet;
    EXPECT_NE((*got)[0].snippet.find("the zebra appears"), std::string::npos);

    got.reset();
    provider.search(" 。", {}, {}, [&](auto items) { got = std::move(items); });
    // Nothing is pumped before this check: a query that is empty once cleaned completes inside the
    // call to search. If it did not, value would throw.
    EXPECT_THAT(got.value(), IsEmpty());
}

TEST(ContentProvider, SupersededSearchNeverCompletesAndTheDeadlineDoes) {
    ManualExecutor main, work;
    VirtualClock clock{main};
    auto engine = std::make_shared<ScriptedEngine>();
    MetadataContentSearchProvider provider(
        {.engine = engine, .mainExecutor = &main, .workExecutor = &work, .clock = &clock, .defaultLocations = {}});
    int firstCalls = 0, secondCalls = 0;
    provider.search("one", {}, {}, [&](auto) { ++firstCalls; });
    provider.search("two", {}, {}, [&](auto) { ++secondCalls; });
    // Runs past the deadline while the work executor stands still, so neither search has an answer
    // from the engine.
    clock.advance(5s);
    main.runUntilIdle();
    EXPECT_EQ(firstCalls, 0);
    EXPECT_EQ(secondCalls, 1);  // the deadline, with nothing gathered
    // Lets the engine's jobs run late. They must not call a completion again, so the sum stays at
    // 1.
    while (main.runUntilIdle() + work.runUntilIdle() > 0) {}
    EXPECT_EQ(firstCalls + secondCalls, 1);
    // The replaced search still reaches the engine, but with a token that is already cancelled.
    ASSERT_EQ(engine->queries.size(), 2u);
    EXPECT_EQ(engine->queries[1].textContains, "two");
    EXPECT_TRUE(engine->tokens[0].isCancelled());
}

}  // namespace
}  // namespace tavrin
