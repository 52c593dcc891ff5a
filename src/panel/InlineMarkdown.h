#pragma once
// An AI answer as the conversation draws it. The answer is untrusted: it is
// read as inline Markdown and written out in the small rich-text subset of
// the view (bold, italic, links, line breaks), with every character of the
// answer escaped, so the answer itself can never add markup. Nothing here
// loads anything: no images, no styles, no other tags.
//
// What is read (a subset of CommonMark's inline syntax; blocks, headings
// and lists are not interpreted, line breaks and runs of spaces stay):
//   \*            a backslash escapes ASCII punctuation
//   `code`        kept as its text, without the backticks
//   **strong**, __strong__, *emphasis*, _emphasis_
//                 ("_" only at word boundaries, so snake_case stays)
//   [text](url "title"), <url>
//                 a link only when the URL reads under the strict parser
//                 with the scheme "https" (in any case); any other link
//                 keeps its text and loses the link
// Whatever does not close within a line's reach stays literal text.
//
// Cost: linear in the text, with each search for a closing delimiter
// bounded to `maximumSpanBytes` ahead (so 20,000 lone asterisks cost
// 20,000 short scans, not 20,000²). Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t maximumSpanBytes = 1000;

// The answer in the view's rich-text subset; links drawn in `linkColor`
// ("#rrggbb", the program's own colour) when one is given.
std::string renderInlineMarkdown(std::string_view text, std::string_view linkColor = {});
// Whether a link may be opened: it reads under the strict URL parser and its
// scheme, lower-cased, is "https".
bool isOpenableLink(std::string_view url);

}  // namespace tavrin
