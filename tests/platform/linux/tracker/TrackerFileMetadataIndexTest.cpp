/*
 * Tests the file index that asks the Tracker indexer, from the text of its queries up to content
 * search. The query text is checked without a bus; the other tests share one connection and one
 * folder of sample files, made once for the suite, and are skipped with a reason where no indexer
 * can be reached. Since indexing runs in the background, a test first waits for the files it needs
 * and then asks further questions about them just once. The last test joins the indexer with the
 * folder walk and expects each file from the pair only once.
 */
#include "platform/linux/tracker/TrackerFileMetadataIndex.h"
#include "platform/linux/tracker/TrackerQueryText.h"

#include "core/async/ManualExecutor.h"
#include "core/async/VirtualClock.h"
#include "sources/files/CombinedFileMetadataIndex.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "sources/files/MetadataContentSearchProvider.h"
#include "support/files/DocumentFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TrackerQueryText, UserTextIsOnlyEverBound) {
    // Closes a string, a filter and a block, then adds an update and a comment sign. If any of the
    // user's fields were pasted into the query, "DELETE" would show up in its text.
    const std::string hostile = "x\")) } DELETE WHERE { ?s ?p ?o } #";
    FileMetadataQuery query;
    query.nameContains = {hostile};
    query.extensions = {"pdf"};
    query.requiredTags = {hostile};
    query.textContains = hostile;
    query.locations = {"/home/u/" + hostile};
    query.minimumSizeExclusive = 5;
    for (const auto match : {TrackerTextMatch::words, TrackerTextMatch::anywhere}) {
        const TrackerQueryText text = trackerQueryText(query, match);
        EXPECT_EQ(text.sparql.find("DELETE"), std::string::npos) << text.sparql;
        EXPECT_EQ(text.sparql.find("/home/u"), std::string::npos) << text.sparql;
        const auto bound = [&](const std::string& name) {
            return std::find_if(text.bindings.begin(), text.bindings.end(),
                                [&](const auto& b) { return b.name == name; }) != text.bindings.end();
        };
        // Each value has a numbered or fixed name to be bound under. The one location gives two of
        // them, loc0 and below0.
        for (const char* name : {"n0", "e0", "tag0", "text", "loc0", "below0", "minSize"}) {
            EXPECT_TRUE(bound(name)) << name;
        }
        // Only the search by words needs the full-text phrase; the search anywhere in the text
        // works from "text" alone.
        EXPECT_EQ(bound("phrase"), match == TrackerTextMatch::words);
    }
    // The text becomes one quoted phrase: quotes inside are doubled, and the star after the
    // closing quote lets the last word be a beginning only.
    EXPECT_EQ(fullTextPhrase("say \"hi\" now"), "\"say \"\"hi\"\" now\"*");
    // The space becomes %20 and the # becomes %23; a bare # would begin the fragment of the URI.
    EXPECT_EQ(fileURI("/home/u/a b#1"), "file:///home/u/a%20b%231");
}

// Sorted by bytes, so capitals come before small letters: "Wombat Plans" stands ahead of
// "big-wombat.bin" in the expected lists. A hit without a name shows up as "?" and is not lost.
std::vector<std::string> names(const std::vector<FileMetadataHit>& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.name.value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
}

// A folder of the private home that the indexer on the test bus covers.
class TrackerIndex : public ::testing::Test {
protected:
    // A missing bus, indexer or connection leaves a reason behind and returns early. SetUp() then
    // skips each test with that reason, and `engine` and `root` stay empty.
    static void SetUpTestSuite() {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!bus || !*bus) {
            skipReason = "no session bus: run through scripts/with-peers.sh, which starts the indexer";
            return;
        }
        if (!fs::exists("/usr/libexec/tracker-miner-fs-3")) {
            skipReason = "tracker-miner-fs-3 is not installed (Debian package tracker-miner-fs)";
            return;
        }
        auto connected = TrackerFileMetadataIndex::connect();
        if (!connected) {
            skipReason = "the indexer on the test bus did not start: " + connected.error().message;
            return;
        }
        // The suite owns the index through a plain pointer from here until TearDownTestSuite()
        // deletes it.
        engine = std::move(*connected).release();
        const char* home = std::getenv("HOME");
        // The process id keeps the files of two runs apart. The folder lies under Documents
        // because that is a place the indexer covers, as the content search test checks.
        root = fs::path(home ? home : "/nonexistent") / "Documents" / ("tracker-test-" + std::to_string(::getpid()));
        fs::create_directories(root / "Wombat Plans");
        // These are exactly 50 bytes, a number the size check relies on. The comma after "count"
        // and the quotes matter to the text searches too, so a change here has to be followed
        // there.
        std::ofstream(root / "wombat-budget.txt") << "The quarterly zebrafish count, and \"quoted\" words.";
        std::ofstream(root / "Notes.MD") << "nothing of interest";
        std::ofstream(root / "big-wombat.bin") << std::string(4096, 'w');
        std::ofstream(root / "cafe-notes.txt") << "Un CAFÉ crème, s'il vous plaît.";
    }
    static void TearDownTestSuite() {
        // After a skipped suite the pointer is null, which delete accepts, and the empty `root`
        // keeps remove_all() from being called.
        delete engine;
        engine = nullptr;
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    }

    // Keeps each search inside the suite's own folder, so other files in the home cannot add hits.
    FileMetadataQuery query() const {
        FileMetadataQuery q;
        q.locations = {root.native()};
        return q;
    }
    std::vector<FileMetadataHit> run(const FileMetadataQuery& q) {
        std::vector<FileMetadataHit> hits;
        // Hits come in batches and may arrive in several calls, so they are gathered before
        // anything is compared.
        const auto outcome = engine->run(q, {}, [&](auto batch) {
            for (auto& hit : batch) hits.push_back(std::move(hit));
        });
        // The message is only evaluated when the check fails, so error() is not touched on an
        // outcome that holds a value.
        EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
        return hits;
    }
    // The indexer crawls and extracts in the background: ask until the
    // answer has `count` hits (bounded).
    std::vector<FileMetadataHit> runUntil(const FileMetadataQuery& q, std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        std::vector<FileMetadataHit> hits;
        while (std::chrono::steady_clock::now() < until) {
            hits = run(q);
            // Stops at `count` or more, so surplus hits still reach the caller's exact comparison.
            // When time runs out the last answer is returned, and that comparison shows what was
            // missing.
            if (hits.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return hits;
    }

    static inline TrackerFileMetadataIndex* engine = nullptr;
    static inline fs::path root;
    static inline std::string skipReason;
};

TEST_F(TrackerIndex, NamesKindsSizesAndLocations) {
    FileMetadataQuery byName = query();
    // Capitals against small letters in the names: case must not matter. Waiting for all three
    // hits also lets the later queries on these files ask just once.
    byName.nameContains = {"WOMBAT"};
    const auto hits = runUntil(byName, 3);
    EXPECT_THAT(names(hits), ElementsAre("Wombat Plans", "big-wombat.bin", "wombat-budget.txt"));
    for (const auto& hit : hits) {
        EXPECT_TRUE(hit.path.starts_with(root.native() + "/")) << hit.path;
        if (hit.name == "wombat-budget.txt") {
            EXPECT_EQ(hit.size, 50);
            EXPECT_TRUE(hit.modified.has_value());
        }
    }

    FileMetadataQuery folders = byName;
    folders.foldersOnly = true;
    EXPECT_THAT(names(run(folders)), ElementsAre("Wombat Plans"));

    FileMetadataQuery extension = query();
    // The extension is given in small letters while the file ends in ".MD". This file was not
    // among the three waited for, so it needs a wait of its own.
    extension.extensions = {"md"};
    EXPECT_THAT(names(runUntil(extension, 1)), ElementsAre("Notes.MD"));

    FileMetadataQuery large = byName;
    // The file of 4096 bytes is just beyond 4095 and is found; the same file at a bound of 4096 is
    // not.
    large.minimumSizeExclusive = 4095;
    EXPECT_THAT(names(run(large)), ElementsAre("big-wombat.bin"));
    large.minimumSizeExclusive = 4096;  // strictly beyond the bound
    EXPECT_THAT(run(large), IsEmpty());

    FileMetadataQuery elsewhere = byName;
    // The location itself counts as a hit, not only what lies below it, while the two files beside
    // the folder drop out.
    elsewhere.locations = {(root / "Wombat Plans").native()};
    EXPECT_THAT(names(run(elsewhere)), ElementsAre("Wombat Plans"));

    // As patterns, "wom*t" or "w_mbat" would fit "wombat" and "%" would fit any name. The files
    // are known to be indexed by now, so an empty answer means no match and not a late one.
    for (const char* pattern : {"wom*t", "w?mbat", "%", "wom%", "w_mbat", "[w]ombat"}) {
        FileMetadataQuery wildcard = query();
        wildcard.nameContains = {pattern};  // literal characters, no patterns
        EXPECT_THAT(run(wildcard), IsEmpty()) << pattern;
    }
}

TEST_F(TrackerIndex, WordsInsideTheText) {
    FileMetadataQuery words = query();
    // Text is extracted apart from the names, so this waits again even if the file itself has
    // already been found.
    words.textContains = "Zebrafish";
    const auto hits = runUntil(words, 1);
    ASSERT_THAT(names(hits), ElementsAre("wombat-budget.txt"));
    ASSERT_TRUE(hits[0].textContent.has_value());
    EXPECT_NE(hits[0].textContent->find("quarterly zebrafish"), std::string::npos);

    words.textContains = "zebraf";  // the beginning of a word
    EXPECT_THAT(names(run(words)), ElementsAre("wombat-budget.txt"));
    words.textContains = "\"quoted\" words";  // quotes are part of the phrase, not syntax
    EXPECT_THAT(names(run(words)), ElementsAre("wombat-budget.txt"));
    // Words that could be read as operators, and an open bracket, are looked for as one phrase.
    // The query must neither match by "zebrafish" alone nor fail, since run() expects success.
    words.textContains = "zebrafish OR nothing NEAR(";
    EXPECT_THAT(run(words), IsEmpty());

    // Anywhere in the text, as a part of a word too, case and accents ignored.
    words.textContains = "EBRAFI";
    EXPECT_THAT(names(run(words)), ElementsAre("wombat-budget.txt"));
    // Begins inside "quarterly" and ends inside "zebrafish", so neither whole words nor word
    // beginnings would find it.
    words.textContains = "terly zebra";
    EXPECT_THAT(names(run(words)), ElementsAre("wombat-budget.txt"));
    // Has to match "CAFÉ crème": both accents and the capitals are folded away. This file has not
    // been waited for yet, hence runUntil().
    words.textContains = "afe cre";
    EXPECT_THAT(names(runUntil(words, 1)), ElementsAre("cafe-notes.txt"));
    // The text has "count, and" with a comma, so "count and" is not in it.
    for (const char* literal : {"zebra*", "zebra?", "count and", "quarterly%"}) {
        words.textContains = literal;  // no patterns, and punctuation counts
        EXPECT_THAT(run(words), IsEmpty()) << literal;
    }
}

// Content search as the palette runs it, with the indexer answering beside
// the walk: a home with an added folder holding hidden entries, a file with
// a stray invalid byte, a PDF, a DOCX and a ".MD" file the indexer extracts
// no text from. Every one is found, once.
TEST_F(TrackerIndex, ContentSearchFindsEverythingWithTheIndexerRunning) {
    const fs::path home = std::getenv("HOME");
    const auto coverage = engine->coverage();
    ASSERT_TRUE(coverage.has_value()) << "the indexer's settings were not read";
    EXPECT_THAT(coverage->recursive, ::testing::Contains((home / "Documents").native()));

    // This folder lies directly in the home, outside Documents, while the DOCX and README.MD go
    // into the suite's folder under it. One search has to bring the two places together.
    const fs::path added = home / ("added-" + std::to_string(::getpid()));
    const std::string word = "okapiwords";
    fs::create_directories(added / ".hidden");
    std::ofstream(added / ".hidden/notes.txt") << "hidden " << word;
    std::ofstream(added / ".plans.md") << word << " plans";
    // The bytes C3 A9 are a proper é in UTF-8, but FF can never occur there. The file still has to
    // be read as text and found.
    std::ofstream(added / "stray.txt", std::ios::binary) << "caf\xC3\xA9 " << word << " \xFF end";
    tavrin::testing::writePdf(added / "report.pdf", "Annual " + word + " report");
    tavrin::testing::writeDocx(root / "letter.docx", "Dear " + word);
    std::ofstream(root / "README.MD") << "# " << word;
    std::ofstream(home / ".outside.txt") << word;  // hidden outside the added folder: not searched

    // The suite still owns the engine, so the shared pointer gets a deleter that does nothing; a
    // normal one would delete it here and again in TearDownTestSuite().
    auto combined = std::make_shared<CombinedFileMetadataIndex>(
        [] { return std::shared_ptr<FileMetadataIndex>(engine, [](FileMetadataIndex*) {}); },
        std::make_shared<CrawlingFileMetadataIndex>());
    ManualExecutor main, work;
    VirtualClock clock{main};
    MetadataContentSearchProvider provider({.engine = combined, .mainExecutor = &main, .workExecutor = &work,
                                            .clock = &clock, .defaultLocations = {Url::fromFilePath(home.native())}});
    std::optional<std::vector<ContentIndexedItem>> got;
    provider.search(word, {Url::fromFilePath(added.native())}, {}, [&](auto items) { got = std::move(items); });
    // Work on one executor can queue more on the other, so both are run in turn until a round in
    // which neither had anything to do.
    while (main.runUntilIdle() + work.runUntilIdle() > 0) {}
    ASSERT_TRUE(got.has_value());
    std::vector<std::string> found;
    for (const auto& item : *got) found.push_back(item.title);
    // The match is exact except for the order: a file reported by both the indexer and the walk,
    // or the hidden one outside the added folder, would make it fail.
    EXPECT_THAT(found, ::testing::UnorderedElementsAre(".plans.md", "letter.docx", "notes.txt", "README.MD",
                                                       "report.pdf", "stray.txt"));
    std::error_code ignored;
    // Both lie outside `root`, so the suite's own cleanup would leave them in the home.
    fs::remove_all(added, ignored);
    fs::remove(home / ".outside.txt", ignored);
}

}  // namespace
}  // namespace tavrin::platform
