// The version-1 transport and probe end to end against the loopback peer.

#include "ai/ChatTestSupport.h"
#include "ai/cloud/CloudSemanticConnectionClient.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/chatpeer/ChatPeerProcess.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ChatPeerProcess;
using ClientKind = CloudSemanticClientError::Kind;

// Drives the connection client against a peer process whose behaviour is chosen by the scenario in
// the URL. Both helpers below run the connection test with an empty key: one yields the text shown
// to the user, the other the typed error.
class CloudSemanticClientAgainstPeer : public ::testing::Test {
protected:
    // Turns a task into a plain value by pumping the main executor until it is done. The task is
    // moved into the coroutine and awaited there; the shared slot outlives this call if the
    // coroutine does.
    template <typename T>
    T await(Task<T> task) {
        auto result = std::make_shared<std::optional<T>>();
        auto handle = spawn(main, [result, task = std::move(task)]() mutable -> Task<> {
            *result = co_await std::move(task);
        });
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
        return std::move(**result);
    }

    AIConfiguration local(std::string_view scenario) const {
        return {AIProviderKind::ollama, peer.url(scenario), "peer-model"};
    }

    std::string probe(std::string_view scenario) {
        auto outcome = await(client.testConnection(local(scenario), ""));
        return outcome ? std::string("passed") : describe(outcome.error());
    }

    // Gives nothing on success and also when the error holds another type, such as AIClientError.
    // An unexpected pass therefore cannot match an expected error.
    std::optional<CloudSemanticClientError> clientError(std::string_view scenario) {
        auto outcome = await(client.testConnection(local(scenario), ""));
        if (outcome) return std::nullopt;
        const auto* error = std::get_if<CloudSemanticClientError>(&outcome.error().value);
        return error ? std::optional(*error) : std::nullopt;
    }

    // The client comes last so that it is destroyed first, before the pool it was given.
    // TAVRIN_RESOURCE_DIR has to be defined by the build as a path string.
    ManualExecutor main;
    ThreadPool network{2, "test-net"};
    ChatPeerProcess peer;
    CloudSemanticConnectionClient client{std::make_shared<platform::CurlHttpClient>(), network,
                                         std::filesystem::path(TAVRIN_RESOURCE_DIR)};
};

TEST_F(CloudSemanticClientAgainstPeer, UnderstandsAQueryThroughTheShippedProtocol) {
    // One query yields both halves: the submission, which is sent, and the validation context,
    // against which the answer is checked. Taking them from different texts would test the answer
    // against the wrong facts.
    const auto projection = makeValidationContext("下载里最近一周的 pdf 合同");
    auto parsed = await(client.requestIntent(projection.submission, projection.validationContext, local("intent"), ""));
    ASSERT_TRUE(parsed) << describe(parsed.error());
    // Must stop the test on a mismatch, since std::get on the next line throws if the payload is
    // of another type.
    ASSERT_EQ(parsed->intent.decision, CloudSemanticDecisionKind::fileSearch);
    const auto& file = std::get<CloudFileSearchIntent>(parsed->intent.payload);
    // Only 合同 is left as a name term. The place, the period and the pdf type in the query are not
    // repeated here.
    EXPECT_EQ(file.nameTerms, std::vector<std::string>{"合同"});
    EXPECT_EQ(file.location, CloudFileLocation::downloads);
    EXPECT_EQ(parsed->responseModel, "peer-model");
    EXPECT_EQ(parsed->usage->totalTokens, 110);

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
    // The key was empty, so no authorization header may be sent, not even one without a value.
    EXPECT_FALSE(requests[0]["headers"].contains("authorization"));
    EXPECT_FALSE(requests[0]["headers"].contains("cookie"));
    const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    EXPECT_EQ(body["stream"], false);
    const std::string system = body["messages"][0]["content"];
    // The system message carries facts read from this particular query: 最近一周 is passed on as
    // recentSevenDays.
    EXPECT_NE(system.find("本次原文的修改时间是 recentSevenDays。"), std::string::npos);
}

TEST_F(CloudSemanticClientAgainstPeer, ProbePassesOnlyForTheFixedAnswer) {
    EXPECT_EQ(probe("intent"), "passed");
    // An ambiguous answer is well formed but still fails the probe, which accepts just its one
    // expected result. The extra-field and truncated cases fail earlier, on the format.
    EXPECT_EQ(clientError("intent-ambiguous"), CloudSemanticClientError::rejected(CloudSemanticRejectionReason::unexpectedProbeResult));
    EXPECT_EQ(clientError("intent-extra"), CloudSemanticClientError::rejected(CloudSemanticRejectionReason::unexpectedField));
    EXPECT_EQ(clientError("intent-length"), CloudSemanticClientError::rejected(CloudSemanticRejectionReason::truncated));
    EXPECT_EQ(probe("intent-extra"),
              "模型服务已连接，但结构化语义输出未通过岚衡的安全协议校验（出现协议外字段）。请检查模型兼容性。");
    // A missing key is reported as such, not as a network failure.
    AIConfiguration keyed{AIProviderKind::custom, "https://127.0.0.1:1/v1/chat/completions", "m"};
    // A key of one space counts as missing. The result is the missing-key text and not a
    // connection error, although this address would be contacted otherwise.
    auto noKey = await(client.testConnection(keyed, " "));
    ASSERT_FALSE(noKey);
    EXPECT_EQ(describe(noKey.error()), "尚未保存 API Key，请先在设置中配置。");
    // Here a key is given, but the path ends in /models. The error holds AIClientError, not
    // CloudSemanticClientError, so clientError() would return nothing for it.
    auto invalid = await(client.testConnection({AIProviderKind::custom, "https://x/v1/models", "m"}, "k"));
    ASSERT_FALSE(invalid);
    EXPECT_TRUE(std::holds_alternative<AIClientError>(invalid.error().value));
}

TEST_F(CloudSemanticClientAgainstPeer, StatusesAndSizeCapsMapToTheirErrors) {
    struct Case {
        const char* scenario;
        CloudSemanticClientError expected;
    };
    // Five statuses have kinds of their own; others, such as 402 and 500, become server errors
    // that keep the status and the peer's message. An HTML body supplies no message, so that field
    // stays empty. The size cap outranks the status: an oversized 401 is responseTooLarge, not
    // unauthorized.
    const Case cases[] = {
        {"status-401", CloudSemanticClientError::of(ClientKind::unauthorized)},
        {"status-403", CloudSemanticClientError::of(ClientKind::forbidden)},
        {"status-404", CloudSemanticClientError::of(ClientKind::modelNotFound)},
        {"status-429", CloudSemanticClientError::of(ClientKind::rateLimited)},
        {"status-503", CloudSemanticClientError::of(ClientKind::serviceUnavailable)},
        {"status-500", {.kind = ClientKind::server, .status = 500, .message = "peer says no"}},
        {"status-402", {.kind = ClientKind::server, .status = 402, .message = "peer says no"}},
        {"html-500", {.kind = ClientKind::server, .status = 500}},
        {"redirect-301", CloudSemanticClientError::of(ClientKind::redirected)},
        {"announce-large", CloudSemanticClientError::of(ClientKind::responseTooLarge)},
        {"unannounced-large", CloudSemanticClientError::of(ClientKind::responseTooLarge)},
        {"large-401", CloudSemanticClientError::of(ClientKind::responseTooLarge)},
        // Exactly the cap is read whole (and then is no envelope).
        {"exact-cap", CloudSemanticClientError::rejected(CloudSemanticRejectionReason::invalidEnvelope)},
    };
    for (const auto& c : cases) EXPECT_EQ(clientError(c.scenario), c.expected) << c.scenario;
}

TEST(CloudSemanticClientErrors, NetworkFailuresNameTheHost) {
    using platform::HttpError;
    // The mapping is called directly, with no peer. A known host is named in the text; without
    // one, 当前模型服务 takes its place.
    EXPECT_EQ(describe(CloudSemanticConnectionClient::networkError({HttpError::Kind::cannotResolveHost, ""}, "api.example.com")),
              "模型服务网络连接失败：无法解析 api.example.com，请检查接口地址或 DNS 设置。");
    EXPECT_EQ(describe(CloudSemanticConnectionClient::networkError({HttpError::Kind::cannotConnect, ""}, std::nullopt)),
              "模型服务网络连接失败：无法连接 当前模型服务，请检查网络或代理设置。");
    // Ends in the same error as a single redirect reply does above.
    EXPECT_EQ(CloudSemanticConnectionClient::networkError({HttpError::Kind::tooManyRedirects, ""}, std::nullopt),
              CloudSemanticClientError::of(ClientKind::redirected));
}

}  // namespace
}  // namespace tavrin
