/*
 * Turns one piece of text into rich text in a single pass from left to right, without building a
 * tree. The renderer looks at the byte under its position and hands delimiters to a method that
 * searches ahead for the closer, writes the span and returns the position to go on from. Emphasis
 * and link text go back through the same loop, one level deeper, on a narrower range. A search
 * that fails writes its delimiter as text and resumes right behind it, so the loop moves forward.
 * Output and the memory of the last space are shared by the nested calls.
 */
#include "panel/InlineMarkdown.h"

#include "core/url/Url.h"

#include <algorithm>
#include <cctype>

namespace tavrin {

namespace {

// Bounds the recursion of `render`. At depth 8, "*", "_" and "[" fall through to plain text, while
// code spans and autolinks still work because they do not recurse.
constexpr int maximumNesting = 8;

bool isPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word characters, so "_"
// right after a Chinese character does not open emphasis. The cast matters: the <cctype> functions
// are undefined for negative values.
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || u >= 0x80;
}

// Appends one character of the answer, escaped; keeps line breaks and runs of spaces.
void appendEscaped(std::string& out, char c, bool& lastWasSpace) {
    const bool space = c == ' ' || c == '\t';
    // "\r" is dropped, so "\r\n" gives one "<br>". The first space of a run is written plain and
    // the following ones as "&nbsp;", since rich text folds plain spaces: two spaces become "
    // &nbsp;".
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\n': out += "<br>"; break;
    case '\r': break;
    case '\t': out += "&nbsp;&nbsp;&nbsp;&nbsp;"; break;
    case ' ': out += lastWasSpace ? "&nbsp;" : " "; break;
    default: out += c; break;
    }
    // A line break counts as a space, so the indentation of the next line starts with "&nbsp;" and
    // is not folded away.
    lastWasSpace = space || c == '\n';
}

class Renderer {
public:
    Renderer(std::string_view text, std::string_view linkColor) : text_(text), linkColor_(linkColor) {}

    std::string run() {
        render(0, text_.size(), 0);
        // Moves the result out, so a renderer serves for one run.
        return std::move(out_);
    }

private:
    // Renders text_[from, to).
    void render(std::size_t from, std::size_t to, int depth) {
        std::size_t i = from;
        while (i < to) {
            const char c = text_[i];
            // Tested before the delimiters, so an escaped one never opens a span. A backslash
            // before anything but punctuation, or at the end of the range, is written as itself.
            if (c == '\\' && i + 1 < to && isPunctuation(text_[i + 1])) {
                literal(text_[i + 1]);
                i += 2;
            } else if (c == '`') {
                i = codeSpan(i, to);
            } else if ((c == '*' || c == '_') && depth < maximumNesting) {
                i = emphasis(i, to, depth);
            } else if (c == '[' && depth < maximumNesting) {
                i = link(i, to, depth);
            } else if (c == '<') {
                i = autolink(i, to);
            } else {
                literal(c);
                ++i;
            }
        }
    }

    void literal(char c) { appendEscaped(out_, c, lastWasSpace_); }
    void literal(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) literal(text_[i]);
    }
    void tag(std::string_view markup) {
        out_ += markup;
        lastWasSpace_ = false;
    }

    // The end of a closer search: `to`, or `maximumSpanBytes` past `from` if that comes first.
    std::size_t limit(std::size_t from, std::size_t to) const { return std::min(to, from + maximumSpanBytes); }

    std::size_t runLength(std::size_t at, std::size_t to, char c) const {
        std::size_t n = 0;
        while (at + n < to && text_[at + n] == c) ++n;
        return n;
    }

    std::size_t codeSpan(std::size_t at, std::size_t to) {
        const std::size_t ticks = runLength(at, to, '`');
        const std::size_t start = at + ticks;
        // The closer must be a run of exactly as many backticks as opened. In "``a`b``" the single
        // backtick is stepped over and the text "a`b" is written. `run` is 0 on other characters,
        // hence the step of at least 1.
        for (std::size_t i = start; i < limit(start, to);) {
            const std::size_t run = runLength(i, to, '`');
            if (run == ticks) {
                literal(start, i);
                return i + run;
            }
            i += std::max<std::size_t>(run, 1);
        }
        literal(at, start);
        return start;
    }

    bool canOpen(std::size_t at, std::size_t width, std::size_t to, char c) const {
        if (at + width >= to || isSpace(text_[at + width])) return false;
        // "*" may open inside a word, "_" may not: the "_" in "snake_case" has a word byte before
        // it and stays text.
        return c == '*' || at == 0 || !isWordByte(text_[at - 1]);
    }
    bool canClose(std::size_t at, std::size_t width, std::size_t to, char c) const {
        if (isSpace(text_[at - 1])) return false;
        return c == '*' || at + width >= to || !isWordByte(text_[at + width]);
    }

    // A run of one or two delimiters opens; the closer is the next run of the
    // same length that may close. Longer runs stay literal.
    std::size_t emphasis(std::size_t at, std::size_t to, int depth) {
        const char c = text_[at];
        const std::size_t width = runLength(at, to, c);
        if (width > 2 || !canOpen(at, width, to, c)) {
            literal(at, at + width);
            return at + width;
        }
        // Starts one byte past the opening run, so the content is never empty and `canClose` can
        // look at the byte before. In "**a*b**" the single "*" has the wrong length and is passed,
        // and the last two close the bold text.
        for (std::size_t i = at + width + 1; i + width <= limit(at, to); ++i) {
            if (text_[i] == '\\') {
                ++i;
                continue;
            }
            if (text_[i] != c) continue;
            const std::size_t run = runLength(i, to, c);
            if (run == width && canClose(i, width, to, c)) {
                tag(width == 2 ? "<b>" : "<i>");
                render(at + width, i, depth + 1);
                tag(width == 2 ? "</b>" : "</i>");
                return i + width;
            }
            // Jumps over the whole run, less the one the loop adds. Otherwise the tail of "***"
            // would be taken for a run of two.
            i += run - 1;
        }
        literal(at, at + width);
        return at + width;
    }

    // "[text](url)" or "[text](url "title")"; the closing "]" is the first
    // one outside a nested pair.
    std::size_t link(std::size_t at, std::size_t to, int depth) {
        std::size_t close = std::string_view::npos;
        int open = 0;
        for (std::size_t i = at + 1; i < limit(at, to); ++i) {
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '[') {
                ++open;
            } else if (text_[i] == ']') {
                // `open` counts the inner "[" still waiting. In "[a [b] c]" the first "]" finds 1
                // and lowers it to 0, the second finds 0 and is the closer.
                if (open-- == 0) {
                    close = i;
                    break;
                }
            }
        }
        if (close == std::string_view::npos || close + 1 >= to || text_[close + 1] != '(') {
            literal('[');
            return at + 1;
        }
        const std::size_t end = destinationEnd(close + 2, limit(close, to));
        if (end == std::string_view::npos) {
            literal('[');
            return at + 1;
        }
        std::string_view destination = text_.substr(close + 2, end - close - 2);
        while (!destination.empty() && isSpace(destination.front())) destination.remove_prefix(1);
        // Cuts off a title: `u "t"` becomes `u`. Without white space find_first_of gives npos, and
        // the min turns that into the full length.
        destination = destination.substr(0, std::min(destination.size(), destination.find_first_of(" \t\n")));
        if (destination.size() >= 2 && destination.front() == '<' && destination.back() == '>') {
            destination = destination.substr(1, destination.size() - 2);
        }
        // Decided once, so the opening and closing tags are written together or not at all. The
        // link text is rendered in both cases.
        const bool linked = isOpenableLink(destination);
        if (linked) openLink(destination);
        render(at + 1, close, depth + 1);
        if (linked) tag("</a>");
        return end + 1;
    }

    // The ")" that closes a destination starting at `from`, parentheses
    // inside it balanced.
    std::size_t destinationEnd(std::size_t from, std::size_t to) const {
        int open = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '(') {
                ++open;
            } else if (text_[i] == ')' && open-- == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    std::size_t autolink(std::size_t at, std::size_t to) {
        // Cutting from position 0 shortens the search but keeps indexes valid for `text_`.
        const std::size_t end = text_.substr(0, limit(at, to)).find('>', at + 1);
        if (end == std::string_view::npos) {
            literal('<');
            return at + 1;
        }
        const std::string_view destination = text_.substr(at + 1, end - at - 1);
        // What does not read as a URL leaves "<" as text, so a comparison such as "a < b"
        // survives. A URL with another scheme loses its angle brackets and is written without a
        // link.
        if (!Url::parse(destination)) {
            literal('<');
            return at + 1;
        }
        const bool linked = isOpenableLink(destination);
        if (linked) openLink(destination);
        literal(at + 1, end);
        if (linked) tag("</a>");
        return end + 1;
    }

    void openLink(std::string_view destination) {
        std::string href;
        bool ignored = false;
        // The quote becomes "&quot;", so the destination cannot end the attribute it stands in. A
        // flag of its own keeps the spacing state of the visible text untouched.
        for (char c : destination) appendEscaped(href, c, ignored);
        const std::string style = linkColor_.empty() ? "" : " style=\"color:" + std::string(linkColor_) + "\"";
        tag("<a href=\"" + href + "\"" + style + ">");
    }

    std::string_view text_;
    std::string_view linkColor_;
    std::string out_;
    bool lastWasSpace_ = true;  // a space at the start of the answer is kept
};

}  // namespace

std::string renderInlineMarkdown(std::string_view text, std::string_view linkColor) {
    return Renderer(text, linkColor).run();
}

bool isOpenableLink(std::string_view url) {
    const auto parsed = Url::parse(url);
    if (!parsed) return false;
    std::string scheme = parsed->scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https";
}

}  // namespace tavrin
