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
    return marker == body.size() || body[marker] == ' ' || body[marker] == '\t';
}

// One line of the answer: its indentation in columns (a tab reaches the
// next multiple of four) and what follows it.
struct AnswerLine {
    std::size_t columns = 0;
    std::string_view body;

    explicit AnswerLine(std::string_view line) {
        std::size_t at = 0;
        for (; at < line.size() && (line[at] == ' ' || line[at] == '\t'); ++at) {
            columns = line[at] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
        }
        body = line.substr(at);
    }
    bool blank() const { return body.empty(); }
};

// A run of three or more backticks or tildes that starts `body`.
struct FenceRun {
    char mark = 0;
    std::size_t length = 0;
    std::string_view rest;
};

std::optional<FenceRun> fenceRunOf(std::string_view body) {
    if (body.empty() || (body[0] != '`' && body[0] != '~')) return std::nullopt;
    const std::size_t length = std::min(body.find_first_not_of(body[0]), body.size());
    if (length < 3) return std::nullopt;
    return FenceRun{body[0], length, body.substr(length)};
}

// The content indent of a list item whose marker line is `line`: where its
// continuation lines must start (the marker, then one to four spaces; one
// when more follow or the item is empty).
std::size_t listItemIndent(const AnswerLine& line) {
    std::size_t marker = 1;
    if (line.body[0] >= '0' && line.body[0] <= '9') marker = line.body.find_first_of(".)") + 1;
    const std::string_view after = line.body.substr(marker);
    std::size_t spaces = 0;
    std::size_t column = line.columns + marker;
    for (char c : after) {
        if (c != ' ' && c != '\t') break;
        const std::size_t next = c == '\t' ? (column / 4 + 1) * 4 : column + 1;
        spaces += next - column;
        column = next;
    }
    const bool empty = after.find_first_not_of(" \t") == std::string_view::npos;
    return line.columns + marker + (empty || spaces > 4 ? 1 : spaces);
}

// One reading of where the lines so far have left the answer's outermost
// level: inside a fence opened there (`mark`, `length`), or in a block
// quote or list item opened there (`container`; a list item's lines start
// at `itemIndent`) that may hold a fence of its own (`innerFence`). Where
// the lines alone cannot tell (a line that may continue a paragraph lazily,
// a fence line that may close the fence inside a list item), both readings
// are followed until a fresh start agrees with every one.
struct OuterReading {
    enum class Container { none, quote, item };
    char mark = 0;  // 0: no fence open at the outermost level
    std::size_t length = 0;
    Container container = Container::none;
    std::size_t itemIndent = 0;
    bool innerFence = false;

    bool operator==(const OuterReading&) const = default;
};

// Where the blocks that can no longer change end: at the start of the last
// line that follows a blank line, begins in the first column, is no list
// item, and lies outside every fence of the outermost level, at or after
// `from` (a position that was such an end before). There every block above
// is closed (a blank line ends a paragraph and a block quote; a line in the
// first column after it ends a list) and the line reads as it would at the
// answer's start. A fence line there could still close a fence inside the
// list above, so it is no such end while one may be open. The last line
// may still grow, so it is never such an end. Lines end at LF, CR LF or a
// lone CR.
std::size_t stableEndOf(std::string_view text, std::size_t from) {
    using Container = OuterReading::Container;
    constexpr std::size_t mostReadings = 32;
    std::size_t end = from;
    std::vector<OuterReading> readings{OuterReading{}};
    bool previousBlank = false;
    int blankRun = 0;
    for (std::size_t at = from; at < text.size();) {
        const std::size_t lineEnd = text.find_first_of("\r\n", at);
        if (lineEnd == std::string_view::npos) break;  // the last line is still open
        const std::string_view raw = text.substr(at, lineEnd - at);
        const AnswerLine line(raw);
        const std::size_t next = text.compare(lineEnd, 2, "\r\n") == 0 ? lineEnd + 2 : lineEnd + 1;
        const std::optional<FenceRun> run = line.columns <= 3 ? fenceRunOf(line.body) : std::nullopt;
        const bool marker = line.columns <= 3 && !line.blank() && startsListItem(line.body);
        const bool quote = line.columns <= 3 && line.body.starts_with('>');
        if (previousBlank && !line.blank() && line.columns == 0 && !marker &&
            std::ranges::all_of(readings, [&](const OuterReading& reading) {
                return reading.mark == 0 && !(run && reading.container == Container::item && reading.innerFence);
            })) {
            end = at;
            readings.assign(1, OuterReading{});
        }
        std::vector<OuterReading> following;
        const auto keep = [&](OuterReading reading) {
            if (std::ranges::find(following, reading) == following.end()) following.push_back(reading);
        };
        const bool opens = run && (run->mark == '~' || run->rest.find('`') == std::string_view::npos);
        const bool mayHoldFence = raw.find("```") != std::string_view::npos || raw.find("~~~") != std::string_view::npos;
        // A line that starts at the outermost level: a fence, a quote, a list item or anything else.
        const auto startOutside = [&]() {
            if (opens) return OuterReading{run->mark, run->length};
            if (quote) return OuterReading{0, 0, Container::quote, 0, mayHoldFence};
            if (marker) return OuterReading{0, 0, Container::item, listItemIndent(line), mayHoldFence};
            return OuterReading{};
        };
        for (OuterReading reading : readings) {
            if (reading.mark != 0) {
                const bool closes = run && run->mark == reading.mark && run->length >= reading.length &&
                                    run->rest.find_first_not_of(" \t") == std::string_view::npos;
                keep(closes ? OuterReading{} : reading);
                continue;
            }
            if (line.blank()) {
                keep(reading.container == Container::quote ? OuterReading{} : reading);
                continue;
            }
            const bool continues = (reading.container == Container::item && line.columns >= reading.itemIndent) ||
                                   (reading.container == Container::quote && quote);
            if (continues) {
                // After two blank lines md4c may have ended the list.
                if (reading.container == Container::item && blankRun >= 2) keep(startOutside());
                reading.innerFence = reading.innerFence || mayHoldFence;
                keep(reading);
                continue;
            }
            if (reading.container == Container::none) {
                keep(startOutside());
                continue;
            }
            // The line leaves the container, closes the fence inside it, or
            // continues its paragraph lazily.
            keep(startOutside());
            if (run && reading.innerFence) keep(OuterReading{});
            const bool mayBeLazy = !previousBlank && !run && !quote;
            if (mayBeLazy) keep(reading);
        }
        readings = std::move(following);
        // Too tangled to follow, or a list item that holds a fence: md4c
        // carries state out of such a list into later blocks, so nothing
        // after it is taken as stable.
        if (readings.size() > mostReadings ||
            std::ranges::any_of(readings, [](const OuterReading& reading) {
                return reading.container == Container::item && reading.innerFence;
            })) {
            return end;
        }
        previousBlank = line.blank();
        blankRun = previousBlank ? blankRun + 1 : 0;
        at = next;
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
    finished_ = false;
    std::size_t searchFrom = text_.size();
    if (!text.starts_with(text_) || text_.empty()) {
        stableEnd_ = 0;
        stable_.clear();
        definesReference_ = false;
        searchFrom = 0;
    }
    text_.assign(text);
    // A link reference definition ("[label]: destination", at the outermost
    // level, in a quote or in a list item) reaches blocks on both sides of
    // it: an answer that may hold one is rendered whole.
    definesReference_ = definesReference_ || text_.find("]:", searchFrom == 0 ? 0 : searchFrom - 1) != std::string::npos;
    if (definesReference_) {
        stableEnd_ = 0;
        stable_.clear();
        lastParsedBytes_ = text_.size();
        rendered_ = renderAnswerMarkdown(text_, linkColor_);
        return rendered_;
    }
    const std::size_t end = stableEndOf(text_, stableEnd_);
    lastParsedBytes_ = text_.size() - stableEnd_;
    if (end > stableEnd_) {
        stable_ += renderAnswerMarkdown(std::string_view(text_).substr(stableEnd_, end - stableEnd_), linkColor_);
        stableEnd_ = end;
    }
    rendered_ = stable_ + renderAnswerMarkdown(std::string_view(text_).substr(stableEnd_), linkColor_);
    return rendered_;
}

const std::string& AnswerMarkdownRenderer::renderFinished(std::string_view text) {
    if (!finished_ || text != text_) {
        text_.assign(text);
        stableEnd_ = 0;
        stable_.clear();
        definesReference_ = text_.find("]:") != std::string::npos;
        lastParsedBytes_ = text_.size();
        rendered_ = renderAnswerMarkdown(text_, linkColor_);
        finished_ = true;
    } else {
        lastParsedBytes_ = 0;
    }
    return rendered_;
}

}  // namespace tavrin
