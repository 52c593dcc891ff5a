#pragma once
// The one model of everything the user configures about AI: the profiles
// (exactly one active), the edited name and configuration of the active
// profile, the key text being typed, what is known about the stored key,
// the connection test and the cloud-semantic and intent-V2 switches.
//
// Persistence (user defaults, JSON stored as data values):
//   "aiProfiles.v2"               {"schemaVersion": 2, "profiles", "activeProfileID", "legacyKeyProfileID"?}
//   "cloudSemanticEnablement.v1"  {"schemaVersion": 1, "profileID", "configuration"}
//   "intentV2Enabled.v1"          only ever written false
//   "aiConfiguration.v1"          the older single configuration, migrated once
// Start-up reads the list (a missing, unreadable or empty list falls back
// to migrating the older configuration into the profile "原有配置", whose key
// may still sit under the legacy keyring account, and else to one profile
// "默认配置" with the OpenAI defaults), re-points an unknown active id to the
// first profile, writes the list at once and removes the older
// configuration only after that write reached the disk (`persisted`). A
// stored list that is there but cannot be read is kept aside first
// (`keepAside`, given the key, answers where the copy went;
// `profilesKeptAside()` tells it), so the replacement loses nothing.
//
// Keys live only in the keyring, service "com.kordel.tavrin.ai", account
// "profile-api-key:" + the profile's lower-case UUID (and the legacy
// "primary-api-key" for the migrated profile). Every keyring read, save and
// delete goes through `keychain` (60 s bound) as one serialised credential
// operation on a worker thread; presence checks go through `keyPresence`
// (2 s bound) and never block an operation. An operation abandoned at its
// bound keeps the store busy until the keyring call really returns; until
// then every key request, credential operation and connection test is
// refused with a text. No keyring call runs on the main thread, and no key
// is ever written to the defaults or put into a message.
//
// Writing `activeProfileID`, `configuration` (provider, endpoint or model)
// or `apiKeyInput` to a different value invalidates a passed connection
// test; `profileName` never does.
//
// Main thread only: every member, every observer call. Results of keyring
// work come back through `mainExecutor` and apply only while their token,
// generation and profile still match. The store must outlive no executor;
// tasks it started end quietly once it is gone.

#include "ai/chat/AIChatClient.h"
#include "ai/config/AIConfigurationReading.h"
#include "ai/config/AIProfile.h"
#include "ai/config/ConnectionTestState.h"
#include "core/async/Executor.h"
#include "core/async/TaskHandle.h"
#include "core/observation/Observable.h"
#include "core/observation/Signal.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/preferences/Preferences.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class AIConfigurationStore final : public AIConfigurationReading {
public:
    static constexpr const char* keychainService = "com.kordel.tavrin.ai";
    static constexpr const char* legacyKeychainAccount = "primary-api-key";
    static constexpr const char* legacyCloudSemanticKeychainService = "com.kordel.tavrin.cloud-semantic";
    static constexpr const char* legacyCloudSemanticKeychainAccount = "deepseek-api-key";
    static constexpr const char* legacyConfigurationDefaultsKey = "aiConfiguration.v1";
    static constexpr const char* profilesDefaultsKey = "aiProfiles.v2";
    static constexpr const char* cloudSemanticEnablementDefaultsKey = "cloudSemanticEnablement.v1";
    static constexpr const char* intentV2EnabledDefaultsKey = "intentV2Enabled.v1";

    // Checks that the connection test runs after its chat probe; nothing
    // (the default) passes at once.
    using SemanticProbe =
        std::function<Task<std::expected<void, std::string>>(AIConfiguration configuration, std::string apiKey)>;

    struct Dependencies {
        Executor& mainExecutor;
        // Runs keyring calls; must not be the main executor; two or more
        // threads, so a presence check never waits behind a blocked save.
        Executor& keychainExecutor;
        platform::Preferences& defaults;
        std::shared_ptr<platform::SecretStoring> secrets;
        // The connection test's chat client.
        std::shared_ptr<AIChatClient> client;
        SemanticProbe semanticProbe;
        // Whether the last defaults write reached the disk.
        std::function<bool()> persisted = [] { return true; };
        // Keeps the stored form of an unreadable value aside before it is
        // replaced; answers where, or nothing (none given: nothing is kept).
        std::function<std::optional<std::string>(std::string_view key)> keepAside = {};
        std::chrono::duration<double> keyReadTimeout = std::chrono::seconds(60);
        std::chrono::duration<double> presenceTimeout = std::chrono::seconds(2);
    };

    explicit AIConfigurationStore(Dependencies dependencies);
    ~AIConfigurationStore() override;
    AIConfigurationStore(const AIConfigurationStore&) = delete;
    AIConfigurationStore& operator=(const AIConfigurationStore&) = delete;

    // Observable fields.
    const Observable<std::vector<AIProfile>>& profiles() const { return profiles_; }
    const Observable<Uuid>& activeProfile() const { return activeProfileID_; }
    const Observable<std::string>& editedProfileName() const { return profileName_; }
    const Observable<AIConfiguration>& editedConfiguration() const { return configuration_; }
    const Observable<std::string>& apiKeyInput() const { return apiKeyInput_; }
    const Observable<bool>& hasStoredKey() const { return hasStoredKey_; }
    const Observable<bool>& isCheckingStoredKey() const { return isCheckingStoredKey_; }
    const Observable<std::optional<std::string>>& storedKeyStateError() const { return storedKeyStateError_; }
    const Observable<std::optional<std::string>>& statusMessage() const { return statusMessage_; }
    const Observable<ConnectionTestState>& connectionTestState() const { return connectionTestState_; }
    const Observable<bool>& isConnectionTestBusy() const { return isConnectionTestBusy_; }
    const Observable<bool>& isReadingConnectionCredential() const { return isReadingConnectionCredential_; }
    const Observable<bool>& isCredentialOperationBusy() const { return isCredentialOperationBusy_; }
    const Observable<bool>& intentV2Enabled() const { return isIntentV2Enabled_; }
    // Told after every change of any field above (the settings page
    // redraws from them).
    [[nodiscard]] std::vector<Subscription> onFieldChange(const std::function<void()>& listener) {
        std::vector<Subscription> out;
        const auto add = [&](auto& field) { out.push_back(field.onDidChange(listener)); };
        add(profiles_), add(activeProfileID_), add(profileName_), add(configuration_), add(apiKeyInput_);
        add(hasStoredKey_), add(isCheckingStoredKey_), add(storedKeyStateError_), add(statusMessage_);
        add(connectionTestState_), add(isConnectionTestBusy_), add(isReadingConnectionCredential_);
        add(isCredentialOperationBusy_), add(isIntentV2Enabled_);
        return out;
    }
    // Where an unreadable stored profile list was kept at start-up, if one was.
    const std::optional<std::string>& profilesKeptAside() const { return profilesKeptAside_; }
    // Told after every change of the cloud-semantic enablement.
    [[nodiscard]] Subscription onEnablementChange(std::function<void()> listener) {
        return enablementChanged_.connect(std::move(listener));
    }

    // The field setters the settings page binds to (see above).
    void setActiveProfileID(Uuid id);
    void setConfiguration(AIConfiguration configuration);
    void setAPIKeyInput(std::string text);
    void setProfileName(std::string name);

    // AIConfigurationReading.
    bool isCloudSemanticEnabled() const override;
    bool isIntentV2Enabled() const override { return isIntentV2Enabled_.get(); }
    Uuid activeProfileID() const override { return activeProfileID_.get(); }
    std::string profileName() const override { return profileName_.get(); }
    AIConfiguration configuration() const override { return configuration_.get(); }
    bool hasUsableCredential() const override;
    bool hasStoredAPIKey() const override { return hasStoredKey_.get(); }
    Task<std::expected<std::optional<std::string>, AIKeyRequestFailure>> loadAPIKeyForRequest() override;

    // Profiles and switches.
    void invalidateConnectionTest();
    void selectProfile(Uuid id);
    void addProfile();
    void changeProvider(AIProviderKind provider);
    void commitActiveProfileEntry();
    void saveProfiles();
    // True when the request took effect; turning on needs a current passed
    // connection test and a usable credential.
    bool setCloudSemanticEnabled(bool enabled);
    void disableIntentV2();

    // Keyring operations; each reports its outcome in `statusMessage` and
    // never fails otherwise. `saveProfile` answers whether it saved.
    Task<bool> saveProfile();
    Task<void> deleteStoredKey();
    Task<void> deleteActiveProfile();
    Task<void> clearAllProfilesAndKeys();
    void refreshStoredKeyState();
    void setKnownStoredKeyState(bool hasKey);

    // The connection test of the active profile with the configuration and
    // key text on the page, saved or not.
    void startConnectionTest();
    // The settings page's cancel action (and closing the window).
    void cancelConnectionTest();
    bool canStartConnectionTest() const;
    bool isConnectionTestCurrent() const;
    std::optional<std::string> connectionTestStatusText() const;

    // The keyring account of a profile: "profile-api-key:" + lower-case UUID.
    static std::string profileAccount(const Uuid& id);

private:
    struct Anchor;
    struct CloudSemanticEnablement {
        Uuid profileID;
        AIConfiguration configuration;
        bool operator==(const CloudSemanticEnablement&) const = default;
    };
    using CredentialResult = std::expected<std::optional<std::string>, AIKeyRequestFailure>;
    using CredentialOperation =
        std::function<std::expected<std::optional<std::string>, platform::SecretStoreError>(BoundedSecretStore&)>;

    void loadAtStartUp();
    void persistCloudSemanticEnablement();
    void clearEnablementBoundTo(const Uuid& profileID);
    void replaceWithDefaultProfile();
    void loadProfile(const AIProfile& profile);
    std::optional<std::string> legacyAccountFor(const Uuid& id) const;
    std::optional<AIKeyRequestFailure> ensureCredentialOperationAllowed() const;
    std::optional<AIKeyRequestFailure> ensureSavedConfiguration() const;
    Task<CredentialResult> performCredentialOperation(CredentialOperation operation);
    // Removes the active profile's key from the keyring, saying `progress`
    // meanwhile. Answers the profile when its key is gone and it is still the
    // active one; nothing when the removal was refused or failed (reported),
    // when the store went away, or when another profile became active
    // meanwhile (then `switchedAway` is said).
    Task<std::optional<Uuid>> deleteActiveProfileKey(const char* progress, const char* switchedAway);
    void finishCredentialOperation(const Uuid& token);
    void report(const AIKeyRequestFailure& failure);
    Task<void> runConnectionTest(std::weak_ptr<Anchor> weak, Uuid profileID, AIConfiguration configuration,
                                 Uuid attempt, bool readsKeychain, std::string typedKey,
                                 std::optional<std::string> legacyAccount);
    void finishConnectionTestAttempt(const Uuid& attempt, const Uuid& profileID, const AIConfiguration& configuration,
                                     std::optional<std::string> failure);

    Dependencies dependencies_;
    std::shared_ptr<BoundedSecretStore> keychain_;
    std::shared_ptr<BoundedSecretStore> keyPresence_;
    std::shared_ptr<Anchor> anchor_;

    Observable<std::vector<AIProfile>> profiles_;
    Observable<Uuid> activeProfileID_;
    Observable<std::string> profileName_;
    Observable<AIConfiguration> configuration_;
    Observable<std::string> apiKeyInput_;
    Observable<bool> hasStoredKey_{false};
    Observable<bool> isCheckingStoredKey_{false};
    Observable<std::optional<std::string>> storedKeyStateError_;
    Observable<std::optional<std::string>> statusMessage_;
    Observable<ConnectionTestState> connectionTestState_;
    Observable<bool> isConnectionTestBusy_{false};
    Observable<bool> isReadingConnectionCredential_{false};
    Observable<bool> isCredentialOperationBusy_{false};
    Observable<bool> isIntentV2Enabled_{false};
    Signal<> enablementChanged_;

    TaskHandle keyStateTask_;
    Uuid keyStateGeneration_;
    std::optional<Uuid> successfulConnectionTestProfileID_;
    std::optional<AIConfiguration> successfulConnectionTestConfiguration_;
    std::optional<Uuid> connectionTestAttemptID_;
    TaskHandle connectionTestTask_;
    std::optional<Uuid> credentialOperationID_;
    std::optional<Uuid> legacyKeyProfileID_;
    std::optional<std::string> profilesKeptAside_;
    std::optional<CloudSemanticEnablement> cloudSemanticEnablement_;
};

}  // namespace tavrin
