// AI answers are untrusted: the renderer must escape everything the answer
// says and keep only https links.
#include "panel/InlineMarkdown.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin {
namespace {

TEST(InlineMarkdown, RendersInlineSyntaxAndEscapesTheRest) {
    struct Case {
        const char* markdown;
        const char* rich;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"a & b \"q\"", "a &amp; b &quot;q&quot;"},
        {"**bold** and *it* and __b__ and _i_", "<b>bold</b> and <i>it</i> and <b>b</b> and <i>i</i>"},
        {"snake_case_name", "snake_case_name"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"**<b>x</b>**", "<b>&lt;b&gt;x&lt;/b&gt;</b>"},
        {"`a *b* <c>`", "a *b* &lt;c&gt;"},
        {"\\*not\\*", "*not*"},
        {"line one\nline  two", "line one<br>line &nbsp;two"},
        {"**unclosed", "**unclosed"},
        {"[docs](https://example.com/a?b=1&c=2)", "<a href=\"https://example.com/a?b=1&amp;c=2\">docs</a>"},
        {"[Docs](HTTPS://Example.com \"title\")", "<a href=\"HTTPS://Example.com\">Docs</a>"},
        {"[plain](http://example.com)", "plain"},
        {"[mail](mailto:a@b.c) [rel](/etc/passwd) [js](javascript:alert(1))", "mail rel js"},
        {"[**strong** link](https://a.b)", "<a href=\"https://a.b\"><b>strong</b> link</a>"},
        {"[a\"b](https://a.b/\"onclick=x)", "a&quot;b"},
        {"<https://a.b/x> and <http://a.b>", "<a href=\"https://a.b/x\">https://a.b/x</a> and http://a.b"},
        {"[no target]", "[no target]"},
    };
    for (const Case& c : cases) EXPECT_EQ(renderInlineMarkdown(c.markdown), c.rich) << c.markdown;
    // The optional second argument puts a colour on the link; without it, as in the rows above,
    // the tag has no style attribute.
    EXPECT_EQ(renderInlineMarkdown("[d](https://a.b)", "#1c59b8"), "<a href=\"https://a.b\" style=\"color:#1c59b8\">d</a>");
}

TEST(InlineMarkdown, PathologicalAnswersStayLiteralAndEscaped) {
    const std::string stars(20000, '*');
    // A renderer that recursed for each star, or searched the rest of the text again for each,
    // would show it here as a crash or a very long run.
    EXPECT_EQ(renderInlineMarkdown(stars), stars);
    std::string brackets;
    for (int i = 0; i < 5000; ++i) brackets += "[<(";
    const std::string rendered = renderInlineMarkdown(brackets);
    // Nothing here closes, so no tag of the renderer's own is expected either, and the 5000 "<"
    // must all be gone.
    EXPECT_EQ(rendered.find('<'), std::string::npos) << "every angle bracket of the answer is escaped";
    std::string nested;
    for (int i = 0; i < 50; ++i) nested += "[*";
    nested += "x";
    // Asks only that the text inside fifty unclosed levels survives, not how the brackets around
    // it are shown.
    EXPECT_NE(renderInlineMarkdown(nested).find('x'), std::string::npos);
    EXPECT_EQ(renderInlineMarkdown(std::string("\xff\xfe<")), "\xff\xfe&lt;") << "bytes that are not UTF-8 pass through";
}

TEST(InlineMarkdown, OnlyHttpsLinksOpen) {
    EXPECT_TRUE(isOpenableLink("https://example.com/a"));
    EXPECT_TRUE(isOpenableLink("HtTpS://example.com"));
    // The refused ones include targets with no scheme at all, the empty string, and an https
    // address with a space in its host.
    for (const char* refused : {"http://example.com", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c",
                                "/relative", "example.com", "", "https://exa mple.com"}) {
        EXPECT_FALSE(isOpenableLink(refused)) << refused;
    }
}

}  // namespace
}  // namespace tavrin
