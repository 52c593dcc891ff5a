// The bookmark lookup's transport: the request checks and the envelope
// checks on their own, and the exchange against the loopback peer.

#include "ai/ChatTestSupport.h"
#include "ai/cloud/CloudBookmarkIntentClient.h"
#include "ai/cloud/CloudBookmarkLookupProtocol.h"
#include "ai/cloud/CloudSemanticRequest.h"
#include "core/async/ThreadPool.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "support/chatpeer/ChatPeerProcess.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ChatPeerProcess;
using Failure = CloudBookmarkIntentRequestFailure;
using Client = CloudBookmarkIntentClient;

// Builds a request that passes the checks by default, for rows to spoil in one respect. The body
// is only a run of '{' and not valid JSON; the rows that vary it change just its size.
platform::HttpRequest post(std::string url, std::size_t bodyBytes = 2) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.body = Bytes(bodyBytes, '{');
    return request;
}

TEST(CloudBookmarkIntentClientChecks, RequestsOnlyToHttpsOrLoopback) {
    struct Case {
        platform::HttpRequest request;
        bool valid;
    };
    // The helper sets POST itself, so the lower-case method needs its own copy. It is refused
    // although the URL is valid: the method is compared with case.
    auto lowercaseMethod = post("https://api.example.com/v1/chat/completions");
    lowercaseMethod.method = "post";
    for (const Case& c : std::vector<Case>{
             {post("http://127.0.0.1:8080/v1/chat/completions"), true},
             {post("http://[::1]:9/v1/chat/completions"), true},
             {post("HTTP://LOCALHOST/v1/chat/completions"), true},
             {post("https://api.example.com/v1/chat/completions", 65536), true},
             {post("http://192.168.1.2/v1/chat/completions"), false},
             {post("ftp://api.example.com/v1"), false},
             {post("https://user@api.example.com/v1"), false},
             {post("https://user:pw@api.example.com/v1"), false},
             {post("https://api.example.com/v1#part"), false},
             {lowercaseMethod, false},
             {post("https://api.example.com/v1", 0), false},
             {post("https://api.example.com/v1", 65537), false},
         }) {
        EXPECT_EQ(Client::checkRequest(c.request).has_value(), c.valid) << c.request.url << " " << c.request.body.size();
    }
}

// Serialises the reply and hands over the bytes as a response body would arrive, so the check does
// its own parsing.
std::expected<CloudBookmarkLookupResponse, Failure> envelope(const nlohmann::json& reply) {
    const std::string text = reply.dump();
    return Client::checkBookmarkReplyEnvelope(Bytes(text.begin(), text.end()));
}

// A reply that passes each envelope check. The content is a string that happens to hold JSON, not
// a nested object, and the extra braces around the choice make "choices" an array with one object.
nlohmann::json completion(nlohmann::json content = "{\"a\":\"b\"}") {
    return {{"id", "x"},
            {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}},
            {"usage", {{"prompt_tokens", 1}, {"completion_tokens", 2}, {"total_tokens", 3}}}};
}

TEST(CloudBookmarkIntentClientChecks, OnlyOnePlainCompleteAnswer) {
    const auto passes = envelope(completion());
    ASSERT_TRUE(passes);
    // The content comes back as the decoded string, without the escaping it had inside the
    // envelope.
    EXPECT_EQ(std::string(passes->content.begin(), passes->content.end()), "{\"a\":\"b\"}");
    EXPECT_EQ(passes->totalTokens, 3);

    struct Case {
        // Edits a valid reply in place, so a row's outcome comes from that one change.
        std::function<void(nlohmann::json&)> change;
        std::optional<Failure> failure;
        const char* what;
    };
    // The return type must be spelled out. Without it the lambda would return a copy, and the
    // edits made through it would be lost.
    auto message = [](nlohmann::json& reply) -> nlohmann::json& { return reply["choices"][0]["message"]; };
    // Null counts as absent for error, refusal, tool_calls and usage, but not for content. An
    // empty error object is still an error. A "length" finish is reported as truncated, apart from
    // the other envelope failures. Content may take 8192 bytes, not 8193. The token total must be
    // a whole number from zero up to 1000000000: 12.0 passes because its value is whole, while
    // 12.5, true and "12" do not.
    for (const Case& c : std::vector<Case>{
             {[](auto& r) { r["error"] = nullptr; }, std::nullopt, "error null"},
             {[](auto& r) { r["error"] = nlohmann::json::object(); }, Failure::invalidEnvelope, "error {}"},
             {[](auto& r) { r["error"] = "x"; }, Failure::invalidEnvelope, "error text"},
             {[](auto& r) { r["choices"].push_back(r["choices"][0]); }, Failure::invalidEnvelope, "two choices"},
             {[](auto& r) { r["choices"] = nlohmann::json::array(); }, Failure::invalidEnvelope, "no choices"},
             {[](auto& r) { r["choices"] = r["choices"][0]; }, Failure::invalidEnvelope, "choices object"},
             {[](auto& r) { r["choices"][0]["finish_reason"] = "length"; }, Failure::truncated, "length"},
             {[](auto& r) { r["choices"][0]["finish_reason"] = "tool_calls"; }, Failure::invalidEnvelope, "tool finish"},
             {[&](auto& r) { message(r)["refusal"] = nullptr; message(r)["tool_calls"] = nullptr; }, std::nullopt, "nulls"},
             {[&](auto& r) { message(r)["refusal"] = "no"; }, Failure::invalidEnvelope, "refusal"},
             {[&](auto& r) { message(r)["role"] = "user"; }, Failure::invalidEnvelope, "role"},
             {[&](auto& r) { message(r)["content"] = " \n "; }, Failure::invalidEnvelope, "blank content"},
             {[&](auto& r) { message(r)["content"] = nullptr; }, Failure::invalidEnvelope, "null content"},
             {[&](auto& r) { message(r)["content"] = std::string(8193, 'x'); }, Failure::responseTooLarge, "8193 bytes"},
             {[&](auto& r) { message(r)["content"] = std::string(8192, 'x'); }, std::nullopt, "8192 bytes"},
             {[](auto& r) { r["usage"] = nullptr; }, std::nullopt, "usage null"},
             {[](auto& r) { r.erase("usage"); }, std::nullopt, "no usage"},
             {[](auto& r) { r["usage"] = nlohmann::json::array(); }, Failure::invalidUsage, "usage []"},
             {[](auto& r) { r["usage"]["total_tokens"] = 12.5; }, Failure::invalidUsage, "12.5"},
             {[](auto& r) { r["usage"]["total_tokens"] = -1; }, Failure::invalidUsage, "-1"},
             {[](auto& r) { r["usage"]["total_tokens"] = 1000000001; }, Failure::invalidUsage, "too many"},
             {[](auto& r) { r["usage"]["total_tokens"] = true; }, Failure::invalidUsage, "true"},
             {[](auto& r) { r["usage"]["total_tokens"] = "12"; }, Failure::invalidUsage, "text"},
             {[](auto& r) { r["usage"]["total_tokens"] = 12.0; }, std::nullopt, "12.0"},
             {[](auto& r) { r["usage"]["total_tokens"] = 1000000000; }, std::nullopt, "the cap"},
         }) {
        // Built anew for each row, so one row's change cannot leak into the next.
        auto reply = completion();
        c.change(reply);
        const auto outcome = envelope(reply);
        if (c.failure) {
            EXPECT_EQ(outcome, std::unexpected(*c.failure)) << c.what;
        } else {
            EXPECT_TRUE(outcome) << c.what;
        }
    }
    const std::string notJSON = "not json";
    EXPECT_EQ(Client::checkBookmarkReplyEnvelope(Bytes(notJSON.begin(), notJSON.end())), std::unexpected(Failure::invalidEnvelope));
}

// Runs the client against a separate peer process. Coroutines are spawned on the main executor,
// which the test thread pumps, and the client gets its own thread pool for network work. The
// scenario name in the URL decides how the peer answers.
class CloudBookmarkIntentClientAgainstPeer : public ::testing::Test {
protected:
    using Result = std::expected<CloudBookmarkLookupResponse, CloudBookmarkLookupRequestError>;

    Result send(platform::HttpRequest request) {
        // The slot is shared, so the coroutine can still write to it even if this function has
        // already returned. The optional tells "not finished" apart from a finished result, which
        // may itself be an error.
        auto result = std::make_shared<std::optional<Result>>();
        // The lambda has to be mutable, because the request is moved out of its capture.
        auto handle = spawn(main, [this, result, request = std::move(request)]() mutable -> Task<> {
            *result = co_await client.response(std::move(request));
        });
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
        return std::move(**result);
    }

    // Builds the request from the production prompt and schema, so the exchange covers what is
    // really sent. The four-second limit is what ends the "stall" scenario with timedOut.
    platform::HttpRequest lookup(std::string_view scenario, std::string_view text = "书签：Rust 周报") {
        AIConfiguration configuration{AIProviderKind::ollama, peer.url(scenario), "peer-model"};
        auto request = makeCloudSemanticRequest(configuration, "", CloudBookmarkLookupProtocol::systemPrompt(),
                                                CloudBookmarkLookupProtocol::responseSchema(), std::chrono::seconds(4),
                                                CloudSemanticSubmission{std::string(text), {}, {}}, std::nullopt);
        EXPECT_TRUE(request);
        return *request;
    }

    // Gives nothing both for a success and for an error that is no Failure, such as a
    // cancellation. Comparing the result with a specific Failure therefore fails in either case.
    std::optional<Failure> failure(std::string_view scenario) {
        auto result = send(lookup(scenario));
        if (result) return std::nullopt;
        const auto* failure = std::get_if<Failure>(&result.error());
        return failure ? std::optional(*failure) : std::nullopt;
    }

    // Declaration order matters. Members are destroyed in reverse, so the client goes first, while
    // the peer, the pool and the executor it works with still exist.
    ManualExecutor main;
    ThreadPool network{2, "test-net"};
    ChatPeerProcess peer;
    CloudBookmarkIntentClient client{std::make_shared<platform::CurlHttpClient>(), network};
};

TEST_F(CloudBookmarkIntentClientAgainstPeer, SendsOnlyTheTextAndReturnsTheAnswer) {
    auto request = lookup("bookmark", "Rust 周报");
    // Added by hand so the test can show that a cookie set on the request does not reach the peer.
    request.headers.emplace_back("Cookie", "session=1");
    auto result = send(std::move(request));
    ASSERT_TRUE(result);
    const CloudBookmarkLookupOutcome expected{CloudBookmarkLookupOutcome::Lookup{"Rust 周报", "Rust 周报", false}};
    // Runs the returned content through the reply check, which joins transport and protocol: the
    // bytes must be usable as they stand.
    EXPECT_EQ(CloudBookmarkLookupProtocol::validateReply(result->content, "Rust 周报", true), expected);
    EXPECT_EQ(result->totalTokens, 110);

    const auto requests = peer.requests();
    // Exactly one request, so a repeated send would fail here.
    ASSERT_EQ(requests.size(), 1u);
    // The key is in lower case, the form in which the peer lists header names.
    EXPECT_FALSE(requests[0]["headers"].contains("cookie"));
    const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    // The user message is JSON text inside the JSON body, so it needs a second parse.
    const auto user = nlohmann::json::parse(body["messages"][1]["content"].get<std::string>());
    // Compares the whole object, so an additional field sent along with the text would fail the
    // test. The two empty lists of the submission appear as empty arrays, not as missing keys.
    EXPECT_EQ(user, (nlohmann::json{{"calculationNumbers", nlohmann::json::array()},
                                    {"fileSizeSlots", nlohmann::json::array()},
                                    {"requestVersion", 1},
                                    {"sourceText", "Rust 周报"}}));
    const std::string system = body["messages"][0]["content"];
    // Pins the seam between prompt and schema: the prompt's last sentence, the blank lines, the
    // heading, then the schema's opening.
    EXPECT_NE(system.find("版本为bookmark-lookup-v1。\n\n\n下面是唯一允许的响应 JSON Schema。你必须严格遵守：\n{\"oneOf\""),
              std::string::npos);
}

TEST_F(CloudBookmarkIntentClientAgainstPeer, RefusesRedirectsStatusesOversizeAndStalls) {
    // Redirects are reported, not followed, and 401 and 500 share one kind. An oversized reply
    // fails the same way whether or not its length was announced. The truncated and usage cases
    // come from the envelope checks, after a complete transfer.
    EXPECT_EQ(failure("redirect-302"), Failure::redirect);
    EXPECT_EQ(failure("status-401"), Failure::http);
    EXPECT_EQ(failure("status-500"), Failure::http);
    EXPECT_EQ(failure("announce-large"), Failure::responseTooLarge);
    EXPECT_EQ(failure("unannounced-large"), Failure::responseTooLarge);
    EXPECT_EQ(failure("intent-length"), Failure::truncated);
    EXPECT_EQ(failure("bookmark-usage-bad"), Failure::invalidUsage);
    EXPECT_EQ(failure("stall"), Failure::timedOut);
    EXPECT_EQ(failure("garbage"), Failure::transport);
}

TEST_F(CloudBookmarkIntentClientAgainstPeer, CancellingEndsTheRequestAtOnce) {
    // Capturing this local by reference works because the coroutine is pumped to its end before
    // the function returns.
    std::optional<Result> result;
    auto handle = spawn(main, [&]() -> Task<> { result = co_await client.response(lookup("stall")); });
    // Lets the coroutine run up to its wait for the reply, so the cancel below meets a request
    // that has started.
    main.runUntilIdle();
    handle.cancel();
    // Cancelling does not finish the coroutine by itself; the executor must still be pumped so it
    // can resume and store its result.
    EXPECT_TRUE(testing::pumpUntil(main, [&] { return handle.isDone(); }));
    ASSERT_TRUE(result);
    // Cancellation arrives as an ordinary error value of its own type, separate from Failure, so a
    // caller can tell it from a timeout.
    EXPECT_EQ(*result, std::unexpected(CloudBookmarkLookupRequestError{CloudBookmarkLookupCancelled{}}));
}

}  // namespace
}  // namespace tavrin
