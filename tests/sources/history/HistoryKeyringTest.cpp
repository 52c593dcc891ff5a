// Both history stores against gnome-keyring on the private session bus of
// scripts/with-peers.sh (an unlocked default collection, no prompts). Each
// history keeps its key under its own account, so the two tests never meet.

#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include "core/async/ManualExecutor.h"
#include "core/crypto/Base64.h"
#include "core/secrets/KeychainStore.h"
#include "platform/linux/libsecret/SecretServiceEngine.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr std::string_view kService = EncryptedHistoryFile::keychainService;
using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;
const ReadResult kNoItem{std::nullopt};

std::shared_ptr<platform::SecretStoring> keyring() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*engine)));
}

// The stores' tasks and their file and keyring work all run on the test
// thread; the keyring calls block on D-Bus as they would on the worker.
template <class Store>
void settle(ManualExecutor& main, Store& store) {
    main.runUntilIdle();
    ASSERT_FALSE(store.isStorageBusy().get());
}

template <class Store>
void expectKeyLifecycle(Store& store, platform::SecretStoring& secrets, std::string_view account, ManualExecutor& main,
                        const std::function<void()>& recordOne, const std::function<std::unique_ptr<Store>()>& reopen) {
    settle(main, store);
    store.clearAll();  // start from nothing, whatever an earlier run left
    settle(main, store);
    ASSERT_EQ(secrets.read(kService, account), kNoItem);

    recordOne();
    settle(main, store);
    EXPECT_EQ(store.statusMessage().get(), std::nullopt);
    auto key = secrets.read(kService, account);
    ASSERT_TRUE(key && *key);
    EXPECT_EQ((*key)->size(), 44u);
    EXPECT_EQ(base64Decode(**key)->size(), 32u);

    auto reopened = reopen();
    settle(main, *reopened);
    EXPECT_EQ(reopened->entries().get(), store.entries().get()) << "decrypted with the key from the keyring";

    // The key lives exactly as long as the file.
    reopened->clearAll();
    settle(main, *reopened);
    EXPECT_EQ(reopened->statusMessage().get(), std::optional<std::string>(
                                                   std::is_same_v<Store, CalculationHistoryStore>
                                                       ? "计算历史已全部清除。"
                                                       : "本机搜索历史已全部清除。"));
    EXPECT_EQ(secrets.read(kService, account), kNoItem);
    EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
}

TEST(HistoryKeyring, CalculationHistoryKeepsItsKeyInTheKeyring) {
    auto secrets = keyring();
    ASSERT_TRUE(secrets);
    testing::TemporaryFolder folder;
    testing::FakePreferences defaults;
    ManualExecutor main;
    auto open = [&] { return std::make_unique<CalculationHistoryStore>(main, folder.path(), defaults, secrets,
                                                                   CalculationHistoryStore::defaultNow, &main); };
    auto store = open();
    expectKeyLifecycle<CalculationHistoryStore>(
        *store, *secrets, CalculationHistoryStore::keychainAccount, main,
        [&] { store->recordCalculation("1/3", {"1 ÷ 3", "0.333333333333", "≈"}); }, open);
}

TEST(HistoryKeyring, LocalSearchHistoryReachesTheKeyringThroughItsBoundedStore) {
    auto secrets = keyring();
    ASSERT_TRUE(secrets);
    testing::TemporaryFolder folder;
    testing::FakePreferences defaults;
    defaults.setBoolean(LocalSearchHistoryStore::enabledDefaultsKey, true);
    ManualExecutor main;
    auto open = [&] {
        return std::make_unique<LocalSearchHistoryStore>(main, folder.path(), defaults, secrets,
                                                         CalculationHistoryStore::defaultNow,
                                                         LocalSearchHistoryStore::defaultTimeout, &main);
    };
    auto store = open();
    expectKeyLifecycle<LocalSearchHistoryStore>(*store, *secrets, LocalSearchHistoryStore::keychainAccount, main,
                                                [&] { store->recordQuery("季度报告"); }, open);
}

}  // namespace
}  // namespace tavrin
