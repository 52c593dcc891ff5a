/*
 * Feeds complete chat replies to the parser and checks what gets through, from the outer envelope
 * down to the validated intent. A table maps broken replies to an error kind and a rejection
 * reason. A randomised test then damages valid intents thousands of times: seeds() gives the
 * starting points, mutate() the damage, and expectSound() judges whatever was accepted. Queries
 * and validation contexts travel with the intents, because the same intent can be valid for one
 * query and ungrounded for another.
 */
#include "ai/cloud/CloudSemanticResponse.h"
#include "ai/cloud/CloudSemanticValidationContext.h"
#include "sources/calculator/CalculationProgramExecutor.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrin {
namespace {

using RK = CloudSemanticResponseError::Kind;
using Reason = CloudSemanticRejectionReason;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The extra braces around the choice make choices an array with one object. Content and finish
// reason are JSON values, not strings, so that a test can pass null for either.
std::string envelope(const nlohmann::json& content, const nlohmann::json& finish = "stop") {
    nlohmann::json body{{"id", "x"}, {"created", 1}, {"model", "m"},
                        {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}},
                                      {"finish_reason", finish}, {"logprobs", nullptr}}}},
                        {"usage", {{"total_tokens", 12}}}};
    // Mutated content may hold bytes that are not UTF-8, and dump() throws on those by default.
    // The replace handler writes U+FFFD in their place.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Valid for any query, since it quotes nothing from it. Rows that wrap it therefore fail only
// because of the envelope.
const std::string unsupported = R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})";

// The default query shares no words with the intents in the table, so names such as 合同 count as
// ungrounded there.
std::expected<ParsedCloudSemanticResponse, CloudSemanticResponseError> parse(std::string_view body,
                                                                              std::string_view query = "测试连接") {
    const auto data = bytes(body);
    return parseCloudSemanticResponse(data, makeValidationContext(query).validationContext);
}

TEST(CloudSemanticResponseTest, AcceptsOneStoppedChoiceWithAValidIntent) {
    // Blanks and line breaks around the content are tolerated.
    auto parsed = parse(envelope("\n  " + unsupported + " \n"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->intent.decision, CloudSemanticDecisionKind::unsupported);
    EXPECT_EQ(parsed->responseModel, "m");
    // The envelope gives only a total, and the two counts it leaves out must stay absent instead
    // of turning into zero.
    EXPECT_EQ(parsed->usage, (CloudSemanticAPIUsage{std::nullopt, std::nullopt, 12}));
    // No model, no usage: both stay absent.
    auto bare = parse(R"({"choices":[{"message":{"content":)" + nlohmann::json(unsupported).dump() +
                      R"(},"finish_reason":"stop"}]})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->responseModel);
    EXPECT_FALSE(bare->usage);
}

TEST(CloudSemanticResponseTest, RefusalsMapToTheirReasons) {
    struct Case {
        std::string body;
        RK kind;
        // Coarser kinds such as invalidIntent split into several reasons, so kind and reason are
        // checked separately.
        Reason reason;
    };
    // Neither content is an intent, yet the number of choices is what gets reported, because it is
    // checked before any content is read.
    const std::string two = R"({"choices":[{"message":{"content":"a"},"finish_reason":"stop"},{"message":{"content":"b"},"finish_reason":"stop"}]})";
    // The rows go from the outside in: envelope, choice count, finish reason, content, decoding,
    // validation. An earlier layer wins, so a model of the wrong type is reported even though
    // choices is empty as well, and a valid intent cut off by length is still refused. The last
    // three rows decode properly and fail only in validation: a reason that does not fit its
    // decision, a name missing from the query, and an add with nothing pushed.
    const Case cases[] = {
        {"not json", RK::invalidEnvelope, Reason::invalidEnvelope},
        {"[]", RK::invalidEnvelope, Reason::invalidEnvelope},
        {R"({"model":"m"})", RK::invalidEnvelope, Reason::invalidEnvelope},
        {R"({"choices":[{"finish_reason":"stop"}]})", RK::invalidEnvelope, Reason::invalidEnvelope},
        {R"({"choices":[],"model":3})", RK::invalidEnvelope, Reason::invalidEnvelope},
        {R"({"choices":[{"message":{"content":"a","content":"b"},"finish_reason":"stop"}]})", RK::invalidEnvelope, Reason::invalidEnvelope},
        {R"({"choices":[]})", RK::unexpectedChoiceCount, Reason::unexpectedChoiceCount},
        {two, RK::unexpectedChoiceCount, Reason::unexpectedChoiceCount},
        {envelope(unsupported, "length"), RK::truncated, Reason::truncated},
        {envelope(unsupported, nullptr), RK::unexpectedFinishReason, Reason::unexpectedFinishReason},
        {envelope(unsupported, "STOP"), RK::unexpectedFinishReason, Reason::unexpectedFinishReason},
        {envelope(" \n "), RK::emptyContent, Reason::emptyContent},
        {envelope(nullptr), RK::emptyContent, Reason::emptyContent},
        {envelope(R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest","x":1})"), RK::invalidIntent, Reason::unexpectedField},
        {envelope("[1]"), RK::invalidIntent, Reason::invalidTopLevelStructure},
        {envelope(R"({"decision":"go"})"), RK::invalidIntent, Reason::unsupportedDecision},
        {envelope(R"({"schemaVersion":1,"decision":"ambiguous","reason":"unsupportedRequest"})"), RK::rejectedIntent, Reason::invalidPayloadShape},
        {envelope(R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":[],"fileExtensions":[]}})"), RK::rejectedIntent, Reason::fileNameValidation},
        {envelope(R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"add"}]}})"), RK::rejectedIntent, Reason::calculationNumberReferenceValidation},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.body);
        ASSERT_FALSE(parsed) << c.body;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.body;
        EXPECT_EQ(rejectionReason(parsed.error()), c.reason) << c.body;
    }
    EXPECT_EQ(parse(two).error().choiceCount, 2u);
    // The refused finish reason is handed back as received. The comparison is case-sensitive, so
    // STOP is not stop.
    EXPECT_EQ(parse(envelope(unsupported, "STOP")).error().finishReason, "STOP");
    EXPECT_EQ(userMessage(Reason::unexpectedField), "出现协议外字段");
}

TEST(CloudSemanticResponseTest, ReasonsAreReadBackFromTheirNames) {
    // The fixed count makes adding or removing a reason a deliberate step that has to be repeated
    // here.
    EXPECT_EQ(allCloudSemanticRejectionReasons().size(), 26u);
    for (auto reason : allCloudSemanticRejectionReasons()) {
        // The round trip also shows that no two reasons share a name, as one of them would be read
        // back as the other.
        EXPECT_EQ(cloudSemanticRejectionReasonFromString(toString(reason)), reason);
        EXPECT_FALSE(userMessage(reason).empty());
    }
    EXPECT_FALSE(cloudSemanticRejectionReasonFromString("InvalidEnvelope"));
}

// --- Mutation: nothing invalid or ungrounded gets through, nothing crashes ---

struct Seed {
    // Names, extensions, sizes and numbers in the intent are checked against this text.
    std::string query;
    // Must be valid for the query as it stands: the last loop of the mutation test parses each
    // seed unchanged.
    nlohmann::json intent;
};

// The IDs follow the order in the query: 3, 199 and 八折 become n0, n1 and n2, and 500MB becomes s0.
// Kate does not occur in its query, which is allowed because suggested application names need not
// be grounded.
std::vector<Seed> seeds() {
    return {
        {"下载里大于 500MB 的 pdf 合同", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["合同"],"objectKinds":["document"],"fileExtensions":["pdf"],"size":{"comparison":"greaterThan","sizeID":"s0"},"location":"downloads"}})")},
        {"把 3 个 199 元打八折", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"multiply"},{"opcode":"push","numberID":"n2"},{"opcode":"applyDiscount"}]}})")},
        {"在知乎搜索猫", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"知乎","keyword":"猫"}})")},
        {"打开 bilibili", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"bilibili"}})")},
        {"网络设置", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["wifi","network"]}})")},
        {"写代码的软件", nlohmann::json::parse(R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":["Kate"]}})")},
    };
}

// Visits every value of a tree, giving a pointer to each (the root too).
void collect(nlohmann::json& value, std::vector<nlohmann::json*>& out) {
    out.push_back(&value);
    if (value.is_object() || value.is_array()) {
        for (auto& child : value) collect(child, out);
    }
}

// Mixes wrong types, extreme numbers, invisible and control characters, an overlong string and
// slot IDs that the seed queries do not define. The last entries are proper words of the protocol,
// which do harm only where they land in the wrong field.
nlohmann::json hostileValue(std::mt19937& random) {
    static const std::vector<nlohmann::json> values = {
        nullptr, true, 0, -1, 2, 1.5, 9223372036854775807LL, 18446744073709551615ULL, "", " ", "合同 ",
        "\u202Egnp.exe", "a\u0000b", "\u200B合同", "\x1b[31m", std::string(5000, 'x'), "s1", "n9", "pdf", "PDF",
        "..", "\\E.*", nlohmann::json::array(), nlohmann::json::object(), nlohmann::json::array({"a", 1}),
        "wifi", "folder", "recentSevenDays", "desktop", "lastUsed", "push", "ambiguousIntent"};
    return values[random() % values.size()];
}

std::string mutate(const Seed& seed, std::mt19937& random) {
    nlohmann::json intent = seed.intent;
    // Between one and three changes, so some replies stay close to valid while others carry
    // several faults.
    const int steps = 1 + static_cast<int>(random() % 3);
    for (int step = 0; step < steps; ++step) {
        // Gathered afresh for each step, because the previous change may have destroyed or moved
        // values and left the old pointers dangling.
        std::vector<nlohmann::json*> nodes;
        collect(intent, nodes);
        // The root is among the nodes, so the whole intent can be replaced as well as a single
        // leaf.
        nlohmann::json& target = *nodes[random() % nodes.size()];
        switch (random() % 6) {
        case 0: target = hostileValue(random); break;
        case 1:
            // The name extra is foreign to the protocol, while schemaVersion overwrites the real
            // version where there is one and is out of place elsewhere.
            if (target.is_object()) target[random() % 2 ? "extra" : "schemaVersion"] = hostileValue(random);
            break;
        case 2:
            if (target.is_array()) target.push_back(hostileValue(random));
            else if (target.is_object() && !target.empty()) target.erase(target.begin());
            break;
        case 3: {  // deep nesting
            static const nlohmann::json deep =
                nlohmann::json::parse(std::string(200, '[') + "1" + std::string(200, ']'));
            target = deep;
            break;
        }
        case 4:
            // Keeps the type and alters only the text, so it is left to the checks on values to
            // catch it.
            if (target.is_string()) target = target.get<std::string>() + (random() % 2 ? "\u202E" : "x");
            break;
        default:
            // Losing the first element can break the meaning and not the shape: without its first
            // push, the calculation seed reaches multiply with one operand.
            if (target.is_array() && !target.empty()) target.erase(target.begin());
            break;
        }
    }
    // From here on the damage is done to the text, since a tree cannot hold a duplicate key, a
    // missing end or a stray byte.
    std::string text = intent.dump();
    // Two of the five outcomes leave the text alone, so that changes made to the tree also reach
    // the later checks.
    switch (random() % 5) {
    case 0:  // cut short
        // Adding one to the size allows any length from empty to the full text and avoids a
        // remainder by zero.
        text.resize(random() % (text.size() + 1));
        break;
    case 1: {  // a duplicate key spliced in
        const auto brace = text.find('{');
        // There is no brace when the root was replaced by a plain value or an array without
        // objects.
        if (brace != std::string::npos) text.insert(brace + 1, R"("decision":"unsupported",)");
        break;
    }
    case 2:
        // The new byte can break the UTF-8, in which case envelope() replaces it before the parser
        // sees it.
        if (!text.empty()) text[random() % text.size()] = static_cast<char>(random() % 256);
        break;
    default: break;
    }
    return text;
}

// What an accepted intent must satisfy, checked independently of the
// validator's own steps.
void expectSound(const ValidatedCloudSemanticIntent& intent, const CloudSemanticValidationContext& context,
                 const std::string& content) {
    // Text taken from the user must be well formed, occur in the query and hold no control
    // characters.
    auto grounded = [&](const std::string& text) {
        EXPECT_TRUE(isValidTextValue(text)) << content;
        EXPECT_TRUE(isGroundedInQuery(text, context.sourceText)) << content;
        EXPECT_FALSE(containsControlCharacter(text)) << content;
    };
    // The branches are chosen at compile time for each payload type, so each can use members that
    // only its own type has.
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, CloudWebsiteOpenIntent>) {
                grounded(payload.siteName);
            } else if constexpr (std::is_same_v<T, CloudSiteSearchIntent>) {
                grounded(payload.siteName);
                grounded(payload.keyword);
            } else if constexpr (std::is_same_v<T, CloudApplicationSearchIntent>) {
                EXPECT_LE(payload.suggestedNames.size(), 5u);
                // Only the form is checked, because application names are suggestions that the
                // query need not contain.
                for (const auto& name : payload.suggestedNames) EXPECT_TRUE(isValidTextValue(name)) << content;
            } else if constexpr (std::is_same_v<T, CloudSystemSettingsSearchIntent>) {
                EXPECT_GE(payload.settingIDs.size(), 1u);
                EXPECT_LE(payload.settingIDs.size(), 3u);
            } else if constexpr (std::is_same_v<T, CloudFileSearchIntent>) {
                for (const auto& term : payload.nameTerms) grounded(term);
                for (const auto& extension : payload.fileExtensions) {
                    EXPECT_TRUE(cloudSupportedFileExtensions().contains(extension)) << content;
                    // Being supported is not enough: the query must also call for the extension.
                    EXPECT_TRUE(isFileExtensionGrounded(extension, context.sourceText)) << content;
                }
                if (payload.size) {
                    // A size may refer only to a slot found in the query, so an invented ID such
                    // as s1 must not survive.
                    EXPECT_TRUE(std::any_of(context.fileSizeSlots.begin(), context.fileSizeSlots.end(),
                                            [&](const auto& slot) { return slot.id == payload.size->sizeID; }))
                        << content;
                }
                if (payload.modifiedDate) {
                    EXPECT_TRUE(isModifiedDateGrounded(*payload.modifiedDate, context.sourceText));
                }
            } else if constexpr (std::is_same_v<T, CalculationProgram>) {
                // The program is checked against the numbers of this query, which covers both
                // unknown number IDs and an unbalanced stack.
                EXPECT_TRUE(CalculationProgramExecutor::validateProgram(payload, context.calculationNumbers)) << content;
            }
        },
        intent.payload);
}

TEST(CloudSemanticResponseTest, MutatedRepliesNeverGetThroughUnchecked) {
    // A fixed seed makes a failure repeatable. The standard defines the output of mt19937 exactly,
    // and the code takes remainders instead of using distributions, whose results may differ
    // between libraries.
    std::mt19937 random(20261216);
    const auto all = seeds();
    // Built once per seed and kept in the same order, so one index selects a seed and its matching
    // context.
    std::vector<CloudSemanticValidationContext> contexts;
    for (const auto& seed : all) contexts.push_back(makeValidationContext(seed.query).validationContext);
    int accepted = 0;
    for (int round = 0; round < 10000; ++round) {
        // The seeds take turns, which gives each of the six more than 1600 rounds.
        const Seed& seed = all[static_cast<std::size_t>(round) % all.size()];
        const std::string content = mutate(seed, random);
        const auto& context = contexts[static_cast<std::size_t>(round) % all.size()];
        const auto data = bytes(envelope(content));
        auto parsed = parseCloudSemanticResponse(data, context);
        if (parsed) {
            ++accepted;
            expectSound(parsed->intent, context, content);
        } else {
            // Every refusal names one of the reasons the user can be shown.
            EXPECT_FALSE(userMessage(rejectionReason(parsed.error())).empty());
        }
    }
    // The seeds themselves pass, so some harmless mutations do too.
    for (const auto& seed : all) {
        EXPECT_TRUE(parse(envelope(seed.intent.dump()), seed.query)) << seed.intent.dump();
    }
    // Without an accepted reply expectSound() would never have run, and the loop would have passed
    // without testing it.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace tavrin
