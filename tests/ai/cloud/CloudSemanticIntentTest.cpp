/*
 * Pins down how the JSON of a reply is decoded into an intent and written back. Refused documents
 * are compared with the complete error, so the reported path and key names are part of the
 * contract, not just the kind. Accepted documents must come back from toJson() byte for byte,
 * which covers the reader and the writer together.
 */
#include "ai/cloud/CloudSemanticIntent.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using K = CloudSemanticIntentDecodingError::Kind;

// The text holds either the path of the offending value or the unknown decision, and the keys hold
// the names that do not belong. Kinds given without them expect the decoder to leave both empty.
CloudSemanticIntentDecodingError error(K kind, std::string text = {}, std::vector<std::string> keys = {}) {
    return {kind, std::move(text), std::move(keys)};
}

TEST(CloudSemanticIntentTest, RefusesEveryShapeTheProtocolDoesNotDefine) {
    struct Case {
        const char* json;
        // Paths start at $ for the root and count array elements from zero, so the second
        // instruction is instructions[1].
        CloudSemanticIntentDecodingError expected;
    };
    // The rows show the order of the checks. The decision is read first: an unknown one is
    // reported even though schemaVersion is missing too. Then come unexpected keys and the shape
    // of the payload, and the typed read is last. Unexpected keys are reported in alphabetical
    // order, so tags before extension in the document becomes extension, tags. A bare number
    // counts as invalidJSON, whereas an array is a top level of the wrong type.
    const Case cases[] = {
        {"[]", error(K::topLevelNotObject)},
        {"3", error(K::invalidJSON)},
        {"not json", error(K::invalidJSON)},
        {"{}", error(K::missingDecision)},
        {R"({"decision":3})", error(K::missingDecision)},
        {R"({"decision":"search"})", error(K::unknownDecision, "search")},
        // Unexpected top-level keys come before the missing payload.
        {R"({"schemaVersion":1,"decision":"applicationSearch","reason":"x"})", error(K::unexpectedKeys, "$", {"reason"})},
        {R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":[],"objectKinds":[],"fileExtensions":[],"tags":[],"extension":"pdf"}})",
         error(K::unexpectedKeys, "$.file", {"extension", "tags"})},
        {R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":[],"objectKinds":[],"fileExtensions":[],"size":"big"}})",
         error(K::expectedObject, "$.file.size")},
        {R"({"schemaVersion":1,"decision":"fileSearch","file":null})", error(K::expectedObject, "$.file")},
        {R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{}})",
         error(K::expectedArray, "$.systemSettings.settingIDs")},
        {R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":"wifi"}})",
         error(K::expectedArray, "$.systemSettings.settingIDs")},
        {R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},"add"]}})",
         error(K::expectedObject, "$.calculation.instructions[1]")},
        {R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","x":1}]}})",
         error(K::unexpectedKeys, "$.calculation.instructions[0]", {"x"})},
        // Clean shape, wrong types or values: the typed read refuses.
        {R"({"schemaVersion":"1","decision":"websiteOpen","website":{"siteName":"b"}})", error(K::invalidJSON)},
        {R"({"schemaVersion":1.5,"decision":"websiteOpen","website":{"siteName":"b"}})", error(K::invalidJSON)},
        {R"({"schemaVersion":99999999999999999999,"decision":"websiteOpen","website":{"siteName":"b"}})", error(K::invalidJSON)},
        {R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"game","suggestedNames":[]}})", error(K::invalidJSON)},
        {R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"music"}})", error(K::invalidJSON)},
        {R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"power"}]}})", error(K::invalidJSON)},
        // Duplicate keys are never resolved by picking one.
        {R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"b","siteName":"c"}})", error(K::invalidJSON)},
        {R"({"decision":"unsupported","decision":"ambiguous","schemaVersion":1,"reason":"ambiguousIntent"})", error(K::invalidJSON)},
    };
    for (const auto& c : cases) {
        auto decoded = decodeIntent(c.json);
        // ASSERT is needed here because the next line reads error(), which must not be called on a
        // decoded value.
        ASSERT_FALSE(decoded) << c.json;
        EXPECT_EQ(decoded.error(), c.expected) << c.json;
    }
}

TEST(CloudSemanticIntentTest, DecodesEveryDecisionAndWritesItBack) {
    // Each document is written without spaces and with its keys in alphabetical order at every
    // level, because that is how nlohmann::json stores and dumps objects. A document in another
    // key order would decode just as well but fail the comparison below.
    const char* documents[] = {
        R"({"application":{"category":"codeEditor","suggestedNames":["Code","Kate"]},"decision":"applicationSearch","schemaVersion":1})",
        R"({"decision":"siteSearch","schemaVersion":1,"siteSearch":{"keyword":"猫","siteName":"b站"}})",
        R"({"decision":"systemSettingsSearch","schemaVersion":1,"systemSettings":{"settingIDs":["wifi","bluetooth"]}})",
        R"({"decision":"fileSearch","file":{"fileExtensions":["pdf"],"location":"downloads","modifiedDate":"today","nameTerms":["合同"],"objectKinds":["document"],"size":{"comparison":"greaterThan","sizeID":"s0"},"usage":"lastUsed"},"schemaVersion":1})",
        R"({"calculation":{"instructions":[{"numberID":"n0","opcode":"push"},{"numberID":"n1","opcode":"push"},{"opcode":"applyDiscount"}],"schemaVersion":1},"decision":"calculation","schemaVersion":1})",
        R"({"decision":"ambiguous","reason":"ambiguousIntent","schemaVersion":1})",
    };
    for (const char* document : documents) {
        auto decoded = decodeIntent(document);
        ASSERT_TRUE(decoded) << document;
        // Absent optional fields must be left out when writing: a null in their place would change
        // the text.
        EXPECT_EQ(toJson(*decoded).dump(), document);
    }
    // For an optional field null means the same as leaving it out. This differs from the payload
    // itself, where "file":null is refused above with expectedObject.
    auto nullSize = decodeIntent(
        R"({"schemaVersion":1,"decision":"fileSearch","file":{"nameTerms":["a"],"objectKinds":[],"fileExtensions":[],"size":null}})");
    ASSERT_TRUE(nullSize);
    EXPECT_FALSE(nullSize->file->size);
    // The reason may be null as well, even for a decision that normally carries one.
    auto nullReason = decodeIntent(R"({"schemaVersion":1,"decision":"ambiguous","reason":null})");
    ASSERT_TRUE(nullReason);
    EXPECT_FALSE(nullReason->reason);
}

}  // namespace
}  // namespace tavrin
