// The version-2 provider end to end against the loopback peer: the
// request it sends, the envelope it returns, statuses, caps and time-outs.

#include "ai/ChatTestSupport.h"
#include "ai/intent/OpenAICompatibleIntentProvider.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/chatpeer/ChatPeerProcess.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ChatPeerProcess;
using Outcome = std::expected<IntentEnvelopeV2, IntentProviderFailure>;

// Runs the real provider over the curl client against a separate peer. The scenario name becomes
// part of the peer's URL and selects the reply, so each test picks its server behaviour by a
// string.
class IntentProviderAgainstPeer : public ::testing::Test {
protected:
    Outcome resolve(std::string_view scenario, std::string text, double timeout = 20) {
        OpenAICompatibleIntentProvider provider({AIProviderKind::ollama, peer.url(scenario), "peer-model"}, "", timeout,
                                                http, network);
        // Stays empty until the coroutine stores an outcome. The coroutine holds its own reference
        // to it.
        auto result = std::make_shared<std::optional<Outcome>>();
        // The provider is captured by reference, so this function has to wait for the coroutine to
        // end before it returns.
        auto handle = spawn(main, [result, &provider, text]() -> Task<> {
            *result = co_await provider.resolve(2, text, IntentSessionHintsV2{true, IntentSessionOperationV2::searchFile});
        });
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
        // The first star reaches the optional and the second its outcome, so this needs a finished
        // coroutine.
        return std::move(**result);
    }

    // Turns an outcome into text that can be compared and printed. A success reads "resolved" and
    // therefore never equals an expected error message by accident.
    static std::string failure(const Outcome& outcome) { return outcome ? std::string("resolved") : describe(outcome.error()); }

    // Members are destroyed in reverse order: first the peer, then the client, the pool and last
    // this executor.
    ManualExecutor main;
    ThreadPool network{2, "test-net"};
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::CurlHttpClient>();
    ChatPeerProcess peer;
};

TEST_F(IntentProviderAgainstPeer, ResolvesThroughTheShippedProtocol) {
    auto compound = resolve("intent-v2", "打开下载文件夹里最新的 PDF 并复制路径");
    ASSERT_TRUE(compound) << failure(compound);
    EXPECT_EQ(compound->decision, IntentDecisionV2::compoundTask);
    EXPECT_EQ(compound->compound->steps.size(), 3u);

    // Read before the later resolves in this test, so exactly one request is expected.
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The fixture configures Ollama with an empty key, and no authorization header may appear.
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    EXPECT_EQ(requests[0]["headers"]["x-client-request-id"].get<std::string>().size(), 36u);
    const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    EXPECT_EQ(body["messages"][0]["content"], OpenAICompatibleIntentProvider::systemPrompt());
    EXPECT_EQ(body["messages"][1]["content"],
              R"({"schemaVersion":2,"sessionHints":{"hasSelectedResult":true,"lastOperation":"searchFile"},"sourceText":"打开下载文件夹里最新的 PDF 并复制路径"})");

    auto files = resolve("intent-v2", "下载里的 PDF 合同");
    ASSERT_TRUE(files) << failure(files);
    // The capitals are kept at this stage. Lower-casing happens when the payload is turned into a
    // local search.
    EXPECT_EQ(files->file->fileExtensions, std::vector<std::string>{"PDF"});
    auto unclear = resolve("intent-v2", "那个东西");
    ASSERT_TRUE(unclear) << failure(unclear);
    EXPECT_EQ(unclear->decision, IntentDecisionV2::ambiguous);
}

// Each refusal is compared by its description. A reply that cannot be used and a reply that is too
// large must stay distinguishable.
TEST_F(IntentProviderAgainstPeer, RefusesWhatIsNotOneCleanEnvelope) {
    const std::string invalid = describe(IntentProviderError::invalidResponse);
    EXPECT_EQ(failure(resolve("intent-v2-fenced", "合同")), invalid);
    EXPECT_EQ(failure(resolve("intent-v2-extra", "合同")), invalid);
    EXPECT_EQ(failure(resolve("intent-v2-unsafe", "合同")), invalid);
    EXPECT_EQ(failure(resolve("intent-length", "合同")), invalid);
    EXPECT_EQ(failure(resolve("v2-exact-cap", "合同")), invalid) << "read whole, then refused as no JSON";
    const std::string tooLarge = describe(AIClientError::of(AIClientError::Kind::responseTooLarge));
    EXPECT_EQ(failure(resolve("v2-over-cap", "合同")), tooLarge);
    EXPECT_EQ(failure(resolve("announce-large", "合同")), tooLarge);
}

TEST_F(IntentProviderAgainstPeer, StatusesAndTransportFailures) {
    EXPECT_EQ(resolve("status-401", "合同").error(), IntentProviderFailure{AIClientError::of(AIClientError::Kind::unauthorized)});
    EXPECT_EQ(resolve("redirect-302", "合同").error(), IntentProviderFailure{AIClientError::of(AIClientError::Kind::redirected)});
    EXPECT_EQ(resolve("status-500", "合同").error(), IntentProviderFailure{AIClientError::server(500, std::nullopt)});
    // Passes 1 in place of the default time-out of 20, so the stalled peer does not hold up the
    // test for long.
    EXPECT_EQ(resolve("stall", "合同", 1).error(), IntentProviderFailure{IntentProviderError::timedOut});
    // One request for each of the four calls above, the stalled one included.
    EXPECT_EQ(peer.requests().size(), 4u) << "the redirect was not followed";
    // Port 1 on the local host stands for an address where nothing listens, which makes the
    // connection itself fail instead of returning a status.
    OpenAICompatibleIntentProvider nowhere({AIProviderKind::ollama, "http://localhost:1/v1/chat/completions", "m"}, "", 5,
                                           http, network);
    std::optional<Outcome> outcome;
    auto handle = spawn(main, [&]() -> Task<> { outcome = co_await nowhere.resolve(2, "合同", {}); });
    // An ASSERT, since the outcome dereferenced below is only set once the coroutine is done.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
    EXPECT_EQ(failure(*outcome), "网络请求失败：无法连接模型服务，请检查接口地址、网络或代理设置后重试。");
}

}  // namespace
}  // namespace tavrin
