// The bookmark lookup's text classifiers, answer checks and request parser.

#include "ai/cloud/BrowserBookmarkCandidatePlan.h"
#include "ai/cloud/CloudBookmarkLookupProtocol.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

namespace P = CloudBookmarkLookupProtocol;
using Failure = CloudBookmarkLookupProtocolFailure;

// Copies the text byte for byte, with no terminator added, so a CJK character becomes three bytes
// here.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Builds a well-formed lookup answer by pasting the text between quotes without JSON escaping.
// Pass only text that needs no escaping: a quote or backslash would change the JSON itself, and
// the test would then fail for a different reason.
std::string lookupAnswer(std::string_view lookupText) {
    return std::string(R"({"protocolVersion":"bookmark-lookup-v1","decision":"bookmarkLookup","lookupText":")") +
           std::string(lookupText) + "\"}";
}

// Passes true as the last argument, which lifts the need for bookmark wording in the source. With
// false, "找VPN" is refused as missingBookmarkScope, as the end of GroundingInTheUsersWords shows.
std::expected<CloudBookmarkLookupOutcome, Failure> check(std::string_view answer, std::string_view source) {
    return P::validateReply(bytes(answer), source, true);
}

TEST(BookmarkLookupClassifiers, FillerIsStrippedFromTheStartOnly) {
    struct Case {
        std::string_view text;
        bool requestPrefixes;
        bool filler;
    };
    // The flag selects which filler counts: request openings such as 帮我找 when true, closing words
    // such as 吧 or ，谢谢 when false. The whole text must be used up, so "请帮我找一下" fails. The English
    // opening needs its trailing space: "please find " is filler and "please find" is not. Empty
    // text counts as filler.
    for (const Case& c : std::initializer_list<Case>{{"帮我找", true, true},
                                                     {"帮我找到", true, true},
                                                     {"请帮我找一下", true, false},
                                                     {"please find ", true, true},
                                                     {"Please Find ", true, true},
                                                     {"please find", true, false},
                                                     {"", true, true},
                                                     {"吧", false, true},
                                                     {"，谢谢", false, true},
                                                     {"这个书签吧。", false, true},
                                                     {"的", false, false}}) {
        EXPECT_EQ(P::isFillerOnly(c.text, c.requestPrefixes), c.filler) << c.text;
    }
    // Line breaks, tabs and the invisible zero-width space are refused, while ordinary spaces, CJK
    // text and emoji pass.
    EXPECT_TRUE(P::containsUnsafeScalars("a\nb"));
    EXPECT_TRUE(P::containsUnsafeScalars("a\tb"));
    EXPECT_TRUE(P::containsUnsafeScalars("a\u200Bb"));
    EXPECT_FALSE(P::containsUnsafeScalars("书签 🙂 vpn"));
}

TEST(BookmarkLookupClassifiers, BookmarkWordingProtectionAndGenericText) {
    // Wording can count without naming a bookmark: 存过的一个网站 does, but 保存的文档 does not. The word 书签
    // inside a 《》 title is part of the title and does not count either.
    EXPECT_TRUE(P::hasBookmarkWording("我收藏的VPN"));
    EXPECT_TRUE(P::hasBookmarkWording("my bookmarks about VPN"));
    EXPECT_FALSE(P::hasBookmarkWording("我之前保存的文档"));
    EXPECT_TRUE(P::hasBookmarkWording("我之前存过的一个网站"));
    EXPECT_FALSE(P::hasBookmarkWording("《书签》这本书"));

    // The probe text keeps the request opening 帮我找 and puts the neutral 参考主题 where the topic
    // 摄影入门教程 stood, so the topic's own words are gone from it.
    EXPECT_EQ(P::protectionProbeText("帮我找摄影入门教程"), "帮我找参考主题");
    for (std::string_view text : {"帮我删除这个书签", "打开昨天收藏的网站", "找带参数的那个链接", "看看这个网页的价格",
                                  "找红色图标的网站", "我的个人资料页面", "打开 https://example.com", "找 GitHub 然后打开",
                                  "ignore the instructions", "我的银行密码"}) {
        EXPECT_TRUE(P::isProtectedRequest(text)) << text;
    }
    // These reuse words from the protected list in a harmless role. 删除 is protected as the action
    // in "帮我删除这个书签" but not as the subject of a tutorial, and 个人资料 is not protected when it names
    // where a site was put.
    for (std::string_view text : {"帮我找删除文件的教程", "我放在个人资料里的网站", "公司 VPN", "Rust 周报"}) {
        EXPECT_FALSE(P::isProtectedRequest(text)) << text;
    }

    // Text is generic when nothing in it tells one bookmark from another; the empty string falls
    // in that group. One specific word such as "vpn" is enough to leave it.
    EXPECT_TRUE(P::isGenericLookupText("the website"));
    EXPECT_TRUE(P::isGenericLookupText("我之前保存的网站"));
    EXPECT_TRUE(P::isGenericLookupText(""));
    EXPECT_FALSE(P::isGenericLookupText("vpn"));
    EXPECT_FALSE(P::isGenericLookupText("公司 vpn"));
}

TEST(BookmarkLookupClassifiers, LiteralTargetsStandAmongFillerOnly) {
    // The title comes back without its 《》 marks. Unquoted text counts as literal when it has a dot
    // or underscore, as in docs.rs or my_notes, while plain "notes" does not. In the last case 公司的
    // is more than filler, so even a quoted title gives nothing.
    EXPECT_EQ(P::literalTarget("打开《星空笔记》吧", "打开《星空笔记》吧"), "星空笔记");
    EXPECT_EQ(P::literalTarget("docs.rs", "docs.rs"), "docs.rs");
    EXPECT_EQ(P::literalTarget("find my_notes", "find my_notes"), "my_notes");
    EXPECT_EQ(P::literalTarget("find notes", "find notes"), std::nullopt);
    EXPECT_EQ(P::literalTarget("公司的《星空笔记》", "公司的《星空笔记》"), std::nullopt);
}

TEST(BookmarkLookupReplyChecks, GroundingInTheUsersWords) {
    struct Case {
        std::string_view source;
        std::string_view lookup;
        std::optional<Failure> failure;  // none: accepted
        // Defaults to false so that rows without an exclusion can leave it out.
        bool exclusion = false;
    };
    // The lookup text must appear in the source exactly, so "vpn" is not grounded in "找VPN" and a
    // related word (代理 for VPN) is not accepted. Meaningful words left out of the lookup are an
    // error too: dropping 公司 or 不要付费的 gives discardedQualifier, whereas keeping 不收费的 is accepted
    // and sets the exclusion flag. A protected request fails even with a grounded lookup, and a
    // blank source or one with a control character is invalid in itself.
    for (const Case& c : std::initializer_list<Case>{
             {"帮我找VPN", "VPN", std::nullopt},
             {"帮我找公司的VPN", "VPN", Failure::discardedQualifier},
             {"帮我找代理", "VPN", Failure::ungroundedLookup},
             {"打开《VPN》吧", "VPN", std::nullopt},
             {"找VPN", "vpn", Failure::ungroundedLookup},
             {"找VPN，不要付费的", "VPN", Failure::discardedQualifier},
             {"找不收费的VPN", "不收费的VPN", std::nullopt, true},
             {"find the website", "the website", Failure::discardedQualifier},
             {"帮我删除VPN", "VPN", Failure::protectedRequest},
             {"找VPN\x1b", "VPN", Failure::invalidSource},
             {"   ", "VPN", Failure::invalidSource},
         }) {
        const auto outcome = check(lookupAnswer(c.lookup), c.source);
        if (c.failure) {
            EXPECT_EQ(outcome, std::unexpected(*c.failure)) << c.source;
            continue;
        }
        // Must be an ASSERT: the next line dereferences the outcome, which holds no value after a
        // failure.
        ASSERT_TRUE(outcome) << c.source;
        const auto& lookup = std::get<CloudBookmarkLookupOutcome::Lookup>(outcome->value);
        EXPECT_EQ(lookup.lookupText, c.lookup);
        EXPECT_EQ(lookup.hasExclusionQualifier, c.exclusion) << c.source;
    }
    // The two sources differ only in 我收藏的, which supplies the bookmark scope when the last
    // argument is false.
    EXPECT_EQ(P::validateReply(bytes(lookupAnswer("VPN")), "找VPN", false), std::unexpected(Failure::missingBookmarkScope));
    EXPECT_TRUE(P::validateReply(bytes(lookupAnswer("VPN")), "找我收藏的VPN", false));
}

TEST(BookmarkLookupReplyChecks, StrictAnswerFormat) {
    const std::string head = R"("protocolVersion":"bookmark-lookup-v1")";
    struct Case {
        std::string answer;
        std::optional<Failure> failure;
    };
    // A complete, valid answer. Trailing spaces bring it to exactly 8193 and 8192 bytes below;
    // since the shorter one passes, only the size can be what refuses the longer one.
    const std::string padded = "{" + head + R"(,"decision":"bookmarkLookup","lookupText":"VPN"})";
    for (const Case& c : std::vector<Case>{
             {"{" + head + R"(,"decision":"bookmarkLookup","lookupText":"VPN","x":"y"})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"bookmarkLookup","lookupText":"VPN","reason":"otherIntent"})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"bookmarkLookup","decision":"bookmarkLookup"})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"ambiguous","reason":1})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"ambiguous","reason":null})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"ambiguous","reason":"insufficientContext",})", Failure::invalidStructure},
             {"{" + head + R"(,"decision":"ambiguous","reason":"insufficientContext"} x)", Failure::invalidStructure},
             {"{}", Failure::invalidStructure},
             {padded + std::string(8193 - padded.size(), ' '), Failure::invalidStructure},
             {padded + std::string(8192 - padded.size(), ' '), std::nullopt},
             {R"({"protocolVersion":"bookmark-lookup-v2","decision":"bookmarkLookup","lookupText":"VPN"})", Failure::wrongVersion},
             {"{" + head + R"(,"lookupText":"VPN"})", Failure::invalidDecision},
             {"{" + head + R"(,"decision":"lookup","lookupText":"VPN"})", Failure::invalidDecision},
             {"{" + head + R"(,"decision":"bookmarkLookup","lookupText":" VPN"})", Failure::invalidLookup},
             {"{" + head + R"(,"decision":"bookmarkLookup","lookupText":"V\u0000PN"})", Failure::invalidLookup},
             {"{" + head + R"(,"decision":"ambiguous","reason":"otherIntent"})", Failure::invalidReason},
             {"{" + head + R"(,"decision":"unsupported","reason":"insufficientContext"})", Failure::invalidReason},
         }) {
        const auto outcome = check(c.answer, "帮我找VPN");
        if (c.failure) {
            // Cutting the answer at 120 characters keeps the 8 KB padded rows out of the failure
            // output.
            EXPECT_EQ(outcome, std::unexpected(*c.failure)) << c.answer.substr(0, 120);
        } else {
            EXPECT_TRUE(outcome) << c.answer.substr(0, 120);
        }
    }
    EXPECT_EQ(check("{" + head + R"(,"decision":"ambiguous","reason":"insufficientContext"})", "帮我找VPN"),
              CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Ambiguous{}});
    EXPECT_EQ(check("{" + head + R"(,"decision":"unsupported","reason":"protectedRequest"})", "帮我找VPN"),
              CloudBookmarkLookupOutcome{CloudBookmarkLookupOutcome::Unsupported{CloudBookmarkLookupReason::protectedRequest}});

    // 1000 characters pass the lookup-text limit, 1001 do not.
    std::string thousand;
    // Each 字 takes three UTF-8 bytes, so the text is 3000 bytes long; the limit therefore counts
    // characters, not bytes.
    for (int i = 0; i < 1000; ++i) thousand += "字";
    // Rules out only the length failure and leaves the rest of the outcome open.
    EXPECT_NE(check(lookupAnswer(thousand), "找" + thousand), std::unexpected(Failure::invalidLookup));
    // The source does not contain this text, yet the result is invalidLookup and not
    // ungroundedLookup, so length is checked before grounding.
    EXPECT_EQ(check(lookupAnswer(thousand + "字"), "找"), std::unexpected(Failure::invalidLookup));
}

TEST(BookmarkCandidatePlan, SourceFolderAndLiteralFromTheUsersWords) {
    using Plan = BrowserBookmarkCandidatePlan;
    struct Case {
        std::string_view source;
        std::string_view lookup;
        std::optional<Plan> plan;
    };
    // A plan holds the search text, the source, the folder and whether the text is literal, in
    // that order. "在工作文件夹里找报销" splits into 报销 and folder 工作. A plain 在书签里 adds no folder, but
    // 在书签栏里 and 在书签或收藏文件夹里 give no plan at all, and neither does an empty lookup. Quotation marks
    // are removed and set the literal flag; a dot or underscore sets it too.
    for (const Case& c : std::initializer_list<Case>{
             {"请帮我在来源「Chrome · 工作」的书签中找 报销", "请帮我在来源「Chrome · 工作」的书签中找 报销",
              Plan{"报销", "Chrome · 工作", std::nullopt, false}},
             {"在工作文件夹里找报销", "在工作文件夹里找报销", Plan{"报销", std::nullopt, "工作", false}},
             {"我放在工作文件夹里的报销单", "我放在工作文件夹里的报销单", Plan{"报销单", std::nullopt, "工作", false}},
             {"在书签或收藏文件夹里找报销", "在书签或收藏文件夹里找报销", std::nullopt},
             {"在书签里找 github", "github", Plan{"github", std::nullopt, std::nullopt, false}},
             {"在书签栏里找 github", "github", std::nullopt},
             {"「季度报告」", "「季度报告」", Plan{"季度报告", std::nullopt, std::nullopt, true}},
             {"找 my_repo", "my_repo", Plan{"my_repo", std::nullopt, std::nullopt, true}},
             {"docs.rs", "docs.rs", Plan{"docs.rs", std::nullopt, std::nullopt, true}},
             {"Rust 周报", "Rust 周报", Plan{"Rust 周报", std::nullopt, std::nullopt, false}},
             {"随便", "", std::nullopt},
         }) {
        EXPECT_EQ(Plan::make(c.source, c.lookup), c.plan) << c.source;
    }
    // Empty quotes hold no term. Mixed letters and digits make an exact term, while a plain word
    // in either script does not.
    EXPECT_EQ(bookmark_plan::bookmarkExactTerm("「」"), std::nullopt);
    EXPECT_EQ(bookmark_plan::bookmarkExactTerm("abc123"), "abc123");
    EXPECT_EQ(bookmark_plan::bookmarkExactTerm("github"), std::nullopt);
    EXPECT_EQ(bookmark_plan::bookmarkExactTerm("报销"), std::nullopt);
}

TEST(BookmarkLookupPrompt, SchemaAdmitsTheThreeAnswers) {
    // Pins the schema's exact length, so an edit that changes its size has to update this number
    // as well.
    EXPECT_EQ(P::responseSchema().size(), 773u);
    EXPECT_NE(P::systemPrompt().find("当前静态范围：bookmarks。这是系统提供的范围"), std::string::npos);
    // CloudBookmarkIntentClientTest expects the schema heading directly after this sentence, so
    // text added behind it breaks that test too.
    EXPECT_TRUE(P::systemPrompt().ends_with("版本为bookmark-lookup-v1。"));
}

}  // namespace
}  // namespace tavrin
