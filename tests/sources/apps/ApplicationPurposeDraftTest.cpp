/*
 * Checks how raw text becomes a purpose draft and how a session keeps the drafts it asked for.
 * Titles, phrases, application names and whole model replies go in as plain text and come out
 * cleaned or as an error. The session gives each request a Uuid and takes a draft or failure only
 * with the Uuid and application id of the request still running.
 */
#include "sources/apps/ApplicationPurposeDraft.h"
#include "sources/apps/ApplicationPurposeDraftSession.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Kind = ApplicationPurposeError::Kind;

TEST(ApplicationPurposeDraft, ValidatesTitlesAndKeepsTheFirstFourDistinctPhrases) {
    const auto draft = ApplicationPurposeDraft::validated(
        "  记笔记和整理知识 \n", {"记 笔 记", "记笔记", "a", "看PDF", "打开www.example", "听歌", "写作", "修图"});
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->purposeTitle, "记笔记和整理知识");
    EXPECT_EQ(draft->phrases, (std::vector<std::string>{"记 笔 记", "看PDF", "听歌", "写作"}));

    std::string twentyOne;
    for (int i = 0; i < 21; ++i) twentyOne += "字";
    struct Case {
        std::string title;
        std::vector<std::string> phrases;
        bool valid;
    };
    // A refused phrase costs only itself; the draft fails when none is left, as with x, http链接,
    // C:\path and a:b. The full-width colon passes where the ASCII one does not.
    const Case cases[] = {
        {"网页浏览", {"上网"}, true},
        {"网", {"上网"}, false},
        {twentyOne, {"上网"}, false},
        {"打开文件的工具", {"上网"}, false},
        {"a/b title", {"上网"}, false},
        {"title", {"x", "http链接", "C:\\path", "a:b"}, false},
        {"title", {"时间：现在"}, true},
        {"TITLE www.", {"上网"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationPurposeDraft::validated(c.title, c.phrases).has_value(), c.valid) << c.title;
    }
    EXPECT_EQ(ApplicationPurposeDraft::validated("网页浏览", {"x"}).error().kind, Kind::invalidResponse);
}

TEST(ApplicationPurposeDraft, ChecksApplicationNamesBeforeSending) {
    const std::string eighty(80, 'a');
    struct Case {
        std::string name;
        bool valid;
    };
    // 80 characters pass and 81 do not. U+2028 is a line separator and is refused like a newline.
    const Case cases[] = {
        {"  微信  ", true},   {eighty, true},          {eighty + "a", false}, {"   ", false},
        {"we\nchat", false},  {"we\u2028chat", false}, {"a/b", false},        {"HTTPS site", false},
    };
    for (const Case& c : cases) {
        const auto name = ApplicationPurposeDraft::validatedApplicationName(c.name);
        EXPECT_EQ(name.has_value(), c.valid) << c.name;
        if (!name) {
            EXPECT_EQ(describe(name.error()), "这个应用名称不能用于补用途。");
        }
    }
    EXPECT_EQ(ApplicationPurposeDraft::validatedApplicationName("  微信  "), "微信");
}

TEST(ApplicationPurposeDraft, ParsesOnlyTheExactReplyObject) {
    const auto draft = ApplicationPurposeDraft::parseModelReply(
        "好的：\n```json\n{\"title\":\"记笔记和整理知识\",\"phrases\":[\"记笔记\",\"做笔记\"]}\n```\n希望有帮助");
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(*draft, (ApplicationPurposeDraft{"记笔记和整理知识", {"记笔记", "做笔记"}}));

    struct Case {
        const char* reply;
        Kind kind;
    };
    // A missing object, an extra or absent key and a wrong type are invalidResponse; malformedJSON
    // is for braces whose content does not parse. The number 3 fails its whole reply, although a
    // valid phrase stands beside it.
    const Case cases[] = {
        {"no braces", Kind::invalidResponse},
        {"} backwards {", Kind::invalidResponse},
        {"{\"id\":1,\"title\":\"记笔记\",\"phrases\":[\"记笔记\"]}", Kind::invalidResponse},
        {"{\"title\":\"记笔记\"}", Kind::invalidResponse},
        {"{\"title\":5,\"phrases\":[\"记笔记\"]}", Kind::invalidResponse},
        {"{\"title\":\"记笔记\",\"phrases\":[\"记笔记\",3]}", Kind::invalidResponse},
        {"{\"title\":\"记笔记\",\"phrases\":[\"a\"]}", Kind::invalidResponse},
        {"{title: 记笔记}", Kind::malformedJSON},
    };
    for (const Case& c : cases) {
        const auto parsed = ApplicationPurposeDraft::parseModelReply(c.reply);
        ASSERT_FALSE(parsed.has_value()) << c.reply;
        EXPECT_EQ(parsed.error().kind, c.kind) << c.reply;
    }
    EXPECT_EQ(describe(ApplicationPurposeError::invalidResponse()), "模型服务返回了无法识别的响应。");
}

TEST(ApplicationPurposeDraftSession, DropsLateAndForeignReplies) {
    ApplicationPurposeDraftSession session;
    const ApplicationPurposeDraft draft{"记笔记", {"记笔记"}};
    const Uuid first = session.beginRequest("app:a");
    // Asking again replaces the first request, so its Uuid is late from here on although the id
    // still matches.
    const Uuid second = session.beginRequest("app:a");
    EXPECT_TRUE(session.isRequesting());
    EXPECT_FALSE(session.acceptDraft(draft, "app:a", first));
    EXPECT_FALSE(session.acceptDraft(draft, "app:b", second));
    EXPECT_FALSE(session.failRequest(first, "app:a"));
    EXPECT_TRUE(session.isRequesting());
    EXPECT_TRUE(session.acceptDraft(draft, "app:a", second));
    EXPECT_FALSE(session.isRequesting());
    EXPECT_EQ(session.drafts.at("app:a"), draft);

    const Uuid third = session.beginRequest("app:b");
    EXPECT_TRUE(session.failRequest(third, "app:b"));
    EXPECT_FALSE(session.isRequesting());
    EXPECT_EQ(session.drafts.size(), 1u);
    // A new request drops the draft held for its own id; the one for app:b had left that of app:a
    // in place.
    session.beginRequest("app:a");
    EXPECT_TRUE(session.drafts.empty());
}

}  // namespace
}  // namespace tavrin
