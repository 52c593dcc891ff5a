// Both history stores against gnome-keyring on the private session bus of
// scripts/with-peers.sh (an unlocked default collection, no prompts). Each
// history keeps its key under its own account, so the two tests never meet,
// and the stores' items go under service names of the test's own, so the
// application's real keys are never touched, whichever keyring this reaches.

#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include "core/async/ManualExecutor.h"
#include "core/crypto/Base64.h"
#include "core/secrets/KeychainStore.h"
#include "platform/linux/libsecret/SecretServiceEngine.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/OwnServiceSecretStore.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tavrin {
namespace {

constexpr std::string_view kService = EncryptedHistoryFile::keychainService;
using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;
const ReadResult kNoItem{std::nullopt};

std::shared_ptr<platform::SecretStoring> sessionKeyring() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*engine)));
}

std::shared_ptr<platform::SecretStoring> keyring() {
    auto session = sessionKeyring();
    if (!session) return nullptr;
    return std::make_shared<testing::OwnServiceSecretStore>(std::move(session));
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

// A contributor runs this program by hand, outside scripts/with-peers.sh,
// on a desktop whose keyring holds the application's real history keys (a
// key planted here, in the runner's keyring, plays the user's). The run
// leaves that key as it is.
TEST(HistoryKeyring, ARunOutsideTheTestRunnerLeavesTheUsersKeysAlone) {
    auto secrets = sessionKeyring();
    ASSERT_TRUE(secrets);
    const std::string account(CalculationHistoryStore::keychainAccount);
    const std::string usersKey = "the user's own calculation history key";
    ASSERT_TRUE(secrets->save(usersKey, kService, account));

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("LOMANTIS_PEERS_SCRATCH=")) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=HistoryKeyring.*KeepsItsKey*:HistoryKeyring.*BoundedStore";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run by hand failed";

    const auto kept = secrets->read(kService, account);
    ASSERT_TRUE(kept) << describe(kept.error());
    EXPECT_EQ(*kept, std::optional<std::string>(usersKey)) << "the user's key was replaced or deleted";
    EXPECT_TRUE(secrets->remove(kService, account));
}

}  // namespace
}  // namespace tavrin
