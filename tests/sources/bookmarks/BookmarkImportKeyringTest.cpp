// A confirmed import of a large library on the real store: real browser
// files, the real vault folder and gnome-keyring on the private session bus
// of scripts/with-peers.sh (items under service names of the test's own).
// While the commit runs the import marker is on the disk; a commit that
// ends takes it away, one cut short by the program's end leaves it, and the
// next start finds it once.

#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include "core/async/ManualExecutor.h"
#include "core/secrets/KeychainStore.h"
#include "platform/linux/libsecret/SecretServiceEngine.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/bookmarks/ManyChromiumBookmarks.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/OwnServiceSecretStore.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kBookmarks = 3000;

std::shared_ptr<testing::OwnServiceSecretStore> ownKeyring() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::make_shared<testing::OwnServiceSecretStore>(
        std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*engine))));
}

class BookmarkImportKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyring);
        const fs::path file = home / ".config/google-chrome/Default/Bookmarks";
        fs::create_directories(file.parent_path());
        testing::writeBytes(file, testing::manyChromiumBookmarks(kBookmarks));
        store = makeStore();
    }

    std::unique_ptr<BrowserBookmarkLibraryStore> makeStore() {
        auto vault = std::make_shared<BrowserBookmarkVault>(std::make_shared<BrowserBookmarkVaultFiles>(vaultFolder()),
                                                            keyring, executor);
        return std::make_unique<BrowserBookmarkLibraryStore>(BrowserBookmarkLibraryStore::Services{
            .vault = vault,
            .access = std::make_shared<BrowserBookmarkFileAccess>(scope, executor),
            .main = executor,
            .searchExecutor = executor,
            .discoveryExecutor = executor,
            .discovery = BrowserBookmarkDiscovery(home.path(), home / ".config"),
            .importMarker = std::make_shared<BrowserBookmarkImportMarker>(tavrinFolder())});
    }
    fs::path tavrinFolder() const { return home / "data/Tavrin"; }
    fs::path vaultFolder() const { return tavrinFolder() / BrowserBookmarkVaultFiles::folderName; }
    fs::path marker() const { return tavrinFolder() / BrowserBookmarkImportMarker::fileName; }

    // Discovered, ticked and previewed: the confirmation is next.
    void previewTheLibrary() {
        ASSERT_TRUE(store->loadIfNeeded());
        executor.runUntilIdle();
        ASSERT_TRUE(store->discoverSources());
        executor.runUntilIdle();
        ASSERT_TRUE(store->selectAllCandidates());
        ASSERT_TRUE(store->previewSelectedCandidates());
        executor.runUntilIdle();
        ASSERT_EQ(store->batchPreviews.get().size(), 1u) << store->statusMessage.get().value_or("");
        ASSERT_EQ(store->batchPreviews.get()[0].bookmarkCount, static_cast<std::int64_t>(kBookmarks));
    }

    testing::TemporaryFolder home;
    ManualExecutor executor;
    std::shared_ptr<testing::OwnServiceSecretStore> keyring = ownKeyring();
    BrowserBookmarkSystemScope scope;
    std::unique_ptr<BrowserBookmarkLibraryStore> store;
};

TEST_F(BookmarkImportKeyringTest, AConfirmedImportIsMarkedUntilItIsStored) {
    previewTheLibrary();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(store->commitBatch());
    EXPECT_TRUE(store->isCommitting());
    EXPECT_TRUE(fs::exists(marker()));
    executor.runUntilIdle();
    EXPECT_FALSE(store->isCommitting());
    EXPECT_EQ(store->statusMessage.get(), "已加密保存 1 个来源；0 个来源未更新。");
    EXPECT_FALSE(fs::exists(marker()));
    const Uuid id = store->entries.get().at(0).id;
    EXPECT_TRUE(fs::exists(vaultFolder() / (id.toLowerString() + ".enc")));
    const auto key = keyring->contains(BrowserBookmarkVault::keyService, BrowserBookmarkVault::keyAccount(id));
    ASSERT_TRUE(key) << describe(key.error());
    EXPECT_TRUE(*key);

    // The next start says nothing, and finds every bookmark.
    EXPECT_FALSE(BrowserBookmarkImportMarker(tavrinFolder()).takeUnfinishedCommit());
    store = makeStore();
    ASSERT_TRUE(store->loadIfNeeded());
    executor.runUntilIdle();
    ASSERT_EQ(store->entries.get().size(), 1u);
    ASSERT_TRUE(store->entries.get()[0].snapshot);
    EXPECT_EQ(store->entries.get()[0].snapshot->bookmarks.size(), kBookmarks);
}

// The program ends while the commit reads the file again, or while the
// vault stores it: the marker stays, and the next start (once) finds it.
TEST_F(BookmarkImportKeyringTest, ACommitTheProgramsEndCutsShortIsFoundAtTheNextStart) {
    for (const int stepsRun : {1, 2}) {
        SCOPED_TRACE(stepsRun);
        store.reset();
        store = makeStore();
        previewTheLibrary();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(store->commitBatch());
        for (int i = 0; i < stepsRun; ++i) executor.runOne();
        ASSERT_TRUE(store->isCommitting());
        store.reset();
        executor.runUntilIdle();  // the late steps of the ended store change nothing
        EXPECT_TRUE(fs::exists(marker()));
        EXPECT_TRUE(BrowserBookmarkImportMarker(tavrinFolder()).takeUnfinishedCommit());
        EXPECT_FALSE(BrowserBookmarkImportMarker(tavrinFolder()).takeUnfinishedCommit());
    }
}

}  // namespace
}  // namespace tavrin
