/*
 * Table-driven tests of validateIntent, which accepts or refuses a decoded intent by holding it
 * against the text the user typed. Most rows go through verdict: it decodes the JSON, derives a
 * validation context from the query and reduces the result to an optional error kind. The file
 * rows get their JSON from file and fileWith. Two tests fill the context by hand instead, so that
 * they control the size and number slots directly. The last test leaves validateIntent aside and
 * checks the literal matching of name terms on its own.
 */
#include "ai/cloud/CloudRegex.h"
#include "ai/cloud/CloudSemanticValidation.h"
#include "ai/cloud/CloudSemanticValidationContext.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using K = CloudSemanticIntentValidationError::Kind;

// Returns the kind of the refusal, or nullopt when the intent is accepted, so a table row states
// its whole result as one optional value.
std::optional<K> verdict(std::string_view query, const std::string& intentJson) {
    auto intent = decodeIntent(intentJson);
    EXPECT_TRUE(intent) << intentJson;
    // An intent that did not decode must not be dereferenced below. The EXPECT above has already
    // failed the test by then, so the kind returned here cannot turn a broken row into a pass.
    if (!intent) return K::unexpectedPayload;
    // The context comes from the same query as the row. Slot IDs such as "n0" and "s0" in the
    // intents therefore refer to numbers and sizes found in that text.
    auto validated = validateIntent(*intent, makeValidationContext(query).validationContext);
    if (validated) {
        // Acceptance alone is not enough: the validated intent must still carry the decision that
        // was decoded.
        EXPECT_EQ(validated->decision, intent->decision);
        return std::nullopt;
    }
    return validated.error().kind;
}

// The members go in as raw JSON text. The closing "}}" ends the file object and then the envelope
// around it, so the argument must bring no outer braces of its own.
std::string file(const std::string& members) {
    return R"({"schemaVersion":1,"decision":"fileSearch","file":{)" + members + "}}";
}

// Each of the first three arguments is the inside of a JSON array, quotes included: "a","b"
// becomes ["a","b"], and an empty string becomes []. The last one is pasted after the final
// bracket, so it has to start with a comma, as in ,"location":"desktop".
std::string fileWith(const std::string& names, const std::string& kinds, const std::string& extensions,
                     const std::string& rest = {}) {
    return file(R"("nameTerms":[)" + names + R"(],"objectKinds":[)" + kinds + R"(],"fileExtensions":[)" + extensions +
                "]" + rest);
}

// Several rows break two rules at once and so pin the order of checks. Six suggested names with an
// empty one among them are refused for their number, and so are four setting IDs with "wifi"
// twice. Grounding ignores case and character width, so BILIBILI and the full-width spelling
// match, but a trailing blank in the site name does not. In "3 加 5" the slots are n0 and n1:
// pushing both and adding is accepted, while pushing n0 twice, which leaves n1 unused, is refused.
TEST(CloudSemanticValidationTest, DecisionsNeedTheirOwnGroundedPayload) {
    struct Case {
        const char* query;
        std::string intent;
        // Empty for a row that must be accepted.
        std::optional<K> expected;
    };
    // One letter repeated 49 times holds no blank, no invisible character and no duplicate, so its
    // row isolates the length of a suggested name.
    const std::string names49(49, 'a');
    const Case cases[] = {
        {"打开 B站", R"({"schemaVersion":2,"decision":"websiteOpen","website":{"siteName":"B站"}})", K::unsupportedSchemaVersion},
        {"打开 bilibili", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"BILIBILI"}})", std::nullopt},
        {"打开 ｂｉｌｉｂｉｌｉ", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"bilibili"}})", std::nullopt},
        {"打开 bilibili", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"bilibili "}})", K::ungroundedWebsiteName},
        {"打开 知乎", R"({"schemaVersion":1,"decision":"websiteOpen","website":{"siteName":"bilibili"}})", K::ungroundedWebsiteName},
        {"在知乎搜猫", R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"知乎","keyword":"猫 "}})", K::invalidTextValue},
        {"在知乎搜猫", R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"知乎","keyword":"狗"}})", K::ungroundedSiteSearchKeyword},
        {"在知乎搜猫", R"({"schemaVersion":1,"decision":"siteSearch","siteSearch":{"siteName":"知乎","keyword":"猫"}})", std::nullopt},
        {"写代码", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":["","b","c","d","e","f"]}})", K::tooManySuggestedApplicationNames},
        {"写代码", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":["Kate","kate"]}})", K::duplicateTextValue},
        {"写代码", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":[")" + names49 + R"("]}})", K::invalidTextValue},
        {"写代码", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":["Ka\u200Bte"]}})", K::invalidTextValue},
        {"写代码", R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":[]}})", std::nullopt},
        {"网络设置", R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["wifi","wifi","vpn","network"]}})", K::tooManySystemSettingIDs},
        {"网络设置", R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":["wifi","bluetooth","wifi"]}})", K::duplicateSystemSettingID},
        {"网络设置", R"({"schemaVersion":1,"decision":"systemSettingsSearch","systemSettings":{"settingIDs":[]}})", K::emptySystemSettingIDs},
        {"随便", R"({"schemaVersion":1,"decision":"ambiguous","reason":"insufficientContext"})", K::reasonDoesNotMatchDecision},
        {"随便", R"({"schemaVersion":1,"decision":"unsupported","reason":"ambiguousIntent"})", K::reasonDoesNotMatchDecision},
        {"随便", R"({"schemaVersion":1,"decision":"unsupported","reason":null})", K::missingReason},
        {"随便", R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})", std::nullopt},
        {"   ", R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})", K::emptySourceText},
        {"3 加 5", R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n1"},{"opcode":"add"}]}})", std::nullopt},
        {"3 加 5", R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"push","numberID":"n0"},{"opcode":"add"}]}})", K::invalidCalculation},
        {"找合同", R"({"schemaVersion":1,"decision":"calculation","calculation":{"schemaVersion":1,"instructions":[{"opcode":"push","numberID":"n0"},{"opcode":"negate"}]}})", K::invalidCalculation},
    };
    // Every row is compared on this one line, so the query and the JSON are printed to tell which
    // one failed. EXPECT lets the remaining rows run.
    for (const auto& c : cases) EXPECT_EQ(verdict(c.query, c.intent), c.expected) << c.query << " " << c.intent;
}

// The check works in both directions. A condition in the payload that the query does not state is
// ungrounded, and a condition in the query that the payload omits is a mismatch. With "合同" the
// date "today" gives ungroundedModifiedDate, while "今天的合同" without a date gives
// fileModifiedDateMismatch. Sizes go through slots: "大于 500MB" yields s0, so s1 is unknown and
// lessThan contradicts the words, and "大的视频" names no measurable size at all.
TEST(CloudSemanticValidationTest, FileConditionsMustBeStatedByTheQuery) {
    struct Case {
        const char* query;
        std::string intent;
        std::optional<K> expected;
    };
    // Neighbouring rows often differ in one detail. "合同pdf" grounds the extension although no
    // blank precedes it, but "mypdf" does not, because there the letters belong to a longer Latin
    // word. In "word 文件" the word names the type and may not serve as a name term, whereas "名字叫
    // word 的 docx" marks it as a name. Five name terms that the query lacks are refused for their
    // number, so counting comes before grounding.
    const Case cases[] = {
        {"找合同", fileWith(R"("a","b","c","d","e")", "", ""), K::tooManyNameTerms},
        {"找合同 Report", fileWith(R"("report","REPORT")", "", ""), K::duplicateTextValue},
        {"找合同", fileWith(R"("发票")", R"("document")", R"("exe")"), K::ungroundedFileNameTerm},
        {"找合同文档", fileWith(R"("合同")", R"("document","file")", ""), K::tooManyObjectKinds},
        {"找合同", fileWith(R"("合同")", R"("folder")", ""), K::ungroundedFileObjectKind},
        {"找合同的照片", fileWith(R"("合同")", R"("image")", ""), std::nullopt},
        {"改过的合同png", fileWith(R"("合同")", R"("image")", ""), std::nullopt},
        {"找合同", fileWith("", R"("file")", ""), K::fileQueryTooBroad},
        {"合同 pdf", fileWith(R"("合同")", "", R"("PDF")"), K::unsupportedFileExtension},
        {"合同 pdf", fileWith(R"("合同")", "", R"(".pdf")"), K::unsupportedFileExtension},
        {"合同 exe", fileWith(R"("合同")", "", R"("exe")"), K::unsupportedFileExtension},
        {"合同 pdf", fileWith(R"("合同")", "", R"("pdf","pdf")"), K::duplicateFileExtension},
        {"合同", fileWith(R"("合同")", "", R"("pdf","doc","docx","md","png","jpg","gif","mp4","mov")"), K::tooManyFileExtensions},
        {"合同文档", fileWith(R"("合同")", "", R"("pdf")"), K::ungroundedFileExtension},
        {"mypdf 合同", fileWith(R"("合同")", "", R"("pdf")"), K::ungroundedFileExtension},
        {"合同pdf", fileWith(R"("合同")", "", R"("pdf")"), std::nullopt},
        {"Word 合同", fileWith(R"("合同")", "", R"("docx")"), std::nullopt},
        {"markdown 笔记", fileWith(R"("笔记")", "", R"("md")"), std::nullopt},
        {"word 文件", fileWith(R"("word")", "", R"("docx")"), K::invalidFileNameTermRole},
        {"名字叫 word 的 docx", fileWith(R"("word")", "", R"("docx")"), std::nullopt},
        {"那几个字的文件", fileWith(R"("那几个字")", "", ""), K::invalidFileNameTermRole},
        {"视频 png", fileWith("", R"("video")", R"("png")"), K::incompatibleFileExtension},
        {"文件夹 pdf", fileWith("", R"("folder")", R"("pdf")"), K::folderHasFileMetadata},
        {"桌面上的项目文件夹", fileWith(R"("项目")", R"("folder")", "", R"(,"location":"desktop")"), std::nullopt},
        {"大于 500MB 的视频", fileWith("", R"("video")", "", R"(,"size":{"comparison":"greaterThan","sizeID":"s0"})"), std::nullopt},
        {"大于 500MB 的视频", fileWith("", R"("video")", ""), K::missingFileSizeCondition},
        {"大于 500MB 的视频", fileWith("", R"("video")", "", R"(,"size":{"comparison":"greaterThan","sizeID":"s1"})"), K::unknownFileSizeID},
        {"大于 500MB 的视频", fileWith("", R"("video")", "", R"(,"size":{"comparison":"lessThan","sizeID":"s0"})"), K::fileSizeComparisonMismatch},
        {"大的视频", fileWith("", R"("video")", "", R"(,"size":{"comparison":"greaterThan","sizeID":"s0"})"), K::unexpectedFileSizeCondition},
        {"合同文档", fileWith(R"("合同")", R"("image")", ""), K::ungroundedFileObjectKind},
        {"合同的文档图片", fileWith(R"("合同")", R"("document")", ""), K::fileObjectKindMismatch},
        {"Word 合同", fileWith(R"("合同")", "", R"("docx")"), std::nullopt},
        {"Word 合同 pdf", fileWith(R"("合同")", "", R"("pdf")"), K::fileExtensionsMismatch},
        {"今天的合同", fileWith(R"("合同")", "", ""), K::fileModifiedDateMismatch},
        {"最近 ７ 天的合同", fileWith(R"("合同")", "", "", R"(,"modifiedDate":"recentSevenDays")"), std::nullopt},
        // The context reads "最近一周" and "当月" as dates; the validation must
        // accept the dates it then requires.
        {"最近一周的合同", fileWith(R"("合同")", "", "", R"(,"modifiedDate":"recentSevenDays")"), std::nullopt},
        {"当月的合同", fileWith(R"("合同")", "", "", R"(,"modifiedDate":"thisMonth")"), std::nullopt},
        {"合同", fileWith(R"("合同")", "", "", R"(,"modifiedDate":"today")"), K::ungroundedModifiedDate},
        {"Downloads 里的合同", fileWith(R"("合同")", "", "", R"(,"location":"downloads")"), std::nullopt},
        {"合同", fileWith(R"("合同")", "", "", R"(,"location":"desktop")"), K::ungroundedLocation},
        {"桌面的合同", fileWith(R"("合同")", "", ""), K::fileLocationMismatch},
        {"合同", fileWith(R"("合同")", "", "", R"(,"usage":"lastUsed")"), K::ungroundedFileUsage},
        {"最近打开的文档", fileWith("", "", "", R"(,"usage":"lastUsed")"), std::nullopt},
        {"桌面上的东西", fileWith("", "", "", R"(,"location":"desktop")"), K::fileQueryTooBroad},
        {"照片", fileWith("", R"("image")", ""), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(verdict(c.query, c.intent), c.expected) << c.query << " " << c.intent;
}

// The intent here is an application search that uses no size, yet a malformed slot in the context
// must still make validation fail.
TEST(CloudSemanticValidationTest, SizeSlotsAreCheckedForEveryDecision) {
    CloudSemanticValidationContext context;
    // The text contains "1MB" with a blank before it. The slot " 1MB" is thus present in the query
    // literally, and its row is refused for the leading blank rather than for missing text. Only
    // "2MB" is truly absent.
    context.sourceText = "写代码 大于 1MB";
    // Dereferenced without a check, so this literal has to remain decodable.
    const auto intent = *decodeIntent(
        R"({"schemaVersion":1,"decision":"applicationSearch","application":{"category":"codeEditor","suggestedNames":[]}})");
    struct Case {
        CloudFileSizeSlot slot;
        K expected;
    };
    // The ID must fit the slot's position: the first slot is s0, so a lone s1 is refused even
    // though its text and byte count are in order.
    const Case cases[] = {
        {{"s1", "1MB", 1000000}, K::invalidFileSizeSlotID},
        {{"s0", "1MB", 0}, K::invalidFileSizeSlot},
        {{"s0", " 1MB", 1000000}, K::invalidFileSizeSlot},
        {{"s0", "2MB", 2000000}, K::ungroundedFileSizeSlot},
    };
    for (const auto& c : cases) {
        // Replaces the whole list, so each row is judged with exactly one slot and nothing left
        // from the row before.
        context.fileSizeSlots = {c.slot};
        auto result = validateIntent(intent, context);
        // Must be an ASSERT, because error() may only be read when the result holds no value.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, c.expected) << c.slot.id << " " << c.slot.sourceText;
    }
    context.fileSizeSlots = {{"s1", "1MB", 1}};
    // The error also carries the offending ID, not just its kind.
    EXPECT_EQ(validateIntent(intent, context).error().actual, "s1");
}

// All seventeen slots are well formed, so their number is the one thing wrong with the context.
TEST(CloudSemanticValidationTest, SeventeenNumberSlotsAreRefusedOnceWellFormed) {
    CloudSemanticValidationContext context;
    context.sourceText = "合计";
    for (int i = 0; i < 17; ++i) {
        context.sourceText += " " + std::to_string(i + 1);
        // For i = 0 this adds ID "n0" with text and value "1", and for i = 16 it adds "n16" with
        // "17". Each number was appended to the source text just before, which keeps every slot
        // grounded.
        context.calculationNumbers.push_back({"n" + std::to_string(i), std::to_string(i + 1), std::to_string(i + 1)});
    }
    CloudSemanticIntent intent;
    intent.decision = CloudSemanticDecisionKind::calculation;
    // The program pushes only n0 and leaves sixteen numbers unused. Comparing the exact error
    // below shows that the count of source numbers is what gets reported.
    intent.calculation = CalculationProgram{1, {{CalculationProgramOpcode::push, "n0"}}};
    auto result = validateIntent(intent, context);
    ASSERT_FALSE(result);
    // Checked with ASSERT before the next line dereferences the calculation detail, which is
    // optional.
    ASSERT_EQ(result.error().kind, K::invalidCalculation);
    EXPECT_EQ(*result.error().calculation,
              CalculationProgramValidationError{CalculationProgramValidationError::TooManySourceNumbers{17}});
}

// Covers the escaping helper first and then the name-role check that relies on a literal match.
TEST(CloudSemanticValidationTest, ANameTermWithPatternCharactersIsMatchedLiterally) {
    // The cue search escapes the term: "\E", brackets and dots neither break
    // the pattern nor widen it.
    const CloudRegex literal(regexLiteral("a\\E(b.") + "$");
    EXPECT_TRUE(literal.search("名字叫a\\E(b."));
    // Differs from the text above in its last character only. A dot that kept its wildcard meaning
    // would match the "x".
    EXPECT_FALSE(literal.search("名字叫a\\E(bx"));
    const std::set<std::string> pdf = {"pdf"};
    EXPECT_TRUE(isValidFileNameTermRole(".pdf", pdf, "名字叫 .pdf 的文件"));
    // Read as a pattern, ".pdf" would match "xpdf". Read literally, the dot is not in the query
    // and the term gets no naming cue.
    EXPECT_FALSE(isValidFileNameTermRole(".pdf", pdf, "名字叫 xpdf 的文件"));
    // The reverse case: a dot in the query does not stand for the "d" of the term. The real "pdf"
    // comes later, where it states the type and not the name.
    EXPECT_FALSE(isValidFileNameTermRole("pdf", pdf, "名字叫 p.f 的 pdf"));
}

}  // namespace
}  // namespace tavrin
