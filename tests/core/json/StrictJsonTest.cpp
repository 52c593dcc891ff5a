/*
 * Pins down what the strict JSON layer lets through. Text goes to parse, which yields a document
 * or a single ParseFailure; typed readers then take fields out of that document and report a
 * ReadError with a kind and a path. The path starts with the prefix the caller passes, "$" here.
 */
#include "core/json/StrictJson.h"

#include <gtest/gtest.h>

namespace tavrin::strict_json {
namespace {

TEST(StrictJsonTest, ParsesOnlyDocumentsWithoutDuplicatesOrAbsurdNesting) {
    struct Case {
        std::string text;
        std::optional<ParseFailure> failure;
    };
    // A document must be an object or an array. The 100000 open brackets give tooDeep, not
    // notJson, so the depth limit stops the parser before it notices that the ends are missing.
    const Case cases[] = {
        {R"({"a":1,"b":[1,2,{"c":null}]})", std::nullopt},
        {"[]", std::nullopt},
        {"1", ParseFailure::notJson},
        {"\"text\"", ParseFailure::notJson},
        {"{", ParseFailure::notJson},
        {"{\"a\":\"\xff\"}", ParseFailure::notJson},
        {R"({"a":1,"a":2})", ParseFailure::duplicateKey},
        {R"({"a":{"b":1,"b":1}})", ParseFailure::duplicateKey},
        // The same key in sibling objects is no duplicate.
        {R"([{"a":1},{"a":2}])", std::nullopt},
        {std::string(32, '[') + std::string(32, ']'), std::nullopt},
        {std::string(33, '[') + std::string(33, ']'), ParseFailure::tooDeep},
        {std::string(100000, '['), ParseFailure::tooDeep},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.text);
        if (c.failure) {
            ASSERT_FALSE(parsed) << c.text.substr(0, 40);
            EXPECT_EQ(parsed.error(), *c.failure) << c.text.substr(0, 40);
        } else {
            EXPECT_TRUE(parsed) << c.text.substr(0, 40);
        }
    }
}

TEST(StrictJsonTest, TypedReadsRefuseWrongTypesAndOutOfRangeIntegers) {
    const auto document = *parse(
        R"({"i":3,"f":1.0,"s":"x","big":18446744073709551615,"neg":-2,"n":null,"list":["a",1]})");
    EXPECT_EQ(*requiredInteger(document, "i", "$"), 3);
    // 1.0 is a floating-point value in JSON terms and is refused although it is whole.
    EXPECT_EQ(requiredInteger(document, "f", "$").error(), (ReadError{ReadError::Kind::wrongType, "$.f"}));
    EXPECT_EQ(requiredInteger(document, "s", "$").error().kind, ReadError::Kind::wrongType);
    // The value is the largest unsigned 64-bit integer, too big for a signed one.
    EXPECT_EQ(requiredInteger(document, "big", "$").error(), (ReadError{ReadError::Kind::outOfRange, "$.big"}));
    // The fourth argument is the lowest value allowed, so -2 fails against 0.
    EXPECT_EQ(requiredInteger(document, "neg", "$", 0).error().kind, ReadError::Kind::outOfRange);
    EXPECT_EQ(requiredInteger(document, "absent", "$").error(), (ReadError{ReadError::Kind::missing, "$.absent"}));
    // Null and absent both succeed with an empty optional; the star unwraps only the outer result.
    EXPECT_EQ(*optionalString(document, "n", "$"), std::nullopt);
    EXPECT_EQ(*optionalString(document, "absent", "$"), std::nullopt);
    EXPECT_EQ(optionalString(document, "i", "$").error().kind, ReadError::Kind::wrongType);
    EXPECT_EQ(requiredStringArray(document, "list", "$").error(), (ReadError{ReadError::Kind::wrongType, "$.list[1]"}));
    // The keys come back sorted, not in document order.
    EXPECT_EQ(unexpectedKeys(document, {"i", "f", "s"}), (std::vector<std::string>{"big", "list", "n", "neg"}));
}

}  // namespace
}  // namespace tavrin::strict_json
