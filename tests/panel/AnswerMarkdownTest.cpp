// AI answers are untrusted: the renderer must escape everything the answer
// says and keep only https links.
#include "panel/AnswerMarkdown.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tavrin {
namespace {

TEST(AnswerMarkdown, RendersTheSafeSubsetAndEscapesTheRest) {
    struct Case {
        const char* markdown;
        const char* rich;
    };
    const Case cases[] = {
        {"plain", "<p>plain</p>"},
        {"<img src=x onerror=alert(1)>", "<p>&lt;img src=x onerror=alert(1)&gt;</p>"},
        {"<script>alert(1)</script>", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
        {"a & b \"q\"", "<p>a &amp; b &quot;q&quot;</p>"},
        {"**bold** and *it*", "<p><b>bold</b> and <i>it</i></p>"},
        {"snake_case_name", "<p>snake_case_name</p>"},
        {"`a *b* <c>`", "<p><code>a *b* &lt;c&gt;</code></p>"},
        {"line one\nline two", "<p>line one<br>line two</p>"},
        {"# 标题\n正文", "<p><b>标题</b></p><p>正文</p>"},
        {"- 一\n- 二", "<ul><li>一</li><li>二</li></ul>"},
        {"3. 三\n4. 四", "<ol start=\"3\"><li>三</li><li>四</li></ol>"},
        {"```sh\nrm -rf <x>\n\necho\n```", "<pre>rm -rf &lt;x&gt;\n\necho\n</pre>"},
        {"[docs](https://example.com/a?b=1&c=2)", "<p><a href=\"https://example.com/a?b=1&amp;c=2\">docs</a></p>"},
        {"[plain](http://example.com)", "<p>plain</p>"},
        {"[mail](mailto:a@b.c) [js](javascript:alert(1)) [rel](/etc/passwd)", "<p>mail js rel</p>"},
        {"[x](https://a.b/&quot;onclick)", "<p>x</p>"},
        {"![cat](https://a.b/cat.png)", "<p>cat</p>"},
        {"<https://a.b/x> and <http://a.b>",
         "<p><a href=\"https://a.b/x\">https://a.b/x</a> and http://a.b</p>"},
        {"&lt;b&gt;", "<p>&amp;lt;b&amp;gt;</p>"},
    };
    for (const Case& c : cases) EXPECT_EQ(renderAnswerMarkdown(c.markdown), c.rich) << c.markdown;
    EXPECT_EQ(renderAnswerMarkdown("[d](https://a.b)", "#1c59b8"),
              "<p><a href=\"https://a.b\" style=\"color:#1c59b8\">d</a></p>");
}

TEST(AnswerMarkdown, PathologicalAnswersStayEscaped) {
    std::string brackets;
    for (int i = 0; i < 5000; ++i) brackets += "[<(";
    EXPECT_EQ(renderAnswerMarkdown(brackets).find("<(") , std::string::npos);
    const std::string rendered = renderAnswerMarkdown(brackets);
    EXPECT_EQ(rendered.substr(0, 3), "<p>");
    EXPECT_EQ(rendered.substr(3, rendered.size() - 7).find('<'), std::string::npos);
    EXPECT_LT(renderAnswerMarkdown(std::string(20000, '*') + "x").size(), 100000u);  // linear, bounded
}

// Streaming piece by piece gives what rendering the whole answer gives,
// while each update parses only the open end.
TEST(AnswerMarkdown, StreamingRendersOnlyTheNewEnd) {
    std::string answer;
    for (int i = 0; i < 40; ++i) {
        answer += "## 第 " + std::to_string(i) + " 节\n\n一段 **重点** 文字，见 [手册](https://example.com/" +
                  std::to_string(i) + ")。\n\n```\ncode line\n\nmore code\n```\n\n- 甲\n- 乙\n\n";
    }
    AnswerMarkdownRenderer renderer;
    std::size_t largestParse = 0;
    for (std::size_t at = 0; at < answer.size(); at += 7) {
        renderer.render(std::string_view(answer).substr(0, at));
        largestParse = std::max(largestParse, renderer.lastParsedBytes());
    }
    EXPECT_EQ(renderer.render(answer), renderAnswerMarkdown(answer));
    EXPECT_LT(largestParse, 200u) << "an update parses the open block, not the answer";
    // Anything but growth renders afresh.
    EXPECT_EQ(renderer.render("*new*"), "<p><i>new</i></p>");
}

// Streamed piece by piece, an answer renders at every step as its text so
// far renders whole, including what reaches across blocks: link references
// defined before or after their use, and lists made loose by a later item.
TEST(AnswerMarkdown, StreamingEqualsRenderingTheWholeText) {
    const char* answers[] = {
        "见 [手册][m] 和 [指南]。\n\n第二段。\n\n[m]: https://example.com/manual\n[指南]: https://example.com/guide\n",
        "[m]: https://example.com/manual\n\n开头。\n\n后面引用 [手册][m]。\n",
        "- 甲\n\n- 乙\n\n结尾段落。\n",
        "1. 安装\n\n2. 合并\n\n   ```\n   qpdf --empty\n\n   ```\n\n3. 完成\n",
        "```\n[m]: not a definition\n\n```\n\n[m]\n",
        "> 引用\n\n> 另一段\n\n* 项\n\n  续行\n",
        // A definition inside a quote reaches the paragraph above it.
        "见 [手册][m]。\n\n> [m]: https://example.com/a\n\n后文。\n",
        // A shorter fence line inside a longer fence is code, not its end.
        "````\n```\n\n不是正文\n```\n\n仍是代码\n````\n\n正文\n",
        "~~~~\r\n~~~\r\n\r\n代码\r\n~~~~~\r\n\r\n正文\r\n",
        // A fence line in a list item, then one in the first column.
        "- 项\n  ```\n\n```\n甲\n\n乙\n```\n\n丙\n",
    };
    for (const char* answer : answers) {
        const std::string_view whole(answer);
        for (const std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{13}}) {
            AnswerMarkdownRenderer renderer;
            for (std::size_t at = step; at < whole.size(); at += step) {
                const std::string_view prefix = whole.substr(0, at);
                ASSERT_EQ(renderer.render(prefix), renderAnswerMarkdown(prefix)) << "step " << step << ": " << prefix;
            }
            EXPECT_EQ(renderer.render(whole), renderAnswerMarkdown(whole)) << answer;
        }
    }
}

// Random answers built from what reaches across blocks (fences of both marks
// and several lengths with shorter fence lines inside, quotes, link
// reference definitions at every level, lists with fences and loose items,
// LF, CR LF and lone CR line ends): streamed a byte at a time, every prefix
// renders as it renders whole, and so does the finished answer.
std::string randomAnswer(std::mt19937& random) {
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const char* const endings[] = {"\n", "\r\n", "\r"};
    const int endingChoice = pick(4);  // one ending for the whole answer, or a mix
    const auto eol = [&] { return std::string(endings[endingChoice < 3 ? endingChoice : pick(3)]); };
    const auto fence = [&](char mark, int length, int indent) {
        return std::string(static_cast<std::size_t>(indent), ' ') + std::string(static_cast<std::size_t>(length), mark);
    };
    const char* const words[] = {"见 [手册][m]。", "**重点**", "[站](https://example.com/s)", "文字", "`code`", "[m]"};
    std::string answer;
    const int blocks = 2 + pick(6);
    for (int block = 0; block < blocks; ++block) {
        switch (pick(7)) {
        case 0:  // a paragraph
            for (int i = 0, lines = 1 + pick(2); i < lines; ++i) answer += std::string(words[pick(6)]) + words[pick(6)] + eol();
            break;
        case 1: {  // a fence, sometimes left open, with shorter and other fence lines inside
            const char mark = pick(2) ? '`' : '~';
            const int length = 3 + pick(3);
            answer += fence(mark, length, pick(4)) + (pick(3) == 0 ? "sh" : "") + eol();
            for (int i = 0, lines = pick(5); i < lines; ++i) {
                switch (pick(4)) {
                case 0: answer += fence(mark, 3 + pick(length - 2), pick(4)) + eol(); break;
                case 1: answer += fence(mark == '`' ? '~' : '`', 3 + pick(3), 0) + eol(); break;
                case 2: answer += eol(); break;
                default: answer += std::string(words[pick(6)]) + eol(); break;
                }
            }
            if (pick(5) != 0) answer += fence(mark, length + pick(2), pick(4)) + eol();
            break;
        }
        case 2:  // a quote, with a definition or a fence inside
            answer += pick(4) == 0 ? "> [m]: https://example.com/q" + eol() : "> " + fence('`', 3, 0) + eol() + ">" + eol();
            answer += "> " + std::string(words[pick(6)]) + eol();
            break;
        case 3:  // now and then a definition, at the outermost level or in a list item
            answer += (pick(4) == 0 ? "[m]: https://example.com/d" : pick(4) == 0 ? "- [m]: https://example.com/l" : "## 标题") + eol();
            break;
        case 4:  // a list, its items loose or tight, with a fence or a nested item inside
            for (int i = 0, items = 1 + pick(3); i < items; ++i) {
                answer += (pick(2) ? "- " : std::to_string(i + 1) + ". ") + words[pick(6)] + eol();
                if (pick(2)) answer += eol();
                switch (pick(3)) {
                case 0: answer += "   " + fence('`', 3, 0) + eol() + "   甲" + eol() + eol() + "   " + fence('`', 3, 0) + eol(); break;
                case 1: answer += "  - 子项" + eol(); break;
                default: break;
                }
            }
            break;
        case 5: answer += "    缩进代码" + eol(); break;
        default: break;
        }
        answer += eol();
    }
    return answer;
}

TEST(AnswerMarkdown, StreamedRandomAnswersRenderAsWholeAtEveryPrefix) {
    std::mt19937 random(20261218);
    for (int n = 0; n < 300; ++n) {
        const std::string answer = randomAnswer(random);
        AnswerMarkdownRenderer renderer;
        for (std::size_t at = 1; at <= answer.size(); ++at) {
            const std::string_view prefix = std::string_view(answer).substr(0, at);
            ASSERT_EQ(renderer.render(prefix), renderAnswerMarkdown(prefix)) << "answer " << n << ", prefix:\n" << prefix;
        }
        EXPECT_EQ(renderer.renderFinished(answer), renderAnswerMarkdown(answer)) << answer;
    }
}

TEST(AnswerMarkdown, OnlyHttpsLinksOpen) {
    EXPECT_TRUE(isOpenableLink("https://example.com/a"));
    EXPECT_TRUE(isOpenableLink("HtTpS://example.com"));
    for (const char* refused : {"http://example.com", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
                                "/relative", "example.com", "", "https://exa mple.com"}) {
        EXPECT_FALSE(isOpenableLink(refused)) << refused;
    }
}

}  // namespace
}  // namespace tavrin
