#include "ai/config/AIConfigurationStore.h"

#include "ai/config/AIConfigurationValidation.h"
#include "ai/config/APIKeyValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/OneShot.h"
#include "core/async/Spawn.h"
#include "core/text/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tavrin {

struct AIConfigurationStore::Anchor {
    AIConfigurationStore* store;
};

namespace {

// The connection test's chat probe: the answer up to its first non-empty
// piece, after which the stream is dropped.
Task<std::expected<void, AIClientError>> firstChatPiece(std::shared_ptr<AIChatClient> client,
                                                        std::vector<AIChatMessage> messages,
                                                        AIConfiguration configuration, std::string key) {
    using Outcome = std::expected<void, AIClientError>;
    const auto empty = [] { return Outcome(std::unexpected(AIClientError::of(AIClientError::Kind::emptyResponse))); };
    auto [shot, waiter] = makeOneShot<Outcome>();
    // The answer streams in a task of its own, so that it can be dropped (its
    // request cancelled) once the first non-empty piece is in, while the rest
    // of the answer may still be on its way or never come.
    Executor& here = co_await currentExecutor();
    const TaskHandle stream =
        spawn(here, [client = std::move(client), shot = shot, messages = std::move(messages), configuration = std::move(configuration),
                     key = std::move(key), empty]() -> Task<> {
            AIChatClient::PieceHandler onPiece = [shot](const std::string& piece) {
                if (!piece.empty()) shot.resume(Outcome{});
            };
            auto streamed = co_await client->streamChat(messages, configuration, key, std::move(onPiece));
            shot.resume(streamed ? empty() : std::move(streamed));
        });
    auto first = co_await waiter.wait();
    stream.cancel();
    if (first) co_return std::move(*first);
    // Cancelled: the caller sees its own token. Abandoned: no answer came.
    co_return first.error() == OneShotEnd::cancelled ? Outcome{} : empty();
}


using SecretResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

constexpr std::string_view testQuestion = "只回复：连接成功";
constexpr std::string_view changedWhileTestingText = "配置已发生变化，请重新测试问答与语义理解。";

bool sameTarget(const AIConfiguration& a, const AIConfiguration& b) {
    return a.provider == b.provider && a.endpoint == b.endpoint && a.model == b.model;
}

std::optional<nlohmann::json> readJson(const platform::Preferences& defaults, const char* key) {
    const auto data = defaults.data(key);
    if (!data) return std::nullopt;
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

void writeJson(platform::Preferences& defaults, const char* key, const nlohmann::json& json) {
    const std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    defaults.setData(key, Bytes(text.begin(), text.end()));
}

std::optional<Uuid> uuidMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return Uuid::fromString(it->get<std::string>());
}

AIKeyRequestFailure failureOf(const AIClientError& error) { return {describe(error)}; }
AIKeyRequestFailure failureOf(const platform::SecretStoreError& error) { return {platform::describe(error)}; }
AIKeyRequestFailure operationPending() {
    return failureOf(platform::SecretStoreError{platform::BoundedSecretStoreError::operationPending()});
}
AIKeyRequestFailure cancellation() { return {std::nullopt}; }

}  // namespace

AIConfigurationStore::AIConfigurationStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      keychain_(std::make_shared<BoundedSecretStore>(dependencies_.secrets, dependencies_.keyReadTimeout)),
      keyPresence_(std::make_shared<BoundedSecretStore>(dependencies_.secrets, dependencies_.presenceTimeout)),
      anchor_(std::make_shared<Anchor>(Anchor{this})),
      keyStateGeneration_(Uuid::random()) {
    loadAtStartUp();
}

AIConfigurationStore::~AIConfigurationStore() {
    keyStateTask_.cancel();
    connectionTestTask_.cancel();
    anchor_.reset();
}

std::string AIConfigurationStore::profileAccount(const Uuid& id) { return "profile-api-key:" + id.toLowerString(); }

// ---------------------------------------------------------------- start-up

void AIConfigurationStore::loadAtStartUp() {
    auto& defaults = dependencies_.defaults;
    bool migrated = false;
    std::vector<AIProfile> stored;
    std::optional<Uuid> storedActive;
    bool unreadable = defaults.value(profilesDefaultsKey).has_value();
    if (auto json = readJson(defaults, profilesDefaultsKey); json && json->is_object()) {
        const auto list = json->find("profiles");
        const auto active = uuidMember(*json, "activeProfileID");
        const bool hasVersion = json->contains("schemaVersion") && (*json)["schemaVersion"].is_number_integer();
        bool readable = list != json->end() && list->is_array() && active && hasVersion;
        std::optional<Uuid> legacy;
        if (readable && json->contains("legacyKeyProfileID")) {
            legacy = uuidMember(*json, "legacyKeyProfileID");
            readable = legacy.has_value();
        }
        for (const auto& entry : readable ? *list : nlohmann::json::array()) {
            auto profile = AIProfile::fromJson(entry);
            if (!profile) {
                readable = false;
                break;
            }
            stored.push_back(std::move(*profile));
        }
        if (!readable) stored.clear();
        unreadable = !readable;
        if (!stored.empty()) {
            storedActive = active;
            legacyKeyProfileID_ = legacy;
        }
    }
    if (unreadable && dependencies_.keepAside) profilesKeptAside_ = dependencies_.keepAside(profilesDefaultsKey);
    if (!stored.empty()) {
        const auto active = std::ranges::find(stored, *storedActive, &AIProfile::id);
        const AIProfile chosen = active != stored.end() ? *active : stored.front();
        profiles_.set(std::move(stored));
        loadProfile(chosen);
    } else if (auto legacy = readJson(defaults, legacyConfigurationDefaultsKey).and_then(AIConfiguration::fromJson)) {
        const AIProfile profile{Uuid::random(), std::string(AIProfile::migratedName), *legacy};
        profiles_.set({profile});
        loadProfile(profile);
        legacyKeyProfileID_ = profile.id;
        migrated = true;
    } else {
        replaceWithDefaultProfile();
    }

    if (auto json = readJson(defaults, cloudSemanticEnablementDefaultsKey); json && json->is_object()) {
        const auto version = json->find("schemaVersion");
        const auto profileID = uuidMember(*json, "profileID");
        const auto configuration =
            json->contains("configuration") ? AIConfiguration::fromJson((*json)["configuration"]) : std::nullopt;
        if (version != json->end() && version->is_number_integer() && version->get<std::int64_t>() == 1 &&
            profileID && configuration) {
            cloudSemanticEnablement_ = CloudSemanticEnablement{*profileID, *configuration};
        }
    }
    if (defaults.boolean(intentV2EnabledDefaultsKey).value_or(false)) {
        defaults.setBoolean(intentV2EnabledDefaultsKey, false);
    }
    isIntentV2Enabled_.set(false);
    refreshStoredKeyState();
    saveProfiles();
    // The older configuration goes only once its replacement is on disk: a
    // failed write keeps it, and the next start migrates again.
    if (migrated && dependencies_.persisted()) defaults.remove(legacyConfigurationDefaultsKey);
}

void AIConfigurationStore::loadProfile(const AIProfile& profile) {
    setActiveProfileID(profile.id);
    setProfileName(profile.name);
    setConfiguration(profile.configuration);
}

void AIConfigurationStore::replaceWithDefaultProfile() {
    const AIProfile profile{Uuid::random(), std::string(AIProfile::defaultName), AIConfiguration::defaults(AIProviderKind::openAI)};
    profiles_.set({profile});
    loadProfile(profile);
}

// ----------------------------------------------------------------- setters

void AIConfigurationStore::setActiveProfileID(Uuid id) {
    if (activeProfileID_.set(id)) invalidateConnectionTest();
}

void AIConfigurationStore::setConfiguration(AIConfiguration configuration) {
    const bool changed = !sameTarget(configuration_.get(), configuration);
    configuration_.set(std::move(configuration));
    if (changed) invalidateConnectionTest();
}

void AIConfigurationStore::setAPIKeyInput(std::string text) {
    if (apiKeyInput_.set(std::move(text))) invalidateConnectionTest();
}

void AIConfigurationStore::setProfileName(std::string name) { profileName_.set(std::move(name)); }

// ------------------------------------------------------ profiles, switches

bool AIConfigurationStore::hasUsableCredential() const {
    return configuration_.get().provider == AIProviderKind::ollama || hasStoredKey_.get() ||
           !apiKeyInput_.get().empty();
}

bool AIConfigurationStore::isCloudSemanticEnabled() const {
    return cloudSemanticEnablement_ && cloudSemanticEnablement_->profileID == activeProfileID_.get() &&
           sameTarget(cloudSemanticEnablement_->configuration, configuration_.get()) && hasUsableCredential();
}

void AIConfigurationStore::invalidateConnectionTest() {
    disableIntentV2();
    connectionTestTask_.cancel();
    connectionTestAttemptID_.reset();
    successfulConnectionTestProfileID_.reset();
    successfulConnectionTestConfiguration_.reset();
    connectionTestState_.set({ConnectionTestState::Idle{}});
    statusMessage_.set(std::nullopt);
}

void AIConfigurationStore::selectProfile(Uuid id) {
    const auto& list = profiles_.get();
    const auto entry = std::ranges::find(list, id, &AIProfile::id);
    if (entry == list.end()) return;
    const AIProfile profile = *entry;
    loadProfile(profile);
    setAPIKeyInput("");
    invalidateConnectionTest();
    statusMessage_.set(std::nullopt);
    refreshStoredKeyState();
    saveProfiles();
}

void AIConfigurationStore::addProfile() {
    const auto& list = profiles_.get();
    std::size_t n = list.size() + 1;
    auto candidate = [&] { return AIProfile::newProfileName(n); };
    while (std::ranges::any_of(list, [&](const AIProfile& p) { return p.name == candidate(); })) ++n;
    const AIProfile profile{Uuid::random(), candidate(), AIConfiguration::defaults(AIProviderKind::openAI)};
    profiles_.mutate([&](std::vector<AIProfile>& profiles) { profiles.push_back(profile); });
    selectProfile(profile.id);
    statusMessage_.set("已新建模型配置，请填写并保存。");
}

void AIConfigurationStore::changeProvider(AIProviderKind provider) {
    AIConfiguration configuration = configuration_.get();
    configuration.provider = provider;
    setConfiguration(configuration);
    configuration.endpoint = std::string(defaultEndpoint(provider));
    setConfiguration(configuration);
    configuration.model = std::string(defaultModel(provider));
    setConfiguration(configuration);
    invalidateConnectionTest();
    statusMessage_.set(std::nullopt);
}

void AIConfigurationStore::commitActiveProfileEntry() {
    const Uuid id = activeProfileID_.get();
    const auto& list = profiles_.get();
    const auto entry = std::ranges::find(list, id, &AIProfile::id);
    if (entry == list.end()) return;
    const auto index = static_cast<std::size_t>(entry - list.begin());
    profiles_.mutate([&](std::vector<AIProfile>& profiles) {
        profiles[index] = AIProfile{id, profileName_.get(), configuration_.get()};
    });
}

void AIConfigurationStore::saveProfiles() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& profile : profiles_.get()) list.push_back(profile.toJson());
    nlohmann::json envelope{{"schemaVersion", 2}, {"profiles", std::move(list)},
                            {"activeProfileID", activeProfileID_.get().toString()}};
    if (legacyKeyProfileID_) envelope["legacyKeyProfileID"] = legacyKeyProfileID_->toString();
    writeJson(dependencies_.defaults, profilesDefaultsKey, envelope);
}

void AIConfigurationStore::persistCloudSemanticEnablement() {
    if (!cloudSemanticEnablement_) {
        dependencies_.defaults.remove(cloudSemanticEnablementDefaultsKey);
        return;
    }
    writeJson(dependencies_.defaults, cloudSemanticEnablementDefaultsKey,
              {{"schemaVersion", 1},
               {"profileID", cloudSemanticEnablement_->profileID.toString()},
               {"configuration", cloudSemanticEnablement_->configuration.toJson()}});
}

void AIConfigurationStore::clearEnablementBoundTo(const Uuid& profileID) {
    if (!cloudSemanticEnablement_ || cloudSemanticEnablement_->profileID != profileID) return;
    cloudSemanticEnablement_.reset();
    dependencies_.defaults.remove(cloudSemanticEnablementDefaultsKey);
    enablementChanged_.emit();
}

bool AIConfigurationStore::setCloudSemanticEnabled(bool enabled) {
    bool tookEffect = true;
    if (!enabled) {
        cloudSemanticEnablement_.reset();
        dependencies_.defaults.remove(cloudSemanticEnablementDefaultsKey);
        disableIntentV2();
        statusMessage_.set("本机搜索中的联网语义理解已关闭。");
    } else if (isConnectionTestCurrent() && hasUsableCredential()) {
        cloudSemanticEnablement_ = CloudSemanticEnablement{activeProfileID_.get(), configuration_.get()};
        persistCloudSemanticEnablement();
        statusMessage_.set("本机搜索中的联网理解已开启。规则没有直接找到结果时，会自动把当前这句话发给模型。");
    } else {
        statusMessage_.set("请先用当前配置完成“测试问答与语义理解”，再开启本机搜索中的联网理解。");
        tookEffect = false;
    }
    enablementChanged_.emit();
    return tookEffect;
}

void AIConfigurationStore::disableIntentV2() {
    auto& defaults = dependencies_.defaults;
    if (!isIntentV2Enabled_.get() && !defaults.boolean(intentV2EnabledDefaultsKey).value_or(false)) return;
    isIntentV2Enabled_.set(false);
    defaults.setBoolean(intentV2EnabledDefaultsKey, false);
}

// ------------------------------------------------------ keyring, key state

std::optional<std::string> AIConfigurationStore::legacyAccountFor(const Uuid& id) const {
    if (legacyKeyProfileID_ && *legacyKeyProfileID_ == id) return std::string(legacyKeychainAccount);
    return std::nullopt;
}

std::optional<AIKeyRequestFailure> AIConfigurationStore::ensureCredentialOperationAllowed() const {
    if (isConnectionTestBusy_.get()) {
        return failureOf(AIClientError::invalidConfiguration("连接测试仍在结束，请稍后再修改密钥环密钥。"));
    }
    if (isCredentialOperationBusy_.get() || keychain_->isBusy()) return operationPending();
    return std::nullopt;
}

std::optional<AIKeyRequestFailure> AIConfigurationStore::ensureSavedConfiguration() const {
    if (!apiKeyInput_.get().empty()) return std::nullopt;
    const auto& list = profiles_.get();
    const auto entry = std::ranges::find(list, activeProfileID_.get(), &AIProfile::id);
    if (entry != list.end() && sameTarget(entry->configuration, configuration_.get())) return std::nullopt;
    return failureOf(AIClientError::invalidConfiguration("模型配置已修改但尚未保存。请先保存，再发送。"));
}

Task<AIConfigurationStore::CredentialResult> AIConfigurationStore::performCredentialOperation(
    CredentialOperation operation) {
    if (credentialOperationID_ || keychain_->isBusy()) co_return std::unexpected(operationPending());
    const Uuid token = Uuid::random();
    credentialOperationID_ = token;
    isCredentialOperationBusy_.set(true);

    auto [shot, waiter] = makeOneShot<SecretResult>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    dependencies_.keychainExecutor.post(
        [keychain = keychain_, operation = std::move(operation), shot = std::move(shot), abandoned]() mutable {
            if (abandoned->load()) return;  // the caller gave up before the call started
            shot.resume(operation(*keychain));
        });
    const std::weak_ptr<Anchor> weak = anchor_;
    auto result = co_await waiter.wait();
    if (weak.expired()) co_return std::unexpected(cancellation());
    const bool cancelled = (co_await currentToken()).isCancelled();
    if (result && !cancelled && result->has_value()) {
        finishCredentialOperation(token);
        co_return **result;
    }
    abandoned->store(true);
    const AIKeyRequestFailure failure = (cancelled || !result) ? cancellation() : failureOf(result->error());
    if (keychain_->isBusy()) {
        // The keyring call runs on: the operation stays busy until it returns.
        Executor* main = &dependencies_.mainExecutor;
        keychain_->whenIdle([weak, main, token] {
            if (weak.expired()) return;
            main->post([weak, token] {
                if (auto anchor = weak.lock()) anchor->store->finishCredentialOperation(token);
            });
        });
    } else {
        finishCredentialOperation(token);
    }
    co_return std::unexpected(failure);
}

void AIConfigurationStore::finishCredentialOperation(const Uuid& token) {
    if (credentialOperationID_ != token) return;
    credentialOperationID_.reset();
    isCredentialOperationBusy_.set(false);
}

void AIConfigurationStore::refreshStoredKeyState() {
    keyStateTask_.cancel();
    const Uuid generation = Uuid::random();
    keyStateGeneration_ = generation;
    hasStoredKey_.set(false);
    isCheckingStoredKey_.set(true);
    storedKeyStateError_.set(std::nullopt);
    const Uuid profileID = activeProfileID_.get();
    const std::string account = profileAccount(profileID);
    const auto legacy = legacyAccountFor(profileID);
    Executor* worker = &dependencies_.keychainExecutor;
    keyStateTask_ = spawn(dependencies_.mainExecutor, [weak = std::weak_ptr<Anchor>(anchor_), presence = keyPresence_,
                                                       worker, generation, profileID, account,
                                                       legacy]() -> Task<> {
        auto [shot, waiter] = makeOneShot<std::expected<bool, platform::SecretStoreError>>();
        worker->post([presence, account, legacy, shot = std::move(shot)]() mutable {
            auto found = presence->contains(keychainService, account);
            if (found && !*found && legacy) found = presence->contains(keychainService, *legacy);
            shot.resume(std::move(found));
        });
        auto result = co_await waiter.wait();
        auto anchor = weak.lock();
        if (!anchor || !result || (co_await currentToken()).isCancelled()) co_return;
        AIConfigurationStore& store = *anchor->store;
        if (store.keyStateGeneration_ != generation || store.activeProfileID_.get() != profileID) co_return;
        if (result->has_value()) {
            store.hasStoredKey_.set(**result);
            if (!**result && store.configuration_.get().provider != AIProviderKind::ollama) store.disableIntentV2();
            store.isCheckingStoredKey_.set(false);
        } else {
            store.isCheckingStoredKey_.set(false);
            store.storedKeyStateError_.set(
                "暂时无法确认密钥环密钥状态；本机搜索仍可使用。需要 AI 时请主动测试连接，按系统提示授权。");
            store.disableIntentV2();
        }
    });
}

void AIConfigurationStore::setKnownStoredKeyState(bool hasKey) {
    keyStateTask_.cancel();
    keyStateGeneration_ = Uuid::random();
    hasStoredKey_.set(hasKey);
    isCheckingStoredKey_.set(false);
    storedKeyStateError_.set(std::nullopt);
}

namespace {

// Reads the profile's account, then the legacy one when it gives nothing.
std::function<SecretResult(BoundedSecretStore&)> readStoredKey(std::string account,
                                                              std::optional<std::string> legacy) {
    return [account = std::move(account), legacy = std::move(legacy)](BoundedSecretStore& keychain) -> SecretResult {
        auto key = keychain.read(AIConfigurationStore::keychainService, account);
        if (!key) return key;
        if (*key && !(*key)->empty()) return key;
        if (!legacy) return std::optional<std::string>();
        auto older = keychain.read(AIConfigurationStore::keychainService, *legacy);
        if (!older) return older;
        if (*older && !(*older)->empty()) return older;
        return std::optional<std::string>();
    };
}

}  // namespace

Task<std::expected<std::optional<std::string>, AIKeyRequestFailure>> AIConfigurationStore::loadAPIKeyForRequest() {
    if (auto unsaved = ensureSavedConfiguration()) co_return std::unexpected(*unsaved);
    if (isCredentialOperationBusy_.get() || keychain_->isBusy()) {
        co_return std::unexpected(failureOf(
            AIClientError::invalidConfiguration("上一项系统密钥操作尚未结束，请稍后重试；本机搜索仍可使用。")));
    }
    if (configuration_.get().provider == AIProviderKind::ollama) co_return std::optional<std::string>();
    if (!apiKeyInput_.get().empty()) {
        auto typed = validateAPIKeyInput(apiKeyInput_.get());
        if (!typed) co_return std::unexpected(failureOf(typed.error()));
        co_return std::optional<std::string>(std::move(*typed));
    }
    const Uuid profileID = activeProfileID_.get();
    const AIConfiguration configuration = configuration_.get();
    const std::weak_ptr<Anchor> weak = anchor_;
    CredentialOperation read = readStoredKey(profileAccount(profileID), legacyAccountFor(profileID));
    auto key = co_await performCredentialOperation(std::move(read));
    if (weak.expired() || (co_await currentToken()).isCancelled()) co_return std::unexpected(cancellation());
    if (!key) co_return std::unexpected(key.error());
    if (activeProfileID_.get() != profileID || !sameTarget(configuration_.get(), configuration) ||
        !apiKeyInput_.get().empty()) {
        co_return std::unexpected(cancellation());
    }
    if (!*key) co_return std::unexpected(failureOf(AIClientError::of(AIClientError::Kind::missingAPIKey)));
    setKnownStoredKeyState(true);
    auto checked = validateAPIKey(**key);
    if (!checked) co_return std::unexpected(failureOf(checked.error()));
    co_return std::optional<std::string>(std::move(*checked));
}

void AIConfigurationStore::report(const AIKeyRequestFailure& failure) {
    statusMessage_.set(failure.message.value_or("操作已取消。"));
}

// ------------------------------------------- saving and deleting keys, profiles

namespace {

SecretResult saveKey(BoundedSecretStore& keychain, const std::string& key, const std::string& account,
                     const std::optional<std::string>& legacy) {
    if (auto saved = keychain.save(key, AIConfigurationStore::keychainService, account); !saved) {
        return std::unexpected(saved.error());
    }
    // The key now has its own account; the legacy item goes, if it can.
    if (legacy && !keychain.isBusy()) (void)keychain.remove(AIConfigurationStore::keychainService, *legacy);
    return std::optional<std::string>();
}

SecretResult deleteKey(BoundedSecretStore& keychain, const std::string& account,
                       const std::optional<std::string>& legacy) {
    if (auto removed = keychain.remove(AIConfigurationStore::keychainService, account); !removed) {
        return std::unexpected(removed.error());
    }
    if (legacy) {
        if (auto removed = keychain.remove(AIConfigurationStore::keychainService, *legacy); !removed) {
            return std::unexpected(removed.error());
        }
    }
    return std::optional<std::string>();
}

}  // namespace

Task<bool> AIConfigurationStore::saveProfile() {
    invalidateConnectionTest();
    if (auto refused = ensureCredentialOperationAllowed()) {
        report(*refused);
        co_return false;
    }
    const std::string trimmedName(trimmingWhitespaceAndNewlines(profileName_.get()));
    if (trimmedName.empty()) {
        report(failureOf(AIClientError::invalidConfiguration("请填写配置名称。")));
        co_return false;
    }
    if (auto valid = validate(configuration_.get()); !valid) {
        report(failureOf(valid.error()));
        co_return false;
    }
    if (configuration_.get().provider == AIProviderKind::ollama) {
        setAPIKeyInput("");
    } else if (!apiKeyInput_.get().empty()) {
        auto key = validateAPIKeyInput(apiKeyInput_.get());
        if (!key) {
            report(failureOf(key.error()));
            co_return false;
        }
        const Uuid profileID = activeProfileID_.get();
        const AIConfiguration configuration = configuration_.get();
        const std::string name = profileName_.get();
        const std::string typed = apiKeyInput_.get();
        statusMessage_.set("正在把当前配置的 API Key 保存到系统密钥环…");
        const std::weak_ptr<Anchor> weak = anchor_;
        // Named before the wait: g++ 12 mishandles lambda temporaries
        // inside a co_await expression.
        CredentialOperation save = [key = std::move(*key), account = profileAccount(profileID),
                                    legacy = legacyAccountFor(profileID)](BoundedSecretStore& keychain) {
            return saveKey(keychain, key, account, legacy);
        };
        auto saved = co_await performCredentialOperation(std::move(save));
        if (weak.expired()) co_return false;
        if (!saved) {
            report(saved.error());
            co_return false;
        }
        const bool unchanged = activeProfileID_.get() == profileID && sameTarget(configuration_.get(), configuration) &&
                               profileName_.get() == name && apiKeyInput_.get() == typed;
        if (!unchanged) {
            if (activeProfileID_.get() == profileID) setKnownStoredKeyState(true);
            statusMessage_.set("API Key 已保存，但配置内容在等待期间发生变化；请检查后重新保存配置。");
            co_return false;
        }
        setAPIKeyInput("");
        setKnownStoredKeyState(true);
        if (legacyKeyProfileID_ == profileID) legacyKeyProfileID_.reset();
    } else if (!hasStoredKey_.get()) {
        if (isCheckingStoredKey_.get()) {
            report(failureOf(AIClientError::invalidConfiguration("正在检查密钥环条目，请稍后保存。")));
        } else if (storedKeyStateError_.get()) {
            report(failureOf(AIClientError::invalidConfiguration(*storedKeyStateError_.get())));
        } else {
            report(failureOf(AIClientError::of(AIClientError::Kind::missingAPIKey)));
        }
        co_return false;
    }
    setProfileName(trimmedName);
    commitActiveProfileEntry();
    saveProfiles();
    invalidateConnectionTest();
    statusMessage_.set(configuration_.get().provider == AIProviderKind::ollama
                           ? "本机 Ollama 配置已保存；此配置不需要 API Key。"
                           : "模型配置已保存，API Key 已存入系统密钥环。");
    co_return true;
}

Task<std::optional<Uuid>> AIConfigurationStore::deleteActiveProfileKey(const char* progress,
                                                                       const char* switchedAway) {
    invalidateConnectionTest();
    if (auto refused = ensureCredentialOperationAllowed()) {
        report(*refused);
        co_return std::nullopt;
    }
    const Uuid profileID = activeProfileID_.get();
    statusMessage_.set(progress);
    const std::weak_ptr<Anchor> weak = anchor_;
    CredentialOperation remove = [account = profileAccount(profileID),
                                  legacy = legacyAccountFor(profileID)](BoundedSecretStore& keychain) {
        return deleteKey(keychain, account, legacy);
    };
    auto deleted = co_await performCredentialOperation(std::move(remove));
    if (weak.expired()) co_return std::nullopt;
    if (!deleted) {
        report(deleted.error());
        co_return std::nullopt;
    }
    if (activeProfileID_.get() != profileID) {
        refreshStoredKeyState();
        statusMessage_.set(switchedAway);
        co_return std::nullopt;
    }
    if (legacyKeyProfileID_ == profileID) legacyKeyProfileID_.reset();
    co_return profileID;
}

Task<void> AIConfigurationStore::deleteStoredKey() {
    const std::optional<Uuid> profileID = co_await deleteActiveProfileKey(
        "正在从系统密钥环删除当前配置的 API Key…", "密钥删除已完成；当前已切换到其他配置。");
    if (!profileID) co_return;
    setAPIKeyInput("");
    setKnownStoredKeyState(false);
    clearEnablementBoundTo(*profileID);
    invalidateConnectionTest();
    saveProfiles();
    statusMessage_.set("已从系统密钥环删除当前配置的 API Key。");
}

Task<void> AIConfigurationStore::deleteActiveProfile() {
    const std::optional<Uuid> deleted = co_await deleteActiveProfileKey(
        "正在从系统密钥环删除这个配置的密钥…", "密钥删除已完成，但当前配置已经改变；未删除配置条目。");
    if (!deleted) co_return;
    const Uuid profileID = *deleted;
    if (profiles_.get().size() == 1) {
        replaceWithDefaultProfile();
    } else {
        profiles_.mutate([&](std::vector<AIProfile>& profiles) { std::erase_if(profiles, [&](const AIProfile& p) { return p.id == profileID; }); });
        const AIProfile first = profiles_.get().front();
        loadProfile(first);
    }
    setAPIKeyInput("");
    clearEnablementBoundTo(profileID);
    invalidateConnectionTest();
    refreshStoredKeyState();
    saveProfiles();
    statusMessage_.set("已删除模型配置及其密钥环密钥。");
}

Task<void> AIConfigurationStore::clearAllProfilesAndKeys() {
    invalidateConnectionTest();
    if (auto refused = ensureCredentialOperationAllowed()) {
        report(*refused);
        co_return;
    }
    std::vector<std::string> accounts;
    for (const auto& profile : profiles_.get()) accounts.push_back(profileAccount(profile.id));
    statusMessage_.set("正在从系统密钥环清除全部 AI 密钥…");
    const std::weak_ptr<Anchor> weak = anchor_;
    CredentialOperation clear = [accounts = std::move(accounts)](BoundedSecretStore& keychain) -> SecretResult {
            for (const auto& account : accounts) {
                if (auto removed = keychain.remove(keychainService, account); !removed) {
                    return std::unexpected(removed.error());
                }
            }
            if (auto removed = keychain.remove(keychainService, legacyKeychainAccount); !removed) {
                return std::unexpected(removed.error());
            }
            if (auto removed = keychain.remove(legacyCloudSemanticKeychainService, legacyCloudSemanticKeychainAccount);
                !removed) {
                return std::unexpected(removed.error());
            }
            return std::optional<std::string>();
        };
    auto cleared = co_await performCredentialOperation(std::move(clear));
    if (weak.expired()) co_return;
    if (!cleared) {
        report(cleared.error());
        co_return;
    }
    auto& defaults = dependencies_.defaults;
    defaults.remove(legacyConfigurationDefaultsKey);
    defaults.remove(profilesDefaultsKey);
    defaults.remove(cloudSemanticEnablementDefaultsKey);
    replaceWithDefaultProfile();
    legacyKeyProfileID_.reset();
    cloudSemanticEnablement_.reset();
    enablementChanged_.emit();
    setAPIKeyInput("");
    setKnownStoredKeyState(false);
    invalidateConnectionTest();
    statusMessage_.set("全部模型配置和对应的密钥环 API Key 已清除。");
}

// --------------------------------------------------------- connection test

bool AIConfigurationStore::canStartConnectionTest() const {
    return !isConnectionTestBusy_.get() && !isCredentialOperationBusy_.get() && !keychain_->isBusy();
}

bool AIConfigurationStore::isConnectionTestCurrent() const {
    return connectionTestState_.get().isSuccess() && successfulConnectionTestProfileID_ == activeProfileID_.get() &&
           successfulConnectionTestConfiguration_ &&
           sameTarget(*successfulConnectionTestConfiguration_, configuration_.get());
}

std::optional<std::string> AIConfigurationStore::connectionTestStatusText() const {
    if (isConnectionTestBusy_.get() && !connectionTestState_.get().isTesting()) {
        return isReadingConnectionCredential_.get()
                   ? "已取消连接测试；系统密钥读取尚未结束，暂不能重试。本机搜索仍可使用。"
                   : "已取消连接测试，正在结束原请求；暂不能重试。";
    }
    if (connectionTestState_.get().isSuccess() && !isConnectionTestCurrent()) {
        return "接口地址或模型已经改变，请用当前配置重新测试问答与语义理解。";
    }
    return statusMessage_.get();
}

void AIConfigurationStore::cancelConnectionTest() {
    if (!isConnectionTestBusy_.get()) return;
    invalidateConnectionTest();
    statusMessage_.set("连接测试已取消；不会发送后续请求，已发送的请求仍可能计费。");
}

void AIConfigurationStore::startConnectionTest() {
    if (!canStartConnectionTest()) return;
    const Uuid profileID = activeProfileID_.get();
    const AIConfiguration configuration = configuration_.get();
    const Uuid attempt = Uuid::random();
    if (auto valid = validate(configuration); !valid) {
        successfulConnectionTestProfileID_.reset();
        successfulConnectionTestConfiguration_.reset();
        connectionTestAttemptID_.reset();
        connectionTestState_.set({ConnectionTestState::Failure{describe(valid.error())}});
        statusMessage_.set(describe(valid.error()));
        return;
    }
    successfulConnectionTestProfileID_.reset();
    successfulConnectionTestConfiguration_.reset();
    connectionTestAttemptID_ = attempt;
    isConnectionTestBusy_.set(true);
    const bool readsKeychain = configuration.provider != AIProviderKind::ollama && apiKeyInput_.get().empty();
    isReadingConnectionCredential_.set(readsKeychain);
    connectionTestState_.set({ConnectionTestState::Testing{}});
    const std::string label(aiProviderLabel(configuration.provider));
    if (readsKeychain) {
        const auto seconds = static_cast<long long>(std::ceil(keychain_->timeout().count()));
        statusMessage_.set("正在等待系统密钥环读取当前配置的密钥（最多 " + std::to_string(seconds) +
                           " 秒）；请按系统提示处理，也可取消，本机搜索仍可使用。");
    } else {
        statusMessage_.set("正在测试 " + label + " 的问答与语义理解…");
    }
    connectionTestTask_ = spawn(dependencies_.mainExecutor,
                                runConnectionTest(anchor_, profileID, configuration, attempt, readsKeychain,
                                                  apiKeyInput_.get(), legacyAccountFor(profileID)));
}

Task<void> AIConfigurationStore::runConnectionTest(std::weak_ptr<Anchor> weak, Uuid profileID,
                                                   AIConfiguration configuration, Uuid attempt, bool readsKeychain,
                                                   std::string typedKey, std::optional<std::string> legacyAccount) {
    if (weak.expired()) co_return;
    const CancellationToken token = co_await currentToken();
    std::optional<std::string> failure;  // the failure's text; nothing while all passes
    bool cancelled = false;
    std::string key;
    if (configuration.provider == AIProviderKind::ollama) {
        // No key, no check.
    } else if (!typedKey.empty()) {
        auto checked = validateAPIKey(typedKey);
        if (checked) key = std::move(*checked); else failure = describe(checked.error());
    } else {
        CredentialOperation reading = readStoredKey(profileAccount(profileID), legacyAccount);
        auto read = co_await performCredentialOperation(std::move(reading));
        if (weak.expired()) co_return;
        if (!read) {
            if (read.error().isCancellation()) cancelled = true; else failure = read.error().message;
        } else {
            auto checked = validateAPIKey(read->value_or(""));
            if (checked) key = std::move(*checked); else failure = describe(checked.error());
        }
    }
    if (token.isCancelled()) cancelled = true;
    isReadingConnectionCredential_.set(false);

    const bool stillCurrent = [&] {
        return connectionTestAttemptID_ == attempt && !token.isCancelled() && activeProfileID_.get() == profileID &&
               configuration_.get() == configuration;
    }();
    if (!cancelled && !failure && stillCurrent) {
        if (readsKeychain) setKnownStoredKeyState(true);
        statusMessage_.set("正在测试 " + std::string(aiProviderLabel(configuration.provider)) + " 的问答与语义理解…");
        // The chat probe: the first non-empty piece is enough.
        std::vector<AIChatMessage> question{AIChatMessage{Uuid::random(), AIMessageRole::user, std::string(testQuestion)}};
        auto streamed = co_await firstChatPiece(dependencies_.client, std::move(question), configuration, key);
        if (weak.expired()) co_return;
        if (token.isCancelled()) {
            cancelled = true;
        } else if (!streamed) {
            failure = describe(streamed.error());
        }
        if (!cancelled && !failure && connectionTestAttemptID_ == attempt && dependencies_.semanticProbe) {
            auto semantic = co_await dependencies_.semanticProbe(configuration, key);
            if (weak.expired()) co_return;
            if (token.isCancelled()) cancelled = true; else if (!semantic) failure = semantic.error();
        }
    } else if (!cancelled && !failure) {
        cancelled = true;  // replaced or changed meanwhile: clean-up only
    }
    if (!cancelled && !token.isCancelled()) finishConnectionTestAttempt(attempt, profileID, configuration, failure);
    isReadingConnectionCredential_.set(false);
    isConnectionTestBusy_.set(false);
    connectionTestTask_ = TaskHandle();
}

void AIConfigurationStore::finishConnectionTestAttempt(const Uuid& attempt, const Uuid& profileID,
                                                       const AIConfiguration& configuration,
                                                       std::optional<std::string> failure) {
    if (connectionTestAttemptID_ != attempt) return;
    connectionTestAttemptID_.reset();
    if (activeProfileID_.get() != profileID || configuration_.get() != configuration) {
        connectionTestState_.set({ConnectionTestState::Idle{}});
        statusMessage_.set(std::string(changedWhileTestingText));
        return;
    }
    if (failure) {
        successfulConnectionTestProfileID_.reset();
        successfulConnectionTestConfiguration_.reset();
        connectionTestState_.set({ConnectionTestState::Failure{*failure}});
        statusMessage_.set(*failure);
        return;
    }
    successfulConnectionTestProfileID_ = profileID;
    successfulConnectionTestConfiguration_ = configuration;
    connectionTestState_.set({ConnectionTestState::Success{}});
    statusMessage_.set(configuration.provider == AIProviderKind::ollama
                           ? "本机 Ollama 的问答与语义理解测试均已通过。"
                           : "问答与语义理解测试均已通过；测试请求可能产生少量模型费用。");
}

}  // namespace tavrin
