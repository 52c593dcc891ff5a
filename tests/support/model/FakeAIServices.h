#pragma once
// Fakes of the AI services: no profile configured, every request refused.

#include "ai/chat/AIChatClient.h"

#include <functional>
#include "ai/cloud/CloudBookmarkLookupRequesting.h"
#include "ai/cloud/CloudSemanticRequesting.h"
#include "core/async/OneShot.h"
#include "ai/config/AIConfigurationReading.h"
#include "ai/intent/IntentProvider.h"
#include "ai/ondevice/OnDeviceSearchAssistantStore.h"
#include "ai/ondevice/OnDeviceSearchAssisting.h"

namespace tavrin::testing {

class FakeAIConfigurationStore : public AIConfigurationReading {
public:
    bool isCloudSemanticEnabled() const override { return cloudSemanticEnabled; }
    bool isIntentV2Enabled() const override { return intentV2Enabled; }
    Uuid activeProfileID() const override { return profileID; }
    std::string profileName() const override { return name; }
    AIConfiguration configuration() const override { return aiConfiguration; }
    // A local service needs no key; otherwise only a stored key (or AI
    // understanding switched on, which needs one) proves it.
    bool hasUsableCredential() const override {
        return aiConfiguration.provider == AIProviderKind::ollama || storedKey || cloudSemanticEnabled;
    }
    bool hasStoredAPIKey() const override { return storedKey; }
    Task<std::expected<std::optional<std::string>, AIKeyRequestFailure>> loadAPIKeyForRequest() override {
        ++keyRequests;
        if (beforeKey) beforeKey(*this);
        co_return key;
    }

    bool cloudSemanticEnabled = false;
    bool intentV2Enabled = false;
    bool storedKey = false;
    Uuid profileID;
    std::string name = "默认";
    AIConfiguration aiConfiguration;
    std::expected<std::optional<std::string>, AIKeyRequestFailure> key{std::optional<std::string>("sk-test")};
    // Runs while the key is "read": a test changes the profile here.
    std::function<void(FakeAIConfigurationStore&)> beforeKey;
    int keyRequests = 0;
};

// Answers with `pieces`, one posted job per piece on the awaiting task's
// executor, then `outcome`; records what it was asked.
class FakeChatClient : public AIChatClient {
public:
    Task<std::expected<void, AIClientError>> streamChat(std::vector<AIChatMessage> messages, AIConfiguration,
                                                        std::string apiKey, PieceHandler onPiece) override {
        requests.push_back(messages);
        keys.push_back(apiKey);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (beforePiece) beforePiece(i);
            onPiece(pieces[i]);
        }
        co_return outcome;
    }
    std::vector<std::string> pieces;
    // Runs before each piece: a test moves the clock or stops the answer here.
    std::function<void(std::size_t)> beforePiece;
    std::expected<void, AIClientError> outcome{std::unexpected(AIClientError::of(AIClientError::Kind::emptyResponse))};
    std::vector<std::vector<AIChatMessage>> requests;
    std::vector<std::string> keys;
};

// Answers every understanding request with `reply` (a refusal unless a test
// sets one) and records what was asked. With `hold` set, a request waits
// until `release()`, so a test can make it stale meanwhile.
class FakeCloudSemanticClient : public CloudSemanticRequesting {
public:
    struct Request {
        CloudSemanticSubmission submission;
        CloudSemanticValidationContext validationContext;
        AIConfiguration configuration;
        std::string apiKey;
    };
    using Reply = std::expected<ParsedCloudSemanticResponse, CloudSemanticFailure>;

    Reply reply = std::unexpected(CloudSemanticFailure{CloudSemanticClientError::network("未配置")});
    std::vector<Request> requests;
    bool hold = false;

    void release() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& resume : waiting) resume();
    }

    Task<Reply> requestIntent(CloudSemanticSubmission submission, CloudSemanticValidationContext validationContext,
                              AIConfiguration configuration, std::string apiKey) override {
        requests.push_back({std::move(submission), std::move(validationContext), std::move(configuration),
                            std::move(apiKey)});
        if (hold) {
            auto [continuation, waiter] = makeOneShot<void>();
            waiting_.push_back([continuation]() mutable { continuation.resume(); });
            co_await waiter.wait();
        }
        co_return reply;
    }

private:
    std::vector<std::function<void()>> waiting_;
};

// Answers every bookmark lookup request with `reply` (a transport failure
// unless a test sets one) and records the requests. With `hold` set, a
// request waits until `release()`.
class FakeBookmarkLookupClient : public CloudBookmarkLookupRequesting {
public:
    using Reply = std::expected<CloudBookmarkLookupResponse, CloudBookmarkLookupRequestError>;

    Reply reply = std::unexpected(CloudBookmarkIntentRequestFailure::transport);
    std::vector<platform::HttpRequest> requests;
    bool hold = false;

    // A reply whose content is `answer`.
    static Reply answering(std::string_view answer) {
        return CloudBookmarkLookupResponse{Bytes(answer.begin(), answer.end()), std::nullopt};
    }

    void release() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& resume : waiting) resume();
    }

    Task<Reply> response(platform::HttpRequest request) override {
        requests.push_back(std::move(request));
        if (hold) {
            auto [continuation, waiter] = makeOneShot<void>();
            waiting_.push_back([continuation]() mutable { continuation.resume(); });
            co_await waiter.wait();
        }
        co_return reply;
    }

private:
    std::vector<std::function<void()>> waiting_;
};

class FakeOnDeviceAssistant : public OnDeviceSearchAssisting {
public:
    Task<std::expected<void, std::string>> warmUp(std::vector<OnDeviceApplicationCandidate> candidates,
                                                  OnDeviceSearchModelFiles) override {
        warmedUpWith.push_back(candidates.size());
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
    std::vector<std::size_t> warmedUpWith;  // the candidates of each warm-up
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

// An intent provider that answers with `answer`; while `held`, the answer
// waits until `release()`. Records every request text and its hints.
class FakeIntentProvider : public IntentProvider {
public:
    std::string identity() const override { return "intent-v2:fake:model"; }
    Task<std::expected<IntentEnvelopeV2, IntentProviderFailure>> resolve(std::int64_t, std::string sourceText,
                                                                          IntentSessionHintsV2 hints) override {
        texts.push_back(sourceText);
        this->hints.push_back(hints);
        if (held) {
            auto [continuation, waiter] = makeOneShot<bool>();
            pending.push_back(continuation);
            co_await waiter.wait();
        }
        co_return answer;
    }
    void release() {
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& continuation : waiting) continuation.resume(true);
    }

    std::expected<IntentEnvelopeV2, IntentProviderFailure> answer =
        IntentEnvelopeV2{.decision = IntentDecisionV2::ambiguous, .reason = IntentReasonV2::ambiguousIntent};
    bool held = false;
    std::vector<std::string> texts;
    std::vector<IntentSessionHintsV2> hints;
    std::vector<OneShot<bool>> pending;
};

}  // namespace tavrin::testing
