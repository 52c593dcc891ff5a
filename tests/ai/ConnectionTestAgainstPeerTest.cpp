// The AI connection test's chat probe end to end: the store's test against
// the loopback chat-completions peer through the real chat client.

#include "ai/ChatTestSupport.h"
#include "ai/chat/OpenAICompatibleClient.h"
#include "ai/config/AIConfigurationStore.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/FakePreferences.h"
#include "support/chatpeer/ChatPeerProcess.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tavrin {
namespace {

// The real client, noting when an answer's stream has ended.
class EndNotingClient final : public AIChatClient {
public:
    explicit EndNotingClient(Executor& network)
        : client_(std::make_shared<platform::CurlHttpClient>(), network) {}

    Task<std::expected<void, AIClientError>> streamChat(std::vector<AIChatMessage> messages,
                                                        AIConfiguration configuration, std::string apiKey,
                                                        PieceHandler onPiece) override {
        auto outcome = co_await client_.streamChat(std::move(messages), std::move(configuration), std::move(apiKey),
                                                   std::move(onPiece));
        ++ended;
        co_return outcome;
    }

    std::atomic<int> ended{0};

private:
    OpenAICompatibleClient client_;
};

std::string stateText(const ConnectionTestState& state) {
    if (state.isSuccess()) return "passed";
    if (const auto* failure = std::get_if<ConnectionTestState::Failure>(&state.value)) return failure->message;
    return "unfinished";
}

// A stream that stalls or goes on after its first piece passes at that
// piece, and the stream is dropped; an answer without any piece fails.
TEST(ConnectionTestAgainstPeer, TheFirstNonEmptyPieceEndsTheChatProbe) {
    ManualExecutor main;
    ThreadPool keyring{3, "test-keyring"};
    ThreadPool network{2, "test-net"};
    testing::ChatPeerProcess peer;
    testing::FakePreferences defaults;
    auto chat = std::make_shared<EndNotingClient>(network);
    AIConfigurationStore store(AIConfigurationStore::Dependencies{
        .mainExecutor = main, .keychainExecutor = keyring, .defaults = defaults,
        .secrets = std::make_shared<testing::FakeSecretStore>(), .client = chat, .semanticProbe = {}});
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return !store.isCheckingStoredKey().get(); }));

    struct Case {
        const char* scenario;
        const char* state;
    };
    const Case cases[] = {
        {"stall", "passed"},
        {"drip", "passed"},
        {"stream", "passed"},
        {"done-only", "模型没有返回文字，请检查模型名称或服务兼容性。"},
    };
    for (const auto& c : cases) {
        const int endedBefore = chat->ended.load();
        store.setConfiguration({AIProviderKind::ollama, peer.url(c.scenario), "peer-model"});
        store.startConnectionTest();
        ASSERT_TRUE(testing::pumpUntil(main, [&] { return !store.isConnectionTestBusy().get(); })) << c.scenario;
        EXPECT_EQ(stateText(store.connectionTestState().get()), c.state) << c.scenario;
        // The stream has ended (a stalled or endless one because it was dropped).
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return chat->ended.load() > endedBefore; })) << c.scenario;
    }
}

}  // namespace
}  // namespace tavrin
