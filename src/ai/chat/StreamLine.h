#pragma once
// One line of a streamed chat reply (server-sent events) and what it means
// for the client.
//
// `parseStreamLine`: the line is trimmed of Unicode white space and line
// breaks; an empty line, a comment (":" first) and every line that does not
// start with exactly "data:" are `ignored`. The payload after "data:" is
// trimmed of spaces and tabs; "[DONE]" (case-sensitive) is `done`.
// Otherwise the payload is read as {"choices": [{"delta": {"content"}}],
// "error": {"message"}} where every member may be missing or null and
// other members are ignored; a member of the wrong type makes the line
// `ignored`, as does text that is no JSON (read strictly, as the full
// parser reads it). A non-empty error message wins
// (`serviceError`); else a non-empty content of the first choice, untrimmed,
// is `content`; anything else is `ignored`. Each data line stands alone:
// consecutive data lines are not joined into one event.
//
// `StreamLineReader` cuts a byte stream into lines at line feeds, on any
// chunk boundary (a character or a "data:" split across reads is joined
// first), drops one carriage return before each line feed and decodes each
// line as UTF-8, replacing invalid sequences. It refuses a line of more than
// `maximumLineBytes` bytes and a stream of more than `maximumStreamBytes`.
//
// Pure; any thread; a reader is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

struct StreamLineOutcome {
    struct Content {
        std::string text;
        bool operator==(const Content&) const = default;
    };
    struct ServiceError {
        std::string message;
        bool operator==(const ServiceError&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    struct Ignored {
        bool operator==(const Ignored&) const = default;
    };

    std::variant<Content, ServiceError, Done, Ignored> value;

    bool operator==(const StreamLineOutcome&) const = default;
};

StreamLineOutcome parseStreamLine(std::string_view line);
// The same answer read with the full JSON parser only. `parseStreamLine`
// reads the envelope with a quick scanner first and leaves every line it is
// not sure of to this reading; the two always agree.
StreamLineOutcome parseStreamLineFully(std::string_view line);

class StreamLineReader {
public:
    static constexpr std::size_t maximumLineBytes = 65536;
    static constexpr std::size_t maximumStreamBytes = 4194304;

    enum class Status { reading, stopped, tooLarge };
    // Called with each decoded line; returns false to stop reading.
    using LineHandler = std::function<bool(std::string_view line)>;

    explicit StreamLineReader(LineHandler handler) : handler_(std::move(handler)) {}

    // Feeds the next bytes. Once the status is no longer `reading`, further
    // bytes are not looked at.
    Status feed(std::span<const std::uint8_t> bytes);
    // The end of the bytes: a last line without a line feed is handed over.
    Status finish();
    Status status() const { return status_; }

private:
    bool emitLine(std::string_view line);
    Status feedInPieces(const char* data, std::size_t size);
    Status feedShortWithLines(const char* data, std::size_t size, unsigned lineFeedsAt);
    void append(const char* data, std::size_t size);
    void updateRoom();

    LineHandler handler_;
    // The unfinished line: `pending_` bytes of a buffer of `capacity_`.
    std::unique_ptr<char[]> line_;
    std::size_t capacity_ = 0;
    std::size_t pending_ = 0;
    // Bytes taken before the unfinished line: with `pending_`, all taken.
    std::size_t consumedBeforeLine_ = 0;
    // How many bytes a short read may add to the line before it meets a cap
    // or the buffer's slack; zero once reading has ended.
    std::size_t room_ = 0;
    Status status_ = Status::reading;
};

}  // namespace tavrin
