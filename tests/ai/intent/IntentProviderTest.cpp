// Version-2 understanding, headless: the provider's request, schema and
// reply reading, the file payload as a local search, and the coordinator.

#include "ai/intent/IntentFileSearch.h"
#include "ai/intent/IntentResolutionCoordinator.h"
#include "ai/intent/OpenAICompatibleIntentProvider.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/text/Graphemes.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Parser = IntentProtocolV2ResponseParser::ResponseError;

std::string header(const platform::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key == name) return value;
    }
    return "<none>";
}

std::string bodyText(const platform::HttpRequest& request) { return std::string(request.body.begin(), request.body.end()); }

// Tests makeRequest alone: requests are built and inspected but never sent.
class ProviderRequestTest : public ::testing::Test {
protected:
    // The HTTP client is null because building a request does not need one. A test that calls
    // resolve on this provider would need a real client.
    OpenAICompatibleIntentProvider provider(AIConfiguration configuration, std::string key, double timeout = 20) {
        return OpenAICompatibleIntentProvider(std::move(configuration), std::move(key), timeout, nullptr, main);
    }
    static AIConfiguration openAI(std::string model = "gpt-4o-mini") {
        return {AIProviderKind::openAI, "https://api.openai.com/v1/chat/completions", std::move(model)};
    }
    static AIConfiguration ollama() { return {AIProviderKind::ollama, "http://localhost:11434/v1/chat/completions", "qwen3"}; }
    // Gives "built" for a request and the user-facing message for an error, so the order of checks
    // can be read from a single string.
    static std::string failure(const std::expected<platform::HttpRequest, IntentProviderFailure>& request) {
        return request ? std::string("built") : describe(request.error());
    }

    ManualExecutor main;
    IntentSessionHintsV2 hints;
};

// Pins the body byte for byte. Key order and number format are part of the expectation, so a
// change in serialization fails here even if the JSON means the same.
TEST_F(ProviderRequestTest, BuildsTheExactBodyAndHeaders) {
    // Model and key are given with surrounding blanks. Both must be trimmed on the way out: the
    // header carries "Bearer sk-test" and the body names "gpt-4o-mini".
    const auto request = provider(openAI(" gpt-4o-mini "), "  sk-test  ").makeRequest(2, "打开下载文件夹里最新的 PDF", hints);
    ASSERT_TRUE(request) << failure(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(header(*request, "Authorization"), "Bearer sk-test");
    EXPECT_EQ(header(*request, "Accept"), "application/json");
    EXPECT_EQ(header(*request, "Content-Type"), "application/json");
    const std::string body = bodyText(*request);
    // The user message is itself a JSON document stored in a JSON string, so its quotes arrive
    // escaped. The raw literal keeps each backslash as written.
    const std::string user =
        R"({\"schemaVersion\":2,\"sessionHints\":{\"hasSelectedResult\":false,\"lastOperation\":\"none\"},\"sourceText\":\"打开下载文件夹里最新的 PDF\"})";
    EXPECT_TRUE(body.starts_with(R"({"max_tokens":256,"messages":[{"content":")")) << body.substr(0, 80);
    // Begins at the user message and runs to the closing brace, so together with the prefix check
    // above it fixes everything except the system prompt. The keys stand in alphabetical order.
    EXPECT_NE(body.find(R"({"content":")" + user + R"(","role":"user"}],"model":"gpt-4o-mini","stream":false,"temperature":0})"),
              std::string::npos);
    // The identity keeps the model name as configured, blanks included, although the request trims
    // it.
    EXPECT_EQ(provider(openAI(" gpt-4o-mini "), "k").identity(), "intent-v2:openAI: gpt-4o-mini ");

    // Every request has its own id; the bodies are the same bytes.
    const auto again = provider(openAI(" gpt-4o-mini "), "sk-test").makeRequest(2, "打开下载文件夹里最新的 PDF", hints);
    EXPECT_NE(header(*request, "X-Client-Request-Id"), header(*again, "X-Client-Request-Id"));
    EXPECT_EQ(header(*request, "X-Client-Request-Id").size(), 36u);
    EXPECT_EQ(request->body, again->body);
}

// Most calls here contain one or two faults, and the message shows which check answered first:
// protocol version, then time-out, then endpoint.
TEST_F(ProviderRequestTest, ChecksComeInTheirOrder) {
    // A key is supplied, but the Ollama configuration must not put it into the request.
    EXPECT_EQ(header(*provider(ollama(), "stored").makeRequest(2, "计算器", hints), "Authorization"), "<none>");
    EXPECT_EQ(failure(provider(openAI(), "   ").makeRequest(2, "计算器", hints)), describe(AIClientError::of(AIClientError::Kind::missingAPIKey)));
    EXPECT_EQ(failure(provider(openAI(), "k", 0).makeRequest(2, "计算器", hints)), "意图请求超时时间无效。");
    // NaN compares false with every number, so a plain "less than or equal to zero" test would let
    // it through.
    EXPECT_EQ(failure(provider(openAI(), "k", std::nan("")).makeRequest(2, "计算器", hints)), "意图请求超时时间无效。");
    // Both the version and the time-out are wrong, and the version is the one reported.
    EXPECT_EQ(failure(provider(openAI(), "k", 0).makeRequest(3, "计算器", hints)), "不支持的意图协议版本：3");
    EXPECT_EQ(failure(provider({AIProviderKind::openAI, "http://example.com/v1/chat/completions", "m"}, "k", 0)
                          .makeRequest(2, "计算器", hints)),
              "意图请求超时时间无效。")
        << "the time-out before the endpoint";
    // Characters are counted for the text limit, bytes for the body cap.
    EXPECT_EQ(failure(provider(openAI(), "k").makeRequest(2, std::string(1000 * 3, 'x').substr(0, 1000), hints)), "built");
    // Each round adds "e" and 40 combining accents of two bytes each, which is 81 bytes but one
    // character to the reader. A thousand rounds give 81,000 bytes and 1,000 graphemes, so the
    // text is within the limit on characters while the body exceeds its cap.
    std::string marks;
    for (int i = 0; i < 1000; ++i) {
        marks += "e";
        for (int j = 0; j < 40; ++j) marks += "\u0301";
    }
    // Guards the premise of the case: were the text counted as longer, the next line would be
    // testing a different limit.
    ASSERT_EQ(graphemeCount(marks), 1000u);
    EXPECT_EQ(failure(provider(openAI(), "k").makeRequest(2, marks, hints)), "意图请求超过安全大小上限。");
}

// Guards text that the model depends on. Any edit of the prompt or the schema has to be repeated
// in these numbers deliberately.
TEST_F(ProviderRequestTest, PromptAndSchemaAreFixedText) {
    const std::string& schema = OpenAICompatibleIntentProvider::responseSchemaText();
    EXPECT_TRUE(schema.starts_with(R"({"$defs":{"application":{"additionalProperties":false,)")) << schema.substr(0, 80);
    EXPECT_NE(schema.find(R"("$ref":"#\/$defs\/file")"), std::string::npos);
    EXPECT_NE(schema.find(R"("$schema":"https:\/\/json-schema.org\/draft\/2020-12\/schema")"), std::string::npos);
    EXPECT_EQ(schema.find(' '), std::string::npos) << "no white space (no value holds one)";
    // Fourteen variants in declaration order.
    std::size_t at = 0;
    // Each search starts where the previous decision was found, so a variant that is present but
    // out of order is not found. The closing quote stops a decision from matching a longer name
    // that merely begins with it.
    for (IntentDecisionV2 decision : enumValues<IntentDecisionV2>()) {
        const auto found = schema.find(R"("decision":{"const":")" + std::string(enumText(decision)) + "\"", at);
        ASSERT_NE(found, std::string::npos) << enumText(decision);
        at = found;
    }
    const std::string& prompt = OpenAICompatibleIntentProvider::systemPrompt();
    // Cuts the schema off by its length. This is right only if the prompt ends with the schema,
    // which the last check of this test confirms.
    const std::string instruction = prompt.substr(0, prompt.size() - schema.size());
    // Bytes and characters are counted separately: 931 bytes make up 527 graphemes, because
    // characters outside ASCII take several bytes in UTF-8.
    EXPECT_EQ(instruction.size(), 931u);
    EXPECT_EQ(graphemeCount(instruction), 527u);
    EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 5);
    EXPECT_TRUE(prompt.ends_with(schema));
}

// Builds a complete service reply around one message. The finish reason is a JSON value rather
// than a string so that a case can pass null or a number, and the message is repeated once for
// each choice.
std::string reply(const nlohmann::json& message, const nlohmann::json& finish = "stop", int choices = 1) {
    // Starts as an explicit array, because a default JSON value is null and would stay null with
    // zero choices.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < choices; ++i) list.push_back({{"index", i}, {"message", message}, {"logprobs", nullptr}, {"finish_reason", finish}});
    return nlohmann::json{{"id", "x"}, {"object", "chat.completion"}, {"choices", list}, {"usage", {{"total_tokens", 3}}}}.dump();
}

// Views the bytes of the body without copying them, so the string must live until the parser
// returns. The result owns its text.
std::expected<std::string, IntentProtocolV2ResponseParser::Failure> content(const std::string& body) {
    return IntentProtocolV2ResponseParser::content(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

TEST(IntentResponseParserTest, AcceptsOnlyOneFinishedAssistantMessage) {
    // The blanks and line breaks around the object must be trimmed, while the object itself comes
    // back unchanged.
    const nlohmann::json assistant{{"role", "assistant"}, {"content", "\n {\"a\":1} \n"}};
    EXPECT_EQ(content(reply(assistant)), "{\"a\":1}");
    // Null members are absent: every current service writes "refusal": null.
    nlohmann::json nulls = assistant;
    nulls["refusal"] = nullptr;
    nulls["tool_calls"] = nullptr;
    nulls["function_call"] = nullptr;
    nulls["annotations"] = nlohmann::json::array();
    EXPECT_EQ(content(reply(nulls)), "{\"a\":1}");

    using F = IntentProtocolV2ResponseParser::Failure;
    nlohmann::json refusing = assistant;
    refusing["refusal"] = "no";
    nlohmann::json calling = assistant;
    // An empty list already counts as a tool call and is refused, whereas null in the same member
    // is accepted above.
    calling["tool_calls"] = nlohmann::json::array();
    // Shape errors and value errors are kept apart. A finish reason of 3 has the wrong type and
    // makes the envelope invalid, while null or "content_filter" is merely an unexpected reason.
    // The choice count travels with its failure, as 2 or 0. Content that is null and content that
    // is only white space both end as emptyContent.
    const std::pair<std::string, F> cases[] = {
        {R"({"object":"chat.completion"})", F{Parser::invalidEnvelope}},
        {R"({"choices":[{"finish_reason":"stop"}]})", F{Parser::invalidEnvelope}},
        {R"({"choices":[{"message":{"content":"x"},"finish_reason":"stop"}]})", F{Parser::invalidEnvelope}},
        {reply(assistant, 3), F{Parser::invalidEnvelope}},
        {R"([1])", F{Parser::invalidEnvelope}},
        {reply(assistant, "stop", 2), F{Parser::unexpectedChoiceCount, 2}},
        {R"({"choices":[]})", F{Parser::unexpectedChoiceCount, 0}},
        {reply(assistant, "length"), F{Parser::truncated}},
        {reply(assistant, nullptr), F{Parser::unexpectedFinishReason}},
        {reply(assistant, "content_filter"), F{Parser::unexpectedFinishReason}},
        {reply({{"role", "system"}, {"content", "{}"}}), F{Parser::unsupportedMessage}},
        {reply(refusing), F{Parser::unsupportedMessage}},
        {reply(calling), F{Parser::unsupportedMessage}},
        {reply({{"role", "assistant"}, {"content", " \n "}}), F{Parser::emptyContent}},
        {reply({{"role", "assistant"}, {"content", nullptr}}), F{Parser::emptyContent}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(content(body), std::unexpected(expected)) << body;
}

// --- the file payload as a local search -----------------------------------

LocalSearchIntentContext searchContext(bool recent = true) {
    LocalSearchIntentContext context;
    context.now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 18} + std::chrono::hours(10);  // 18:00 in Shanghai
    context.timeZone = "Asia/Shanghai";
    context.scopeRoots = {{"builtin:downloads", "下载", Url::fromFilePath("/home/u/Downloads"), {}},
                          {"builtin:desktop", "桌面", Url::fromFilePath("/home/u/Desktop"), {}}};
    context.includeRecentlyUsedItems = recent;
    return context;
}

// Leaves names, location, date and size unset, so a test adds only the condition it is about.
IntentFilePayloadV2 payload(std::vector<IntentFileObjectKindV2> kinds, std::vector<std::string> extensions = {}) {
    IntentFilePayloadV2 file;
    file.objectKinds = std::move(kinds);
    file.fileExtensions = std::move(extensions);
    return file;
}

// Checks how kinds and extensions combine into a filter and into the line shown to the user.
TEST(IntentFileSearchTest, KindsExtensionsAndTypeLines) {
    using K = IntentFileObjectKindV2;
    struct Case {
        IntentFilePayloadV2 file;
        std::set<SearchResultKind> kinds;
        // Holds nullopt when the filter must not restrict extensions.
        std::optional<std::set<std::string>> extensions;
        std::string type;
    };
    // A folder wins over any other kind, so the image beside it leaves no trace. No kind at all
    // means files. Explicit extensions narrow a kind: a document with "doc" allows just that one,
    // not the whole document list. A video without extensions expands to the ten listed here. The
    // pair doc and docx has a label of its own, whichever comes first, and "PDF" is stored in
    // lower case but shown in capitals.
    const Case cases[] = {
        {payload({K::folder, K::image}), {SearchResultKind::folder}, std::nullopt, "文件夹"},
        {payload({}), {SearchResultKind::file}, std::nullopt, "文件"},
        {payload({K::file}, {"pdf"}), {SearchResultKind::file}, std::set<std::string>{"pdf"}, "PDF 文件"},
        {payload({K::file}, {"PDF"}), {SearchResultKind::file}, std::set<std::string>{"pdf"}, "PDF 文件"},
        {payload({K::file}, {"docx", "doc"}), {SearchResultKind::file}, std::set<std::string>{"doc", "docx"}, "Word 文档"},
        {payload({K::document}, {"doc"}), {SearchResultKind::file}, std::set<std::string>{"doc"}, "DOC 文件"},
        {payload({K::video}), {SearchResultKind::file},
         std::set<std::string>{"3g2", "3gp", "avi", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "webm"},
         "3G2 / 3GP / AVI / M4V / MKV / MOV / MP4 / MPEG / MPG / WEBM 文件"},
    };
    for (const auto& c : cases) {
        auto intent = localNameSearchIntent(c.file, searchContext(), false);
        ASSERT_TRUE(intent && intent->itemFilter);
        EXPECT_EQ(intent->itemFilter->allowedKinds, c.kinds) << c.type;
        EXPECT_EQ(intent->itemFilter->allowedFileExtensions, c.extensions) << c.type;
        EXPECT_EQ(intent->itemFilter->typeDescription, c.type);
        EXPECT_EQ(intent->interpretation, "AI 已理解：" + c.type);
        // No payload in the table has a name term, so there is nothing to search by and the filter
        // does all the work.
        EXPECT_TRUE(intent->searchText.empty());
    }
}

// Combines all conditions in one search first, then takes single ones to their edges.
TEST(IntentFileSearchTest, LocationDateSizeNamesAndTheRecentGate) {
    auto file = payload({IntentFileObjectKindV2::document});
    file.nameTerms = {"A", "B"};
    file.location = IntentStandardDirectoryV2::downloads;
    file.modifiedDate = IntentFileDateRangeV2::thisMonth;
    auto intent = localNameSearchIntent(file, searchContext(), false);
    ASSERT_TRUE(intent);
    // The first name term becomes the search text and the remaining ones become required terms, so
    // "A" and "B" split into a search for "A" that must also contain "B".
    EXPECT_EQ(intent->searchText, "A");
    EXPECT_EQ(intent->itemFilter->requiredNameTerms, std::vector<std::string>{"B"});
    ASSERT_EQ(intent->itemFilter->scopeRoots.size(), 1u);
    EXPECT_EQ(intent->itemFilter->scopeRoots[0].id, "builtin:downloads");
    EXPECT_EQ(intent->interpretation,
              "AI 已理解：位置「下载」 · 修改时间「本月」 · 名称含「A、B」 · DOC / DOCX / MARKDOWN / MD / PAGES / PDF / RTF / TXT 文件");
    EXPECT_TRUE(intent->offersOriginalSearch);
    // Refers into the intent above, which lives until the end of the test.
    const auto& range = *intent->itemFilter->modifiedDateRange;
    // The current month is still running, so its range ends at the present moment and not at the
    // month's end.
    EXPECT_EQ(range.end, searchContext().now);
    // The month starts at midnight of 1 March in Shanghai. That zone is eight hours ahead of UTC,
    // so the instant is 16:00 UTC on 28 February.
    EXPECT_EQ(range.start, std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours(16));

    auto yesterday = payload({});
    yesterday.modifiedDate = IntentFileDateRangeV2::yesterday;
    // Copied rather than referenced, because the intent it comes from is a temporary that ends
    // with this statement.
    const auto day = *localNameSearchIntent(yesterday, searchContext(), false)->itemFilter->modifiedDateRange;
    EXPECT_EQ(day.end - day.start, std::chrono::hours(24));
    // Yesterday is the whole of 17 March in Shanghai. It ends at local midnight of the 18th, which
    // is 16:00 UTC on the 17th, and starts 24 hours before.
    EXPECT_EQ(day.end, std::chrono::sys_days{std::chrono::year{2026} / 3 / 17} + std::chrono::hours(16));

    auto small = payload({});
    small.size = IntentFileSizeConditionV2{IntentFileSizeComparisonV2::lessThan, 0};
    const auto sized = localNameSearchIntent(small, searchContext(), false);
    // Zero is a real limit here and must not be mistaken for a missing one.
    EXPECT_EQ(sized->itemFilter->maximumFileSizeExclusive, 0);
    EXPECT_EQ(sized->itemFilter->sizeDescription, "小于 0 字节");

    auto elsewhere = payload({});
    elsewhere.location = IntentStandardDirectoryV2::documents;
    // A location without a matching root gives no search at all. Dropping the condition instead
    // would search in places the user did not ask for.
    EXPECT_FALSE(localNameSearchIntent(elsewhere, searchContext(), false)) << "no documents root";
    elsewhere.location = IntentStandardDirectoryV2::applications;
    EXPECT_FALSE(localNameSearchIntent(elsewhere, searchContext(), false));
    // The recent gate comes first, even for a location that would give nothing.
    auto blocked = localNameSearchIntent(elsewhere, searchContext(false), true);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->blockingMessage, "请先在设置的“搜索”页开启“最近使用的项目”。");
    EXPECT_FALSE(blocked->itemFilter);
    auto recent = localNameSearchIntent(payload({}), searchContext(), true);
    EXPECT_TRUE(recent->itemFilter->requiresLastUsedDate);
    EXPECT_EQ(recent->interpretation, "AI 已理解：最近使用 · 文件");
}

// --- the coordinator ---------------------------------------------------------

class Directories final : public StandardDirectoryProvider {
public:
    std::optional<Url> location(StandardDirectory directory) const override {
        if (directory == StandardDirectory::downloads) return Url::fromFilePath("/home/u/Downloads");
        return std::nullopt;
    }
    bool isAccessibleDirectory(const Url& url) const override { return accessible && url.path() == "/home/u/Downloads"; }
    std::vector<Url> defaultSearchLocations() const override { return {Url::fromFilePath("/home/u")}; }
    bool accessible = true;
};

// Returns whatever answer the test has set and records each text it is given. An empty record
// therefore proves that nothing was sent to the model.
class ScriptedProvider final : public IntentProvider {
public:
    std::string identity() const override { return "scripted"; }
    Task<std::expected<IntentEnvelopeV2, IntentProviderFailure>> resolve(std::int64_t, std::string text,
                                                                          IntentSessionHintsV2) override {
        asked.push_back(text);
        co_return answer;
    }
    std::expected<IntentEnvelopeV2, IntentProviderFailure> answer;
    std::vector<std::string> asked;
};

// Holds everything the coordinator depends on as members, so a test changes a member and resolves
// again.
class CoordinatorTest : public ::testing::Test {
protected:
    std::expected<IntentResolutionOutcome, IntentResolutionFailure> resolve(const std::string& text, bool remote = true) {
        // Built anew for each call, which is why changes to the excluded paths, the provider or
        // the factory take effect at the next resolve.
        IntentResolutionCoordinator coordinator{&directories, {}, excluded, provider, factory};
        std::optional<std::expected<IntentResolutionOutcome, IntentResolutionFailure>> outcome;
        // The coroutine refers to the coordinator and the outcome on this stack frame, so it has
        // to complete within runUntilIdle below, before they go out of scope.
        spawn(main, [&]() -> Task<> { outcome = co_await coordinator.resolve(text, remote, {}); });
        main.runUntilIdle();
        return std::move(*outcome);
    }
    // Unresolved is a successful result with nothing to offer, so a failure does not count as one.
    static bool unresolved(const std::expected<IntentResolutionOutcome, IntentResolutionFailure>& outcome) {
        return outcome && std::holds_alternative<IntentResolutionOutcome::Unresolved>(outcome->value);
    }

    ManualExecutor main;
    Directories directories;
    std::vector<std::string> excluded;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    IntentResolutionCoordinator::ProviderFactory factory;
};

// The provider is available and remote use is allowed in all but the last call, so the empty
// record shows that folder commands stay local by rule and not for lack of a model.
TEST_F(CoordinatorTest, StandardFoldersAreResolvedHereAndNeverSent) {
    // Text made only of white space ends as unresolved, not as an error.
    EXPECT_TRUE(unresolved(resolve(" \n ")));
    auto local = resolve("打开下载文件夹");
    ASSERT_TRUE(local);
    const auto* found = std::get_if<IntentResolutionOutcome::Local>(&local->value);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->resolution.envelope.decision, IntentDecisionV2::openTarget);
    EXPECT_EQ(found->resolution.plan.steps, (std::vector<ActionPlanStep>{{ActionPlanToolID::openTarget, std::nullopt}}));
    // An excluded folder is neither opened nor handed to the model: the command was understood
    // locally, and the answer is simply that nothing can be done.
    excluded = {"/home/u/Downloads"};
    EXPECT_TRUE(unresolved(resolve("打开下载文件夹")));
    excluded.clear();
    // The same holds for a folder that is known but cannot be accessed, here with the bare folder
    // name as the command.
    directories.accessible = false;
    EXPECT_TRUE(unresolved(resolve("下载")));
    EXPECT_TRUE(provider->asked.empty());
    // This text is no folder command and would need the model. With remote use off it stays
    // unresolved.
    EXPECT_TRUE(unresolved(resolve("最新的合同", false)));
    EXPECT_TRUE(provider->asked.empty());
}

// Follows an answer through the coordinator: limits on the text first, then validation of the
// envelope, then the plan.
TEST_F(CoordinatorTest, ModelAnswersAreValidatedAndRouted) {
    // One thousand and one characters are refused before the provider is asked, and the error
    // carries the count.
    auto tooLong = resolve(std::string(1001, 'x'));
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(std::get<IntentValidationError>(tooLong.error()),
              IntentValidationError::count(IntentValidationError::Kind::sourceTextTooLong, 1001));
    EXPECT_TRUE(provider->asked.empty());

    // Six suggested names exceed the permitted number. The provider returns them as a success, so
    // the refusal has to come from the coordinator's own validation.
    provider->answer = IntentEnvelopeV2{.decision = IntentDecisionV2::searchApplication,
                                        .application = IntentApplicationPayloadV2{IntentApplicationCategoryV2::notes,
                                                                                  {"a", "b", "c", "d", "e", "f"}}};
    auto unchecked = resolve("记笔记的软件");
    ASSERT_FALSE(unchecked);
    EXPECT_EQ(std::get<IntentValidationError>(unchecked.error()).kind, IntentValidationError::Kind::tooManyValues);

    provider->answer = IntentEnvelopeV2{.decision = IntentDecisionV2::ambiguous, .reason = IntentReasonV2::ambiguousIntent};
    auto ambiguous = resolve("那个");
    ASSERT_TRUE(ambiguous);
    // An ambiguous answer is still a remote result, but it has no plan to carry out.
    EXPECT_FALSE(std::get<IntentResolutionOutcome::Remote>(ambiguous->value).plan);

    // Opening needs two steps for a file payload, while the plain file search further down needs
    // just one.
    provider->answer = IntentEnvelopeV2{.decision = IntentDecisionV2::openTarget, .file = IntentFilePayloadV2{}};
    auto open = resolve("  打开最新的合同  ");
    ASSERT_TRUE(open);
    EXPECT_EQ(std::get<IntentResolutionOutcome::Remote>(open->value).plan->steps.size(), 2u);
    // The blanks around the command are removed before the text reaches the provider.
    EXPECT_EQ(provider->asked.back(), "打开最新的合同");
    provider->answer = IntentEnvelopeV2{.decision = IntentDecisionV2::searchFile, .file = IntentFilePayloadV2{}};
    EXPECT_EQ(std::get<IntentResolutionOutcome::Remote>(resolve("合同")->value).plan->steps.size(), 1u);

    // A provider error must come out unchanged and still be recognizable as the provider's, not as
    // a validation error.
    provider->answer = std::unexpected(IntentProviderFailure{IntentProviderError::timedOut});
    EXPECT_EQ(std::get<IntentProviderFailure>(resolve("合同").error()), IntentProviderFailure{IntentProviderError::timedOut});

    // With neither a provider nor a factory there is no one to ask, which counts as unresolved
    // rather than as a failure.
    provider = nullptr;
    EXPECT_TRUE(unresolved(resolve("合同")));
    // Once a factory is set, it is asked for the missing provider. Its failure, here a missing
    // key, has to reach the caller instead of turning into unresolved.
    factory = []() -> Task<std::expected<std::shared_ptr<IntentProvider>, IntentProviderFailure>> {
        co_return std::unexpected(IntentProviderFailure{AIClientError::of(AIClientError::Kind::missingAPIKey)});
    };
    EXPECT_EQ(std::get<IntentProviderFailure>(resolve("合同").error()),
              IntentProviderFailure{AIClientError::of(AIClientError::Kind::missingAPIKey)});
}

}  // namespace
}  // namespace tavrin
