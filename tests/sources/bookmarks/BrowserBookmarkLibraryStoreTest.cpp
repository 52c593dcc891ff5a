// The library store end to end on real files: a temporary home with browser
// profiles, a real vault folder, the keyring faked, every executor manual.

#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tavrin {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;
using Phase = BrowserBookmarkLibraryPhase;

class BrowserBookmarkLibraryStoreTest : public ::testing::Test {
protected:
    BrowserBookmarkLibraryStoreTest() { store = makeStore(home / "data/Tavrin/browser-bookmarks-v1"); }

    std::unique_ptr<BrowserBookmarkLibraryStore> makeStore(const fs::path& vaultFolder) {
        auto vault = std::make_shared<BrowserBookmarkVault>(std::make_shared<BrowserBookmarkVaultFiles>(vaultFolder),
                                                            keyring, executor);
        auto access = std::make_shared<BrowserBookmarkFileAccess>(scope, executor);
        return std::make_unique<BrowserBookmarkLibraryStore>(BrowserBookmarkLibraryStore::Services{
            .vault = vault,
            .access = access,
            .main = executor,
            .searchExecutor = executor,
            .discoveryExecutor = executor,
            .discovery = BrowserBookmarkDiscovery(home.path(), home / ".config")});
    }

    fs::path profile(const std::string& relative, const std::string& fixture = "chromium-Bookmarks.json") {
        const fs::path file = home / ".config" / relative;
        fs::create_directories(file.parent_path());
        fs::copy_file(testing::bookmarkFixture(fixture), file, fs::copy_options::overwrite_existing);
        return file;
    }

    void load() {
        ASSERT_TRUE(store->loadIfNeeded());
        executor.runUntilIdle();
        ASSERT_TRUE(store->hasLoaded.get());
    }

    void importFile(const fs::path& file, const std::string& browser = "Chrome") {
        ASSERT_TRUE(store->previewFile(Url::fromFilePath(file.string()), browser, "Default",
                                       BrowserBookmarkSourceFormat::chromium));
        executor.runUntilIdle();
        ASSERT_TRUE(store->pending.get()) << store->statusMessage.get().value_or("");
        ASSERT_TRUE(store->commitPending());
        executor.runUntilIdle();
        ASSERT_FALSE(store->hasError.get()) << store->statusMessage.get().value_or("");
    }

    std::vector<std::string> titles(Task<std::vector<SearchResultItem>> search) {
        std::vector<std::string> found;
        spawn(executor, [&, task = std::make_shared<Task<std::vector<SearchResultItem>>>(std::move(search))]() -> Task<> {
            for (const auto& row : co_await std::move(*task)) found.push_back(row.title);
        });
        executor.runUntilIdle();
        return found;
    }

    TemporaryFolder home;
    ManualExecutor executor;
    std::shared_ptr<testing::FakeSecretStore> keyring = std::make_shared<testing::FakeSecretStore>();
    BrowserBookmarkSystemScope scope;
    std::unique_ptr<BrowserBookmarkLibraryStore> store;
};

TEST_F(BrowserBookmarkLibraryStoreTest, ImportsTheRealFileAndFindsItsBookmarks) {
    int catalogChanges = 0;
    store->setOnCatalogChange([&] { ++catalogChanges; });
    // The first search loads the library (empty) by itself.
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_EQ(catalogChanges, 0);
    importFile(profile("google-chrome/Default/Bookmarks"));
    EXPECT_GT(catalogChanges, 0);
    ASSERT_EQ(store->entries.get().size(), 1u);
    EXPECT_EQ(store->entries.get()[0].snapshot->bookmarks.size(), 18u);

    EXPECT_EQ(titles(store->search(*BrowserBookmarkQuery::makeSearchPlan("书签：GitHub"))),
              std::vector<std::string>{"GitHub"});
    EXPECT_EQ(titles(store->search(std::string("维基百科")))[0], "维基百科：中文");
    ASSERT_TRUE(store->searchIndex());
    EXPECT_TRUE(store->searchIndex()->ranksTitles()) << "ranked in the background once built";

    // A new process over the same vault finds the same bookmarks.
    auto restarted = makeStore(home / "data/Tavrin/browser-bookmarks-v1");
    store = std::move(restarted);
    EXPECT_EQ(titles(store->search(std::string("MDN Web Docs"))), std::vector<std::string>{"MDN Web Docs"});
}

TEST_F(BrowserBookmarkLibraryStoreTest, RefreshRevokeAndSourceChanges) {
    load();
    const fs::path file = profile("google-chrome/Default/Bookmarks");
    importFile(file);
    const Uuid id = store->entries.get()[0].id;
    const Bytes authorization = store->entries.get()[0].snapshot->source.authorizationData;

    // Unchanged: the refresh confirms without asking for the file again.
    ASSERT_TRUE(store->refreshSource(id));
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get());
    EXPECT_EQ(store->pending.get()->snapshot.source.authorizationData, authorization);
    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    EXPECT_FALSE(store->hasError.get()) << store->statusMessage.get().value_or("");

    // Edited in place: the refreshed preview is stored after confirmation.
    std::string text = stringOf(testing::readFixture("chromium-Bookmarks.json"));
    text.replace(text.find("\"GitHub\""), 8, "\"GitLab\"");
    testing::writeBytes(file, text);
    ASSERT_TRUE(store->refreshSource(id));
    executor.runUntilIdle();
    EXPECT_EQ(titles(store->search(std::string("GitLab")))[0], "GitHub");  // not before confirming
    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    EXPECT_EQ(titles(store->search(std::string("GitLab"))), std::vector<std::string>{"GitLab"});

    // Edited between preview and confirmation: nothing is stored.
    ASSERT_TRUE(store->refreshSource(id));
    executor.runUntilIdle();
    testing::writeBytes(file, stringOf(testing::readFixture("chromium-Bookmarks.json")));
    ASSERT_TRUE(store->commitPending());
    executor.runUntilIdle();
    EXPECT_TRUE(store->hasError.get());
    EXPECT_EQ(store->statusMessage.get(), describe(BrowserBookmarkAccessError::sourceChanged));
    EXPECT_FALSE(store->pending.get());

    // Paused: a refresh is refused with the stopped text, the bookmarks stay.
    ASSERT_TRUE(store->setReadingEnabled(false, id));
    executor.runUntilIdle();
    EXPECT_FALSE(store->refreshSource(id));
    EXPECT_EQ(store->statusMessage.get(), describe(BrowserBookmarkAccessError::stopped));
    EXPECT_FALSE(titles(store->search(std::string("GitLab"))).empty());

    ASSERT_TRUE(store->revokeSource(id));
    executor.runUntilIdle();
    EXPECT_TRUE(store->entries.get().empty());
    EXPECT_TRUE(titles(store->search(std::string("GitLab"))).empty());
    EXPECT_TRUE(fs::is_empty(home / "data/Tavrin/browser-bookmarks-v1"));
}

TEST_F(BrowserBookmarkLibraryStoreTest, BatchImportWithOneFailingSource) {
    profile("google-chrome/Default/Bookmarks");
    profile("chromium/Default/Bookmarks");
    const fs::path broken = profile("microsoft-edge/Default/Bookmarks");
    testing::writeBytes(broken, "{\"version\":1,\"roots\":");
    fs::create_directories(home / ".mozilla/firefox/x.default");
    load();
    ASSERT_TRUE(store->discoverSources());
    executor.runUntilIdle();
    EXPECT_EQ(store->statusMessage.get(), "已找到 3 个可导入来源；尚未读取书签内容。");
    EXPECT_EQ(store->discoveredCandidates.get().size(), 4u);
    ASSERT_TRUE(store->selectAllCandidates());
    ASSERT_TRUE(store->previewSelectedCandidates());
    executor.runUntilIdle();
    ASSERT_EQ(store->batchPreviews.get().size(), 2u);
    ASSERT_EQ(store->candidateMessages.get().size(), 1u);
    EXPECT_EQ(store->candidateMessages.get().begin()->second, describe(BrowserBookmarkImportError::invalidDocument));

    ASSERT_TRUE(store->commitBatch());
    executor.runUntilIdle();
    EXPECT_EQ(store->statusMessage.get(), "已加密保存 2 个来源；0 个来源未更新。");
    EXPECT_EQ(store->entries.get().size(), 2u);
    EXPECT_EQ(store->selectedCandidateIDs.get().size(), 1u);  // the failed one stays ticked
    EXPECT_EQ(titles(store->search(std::string("GitHub"))).size(), 2u);
}

// A batch preview cancelled while it reads writes no failure text over the
// state that follows the cancellation.
TEST_F(BrowserBookmarkLibraryStoreTest, CancelledBatchPreviewWritesNoStaleText) {
    testing::writeBytes(profile("google-chrome/Default/Bookmarks"), "not json");
    load();
    ASSERT_TRUE(store->discoverSources());
    executor.runUntilIdle();
    ASSERT_TRUE(store->selectAllCandidates());
    ASSERT_TRUE(store->previewSelectedCandidates());
    executor.runOne();  // the preview has started reading
    ASSERT_TRUE(store->cancel());
    executor.runUntilIdle();
    EXPECT_TRUE(store->candidateMessages.get().empty());
    EXPECT_EQ(store->statusMessage.get(), "已取消，现有索引没有更新。");
}

TEST_F(BrowserBookmarkLibraryStoreTest, CancelAndASecondImportWhileOneRuns) {
    load();
    const fs::path a = profile("google-chrome/Default/Bookmarks");
    const fs::path b = profile("chromium/Default/Bookmarks");
    ASSERT_TRUE(store->previewFile(Url::fromFilePath(a.string()), "Chrome", "", BrowserBookmarkSourceFormat::chromium));
    ASSERT_TRUE(store->cancel());
    executor.runUntilIdle();
    EXPECT_EQ(store->phase.get(), Phase::idle);
    EXPECT_EQ(store->statusMessage.get(), "已取消，现有索引没有更新。");
    EXPECT_FALSE(store->pending.get());

    // The second preview replaces the first, whose late result is dropped.
    ASSERT_TRUE(store->previewFile(Url::fromFilePath(a.string()), "Chrome", "", BrowserBookmarkSourceFormat::chromium));
    ASSERT_TRUE(store->previewFile(Url::fromFilePath(b.string()), "Chromium", "", BrowserBookmarkSourceFormat::chromium));
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get());
    EXPECT_EQ(store->pending.get()->snapshot.source.browserName, "Chromium");

    EXPECT_TRUE(store->previewFile(Url::fromFilePath(a.string()), "   ", "", BrowserBookmarkSourceFormat::chromium));
    executor.runUntilIdle();
    EXPECT_EQ(store->statusMessage.get(), describe(BrowserBookmarkAccessError::invalidLabel));
}

// While the palette has the keyboard, a search never reads keys (a locked
// keyring would put its prompt under the typing); it says why bookmarks
// are missing, and they are read once prompts are allowed again. A key that
// could not be read, and a damaged index, are told apart.
TEST_F(BrowserBookmarkLibraryStoreTest, ReadsKeysOnlyWhenPromptsAreAllowedAndSaysWhatCouldNotBeRead) {
    using Kind = BrowserBookmarkReadProblem::Kind;
    const fs::path vaultFolder = home / "data/Tavrin/browser-bookmarks-v1";
    const auto kindOf = [&] { return store->readProblem() ? std::optional(store->readProblem()->kind) : std::nullopt; };
    // Nothing imported: listing the sources needs no key, so even with the
    // palette shown the empty library loads and nothing is missing.
    store->setKeyringPromptsAllowed(false);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_TRUE(store->hasLoaded.get());
    EXPECT_EQ(kindOf(), std::nullopt);
    store->setKeyringPromptsAllowed(true);
    importFile(profile("google-chrome/Default/Bookmarks"));

    // A new start, the palette shown, the keyring unlocked: the keys need
    // no prompt, so the first search already finds the bookmarks.
    store = makeStore(vaultFolder);
    store->setKeyringPromptsAllowed(false);
    EXPECT_EQ(titles(store->search(std::string("GitHub")))[0], "GitHub");
    EXPECT_EQ(kindOf(), std::nullopt);

    // The same with the keyring locked: nothing prompts, the reason is known.
    keyring->setLocked(true);
    store = makeStore(vaultFolder);
    store->setKeyringPromptsAllowed(false);
    const int reads = keyring->calls(testing::FakeSecretStore::Operation::read);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_EQ(keyring->calls(testing::FakeSecretStore::Operation::read), reads);
    EXPECT_EQ(kindOf(), Kind::awaitingKeyring);
    // The palette hides: the library is read, through the prompt.
    keyring->setLocked(false);
    store->setKeyringPromptsAllowed(true);
    executor.runUntilIdle();
    EXPECT_GT(keyring->calls(testing::FakeSecretStore::Operation::read), reads);
    EXPECT_EQ(kindOf(), std::nullopt);
    EXPECT_EQ(titles(store->search(std::string("GitHub")))[0], "GitHub");

    // The keyring refuses (locked, prompt dismissed): the key is named as
    // the cause; the next search from the palette reads nothing, and the
    // next hide reads the source again.
    keyring->failAlways(testing::FakeSecretStore::Operation::read,
                        platform::KeychainStoreError::unexpectedStatus(-128));
    store = makeStore(vaultFolder);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_EQ(kindOf(), Kind::keyUnavailable);
    EXPECT_EQ(store->readProblem()->cause, describe(BrowserBookmarkVaultError::keyUnavailable));
    keyring->clearFailures();
    store->setKeyringPromptsAllowed(false);
    const int lockedReads = keyring->calls(testing::FakeSecretStore::Operation::read);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_EQ(keyring->calls(testing::FakeSecretStore::Operation::read), lockedReads);
    store->setKeyringPromptsAllowed(true);
    executor.runUntilIdle();
    EXPECT_EQ(kindOf(), std::nullopt);
    EXPECT_EQ(titles(store->search(std::string("GitHub")))[0], "GitHub");

    // A damaged sealed file is not a key problem.
    for (const auto& file : fs::recursive_directory_iterator(vaultFolder)) {
        if (file.is_regular_file() && file.path().extension() == ".enc") {
            testing::writeBytes(file.path(), "damaged");
        }
    }
    store = makeStore(vaultFolder);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    EXPECT_EQ(kindOf(), Kind::damaged);
}

// "Read again" from the palette once the index is whole again: every
// source is read anew from the vault (no prompt while the palette has the
// keyboard); while an import waits for its confirmation nothing is read.
TEST_F(BrowserBookmarkLibraryStoreTest, ReadAgainReadsTheVaultAnew) {
    const fs::path vaultFolder = home / "data/Tavrin/browser-bookmarks-v1";
    const fs::path chrome = profile("google-chrome/Default/Bookmarks");
    load();
    importFile(chrome);
    std::vector<std::pair<fs::path, std::string>> sealed;
    for (const auto& file : fs::recursive_directory_iterator(vaultFolder)) {
        if (!file.is_regular_file() || file.path().extension() != ".enc") continue;
        std::ifstream in(file.path(), std::ios::binary);
        sealed.emplace_back(file.path(), std::string(std::istreambuf_iterator<char>(in), {}));
        testing::writeBytes(file.path(), "damaged");
    }
    ASSERT_FALSE(sealed.empty());
    store = makeStore(vaultFolder);
    store->setKeyringPromptsAllowed(false);
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
    ASSERT_TRUE(store->readProblem());
    EXPECT_EQ(store->readProblem()->kind, BrowserBookmarkReadProblem::Kind::damaged);

    for (const auto& [path, bytes] : sealed) testing::writeBytes(path, bytes);
    const auto readAgain = [&] {
        bool ended = false;
        spawn(executor, [&]() -> Task<> {
            co_await store->readAgain();
            ended = true;
        });
        executor.runUntilIdle();
        return ended;
    };
    ASSERT_TRUE(store->previewFile(Url::fromFilePath(chrome.string()), "Chrome", "Default",
                                   BrowserBookmarkSourceFormat::chromium));
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get());
    EXPECT_TRUE(readAgain());
    EXPECT_TRUE(store->readProblem()) << "the import waiting for its confirmation was left alone";
    EXPECT_TRUE(store->pending.get());
    ASSERT_TRUE(store->cancel());
    executor.runUntilIdle();

    // A locked keyring is not asked through its prompt while the palette has the keyboard.
    keyring->setLocked(true);
    EXPECT_TRUE(readAgain());
    ASSERT_TRUE(store->readProblem());
    EXPECT_EQ(store->readProblem()->kind, BrowserBookmarkReadProblem::Kind::awaitingKeyring);
    keyring->setLocked(false);
    EXPECT_TRUE(readAgain());
    EXPECT_EQ(store->readProblem(), std::nullopt);
    EXPECT_EQ(titles(store->search(std::string("GitHub")))[0], "GitHub");
}

// A source whose sealed file is damaged loads as a failed entry beside the
// others; its reload ("重试加载") reads the vault alone, never the browser's
// file: still damaged it stays failed with the reason, restored it loads,
// and a sealed file that is gone fails with the vault's unreadable text.
TEST_F(BrowserBookmarkLibraryStoreTest, ReloadsOneFailedSourceFromTheVaultAlone) {
    const fs::path vaultFolder = home / "data/Tavrin/browser-bookmarks-v1";
    const fs::path chrome = profile("google-chrome/Default/Bookmarks");
    load();
    importFile(chrome);
    importFile(profile("chromium/Default/Bookmarks"), "Chromium");
    ASSERT_EQ(store->entries.get().size(), 2u);
    const auto idOf = [&](const std::string& browser) {
        for (const auto& entry : store->entries.get()) {
            if (entry.snapshot && entry.snapshot->source.browserName == browser) return entry.id;
        }
        ADD_FAILURE() << browser;
        return Uuid::random();
    };
    const Uuid damagedID = idOf("Chrome"), otherID = idOf("Chromium");
    fs::path sealedFile;
    for (const auto& file : fs::recursive_directory_iterator(vaultFolder)) {
        if (file.path().filename() == damagedID.toLowerString() + ".enc") sealedFile = file.path();
    }
    ASSERT_FALSE(sealedFile.empty());
    std::string sealed;
    {
        std::ifstream in(sealedFile, std::ios::binary);
        sealed.assign(std::istreambuf_iterator<char>(in), {});
    }
    testing::writeBytes(sealedFile, "damaged");

    store = makeStore(vaultFolder);
    load();
    const auto entryOf = [&](const Uuid& id) -> const BrowserBookmarkLibraryEntry& {
        const auto& list = store->entries.get();
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
        EXPECT_NE(found, list.end());
        return *found;
    };
    ASSERT_FALSE(entryOf(damagedID).snapshot);
    ASSERT_TRUE(entryOf(damagedID).errorMessage);
    const std::string damagedText = *entryOf(damagedID).errorMessage;
    EXPECT_TRUE(entryOf(otherID).snapshot) << "the other source loads";
    EXPECT_TRUE(store->hasError.get());
    ASSERT_TRUE(store->readProblem());
    EXPECT_EQ(store->readProblem()->kind, BrowserBookmarkReadProblem::Kind::damaged);

    // Only a failed source is reloaded, and only when nothing else runs.
    EXPECT_FALSE(store->reloadSource(otherID));
    EXPECT_FALSE(store->reloadSource(Uuid::random()));
    ASSERT_TRUE(store->previewFile(Url::fromFilePath(chrome.string()), "Chrome", "Default",
                                   BrowserBookmarkSourceFormat::chromium));
    executor.runUntilIdle();
    ASSERT_TRUE(store->pending.get());
    EXPECT_FALSE(store->reloadSource(damagedID)) << "an import waits for its confirmation";
    ASSERT_TRUE(store->cancel());
    executor.runUntilIdle();

    // Still damaged: the entry stays failed and the status says why.
    ASSERT_TRUE(store->reloadSource(damagedID));
    EXPECT_EQ(store->phase.get(), Phase::loading);
    EXPECT_FALSE(store->reloadSource(damagedID)) << "one reload at a time";
    executor.runUntilIdle();
    EXPECT_EQ(store->phase.get(), Phase::idle);
    EXPECT_FALSE(entryOf(damagedID).snapshot);
    EXPECT_EQ(entryOf(damagedID).errorMessage, damagedText);
    EXPECT_TRUE(store->hasError.get());
    EXPECT_EQ(store->statusMessage.get(), damagedText);

    // Restored, with the browser's file gone: the vault alone brings it back.
    testing::writeBytes(sealedFile, sealed);
    fs::remove(chrome);
    ASSERT_TRUE(store->reloadSource(damagedID));
    executor.runUntilIdle();
    ASSERT_TRUE(entryOf(damagedID).snapshot);
    EXPECT_EQ(entryOf(damagedID).snapshot->bookmarks.size(), 18u);
    EXPECT_FALSE(entryOf(damagedID).errorMessage);
    EXPECT_FALSE(store->hasError.get());
    EXPECT_EQ(store->statusMessage.get(), "已重新加载本机加密索引，没有读取浏览器源文件。");
    EXPECT_EQ(store->readProblem(), std::nullopt);
    EXPECT_EQ(titles(store->search(*BrowserBookmarkQuery::makeSearchPlan("书签：GitHub"))).size(), 2u)
        << "both sources are searched again";

    // Damaged at the next start and then deleted: the reload finds no sealed file.
    testing::writeBytes(sealedFile, "damaged");
    store = makeStore(vaultFolder);
    load();
    ASSERT_FALSE(entryOf(damagedID).snapshot);
    fs::remove(sealedFile);
    ASSERT_TRUE(store->reloadSource(damagedID));
    executor.runUntilIdle();
    EXPECT_FALSE(entryOf(damagedID).snapshot);
    EXPECT_EQ(entryOf(damagedID).errorMessage, describe(BrowserBookmarkVaultError::unreadable));
    EXPECT_EQ(store->statusMessage.get(), describe(BrowserBookmarkVaultError::unreadable));
    EXPECT_TRUE(store->hasError.get());
}

TEST_F(BrowserBookmarkLibraryStoreTest, WithoutADataFolderLoadingFailsClearly) {
    store = makeStore(fs::path());
    ASSERT_TRUE(store->loadIfNeeded());
    executor.runUntilIdle();
    EXPECT_FALSE(store->hasLoaded.get());
    EXPECT_TRUE(store->hasError.get());
    EXPECT_EQ(store->statusMessage.get(), describe(BrowserBookmarkVaultError::unreadable));
    EXPECT_TRUE(titles(store->search(std::string("GitHub"))).empty());
}

}  // namespace
}  // namespace tavrin
