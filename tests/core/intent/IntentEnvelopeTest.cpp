// The version-2 envelope: its JSON form, the strict reader, the validation
// tables, the request check, and a mutation test of the reader.

#include "core/intent/IntentValidation.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrin {
namespace {

using Kind = IntentValidationError::Kind;

// The failure side is a variant. The tests take a strict_json::ParseFailure, an
// IntentDecodingError or an IntentValidationError out of it, depending on which stage refused the
// text.
std::expected<IntentEnvelopeV2, IntentDecodeFailure> read(const std::string& text) { return decodeStrict(text); }

// The validation error of a reply, or none when it was accepted or failed elsewhere.
std::optional<IntentValidationError> refusal(const std::string& text) {
    auto decoded = read(text);
    if (decoded) return std::nullopt;
    if (const auto* error = std::get_if<IntentValidationError>(&decoded.error())) return *error;
    return std::nullopt;
}

// True only when the failure came from decoding, so a test using it also pins the stage: a
// validation error or a parse failure gives false, just as an accepted text does.
bool decodingFails(const std::string& text) {
    auto decoded = read(text);
    return !decoded && std::holds_alternative<IntentDecodingError>(decoded.error());
}

// The payload is pasted in as raw JSON, so it must be a complete object. The decision is set
// between quotes without escaping.
std::string file(const std::string& payload, const std::string& decision = "searchFile") {
    return R"({"schemaVersion":2,"decision":")" + decision + R"(","file":)" + payload + "}";
}

// Counts pieces, not bytes: repeated("报", 512) is 512 characters but 1536 bytes of UTF-8. The
// length rows below depend on that difference.
std::string repeated(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(IntentEnvelopeTest, EncodesOnlyWhatIsPresentInFieldOrder) {
    // The comparison is on dumped text, so key order counts. schemaVersion must stand before
    // decision, while a plain nlohmann::json object would sort its keys and put decision first.
    IntentEnvelopeV2 envelope{.decision = IntentDecisionV2::searchApplication,
                              .application = IntentApplicationPayloadV2{IntentApplicationCategoryV2::calendar, {}}};
    EXPECT_EQ(encodeJson(envelope).dump(),
              R"({"schemaVersion":2,"decision":"searchApplication","application":{"category":"calendar","suggestedNames":[]}})");
    // A label that is not set leaves its key out altogether; it is not written as null.
    IntentEnvelopeV2 vault{.decision = IntentDecisionV2::copyVaultItem,
                           .vault = IntentVaultPayloadV2{IntentVaultItemKindV2::homeAddress, std::nullopt}};
    EXPECT_EQ(encodeJson(vault)["vault"].dump(), R"({"kind":"homeAddress"})");
    // Empty lists are written out, not dropped, because the reader treats a payload without its
    // list keys as a decoding failure.
    IntentEnvelopeV2 files{.decision = IntentDecisionV2::searchFile, .file = IntentFilePayloadV2{}};
    EXPECT_EQ(encodeJson(files)["file"].dump(), R"({"nameTerms":[],"objectKinds":[],"fileExtensions":[]})");
    EXPECT_EQ(encodeJson(IntentSessionHintsV2{}).dump(), R"({"hasSelectedResult":false,"lastOperation":"none"})");
    // What is written reads back the same.
    for (const auto& value : {envelope, vault, files}) EXPECT_EQ(read(encodeJson(value).dump()), value);
}

TEST(IntentEnvelopeTest, PlainDecodingOfNullsRequiredKeysAndCaseNames) {
    // An explicit null reads as an absent field. The null application therefore does not clash
    // with the searchFile decision, as a real second payload would.
    auto app = read(R"({"schemaVersion":2,"decision":"searchFile","application":null,)"
                    R"("file":{"nameTerms":["a"],"objectKinds":[],"fileExtensions":[],"location":null}})");
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->application);
    EXPECT_FALSE(app->file->location);
    // These texts are well-formed JSON and must fail while being decoded, before any validation
    // rule is asked: a missing list, an unknown decision name, a name in the wrong letter case, a
    // payload without its keys, and a version given as the string "2", which is not converted to a
    // number.
    EXPECT_TRUE(decodingFails(file(R"({"objectKinds":[],"fileExtensions":[]})"))) << "nameTerms is required";
    EXPECT_TRUE(decodingFails(R"({"schemaVersion":2,"decision":"openFile","reason":"unsafeOutput"})"));
    EXPECT_TRUE(decodingFails(R"({"schemaVersion":2,"decision":"Ambiguous","reason":"unsafeOutput"})"));
    EXPECT_TRUE(decodingFails(R"({"schemaVersion":2,"decision":"searchApplication","application":{}})"));
    EXPECT_TRUE(decodingFails(R"({"schemaVersion":"2","decision":"ambiguous","reason":"unsafeOutput"})"));
    auto vault = read(R"({"schemaVersion":2,"decision":"pasteVaultItem","vault":{"kind":"phoneNumber","label":null}})");
    ASSERT_TRUE(vault);
    EXPECT_FALSE(vault->vault->label);
}

TEST(IntentEnvelopeTest, StrictReaderRefusesEveryKeyOutsideTheProtocol) {
    // The path names the offending key. A key at the top level gets the prefix "root.", a nested
    // one starts at its payload's name without that prefix, and array elements appear by index
    // from 0, as in compound.steps.0.x. A top-level array has no key to name, so its path is just
    // "root".
    struct Case {
        std::string text;
        std::string path;
    };
    const Case cases[] = {
        {R"([1])", "root"},
        {R"({"schemaVersion":2,"decision":"ambiguous","reason":"ambiguousIntent","note":1})", "root.note"},
        {file(R"({"nameTerms":[],"objectKinds":[],"fileExtensions":[],"size":{"comparison":"lessThan","bytes":1,"unit":"MB"}})"),
         "file.size.unit"},
        {R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[{"kind":"search","x":1}]}})",
         "compound.steps.0.x"},
        {R"({"schemaVersion":2,"decision":"websiteSearch","website":{"siteName":"a","query":"b","url":"c"}})",
         "website.url"},
    };
    // Compares the whole error, path included. An accepted text yields nullopt here and so fails
    // the comparison too.
    for (const auto& c : cases) EXPECT_EQ(refusal(c.text), IntentValidationError::field(Kind::unknownField, c.path)) << c.text;
    // A bare value is the parser's failure; a duplicate key too.
    auto bare = read(R"("searchFile")");
    // "searchFile" in quotes is valid JSON, but the parser takes only an object or an array as a
    // document, so this never reaches the unknown-key check.
    ASSERT_FALSE(bare);
    EXPECT_TRUE(std::holds_alternative<strict_json::ParseFailure>(bare.error()));
    // A lenient parser would silently keep one of the two decisions, so the text has to be refused
    // as a whole.
    EXPECT_FALSE(read(R"({"schemaVersion":2,"decision":"ambiguous","decision":"unsupported","reason":"unsafeOutput"})"));
    EXPECT_EQ(describe(IntentValidationError::field(Kind::unknownField, "root.note")), "意图包含未知字段：root.note。");
}

TEST(IntentEnvelopeTest, DecisionPayloadAndReasonBelongTogether) {
    // Bare members without outer braces, so that a row can join them to an envelope with a comma,
    // alone or both together.
    const std::string app = R"("application":{"category":"notes","suggestedNames":[]})";
    const std::string files = R"("file":{"nameTerms":[],"objectKinds":[],"fileExtensions":[]})";
    struct Case {
        std::string text;
        // No kind means the row must be accepted.
        std::optional<Kind> error;
    };
    // ambiguous and unsupported need a reason and take no payload; the other decisions shown need
    // their own payload and take no reason. A missing reason is reported as reasonNotAllowed too.
    // Another decision's payload gives decisionPayloadMismatch even when the right one is absent,
    // and an empty step list counts as a missing payload. Three steps pass, repeated kinds
    // included, and the fourth gives tooManySteps.
    const Case cases[] = {
        {R"({"schemaVersion":1,"decision":"ambiguous","reason":"ambiguousIntent"})", Kind::unsupportedSchemaVersion},
        {R"({"schemaVersion":2,"decision":"ambiguous","reason":"ambiguousIntent"})", std::nullopt},
        {R"({"schemaVersion":2,"decision":"ambiguous"})", Kind::reasonNotAllowed},
        {R"({"schemaVersion":2,"decision":"unsupported","reason":"unsafeOutput",)" + app + "}", Kind::reasonNotAllowed},
        {R"({"schemaVersion":2,"decision":"searchFile","reason":"unsafeOutput",)" + files + "}", Kind::reasonNotAllowed},
        {R"({"schemaVersion":2,"decision":"searchApplication"})", Kind::missingPayload},
        {R"({"schemaVersion":2,"decision":"searchApplication",)" + app + "," + files + "}", Kind::decisionPayloadMismatch},
        {R"({"schemaVersion":2,"decision":"searchApplication",)" + files + "}", Kind::decisionPayloadMismatch},
        {R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[]}})", Kind::missingPayload},
        {R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[{"kind":"open"},{"kind":"open"},{"kind":"copyPath"}]}})",
         std::nullopt},
        {R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[{"kind":"open"},{"kind":"open"},{"kind":"open"},{"kind":"open"}]}})",
         Kind::tooManySteps},
    };
    for (const auto& c : cases) {
        auto decoded = read(c.text);
        if (!c.error) {
            EXPECT_TRUE(decoded) << c.text;
            // An accepted reply holds no error, so the checks below must not run for it.
            continue;
        }
        // The ASSERT lines end the whole test at the first wrong row, because the lines after them
        // read the error through a value that must exist.
        ASSERT_FALSE(decoded) << c.text;
        const auto* error = std::get_if<IntentValidationError>(&decoded.error());
        ASSERT_NE(error, nullptr) << c.text;
        EXPECT_EQ(error->kind, *c.error) << c.text;
    }
    // An error made with count carries the number found, and describe puts it in the message.
    EXPECT_EQ(describe(IntentValidationError::count(Kind::unsupportedSchemaVersion, 1)), "不支持的意图协议版本：1");
    EXPECT_EQ(describe(IntentValidationError::count(Kind::tooManySteps, 4)), "多步骤计划超过上限：4。");
}

TEST(IntentEnvelopeTest, PayloadValuesFollowTheLimitsAndUnsafeValueRules) {
    // Dumping through nlohmann escapes quotes, backslashes and control characters. A value such as
    // "a\rb" then arrives as legal JSON and is refused by validation, not by the parser.
    const auto terms = [](const std::vector<std::string>& values) {
        return file(R"({"nameTerms":)" + nlohmann::json(values).dump() + R"(,"objectKinds":[],"fileExtensions":[]})");
    };
    // Extensions keep to ASCII letters, digits, underscore and hyphen, up to 12 characters:
    // "tar_gz" passes, "tar.gz" and the 13 letters of "abcdefghijklm" do not. The error carries
    // the refused value itself in place of the field name.
    const auto extension = [](const std::string& value) {
        return file(R"({"nameTerms":[],"objectKinds":[],"fileExtensions":[)" + nlohmann::json(value).dump() + "]}");
    };
    // The number is spliced in without quotes so that it stays a JSON integer. Both ends of the
    // range, 0 and 1000000000000000, are accepted; one more or one less is refused, and the error
    // carries the value.
    const auto bytes = [](const std::string& value) {
        return file(R"({"nameTerms":[],"objectKinds":[],"fileExtensions":[],"size":{"comparison":"greaterThan","bytes":)" +
                    value + "}}");
    };
    // Builds count different names, App0, App1 and so on, so that the number of names is the only
    // thing that can be wrong. Five pass and six are refused.
    const auto names = [](int count) {
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < count; ++i) list.push_back("App" + std::to_string(i));
        return R"({"schemaVersion":2,"decision":"searchApplication","application":{"category":"notes","suggestedNames":)" +
               list.dump() + "}}";
    };
    // Which name the error carries depends on the rule: a value that is too long is reported under
    // "website", an unsafe one under "query" or "siteName".
    const auto website = [](const std::string& site, const std::string& query) {
        return R"({"schemaVersion":2,"decision":"websiteSearch","website":{"siteName":)" + nlohmann::json(site).dump() +
               R"(,"query":)" + nlohmann::json(query).dump() + "}}";
    };
    const auto vault = [](const std::string& label) {
        return R"({"schemaVersion":2,"decision":"copyVaultItem","vault":{"kind":"workEmail","label":)" +
               nlohmann::json(label).dump() + "}}";
    };
    // Tabs and spaces may separate the parts of an expression, but a line break, a semicolon or
    // shell syntax makes it unsafe.
    const auto expression = [](const std::string& text) {
        return R"({"schemaVersion":2,"decision":"calculate","calculation":{"expression":)" + nlohmann::json(text).dump() + "}}";
    };
    const auto setting = [](const std::string& text) {
        return R"({"schemaVersion":2,"decision":"openSystemSetting","systemSetting":{"settingName":)" +
               nlohmann::json(text).dump() + "}}";
    };
    using E = IntentValidationError;
    struct Case {
        std::string text;
        std::optional<E> error;
    };
    // Where a limit is exact, rows sit on both sides of it: 512 characters in a name term pass and
    // 513 fail, 100 in a label pass and 101 fail. The characters are three bytes long, so counting
    // bytes would break the passing rows. Among control characters a tab is allowed in a name term
    // while a carriage return is not.
    const Case cases[] = {
        {names(5), std::nullopt},
        {names(6), E::field(Kind::tooManyValues, "suggestedNames", 6)},
        {terms({repeated("报", 512)}), std::nullopt},
        {terms({repeated("报", 513)}), E::field(Kind::fieldTooLong, "nameTerms")},
        {terms({"   "}), E::field(Kind::emptyField, "nameTerms")},
        {terms({"a\tb"}), std::nullopt},
        {terms({"a\rb"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"~report"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"a/b"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"a\\b"}), E::field(Kind::unsafeValue, "nameTerms")},
        // Control and format characters that would reorder or hide banner text.
        {terms({"gpj\u202Eexe"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"合\u200B同"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"a\u007Fb"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"a\u0085b"}), E::field(Kind::unsafeValue, "nameTerms")},
        {terms({"1", "2", "3", "4", "5", "6", "7", "8", "9"}), E::field(Kind::tooManyValues, "nameTerms", 9)},
        {extension("mp4"), std::nullopt},
        {extension("tar_gz"), std::nullopt},
        {extension("PDF"), std::nullopt},
        {extension(".pdf"), E::field(Kind::invalidExtension, ".pdf")},
        {extension("tar.gz"), E::field(Kind::invalidExtension, "tar.gz")},
        {extension("p df"), E::field(Kind::invalidExtension, "p df")},
        {extension(""), E::field(Kind::invalidExtension, "")},
        {extension("abcdefghijklm"), E::field(Kind::invalidExtension, "abcdefghijklm")},
        {extension("pdé"), E::field(Kind::invalidExtension, "pdé")},
        {bytes("0"), std::nullopt},
        {bytes("1000000000000000"), std::nullopt},
        {bytes("1000000000000001"), E::field(Kind::invalidByteCount, {}, 1000000000000001)},
        {bytes("-1"), E::field(Kind::invalidByteCount, {}, -1)},
        {vault(repeated("签", 100)), std::nullopt},
        {vault(repeated("签", 101)), E::field(Kind::fieldTooLong, "label")},
        {vault("a/b"), E::field(Kind::unsafeValue, "label")},
        {website(repeated("s", 65), "猫"), E::field(Kind::fieldTooLong, "website")},
        {website("知乎", repeated("q", 301)), E::field(Kind::fieldTooLong, "website")},
        {website("知乎", "JavaScript:alert(1)"), E::field(Kind::unsafeValue, "query")},
        {website("https://evil.example", "猫"), E::field(Kind::unsafeValue, "siteName")},
        {website("知乎", "/Users/me"), E::field(Kind::unsafeValue, "query")},
        {website("知乎", "猫"), std::nullopt},
        {expression("1 + 2\t* 3"), std::nullopt},
        {expression("$(rm -rf ~)"), E::field(Kind::unsafeValue, "expression")},
        {expression("1\n+2"), E::field(Kind::unsafeValue, "expression")},
        {expression("1;2"), E::field(Kind::unsafeValue, "expression")},
        {expression("HTTPS:x"), E::field(Kind::unsafeValue, "expression")},
        {setting(repeated("网", 81)), E::field(Kind::fieldTooLong, "settingName")},
        {setting("网络/高级"), E::field(Kind::unsafeValue, "settingName")},
    };
    for (const auto& c : cases) {
        auto decoded = read(c.text);
        // refusal gives nullopt both for an accepted reply and for a failure at another stage, so
        // a row without an error has to look at the decoded result itself.
        if (!c.error) {
            EXPECT_TRUE(decoded) << c.text;
        } else {
            EXPECT_EQ(refusal(c.text), c.error) << c.text;
        }
    }
    EXPECT_EQ(describe(E::field(Kind::tooManyValues, "suggestedNames", 6)), "意图字段数量超限：suggestedNames（6）。");
    EXPECT_EQ(describe(E::field(Kind::invalidExtension, ".pdf")), "不支持的文件扩展名：.pdf。");
}

TEST(IntentEnvelopeTest, RequestCheckCountsTrimmedCharacters) {
    const IntentSessionHintsV2 hints;
    // The text is valid here, so only the version can cause the refusal.
    EXPECT_EQ(validateRequest(3, "打开", hints).error(), IntentValidationError::count(Kind::unsupportedSchemaVersion, 3));
    // Spaces, line breaks and tabs are trimmed first, which leaves nothing and counts as empty.
    EXPECT_EQ(validateRequest(2, " \n\t", hints).error(), IntentValidationError::of(Kind::emptySourceText));
    // This text has 1004 characters, 1000 after trimming, and passes. Counting before the trim
    // would refuse it.
    EXPECT_TRUE(validateRequest(2, "  " + repeated("字", 1000) + "  ", hints));
    EXPECT_EQ(validateRequest(2, repeated("字", 1001), hints).error(),
              IntentValidationError::count(Kind::sourceTextTooLong, 1001));
    EXPECT_EQ(describe(IntentValidationError::count(Kind::sourceTextTooLong, 1001)), "意图输入超过长度限制：1001。");
}

// --- Mutation: every accepted envelope is sound, nothing crashes ---------

void collect(nlohmann::json& value, std::vector<nlohmann::json*>& out) {
    // The value itself goes in ahead of its children, so the root is always the first node and can
    // be replaced as a whole.
    out.push_back(&value);
    if (value.is_object() || value.is_array()) {
        // Iterating an object yields its values, so keys are not collected. The pointers lead into
        // the tree and hold only until the tree is changed.
        for (auto& child : value) collect(child, out);
    }
}

// Returns a copy, so mutating the result leaves the shared list alone. The list mixes wrong types,
// the largest signed and unsigned 64-bit integers, unsafe text, and valid names such as "folder"
// or "openTarget", which let some mutants get past decoding with a different meaning.
nlohmann::json hostileValue(std::mt19937& random) {
    static const std::vector<nlohmann::json> values = {
        nullptr, true, 0, -1, 2, 1.5, 9223372036854775807LL, 18446744073709551615ULL, "", " ", "报告 ",
        "\u202Egnp.exe", "a\u0000b", "\u200B报告", "\x1b[31m", std::string(5000, 'x'), "pdf", "PDF", ".pdf",
        "../etc", "~/x", "javascript:x", "$(id)", nlohmann::json::array(), nlohmann::json::object(),
        nlohmann::json::array({"a", 1}), "folder", "downloads", "search", "unsafeOutput", "openTarget"};
    return values[random() % values.size()];
}

// Covers only part of the text rules: not blank, no unsafe control characters, no slash or
// backslash. It does not look for a leading tilde.
bool safeText(const std::string& text) {
    return !trimmedIntentText(text).empty() && !containsUnsafeControl(text) && text.find('/') == std::string::npos &&
           text.find('\\') == std::string::npos;
}

// Restates the limits directly instead of relying on validated alone, so a rule dropped from
// validation would still show up here. The content is printed on failure so that the mutant can be
// replayed.
void expectSound(const IntentEnvelopeV2& e, const std::string& content) {
    EXPECT_EQ(e.schemaVersion, 2) << content;
    // Validation must accept what the reader let through when it is run a second time.
    EXPECT_TRUE(validated(e)) << content;
    if (e.application) {
        EXPECT_LE(e.application->suggestedNames.size(), 5u) << content;
        for (const auto& name : e.application->suggestedNames) EXPECT_TRUE(safeText(name)) << content;
    }
    if (e.file) {
        for (const auto& term : e.file->nameTerms) EXPECT_TRUE(safeText(term)) << content;
        for (const auto& extension : e.file->fileExtensions) {
            // The search goes byte by byte, so the UTF-8 bytes of a letter such as é fail it as
            // well.
            EXPECT_TRUE(!extension.empty() && extension.size() <= 12 &&
                        extension.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
                            std::string::npos)
                << content;
        }
        if (e.file->size) {
            EXPECT_TRUE(e.file->size->bytes >= 0 && e.file->size->bytes <= 1000000000000000) << content;
        }
    }
    if (e.compound) {
        EXPECT_TRUE(!e.compound->steps.empty() && e.compound->steps.size() <= 3) << content;
    }
    if (e.website) {
        EXPECT_FALSE(containsUnsafeControl(e.website->siteName)) << content;
        // Only the full "://" is looked for, so a query with a plain colon passes this check.
        EXPECT_EQ(e.website->query.find("://"), std::string::npos) << content;
    }
}

TEST(IntentEnvelopeTest, MutatedRepliesNeverGetThroughUnchecked) {
    // Each seed is valid on its own, with a different decision, and the loop takes them in turn:
    // round 6 uses the first one again.
    const std::vector<nlohmann::json> seeds = {
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"openTarget","file":{"nameTerms":["报告"],"objectKinds":["document"],"fileExtensions":["pdf"],"modifiedDate":"thisMonth","location":"downloads","size":{"comparison":"greaterThan","bytes":1024}}})"),
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"searchApplication","application":{"category":"calendar","suggestedNames":["GNOME Calendar"]}})"),
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"compoundTask","compound":{"steps":[{"kind":"search"},{"kind":"open"},{"kind":"copyPath"}]}})"),
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"websiteSearch","website":{"siteName":"知乎","query":"猫"}})"),
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"copyVaultItem","vault":{"kind":"homeAddress","label":"家"}})"),
        nlohmann::json::parse(R"({"schemaVersion":2,"decision":"ambiguous","reason":"ambiguousIntent"})"),
    };
    // The fixed seed makes each run repeat the same mutants. The draws use remainders because the
    // standard fixes the output of mt19937, while its distributions may differ between libraries.
    std::mt19937 random(20261216);
    int accepted = 0;
    for (int round = 0; round < 10000; ++round) {
        nlohmann::json value = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int steps = 1 + static_cast<int>(random() % 3);
        for (int step = 0; step < steps; ++step) {
            // Collected anew for each step, since the previous step may have replaced or moved the
            // nodes the old pointers led to.
            std::vector<nlohmann::json*> nodes;
            collect(value, nodes);
            nlohmann::json& target = *nodes[random() % nodes.size()];
            switch (random() % 5) {
            case 0: target = hostileValue(random); break;
            case 1:
                // "extra" is a key outside the protocol, while "reason" is a known one that may be
                // misplaced or hold a bad value.
                if (target.is_object()) target[random() % 2 ? "extra" : "reason"] = hostileValue(random);
                break;
            case 2:
                // Arrays grow by one element, which tests count limits and element types; objects
                // lose their first key in sorted order, such as decision in the last seed.
                if (target.is_array()) target.push_back(hostileValue(random));
                else if (target.is_object() && !target.empty()) target.erase(target.begin());
                break;
            // 200 nested arrays are far beyond the 32 levels that StrictJsonTest shows the strict
            // parser accepting.
            case 3: target = nlohmann::json::parse(std::string(200, '[') + "1" + std::string(200, ']')); break;
            default:
                // The appended x usually leaves the text valid, so some mutants are still
                // accepted; U+202E must make it unsafe.
                if (target.is_string()) target = target.get<std::string>() + (random() % 2 ? "\u202E" : "x");
                break;
            }
        }
        // Bytes are damaged only after dumping, because dump throws on strings that are not valid
        // UTF-8.
        std::string text = value.dump();
        // The extra one lets the cut fall anywhere from an empty text to the full length.
        if (random() % 4 == 0) text.resize(random() % (text.size() + 1));
        // An empty text has no byte to overwrite, and its size would make the remainder a division
        // by zero.
        if (random() % 6 == 0 && !text.empty()) text[random() % text.size()] = static_cast<char>(random() % 256);
        auto decoded = read(text);
        // A refused mutant needs no further check; it only has to come back without crashing.
        if (decoded) {
            ++accepted;
            expectSound(*decoded, text);
        }
    }
    for (const auto& seed : seeds) EXPECT_TRUE(read(seed.dump())) << seed.dump();
    // Without an accepted mutant, expectSound would never run and the test would pass without
    // proving anything.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace tavrin
