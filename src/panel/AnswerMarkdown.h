#pragma once
// An AI answer as the conversation draws it.
//
// The answer is untrusted Markdown. It is parsed by md4c (CommonMark, raw
// HTML switched off, so "<script>" is text) and written out in the small
// rich-text subset the view draws: paragraphs, line breaks, headings (as
// bold lines), bullet and numbered lists, block quotes (indented), emphasis,
// strong emphasis, code spans and fenced or indented code blocks (both as
// their text, monospaced blocks in <pre>), and links. Every character that
// comes from the answer is escaped, so the answer can never add markup.
// A link is kept only when its address reads under the strict URL parser
// with the scheme "https" and holds no entity; any other link, every image
// (its description stays as text) and every other construct keep only their
// text. Nothing here loads anything.
//
// Streaming. `AnswerMarkdownRenderer` renders an answer that grows at its
// end without parsing it all again for every piece: the blocks before a line
// that starts fresh at the answer's outermost level (after a blank line, in
// the first column, no list item, outside every fence there) cannot change
// any more, so they are rendered once and kept; each update parses only what
// was added to them plus the still-open end. Fences are told apart by their
// mark and length (a shorter fence line inside a longer fence is text), and
// a fence line that may lie inside a list item is followed both ways until
// the two readings agree. A link reference definition reaches blocks on both
// sides of it, wherever it stands (in a quote, in a list item), so an answer
// that may hold one is rendered whole. Either way the rendering of a grown
// answer equals rendering its whole text once. A change that is not growth
// renders afresh, and a finished answer is rendered whole once.
//
// Cost: md4c is linear in its input; an update costs the open tail plus the
// newly closed blocks. Pure; a renderer is used by one thread at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// The whole answer in the view's rich-text subset; links drawn in
// `linkColor` ("#rrggbb", the program's own colour) when one is given.
std::string renderAnswerMarkdown(std::string_view text, std::string_view linkColor = {});

// Whether a link may be opened: it reads under the strict URL parser and its
// scheme, lower-cased, is "https".
bool isOpenableLink(std::string_view url);

class AnswerMarkdownRenderer {
public:
    explicit AnswerMarkdownRenderer(std::string linkColor = {}) : linkColor_(std::move(linkColor)) {}

    // The rendering of `text`; cheap when `text` extends the previous one.
    const std::string& render(std::string_view text);
    // The rendering of the answer's final `text`, parsed whole (once).
    const std::string& renderFinished(std::string_view text);
    // Bytes of the previous text that were parsed by the last call.
    std::size_t lastParsedBytes() const { return lastParsedBytes_; }

private:
    std::string linkColor_;
    std::string text_;         // the previous text
    std::size_t stableEnd_ = 0;  // text_[0, stableEnd_) is rendered into stable_
    bool definesReference_ = false;  // text_ may define a link reference
    bool finished_ = false;          // rendered_ is text_ parsed whole as a finished answer
    std::string stable_;
    std::string rendered_;
    std::size_t lastParsedBytes_ = 0;
};

}  // namespace tavrin
