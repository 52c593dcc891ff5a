#pragma once
// Fakes of the AI services: no profile configured, every request refused.

#include "ai/chat/OpenAICompatibleClient.h"
#include "ai/cloud/CloudBookmarkLookupRequesting.h"
#include "ai/cloud/CloudSemanticRequesting.h"
#include "ai/config/AIConfigurationStore.h"
#include "ai/ondevice/OnDeviceSearchAssistantStore.h"
#include "ai/ondevice/OnDeviceSearchAssisting.h"

namespace tavrin::testing {

class FakeAIConfigurationStore : public AIConfigurationStore {
public:
    bool isCloudSemanticEnabled() const override { return cloudSemanticEnabled; }
    bool isIntentV2Enabled() const override { return intentV2Enabled; }
    Uuid activeProfileID() const override { return profileID; }
    std::string profileName() const override { return name; }
    AIConfiguration configuration() const override { return aiConfiguration; }

    bool cloudSemanticEnabled = false;
    bool intentV2Enabled = false;
    Uuid profileID;
    std::string name = "默认";
    AIConfiguration aiConfiguration;
};

class FakeChatClient : public OpenAICompatibleClient {
public:
    Task<std::expected<void, std::string>> streamChat(AIConfiguration, std::string, std::vector<AIChatMessage>,
                                                      std::function<void(const std::string&)>) override {
        co_return std::unexpected(std::string("未配置"));
    }
};

class FakeCloudSemanticClient : public CloudSemanticRequesting {
public:
    Task<std::expected<std::string, std::string>> requestIntent(AIConfiguration, std::string, std::string) override {
        co_return std::unexpected(std::string("未配置"));
    }
};

class FakeBookmarkLookupClient : public CloudBookmarkLookupRequesting {
public:
    Task<std::expected<std::string, std::string>> requestLookup(AIConfiguration, std::string, std::string) override {
        co_return std::unexpected(std::string("未配置"));
    }
};

class FakeOnDeviceAssistant : public OnDeviceSearchAssisting {
public:
    Task<std::expected<void, std::string>> warmUp(std::vector<OnDeviceApplicationCandidate>,
                                                  OnDeviceSearchModelFiles) override {
        co_return std::expected<void, std::string>{};
    }
    Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>> suggestApplications(
        std::string query, std::vector<OnDeviceApplicationCandidate>, OnDeviceSearchModelFiles, std::size_t) override {
        suggestedQueries.push_back(query);
        co_return suggestions;
    }
    Task<void> unload() override {
        ++unloadCount;
        co_return;
    }
    std::expected<std::vector<OnDeviceSearchSuggestion>, std::string> suggestions{std::vector<OnDeviceSearchSuggestion>{}};
    std::vector<std::string> suggestedQueries;
    int unloadCount = 0;
};

class FakeOnDeviceStore : public OnDeviceSearchAssistantStore {
public:
    bool isEnabled() const override { return enabled; }
    std::optional<OnDeviceSearchModelFiles> installedModelFiles() const override { return modelFiles; }
    void reportAutomaticDowngrade(const std::string& description) override { downgrades.push_back(description); }
    bool enabled = false;
    std::optional<OnDeviceSearchModelFiles> modelFiles;
    std::vector<std::string> downgrades;
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
    std::function<void()> onChange;
};

}  // namespace tavrin::testing
