// The chat client end to end against the loopback chat-completions peer.

#include "ai/chat/OpenAICompatibleClient.h"
#include "ai/ChatTestSupport.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/chatpeer/ChatPeerProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace tavrin {
namespace {

using testing::ChatPeerProcess;
using Kind = AIClientError::Kind;

// Turns an outcome into text, so that a failed comparison shows the message itself.
std::string text(const std::expected<void, AIClientError>& outcome) {
    return outcome ? std::string("finished") : describe(outcome.error());
}

// Real transfers run on the network pool while the test pumps main. The client is declared last
// and therefore destroyed first, before the pool it was given.
class ChatClientAgainstPeer : public ::testing::Test {
protected:
    // Returns when the answer has ended, so a test may read the outcome directly. A stream that is
    // to be cancelled midway has to be started with startStream() instead.
    std::shared_ptr<testing::StreamRun> run(OpenAICompatibleClient& client, const AIConfiguration& configuration,
                                            const std::string& key = "") {
        auto result = testing::startStream(main, client, configuration, key);
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return result->handle.isDone(); }));
        return result;
    }
    // The scenario in the address chooses the peer's reply. Ollama needs no key, which is why
    // run() can default to an empty one. The blanks around the model name are deliberate: the
    // request must carry "peer-model" without them.
    AIConfiguration local(std::string_view scenario) const {
        return {AIProviderKind::ollama, peer.url(scenario), " peer-model \n"};
    }

    ManualExecutor main;
    ThreadPool network{2, "test-net"};
    ChatPeerProcess peer;
    OpenAICompatibleClient client{std::make_shared<platform::CurlHttpClient>(), network};
};

TEST_F(ChatClientAgainstPeer, StreamsPiecesAndSendsTheBoundedRequest) {
    // Both line endings must give the same pieces.
    for (const char* scenario : {"stream", "crlf"}) {
        auto result = run(client, local(scenario));
        EXPECT_EQ(text(*result->outcome), "finished") << scenario;
        EXPECT_EQ(result->pieces, (std::vector<std::string>{"你好", "，世界"})) << scenario;
    }
    const auto requests = peer.requests();
    // An ASSERT, because the lines below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    const auto& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_FALSE(request["headers"].contains("authorization"));  // Ollama sends no key
    EXPECT_FALSE(request["headers"].contains("cookie"));
    EXPECT_EQ(request["headers"]["accept"], "text/event-stream");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["x-client-request-id"].get<std::string>().size(), 36u);
    // Two requests with the same content still get different ids.
    EXPECT_NE(request["headers"]["x-client-request-id"], requests[1]["headers"]["x-client-request-id"]);
    // The peer reports the body as a string, so it takes a parse of its own.
    const auto body = nlohmann::json::parse(request["body"].get<std::string>());
    EXPECT_EQ(body["model"], "peer-model");
    EXPECT_EQ(body["stream"], true);
    // The client puts the system message in front; the test passed only the user's.
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], "请使用准确、清晰的中文回答。");
    EXPECT_EQ(body["messages"][1], (nlohmann::json{{"role", "user"}, {"content", "你好"}}));
}

TEST_F(ChatClientAgainstPeer, EveryReplyShapeEndsAsItShould) {
    // A case without an error must finish normally. Pieces are listed for failures too: what
    // arrived before the failure has already been handed on, as "部分" in "service-error", whose
    // HTTP status is 200.
    struct Case {
        const char* scenario;
        std::vector<std::string> pieces;
        std::optional<AIClientError> error;
    };
    // A missing end marker is no failure once text has arrived ("no-done"), while an end marker
    // without text is one ("done-only").
    const Case cases[] = {
        {"plain", {}, AIClientError::of(Kind::emptyResponse)},
        {"no-done", {"一", "二"}, std::nullopt},
        {"done-only", {}, AIClientError::of(Kind::emptyResponse)},
        {"service-error", {"部分"}, AIClientError::server(200, "overloaded")},
        {"status-400", {}, AIClientError::server(400, "peer says no")},
        {"html-500", {}, AIClientError::server(500, std::nullopt)},
        {"status-401", {}, AIClientError::of(Kind::unauthorized)},
        {"status-403", {}, AIClientError::of(Kind::forbidden)},
        {"status-404", {}, AIClientError::of(Kind::modelNotFound)},
        {"status-429", {}, AIClientError::of(Kind::rateLimited)},
        {"status-503", {}, AIClientError::of(Kind::serviceUnavailable)},
        {"redirect-301", {}, AIClientError::of(Kind::redirected)},
        {"redirect-302", {}, AIClientError::of(Kind::redirected)},
        {"redirect-307", {}, AIClientError::of(Kind::redirected)},
        {"redirect-308", {}, AIClientError::of(Kind::redirected)},
        {"large", {}, AIClientError::of(Kind::responseTooLarge)},
        {"long-line", {}, AIClientError::of(Kind::responseTooLarge)},
        {"cut", {"前半"}, AIClientError::network("网络连接已中断，请检查网络后重试。")},
        {"garbage", {}, AIClientError::network("无法连接模型服务，请检查接口地址、网络或代理设置后重试。")},
    };
    for (const auto& c : cases) {
        auto result = run(client, local(c.scenario));
        ASSERT_TRUE(result->outcome) << c.scenario;
        if (c.error) {
            // Must stop here on success, since error() may be called only on a failure.
            ASSERT_FALSE(*result->outcome) << c.scenario;
            EXPECT_EQ(result->outcome->error(), *c.error) << c.scenario << ": " << text(*result->outcome);
        } else {
            EXPECT_TRUE(*result->outcome) << c.scenario << ": " << text(*result->outcome);
        }
        // "large" delivers many pieces before it is stopped; its bound is checked in a test of its
        // own.
        if (std::string_view(c.scenario) != "large") {
            EXPECT_EQ(result->pieces, c.pieces) << c.scenario;
        }
    }
    // No redirect was followed: every request went to the scenario asked.
    for (const auto& request : peer.requests()) {
        EXPECT_FALSE(request["path"].get<std::string>().starts_with("/stream/")) << request["path"];
    }
}

TEST_F(ChatClientAgainstPeer, TransportFailuresAreClassified) {
    // One second keeps the test short. It shares the fixture's pool, and the other cases here use
    // the fixture's client with its default time-out.
    OpenAICompatibleClient impatient{std::make_shared<platform::CurlHttpClient>(), network, std::chrono::seconds(1)};
    auto stalled = run(impatient, local("stall"));
    EXPECT_EQ(stalled->pieces, std::vector<std::string>{"开始"});
    EXPECT_EQ(text(*stalled->outcome), "网络请求失败：连接模型服务超时，请检查接口地址或稍后重试。");
    // A service that keeps sending cannot hold the answer open past the
    // request's time-out either.
    auto dripping = run(impatient, local("drip"));
    // How many pieces arrive within the second depends on timing, so only their presence is
    // checked.
    EXPECT_FALSE(dripping->pieces.empty());
    EXPECT_EQ(text(*dripping->outcome), "网络请求失败：连接模型服务超时，请检查接口地址或稍后重试。");

    // A port nobody listens on: take one from a peer that has gone.
    int closedPort = 0;
    {
        ChatPeerProcess gone;
        closedPort = gone.port();
    }
    auto refused = run(client, {AIProviderKind::ollama,
                                "http://127.0.0.1:" + std::to_string(closedPort) + "/x/v1/chat/completions", "m"});
    EXPECT_EQ(text(*refused->outcome), "网络请求失败：无法连接模型服务，请检查接口地址、网络或代理设置。");

    // The kernel has no route for a stream to a multicast group: the device
    // counts as not connected, as with no network at all.
    auto unroutable = run(client, {AIProviderKind::custom, "https://224.0.0.1/v1/chat/completions", "m"}, "sk");
    EXPECT_EQ(text(*unroutable->outcome), "网络请求失败：当前设备未连接网络。");

    // Names under .invalid are reserved and do not resolve, whatever network the test runs on.
    auto unresolved = run(client, {AIProviderKind::custom, "https://nonexistent.invalid/v1/chat/completions", "m"}, "sk");
    EXPECT_EQ(text(*unresolved->outcome), "网络请求失败：无法解析模型服务地址，请检查接口地址或 DNS 设置。");

    // The peer as a proxy that refuses the tunnel.
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(peer.port())).c_str(), 1);
    // The https address makes the client ask the proxy for a tunnel. The failure has to be blamed
    // on the proxy, not on the host name, which does not resolve. The variable is removed right
    // after the request, as it would send later ones in this process through the peer too.
    auto proxied = run(client, {AIProviderKind::custom, "https://api.example.invalid/v1/chat/completions", "m"}, "sk");
    ::unsetenv("https_proxy");
    EXPECT_EQ(text(*proxied->outcome), "网络请求失败：无法连接当前网络代理，请检查代理设置后重试。");
}

TEST_F(ChatClientAgainstPeer, TlsPeerIsReachedOnlyWhenTrusted) {
    // A peer of its own, since the fixture's is started without TLS.
    ChatPeerProcess tls(ChatPeerProcess::Tls::on);
    const AIConfiguration remote{AIProviderKind::custom, tls.url("stream"), "peer-model"};
    auto untrusted = run(client, remote, "sk-planted-0f1e");
    EXPECT_EQ(text(*untrusted->outcome), "网络请求失败：模型服务的 HTTPS 证书无法验证。");
    // The handshake failed before any request was sent, so the key did not leave the client.
    EXPECT_TRUE(tls.requests().empty());

    // The same peer and request as before; the added authority file is the only difference.
    OpenAICompatibleClient trusting{std::make_shared<platform::CurlHttpClient>(
                                        platform::CurlHttpClient::Options{.certificateAuthorityFile = tls.certificate()}),
                                    network};
    auto trusted = run(trusting, remote, "sk-planted-0f1e");
    EXPECT_EQ(text(*trusted->outcome), "finished");
    EXPECT_EQ(trusted->pieces, (std::vector<std::string>{"你好", "，世界"}));
    // The count of one also confirms that the refused attempt did not arrive later.
    ASSERT_EQ(tls.requests().size(), 1u);
    EXPECT_EQ(tls.requests()[0]["headers"]["authorization"], "Bearer sk-planted-0f1e");
}

TEST_F(ChatClientAgainstPeer, CancellingMidStreamEndsAtOnceWithoutError) {
    auto result = testing::startStream(main, client, local("drip"), "");
    // Three pieces show that the stream is well under way when it is cancelled.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return result->pieces.size() >= 3; }));
    result->handle.cancel();
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return result->handle.isDone(); }));
    // The outcome is set because the coroutine runs to its end after the cancellation, and it
    // holds success instead of an error.
    ASSERT_TRUE(result->outcome);
    EXPECT_TRUE(*result->outcome);
    const auto seen = result->pieces.size();
    // Gives the network worker time to pass on anything left over; the pump after it would then
    // deliver it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    main.runUntilIdle();
    EXPECT_EQ(result->pieces.size(), seen);  // nothing after the cancellation
}

// A client bounded for short answers (the application-purpose draft's)
// ends the transfer at its character limit instead of reading on to the
// byte cap.
TEST_F(ChatClientAgainstPeer, ABoundedClientStopsReadingAtItsCharacterLimit) {
    OpenAICompatibleClient bounded{std::make_shared<platform::CurlHttpClient>(), network,
                                   OpenAICompatibleClient::defaultRequestTimeout,
                                   ChatReplyBounds{.maximumCharacters = 2000}};
    // "large" streams 4 MiB in pieces of 16 characters.
    auto result = run(bounded, local("large"));
    ASSERT_TRUE(result->outcome);
    EXPECT_EQ(text(*result->outcome), describe(AIClientError::of(Kind::responseTooLarge)));
    std::string answer;
    for (const auto& piece : result->pieces) answer += piece;
    // 125 pieces of 16 make exactly 2000, which does not cross the limit; the 126th brings 2016
    // and is still handed on before the transfer ends.
    EXPECT_EQ(answer.size(), 2016u) << "the piece that crossed 2000 characters, and nothing after it";
}

// Calls makeRequest() directly, so the limits are tested without a peer and without sending
// anything.
TEST(ChatClientRequest, LimitsAreCheckedBeforeSending) {
    ThreadPool network{1};
    OpenAICompatibleClient client{std::make_shared<platform::CurlHttpClient>(), network};
    const AIConfiguration remote{AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", "gpt"};
    auto messages = [](std::size_t count, std::size_t characters) {
        std::vector<AIChatMessage> list;
        for (std::size_t i = 0; i < count; ++i) list.push_back({Uuid::random(), AIMessageRole::user, std::string(characters, 'a')});
        return list;
    };
    const std::string tooLong = "本次 AI 对话内容过长，请减少输入或先结束当前对话。";
    auto outcome = [&](const std::vector<AIChatMessage>& list, std::string key = "sk") {
        auto request = client.makeRequest(list, remote, key);
        return request ? std::string("ok") : describe(request.error());
    };
    EXPECT_EQ(outcome(messages(32, 10)), "ok");
    EXPECT_EQ(outcome(messages(33, 10)), tooLong);
    EXPECT_EQ(outcome(messages(1, 20000)), "ok");
    EXPECT_EQ(outcome(messages(1, 20001)), tooLong);
    // Each message is just within its own limit. The six add up to 120000 characters before the
    // system message is counted.
    EXPECT_EQ(outcome(messages(6, 20000)), tooLong);  // the system message tips the total
    // A key of blanks counts as missing, not as one with invalid characters.
    EXPECT_EQ(outcome(messages(1, 10), "  \n"), describe(AIClientError::of(Kind::missingAPIKey)));
    // A line break in the key would end its header line and start another, so the key is refused.
    EXPECT_EQ(outcome(messages(1, 10), "sk\r\nX-Evil: 1"), "API Key 包含无效字符，请重新复制。");
    // The body cap, in bytes of the encoded request: a control character
    // is one character but six bytes ("\u0001"), so five messages reach it
    // within the character limits.
    auto sized = [&](std::size_t bodyBytes) {
        std::vector<AIChatMessage> list = messages(5, 0);
        // With empty contents the body holds just the framing, so the difference is what the
        // contents may fill. Six-byte characters take up most of it, and the remainder of 0 to 5
        // bytes is made up with plain letters, which hits the wanted size exactly.
        const std::size_t room = bodyBytes - client.makeRequest(list, remote, "sk")->body.size();
        std::size_t controls = room / 6;
        list[0].content = std::string(room % 6, 'a');
        for (auto& message : list) {
            // At most 19000 per message keeps each below 20000 even with the extra letters. 524288
            // / 6 is about 87381, so the first four messages take 76000 and the fifth the rest.
            const std::size_t here = std::min<std::size_t>(controls, 19000);
            message.content += std::string(here, '\x01');
            controls -= here;
        }
        return outcome(list);
    };
    // One byte separates the two results, so the cap itself is still accepted.
    EXPECT_EQ(sized(524288), "ok");
    EXPECT_EQ(sized(524289), "本次 AI 请求超过安全大小上限，请减少输入或先结束当前对话。");
}

}  // namespace
}  // namespace tavrin
