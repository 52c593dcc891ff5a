// The quit's wait for a confirmed bookmark import, on the real store over
// real files (a 3,000-bookmark Chromium profile, the vault's folder) with
// the store's steps coming back through the Qt event loop, as in the
// program after its loop has ended.

#include "app/ImportBeforeQuit.h"

#include "app/QtMainExecutor.h"
#include "core/async/SerialExecutor.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/bookmarks/ManyChromiumBookmarks.h"
#include "support/OffscreenGuiApplication.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class ImportBeforeQuitTest : public ::testing::Test {
protected:
    ImportBeforeQuitTest() {
        test::ensureOffscreenGuiApplication();
        const fs::path file = home / ".config/google-chrome/Default/Bookmarks";
        fs::create_directories(file.parent_path());
        testing::writeBytes(file, testing::manyChromiumBookmarks(3000));
        auto vault = std::make_shared<BrowserBookmarkVault>(
            std::make_shared<BrowserBookmarkVaultFiles>(tavrin() / BrowserBookmarkVaultFiles::folderName), keyring,
            vaultExecutor);
        store = std::make_unique<BrowserBookmarkLibraryStore>(BrowserBookmarkLibraryStore::Services{
            .vault = vault,
            .access = std::make_shared<BrowserBookmarkFileAccess>(scope, fileExecutor),
            .main = main,
            .searchExecutor = fileExecutor,
            .discoveryExecutor = fileExecutor,
            .discovery = BrowserBookmarkDiscovery(home.path(), home / ".config"),
            .importMarker = std::make_shared<BrowserBookmarkImportMarker>(tavrin())});
    }
    ~ImportBeforeQuitTest() override {
        store.reset();
        vaultExecutor.shutdown();
        fileExecutor.shutdown();
        QCoreApplication::sendPostedEvents();
    }

    fs::path tavrin() const { return home / "data/Tavrin"; }
    fs::path marker() const { return tavrin() / BrowserBookmarkImportMarker::fileName; }
    std::size_t sealedFiles() const {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(tavrin() / BrowserBookmarkVaultFiles::folderName, error)) {
            count += entry.path().extension() == ".enc";
        }
        return count;
    }

    // Runs the event loop until the store is idle again.
    void settle() {
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (store->phase.get() == BrowserBookmarkLibraryPhase::idle) loop.quit();
        });
        look.start(10);
        loop.exec();
    }

    // Discovered, ticked and previewed: the confirmation is next.
    void previewTheLibrary() {
        ASSERT_TRUE(store->loadIfNeeded());
        settle();
        ASSERT_TRUE(store->discoverSources());
        settle();
        ASSERT_TRUE(store->selectAllCandidates());
        ASSERT_TRUE(store->previewSelectedCandidates());
        settle();
        ASSERT_EQ(store->batchPreviews.get().size(), 1u) << store->statusMessage.get().value_or("");
    }

    testing::TemporaryFolder home;
    QtMainExecutor main;
    SerialExecutor vaultExecutor{"test-bm-vault"};
    SerialExecutor fileExecutor{"test-bm-files"};
    std::shared_ptr<testing::FakeSecretStore> keyring = std::make_shared<testing::FakeSecretStore>();
    BrowserBookmarkSystemScope scope;
    std::unique_ptr<BrowserBookmarkLibraryStore> store;
};

// Quit right after the confirmation: the wait stores the import.
TEST_F(ImportBeforeQuitTest, TheQuitStoresAConfirmedImportFirst) {
    previewTheLibrary();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(finishBookmarkImportBeforeQuit(*store)) << "nothing to wait for";
    ASSERT_TRUE(store->commitBatch());
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_TRUE(finishBookmarkImportBeforeQuit(*store));
    EXPECT_FALSE(store->isCommitting());
    EXPECT_EQ(store->statusMessage.get(), "已加密保存 1 个来源；0 个来源未更新。");
    EXPECT_EQ(sealedFiles(), 1u);
    EXPECT_FALSE(fs::exists(marker()));
}

// A wait that runs out (here at once) ends the program with the commit
// unfinished: it says so, and the marker stays for the next start.
TEST_F(ImportBeforeQuitTest, AWaitThatRunsOutLeavesTheMarker) {
    previewTheLibrary();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(store->commitBatch());
    EXPECT_FALSE(finishBookmarkImportBeforeQuit(*store, std::chrono::milliseconds(0)));
    store.reset();
    vaultExecutor.shutdown();
    fileExecutor.shutdown();
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_TRUE(BrowserBookmarkImportMarker(tavrin()).takeUnfinishedCommit());
}

}  // namespace
}  // namespace tavrin
