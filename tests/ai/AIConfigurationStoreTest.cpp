/*
 * Plays the start, editing, saving and clearing of model profiles against fake preferences and a
 * fake secret store, and checks both what the store reports and what it left behind. The fixture
 * owns the preferences and secrets while the stores come and go, so a second make() in one test
 * acts as a restart over the same data. Anything that should already be stored has to be written
 * before make(). Main-thread work moves only while a helper pumps the manual executor; key
 * operations are given a separate thread pool.
 */
#include "ai/config/AIConfigurationStore.h"

#include "ai/ChatTestSupport.h"
#include "core/async/ThreadPool.h"
#include "core/i18n/AppLocalization.h"
#include "platform/preferences/JsonFilePreferences.h"
#include "support/FakePreferences.h"
#include "support/files/TemporaryFolder.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace tavrin {
namespace {

using testing::FakeSecretStore;
using Op = FakeSecretStore::Operation;
constexpr const char* service = AIConfigurationStore::keychainService;

// An absent entry comes back as a null JSON value instead of a parse error. Bytes that are not
// JSON make parse() throw, which fails the test.
nlohmann::json stored(const platform::Preferences& defaults, const char* key) {
    const auto data = defaults.data(key);
    return data ? nlohmann::json::parse(data->begin(), data->end()) : nlohmann::json();
}

// Stores the text of the JSON as bytes, the form that stored() reads back. The test for unreadable
// lists uses setValue() instead where the entry must not be bytes.
void store(platform::Preferences& defaults, const char* key, const nlohmann::json& json) {
    const std::string text = json.dump();
    defaults.setData(key, Bytes(text.begin(), text.end()));
}

class StoreFixture : public ::testing::Test {
protected:
    // `persisted` tells the store whether its preferences really reached the storage; a test
    // passes a function returning false to play a failed write. There is no chat client and no
    // semantic probe, as no test here runs a connection test.
    std::unique_ptr<AIConfigurationStore> make(std::function<bool()> persisted = [] { return true; }) {
        auto made = std::make_unique<AIConfigurationStore>(AIConfigurationStore::Dependencies{
            .mainExecutor = main, .keychainExecutor = keyring, .defaults = *defaults, .secrets = secrets,
            .client = nullptr, .semanticProbe = {}, .persisted = std::move(persisted), .keepAside = keepAside});
        // Tests read hasStoredKey() straight after make(), so the key check begun at start has to
        // be over before the store is handed out.
        settle(*made);
        return made;
    }
    // A failed ASSERT leaves only this function: after a time-out the test is marked as failed,
    // but make() still returns its store.
    void settle(AIConfigurationStore& s) {
        ASSERT_TRUE(testing::pumpUntil(main, [&] { return !s.isCheckingStoredKey().get(); }));
    }
    // Wraps the task in a coroutine that puts its value into a local, then pumps main, without
    // which the task could not move on. A test that needs the task to stay unfinished has to spawn
    // it itself.
    template <class T>
    T await(Task<T> task) {
        std::optional<T> result;
        auto handle = spawn(main, [&]() -> Task<> { result = co_await std::move(task); });
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
        return *result;
    }
    // std::optional<void> does not exist, so a task without a value needs its own overload.
    void await(Task<void> task) {
        auto handle = spawn(main, [&]() -> Task<> { co_await std::move(task); });
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
    }
    std::string keyFor(AIConfigurationStore& s) {
        auto key = await(s.loadAPIKeyForRequest());
        if (!key) return key.error().message.value_or("<cancelled>");
        return key->value_or("<none>");
    }

    ManualExecutor main;
    ThreadPool keyring{3, "test-keyring"};
    // Held by pointer so that a test can put other preferences in place. That has to happen before
    // make(), which passes on the object the pointer refers to at that moment.
    std::unique_ptr<platform::Preferences> defaults = std::make_unique<testing::FakePreferences>();
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // What the stores kept aside, as stored when they asked.
    std::vector<std::optional<nlohmann::json>> keptAside;
    // Looks at `defaults` when called, so it follows a swap of the preferences. The value is
    // copied at once, which lets a test tell whether the store asked before it overwrote the
    // entry. The returned name reaches the test again through profilesKeptAside().
    std::function<std::optional<std::string>(std::string_view)> keepAside = [this](std::string_view key) {
        keptAside.push_back(defaults->value(key));
        return std::optional<std::string>("kept:" + std::string(key));
    };
};

TEST_F(StoreFixture, FirstStartCreatesTheDefaultProfileAndStoresIt) {
    // Set to true first, so that the false expected below proves a write and not merely a missing
    // entry.
    defaults->setBoolean(AIConfigurationStore::intentV2EnabledDefaultsKey, true);
    auto s = make();
    ASSERT_EQ(s->profiles().get().size(), 1u);
    EXPECT_EQ(s->profileName(), "默认配置");
    EXPECT_EQ(s->configuration(), AIConfiguration::defaults(AIProviderKind::openAI));
    EXPECT_EQ(s->configuration().model, "gpt-5");
    const auto envelope = stored(*defaults, AIConfigurationStore::profilesDefaultsKey);
    EXPECT_EQ(envelope["schemaVersion"], 2);
    EXPECT_EQ(envelope["activeProfileID"], s->activeProfileID().toString());
    // The legacy account is tied to a profile only by a migration, and here there was nothing to
    // migrate.
    EXPECT_FALSE(envelope.contains("legacyKeyProfileID"));
    EXPECT_EQ(defaults->boolean(AIConfigurationStore::intentV2EnabledDefaultsKey), false);
    EXPECT_FALSE(s->isIntentV2Enabled());
    EXPECT_FALSE(s->hasStoredKey().get());
}

TEST_F(StoreFixture, OlderConfigurationIsMigratedOnceAndRemovedOnlyAfterTheWrite) {
    const AIConfiguration older{AIProviderKind::deepSeek, "https://api.deepseek.com/chat/completions", "deepseek-chat"};
    store(*defaults, AIConfigurationStore::legacyConfigurationDefaultsKey, older.toJson());
    secrets->put(service, "primary-api-key", "sk-legacy");
    {
        // The new list counts as not written, so the older entry must stay: removing it now could
        // lose the configuration. The block ends this store before the next one starts.
        auto failedWrite = make([] { return false; });
        EXPECT_TRUE(defaults->data(AIConfigurationStore::legacyConfigurationDefaultsKey));  // nothing lost
    }
    // Sends the next start down the migration path again; with a list present the store would read
    // that instead.
    defaults->remove(AIConfigurationStore::profilesDefaultsKey);
    auto s = make();
    EXPECT_EQ(s->profileName(), "原有配置");
    EXPECT_EQ(s->configuration(), older);
    EXPECT_FALSE(defaults->data(AIConfigurationStore::legacyConfigurationDefaultsKey));
    // Marks the one profile that may still use the key under the legacy account. The mark goes
    // away once the profile has an account of its own.
    EXPECT_EQ(stored(*defaults, AIConfigurationStore::profilesDefaultsKey)["legacyKeyProfileID"],
              s->activeProfileID().toString());
    // Its key still sits under the legacy account: found and handed out.
    EXPECT_TRUE(s->hasStoredKey().get());
    EXPECT_EQ(keyFor(*s), "sk-legacy");
    // Saving a key gives the profile its own account and drops the legacy one.
    s->setAPIKeyInput(" sk-new ");
    EXPECT_TRUE(await(s->saveProfile()));
    // The blanks typed around " sk-new " are not part of the stored key.
    EXPECT_EQ(secrets->item(service, AIConfigurationStore::profileAccount(s->activeProfileID())), "sk-new");
    EXPECT_FALSE(secrets->item(service, "primary-api-key"));
    EXPECT_FALSE(stored(*defaults, AIConfigurationStore::profilesDefaultsKey).contains("legacyKeyProfileID"));
    // The next start reads the list and does not migrate again.
    const Uuid id = s->activeProfileID();
    // The id is copied first because the store ends here; what the next one knows can come only
    // from the preferences and secrets.
    s.reset();
    auto again = make();
    EXPECT_EQ(again->activeProfileID(), id);
}

TEST_F(StoreFixture, StoredListsAreRepairedOrReplaced) {
    const AIProfile a{Uuid::random(), "甲", AIConfiguration::defaults(AIProviderKind::qwen)};
    const AIProfile b{Uuid::random(), "乙", AIConfiguration::defaults(AIProviderKind::ollama)};
    // The active id is a fresh random one, so it matches neither of the two profiles.
    store(*defaults, AIConfigurationStore::profilesDefaultsKey,
          {{"schemaVersion", 2}, {"profiles", {a.toJson(), b.toJson()}}, {"activeProfileID", Uuid::random().toString()}});
    // Names an existing profile with its exact configuration, which leaves the schema version as
    // the reason for ignoring it.
    store(*defaults, AIConfigurationStore::cloudSemanticEnablementDefaultsKey,
          {{"schemaVersion", 2}, {"profileID", a.id.toString()}, {"configuration", a.configuration.toJson()}});
    auto s = make();
    EXPECT_EQ(s->activeProfileID(), a.id);  // an unknown active id falls back to the first
    // The repaired id is written back, not just held in memory.
    EXPECT_EQ(stored(*defaults, AIConfigurationStore::profilesDefaultsKey)["activeProfileID"], a.id.toString());
    EXPECT_FALSE(s->isCloudSemanticEnabled());  // another schema version is ignored
    EXPECT_TRUE(defaults->data(AIConfigurationStore::cloudSemanticEnablementDefaultsKey));  // and left in place

    store(*defaults, AIConfigurationStore::profilesDefaultsKey,
          {{"schemaVersion", 2}, {"profiles", nlohmann::json::array()}, {"activeProfileID", a.id.toString()}});
    auto empty = make();
    EXPECT_EQ(empty->profileName(), "默认配置");
    EXPECT_FALSE(empty->profilesKeptAside());  // a readable list, only empty: nothing to keep
    EXPECT_TRUE(keptAside.empty());
}

TEST_F(StoreFixture, AnUnreadableStoredListIsKeptAsideBeforeItIsReplaced) {
    // The first two are set as plain values, so there are no bytes to parse. The object is stored
    // as bytes and is valid JSON, but its "profiles" is a string where a list belongs.
    const nlohmann::json unreadable[] = {
        42,  // not data at all
        "not data",
        nlohmann::json::object({{"profiles", "x"}}),  // data of a wrong shape
    };
    for (const auto& raw : unreadable) {
        SCOPED_TRACE(raw.dump());
        keptAside.clear();
        // The round before left a good list behind, which would hide this case. Its store has
        // ended by now, so nothing still uses the preferences being replaced.
        defaults = std::make_unique<testing::FakePreferences>();
        if (raw.is_object()) store(*defaults, AIConfigurationStore::profilesDefaultsKey, raw);
        else defaults->setValue(AIConfigurationStore::profilesDefaultsKey, raw);
        // Taken before make(), which replaces the entry.
        const auto before = defaults->value(AIConfigurationStore::profilesDefaultsKey);
        auto s = make();
        EXPECT_EQ(s->profileName(), "默认配置");
        EXPECT_EQ(s->profilesKeptAside(), "kept:aiProfiles.v2");
        ASSERT_EQ(keptAside.size(), 1u);
        EXPECT_EQ(keptAside.front(), before);  // kept as stored, before the replacement
    }
}

TEST_F(StoreFixture, ProfileEditingAndTheTestInvalidation) {
    auto s = make();
    s->addProfile();  // "配置 2"
    s->setProfileName("配置 3");
    // Puts the typed name into the list, where the search for a free number can find it.
    s->commitActiveProfileEntry();
    s->addProfile();  // count + 1 is 3, which is taken
    EXPECT_EQ(s->profileName(), "配置 4");
    EXPECT_EQ(s->statusMessage().get(), "已新建模型配置，请填写并保存。");

    // A custom provider has no preset, so address and model become empty; going back to a known
    // provider fills in its defaults again.
    s->changeProvider(AIProviderKind::custom);
    EXPECT_EQ(s->configuration(), (AIConfiguration{AIProviderKind::custom, "", ""}));
    s->changeProvider(AIProviderKind::openAI);
    EXPECT_EQ(s->configuration(), AIConfiguration::defaults(AIProviderKind::openAI));

    s->setAPIKeyInput("sk-typed");
    // A typed key counts before it has been saved.
    EXPECT_TRUE(s->hasUsableCredential());
    s->selectProfile(s->profiles().get().front().id);
    EXPECT_EQ(s->apiKeyInput().get(), "");  // a typed key does not follow to another profile
    // The first profile and the two added ones are stored although saveProfile() was not called:
    // the editing calls write the list themselves.
    EXPECT_EQ(stored(*defaults, AIConfigurationStore::profilesDefaultsKey)["profiles"].size(), 3u);
}

// The names the program gives its profiles are stored in Chinese and shown
// in the interface language; a name the user gave, even one that looks
// like the program's, is shown as it is.
TEST(AIProfileNames, TheProgramsOwnNamesReadInTheInterfaceLanguage) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    // Where both columns agree, the name must pass through untouched: "配置 02" has a leading zero,
    // "配置 " has no number, and "默认配置 " differs from the program's name by one trailing blank.
    const struct {
        const char* stored;
        const char* english;
    } cases[] = {
        {"默认配置", "Default Profile"}, {"原有配置", "Previous Profile"}, {"配置 2", "Profile 2"},
        {"配置 12", "Profile 12"},       {"配置 02", "配置 02"},           {"配置 2 号", "配置 2 号"},
        {"配置 ", "配置 "},              {"我的配置", "我的配置"},         {"默认配置 ", "默认配置 "},
        {"Work", "Work"},
    };
    for (const auto& c : cases) {
        localization.setLanguage(AppLanguage::en);
        EXPECT_EQ(AIProfile::displayName(c.stored, localization), c.english) << c.stored;
        localization.setLanguage(AppLanguage::zhHans);
        EXPECT_EQ(AIProfile::displayName(c.stored, localization), c.stored);
    }
    EXPECT_EQ(AIProfile::newProfileName(3), "配置 3");
}

TEST_F(StoreFixture, SavingChecksTheNameTheConfigurationAndTheKey) {
    auto s = make();
    // Blanks alone count as no name. The name is reported first, although the key is missing as
    // well.
    s->setProfileName("   ");
    EXPECT_FALSE(await(s->saveProfile()));
    EXPECT_EQ(s->statusMessage().get(), "请填写配置名称。");

    s->setProfileName("  工作 ");
    // The name is now accepted, so the save gets as far as the key, which is neither typed nor
    // stored.
    EXPECT_FALSE(await(s->saveProfile()));
    EXPECT_EQ(s->statusMessage().get(), describe(AIClientError::of(AIClientError::Kind::missingAPIKey)));

    s->setAPIKeyInput("sk-work");
    EXPECT_TRUE(await(s->saveProfile()));
    EXPECT_EQ(s->statusMessage().get(), "模型配置已保存，API Key 已存入系统密钥环。");
    // The name is stored without the blanks around it.
    EXPECT_EQ(s->profiles().get().front().name, "工作");
    EXPECT_EQ(s->apiKeyInput().get(), "");
    EXPECT_TRUE(s->hasStoredKey().get());

    s->changeProvider(AIProviderKind::ollama);
    s->setAPIKeyInput("not needed");
    // Counted before the save, so an unchanged count shows that the typed key was dropped and not
    // stored.
    const int saves = secrets->calls(Op::save);
    EXPECT_TRUE(await(s->saveProfile()));
    EXPECT_EQ(secrets->calls(Op::save), saves);
    EXPECT_EQ(s->apiKeyInput().get(), "");
    EXPECT_EQ(s->statusMessage().get(), "本机 Ollama 配置已保存；此配置不需要 API Key。");
    EXPECT_EQ(keyFor(*s), "<none>");  // no key for a local model
}

TEST_F(StoreFixture, TheKeyForARequest) {
    auto s = make();
    s->setAPIKeyInput("sk-typed");
    EXPECT_TRUE(await(s->saveProfile()));
    EXPECT_EQ(keyFor(*s), "sk-typed");

    // An unsaved change is refused unless a key is typed for it.
    AIConfiguration edited = s->configuration();
    edited.model = "gpt-5-mini";
    s->setConfiguration(edited);
    EXPECT_EQ(keyFor(*s), "模型配置已修改但尚未保存。请先保存，再发送。");
    s->setAPIKeyInput("sk-once");
    // The typed key is handed out as it is, while the configuration remains unsaved.
    EXPECT_EQ(keyFor(*s), "sk-once");
    s->setAPIKeyInput("");
    // Setting the saved values again is enough to count as unchanged, since configurations are
    // compared by value. The new profile name below does not count as a change either.
    s->setConfiguration(AIConfiguration::defaults(AIProviderKind::openAI));
    s->setProfileName("只改名字");
    EXPECT_EQ(keyFor(*s), "sk-typed");

    // The profile changes while its key is read: the request ends silently.
    secrets->hold(Op::read);
    std::optional<std::expected<std::optional<std::string>, AIKeyRequestFailure>> result;
    // Spawned instead of awaited: the read is held, so await() would pump until its time-out.
    auto handle = spawn(main, [&]() -> Task<> { result = co_await s->loadAPIKeyForRequest(); });
    main.runUntilIdle();
    // The read must really be under way on the pool before the profile changes, or the test would
    // cover a change made before the read.
    secrets->waitUntilHeld(Op::read);
    // A second request during the held read is turned away at once instead of waiting for its
    // turn.
    EXPECT_EQ(keyFor(*s), "上一项系统密钥操作尚未结束，请稍后重试；本机搜索仍可使用。");
    s->addProfile();
    secrets->release(Op::read);
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
    // The first star opens the optional; the expected inside holds an error.
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().isCancellation());
    // The silent ending must release the busy mark too, or later key operations would be refused.
    EXPECT_FALSE(s->isCredentialOperationBusy().get());
}

TEST_F(StoreFixture, DeletingProfilesAndClearingEverything) {
    auto s = make();
    s->setAPIKeyInput("sk-1");
    EXPECT_TRUE(await(s->saveProfile()));
    const Uuid only = s->activeProfileID();
    // Deleting the key alone keeps the profile.
    await(s->deleteStoredKey());
    EXPECT_FALSE(secrets->item(service, AIConfigurationStore::profileAccount(only)));
    EXPECT_FALSE(s->hasStoredKey().get());
    EXPECT_EQ(s->activeProfileID(), only);
    EXPECT_EQ(s->statusMessage().get(), "已从系统密钥环删除当前配置的 API Key。");
    // Put back without the store knowing: its hasStoredKey() was just false, yet deleting the
    // profile has to remove the key.
    secrets->put(service, AIConfigurationStore::profileAccount(only), "sk-1");

    await(s->deleteActiveProfile());
    EXPECT_FALSE(secrets->item(service, AIConfigurationStore::profileAccount(only)));
    ASSERT_EQ(s->profiles().get().size(), 1u);
    // Deleting the last profile does not leave the list empty; a default one with a new id takes
    // its place.
    EXPECT_NE(s->activeProfileID(), only);
    EXPECT_EQ(s->profileName(), "默认配置");

    s->addProfile();
    s->addProfile();
    std::vector<Uuid> ids;
    for (const auto& profile : s->profiles().get()) {
        // The ids are copied because clearing replaces the list, and the accounts are checked
        // afterwards.
        ids.push_back(profile.id);
        secrets->put(service, AIConfigurationStore::profileAccount(profile.id), "sk");
    }
    secrets->put(AIConfigurationStore::legacyCloudSemanticKeychainService,
                 AIConfigurationStore::legacyCloudSemanticKeychainAccount, "sk-old");
    await(s->clearAllProfilesAndKeys());
    EXPECT_EQ(s->profiles().get().size(), 1u);
    EXPECT_EQ(s->statusMessage().get(), "全部模型配置和对应的密钥环 API Key 已清除。");
    for (const auto& id : ids) EXPECT_FALSE(secrets->item(service, AIConfigurationStore::profileAccount(id)));
    EXPECT_FALSE(secrets->item(AIConfigurationStore::legacyCloudSemanticKeychainService,
                               AIConfigurationStore::legacyCloudSemanticKeychainAccount));
    // The remaining profile lives in memory only; its list is not written back after clearing.
    EXPECT_FALSE(defaults->data(AIConfigurationStore::profilesDefaultsKey));
}

// A key typed, saved and handed out never reaches a file under the home
// folder or the program's output.
TEST_F(StoreFixture, APlantedKeyNeverReachesAFileOrTheOutput) {
    const std::string planted = "sk-planted-7d1c9e0b";
    testing::TemporaryFolder home;
    // Real file preferences, so that there is something on disk to search.
    defaults = platform::JsonFilePreferences::open(home.path() / "preferences.json");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        auto s = make();
        s->setAPIKeyInput(planted);
        EXPECT_TRUE(await(s->saveProfile()));
        EXPECT_EQ(keyFor(*s), planted);
        s->setAPIKeyInput(planted + "\u200dx");  // refused: the key is not in the message
        EXPECT_FALSE(await(s->saveProfile()));
        EXPECT_EQ(s->statusMessage().get()->find(planted), std::string::npos);
    }
    // Collected after the store has ended, so what it prints or writes on its way out is searched
    // too.
    const std::string output = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find(planted), std::string::npos);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(planted), std::string::npos) << entry.path();
    }
    EXPECT_GE(files, 1u);  // the preferences were written there
}

}  // namespace
}  // namespace tavrin
