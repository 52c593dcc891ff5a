#include "panel/AnswerMarkdown.h"

#include "core/url/Url.h"

#include <md4c.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tavrin {

namespace {

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\0': out += "\uFFFD"; break;
        default: out += c; break;
        }
    }
}

// A link address as md4c hands it over; nothing when it holds an entity or
// a NUL (kept as text rather than guessed at).
std::optional<std::string> plainAttribute(const MD_ATTRIBUTE& attribute) {
    std::string text;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        if (attribute.substr_types[i] != MD_TEXT_NORMAL) return std::nullopt;
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        text.append(attribute.text + begin, end - begin);
    }
    return text;
}

class Writer {
public:
    explicit Writer(std::string_view linkColor) : linkColor_(linkColor) {}

    std::string render(std::string_view text) {
        MD_PARSER parser{};
        parser.abi_version = 0;
        parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH;
        parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            return static_cast<Writer*>(self)->enterBlock(type, detail);
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            return static_cast<Writer*>(self)->leaveBlock(type, detail);
        };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
            return static_cast<Writer*>(self)->enterSpan(type, detail);
        };
        parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self) {
            return static_cast<Writer*>(self)->leaveSpan(type, detail);
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
            return static_cast<Writer*>(self)->onText(type, std::string_view(text, size));
        };
        // md4c looks at the byte after the text in places ("1" followed in
        // memory by ". " reads as a list item): it gets a copy that ends there.
        const std::string ended(text);
        if (md_parse(ended.data(), static_cast<MD_SIZE>(ended.size()), &parser, this) != 0) {
            std::string plain;  // md4c gave up (out of memory): the text, escaped
            appendEscaped(plain, text);
            return plain;
        }
        return std::move(out_);
    }

private:
    int enterBlock(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
        case MD_BLOCK_QUOTE: out_ += "<blockquote>"; break;
        case MD_BLOCK_UL: out_ += "<ul>"; break;
        case MD_BLOCK_OL: {
            const auto* ol = static_cast<MD_BLOCK_OL_DETAIL*>(detail);
            out_ += ol->start == 1 ? std::string("<ol>") : "<ol start=\"" + std::to_string(ol->start) + "\">";
            break;
        }
        case MD_BLOCK_LI: out_ += "<li>"; break;
        case MD_BLOCK_HR: out_ += "<p>―――</p>"; break;
        case MD_BLOCK_H: out_ += "<p><b>"; break;
        case MD_BLOCK_CODE: out_ += "<pre>"; break;
        case MD_BLOCK_P: out_ += "<p>"; break;
        case MD_BLOCK_TR: out_ += "<p>"; break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD: out_ += cellsInRow_++ > 0 ? " | " : ""; break;
        default: break;
        }
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type, void*) {
        switch (type) {
        case MD_BLOCK_QUOTE: out_ += "</blockquote>"; break;
        case MD_BLOCK_UL: out_ += "</ul>"; break;
        case MD_BLOCK_OL: out_ += "</ol>"; break;
        case MD_BLOCK_LI: out_ += "</li>"; break;
        case MD_BLOCK_H: out_ += "</b></p>"; break;
        case MD_BLOCK_CODE: out_ += "</pre>"; break;
        case MD_BLOCK_P: out_ += "</p>"; break;
        case MD_BLOCK_TR:
            out_ += "</p>";
            cellsInRow_ = 0;
            break;
        default: break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail) {
        switch (type) {
        case MD_SPAN_EM: out_ += "<i>"; break;
        case MD_SPAN_STRONG: out_ += "<b>"; break;
        case MD_SPAN_DEL: out_ += "<s>"; break;
        case MD_SPAN_CODE: out_ += "<code>"; break;
        case MD_SPAN_A: {
            const auto href = plainAttribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
            const bool open = href && isOpenableLink(*href);
            links_.push_back(open);
            if (open) {
                out_ += "<a href=\"";
                appendEscaped(out_, *href);
                out_ += "\"";
                if (!linkColor_.empty()) out_ += " style=\"color:" + std::string(linkColor_) + "\"";
                out_ += ">";
            }
            break;
        }
        case MD_SPAN_IMG: ++images_; break;  // only its description is written
        default: break;
        }
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type, void*) {
        switch (type) {
        case MD_SPAN_EM: out_ += "</i>"; break;
        case MD_SPAN_STRONG: out_ += "</b>"; break;
        case MD_SPAN_DEL: out_ += "</s>"; break;
        case MD_SPAN_CODE: out_ += "</code>"; break;
        case MD_SPAN_A:
            if (!links_.empty()) {
                if (links_.back()) out_ += "</a>";
                links_.pop_back();
            }
            break;
        case MD_SPAN_IMG: --images_; break;
        default: break;
        }
        return 0;
    }

    int onText(MD_TEXTTYPE type, std::string_view text) {
        switch (type) {
        case MD_TEXT_BR: out_ += "<br>"; break;
        case MD_TEXT_SOFTBR: out_ += images_ > 0 ? " " : "<br>"; break;
        case MD_TEXT_NULLCHAR: out_ += "\uFFFD"; break;
        case MD_TEXT_CODE:
            if (text == "\n") {
                out_ += "\n";
                break;
            }
            [[fallthrough]];
        default: appendEscaped(out_, text); break;  // entities and all: as written
        }
        return 0;
    }

    std::string_view linkColor_;
    std::string out_;
    std::vector<bool> links_;
    int images_ = 0;
    int cellsInRow_ = 0;
};

// Whether `body` (a line without its indentation) begins a list item: a
// bullet ("-", "+", "*") or one to nine digits with "." or ")", followed by a
// space, a tab or the line's end.
bool startsListItem(std::string_view body) {
    std::size_t marker = 0;
    if (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == '*')) {
        marker = 1;
    } else {
        while (marker < body.size() && marker < 9 && body[marker] >= '0' && body[marker] <= '9') ++marker;
        if (marker == 0 || marker >= body.size() || (body[marker] != '.' && body[marker] != ')')) return false;
        ++marker;
    }
    return marker == body.size() || body[marker] == ' ' || body[marker] == '\t' || body[marker] == '\r';
}

// Whether `body` may define a link reference ("[label]: destination"). A
// definition applies to the whole answer, before and after it, so an answer
// that has one is rendered whole.
bool mayDefineLinkReference(std::string_view body) {
    if (!body.starts_with('[')) return false;
    const std::size_t close = body.find("]:");
    return close != std::string_view::npos && close > 1;
}

// Where the blocks that can no longer change end: after the last blank line
// that lies outside a fenced code block, at or after `from` (a position that
// was such an end before). Indented lines after the blank line might still
// continue a list item, and a list item after it might continue the list
// above (making it loose), so the end stays before them. Nothing is stable
// in an answer that may define a link reference (`definesReference` set).
std::size_t stableEndOf(std::string_view text, std::size_t from, bool& definesReference) {
    std::size_t end = from;
    bool inFence = false;
    std::string_view fence;
    bool previousBlank = false;
    for (std::size_t at = from; at < text.size();) {
        const std::size_t newline = text.find('\n', at);
        const std::string_view line = text.substr(at, newline == std::string_view::npos ? text.npos : newline - at);
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string_view body = indent == std::string_view::npos ? std::string_view() : line.substr(indent);
        if (!inFence && indent != std::string_view::npos && indent < 4 && mayDefineLinkReference(body)) {
            definesReference = true;
        }
        if (newline == std::string_view::npos) break;  // the last line is still open
        const bool blank = body.empty() || body == "\r";
        if (!inFence && indent != std::string_view::npos && indent < 4 &&
            (body.starts_with("```") || body.starts_with("~~~"))) {
            inFence = true;
            fence = body.substr(0, 3);
        } else if (inFence && indent != std::string_view::npos && indent < 4 && body.starts_with(fence)) {
            inFence = false;
        } else if (!inFence && previousBlank && !blank &&
                   (line.starts_with(' ') || line.starts_with('\t') || startsListItem(body))) {
            // A continuation of something above; not a boundary.
        } else if (!inFence && previousBlank && !blank) {
            end = at;  // a new block starts on a fresh line after a blank one
        }
        previousBlank = !inFence && blank;
        at = newline + 1;
    }
    return end;
}

}  // namespace

bool isOpenableLink(std::string_view url) {
    const auto parsed = Url::parse(url);
    if (!parsed) return false;
    std::string scheme = parsed->scheme();
    std::ranges::transform(scheme, scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return scheme == "https";
}

std::string renderAnswerMarkdown(std::string_view text, std::string_view linkColor) {
    return Writer(linkColor).render(text);
}

const std::string& AnswerMarkdownRenderer::render(std::string_view text) {
    if (text == text_) {
        lastParsedBytes_ = 0;
        return rendered_;
    }
    if (!text.starts_with(text_) || text_.empty()) {
        stableEnd_ = 0;
        stable_.clear();
        definesReference_ = false;
    }
    text_.assign(text);
    const std::size_t end = stableEndOf(text_, stableEnd_, definesReference_);
    if (definesReference_) {
        // Link references reach across blocks: the answer is rendered whole.
        stableEnd_ = 0;
        stable_.clear();
        lastParsedBytes_ = text_.size();
        rendered_ = renderAnswerMarkdown(text_, linkColor_);
        return rendered_;
    }
    lastParsedBytes_ = text_.size() - stableEnd_;
    if (end > stableEnd_) {
        stable_ += renderAnswerMarkdown(std::string_view(text_).substr(stableEnd_, end - stableEnd_), linkColor_);
        stableEnd_ = end;
    }
    rendered_ = stable_ + renderAnswerMarkdown(std::string_view(text_).substr(stableEnd_), linkColor_);
    return rendered_;
}

}  // namespace tavrin
