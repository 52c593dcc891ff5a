#include "ai/chat/StreamLine.h"

#include "core/text/Utf8.h"
#include "core/websearch/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

using Outcome = StreamLineOutcome;

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads the envelope in one pass without building a document: only the
// members the client needs are looked at, and only their types are checked
// (a member of the wrong type makes the whole object unreadable, as a
// strict decoder would); every other member is skipped whatever it holds.
class EnvelopeReader final : public nlohmann::json::json_sax_t {
public:
    using string_t = nlohmann::json::string_t;
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using binary_t = nlohmann::json::binary_t;

    std::string content;  // of the first choice
    std::string message;  // of the error
    bool wellFormed = true;

    bool null() override { return scalar(true); }
    bool boolean(bool) override { return scalar(false); }
    bool number_integer(number_integer_t) override { return scalar(false); }
    bool number_unsigned(number_unsigned_t) override { return scalar(false); }
    bool number_float(number_float_t, const string_t&) override { return scalar(false); }
    bool binary(binary_t&) override { return scalar(false); }
    bool string(string_t& value) override {
        const Expect expect = take();
        if (expect == Expect::content) {
            if (choiceIndex() == 0) content = std::move(value);
            return true;
        }
        if (expect == Expect::message) {
            message = std::move(value);
            return true;
        }
        return expect == Expect::any || fail();
    }
    bool start_object(std::size_t) override {
        if (frames_.empty()) return push(Frame::root);
        switch (take()) {
        case Expect::any: return push(Frame::other);
        case Expect::element: return push(Frame::choice);
        case Expect::delta: return push(Frame::delta);
        case Expect::error: return push(Frame::error);
        default: return fail();
        }
    }
    bool start_array(std::size_t) override {
        if (frames_.empty()) return fail();
        switch (take()) {
        case Expect::any: return push(Frame::other);
        case Expect::choices: return push(Frame::choices);
        default: return fail();
        }
    }
    bool end_object() override { return pop(); }
    bool end_array() override { return pop(); }
    bool key(string_t& name) override {
        switch (frames_.back()) {
        case Frame::root:
            expect_ = name == "choices" ? Expect::choices : name == "error" ? Expect::error : Expect::any;
            break;
        case Frame::choice: expect_ = name == "delta" ? Expect::delta : Expect::any; break;
        case Frame::delta: expect_ = name == "content" ? Expect::content : Expect::any; break;
        case Frame::error: expect_ = name == "message" ? Expect::message : Expect::any; break;
        default: expect_ = Expect::any; break;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return fail(); }

private:
    enum class Frame { root, choices, choice, delta, error, other };
    enum class Expect { any, choices, element, delta, content, error, message };

    // What the next value is for: the member just named, or an element of
    // the choices array.
    Expect take() {
        if (!frames_.empty() && frames_.back() == Frame::choices) return Expect::element;
        return std::exchange(expect_, Expect::any);
    }
    // A null stands for a missing member; a scalar where an object or an
    // array belongs, or in place of a choice, is a wrong type.
    bool scalar(bool isNull) {
        const Expect expect = take();
        if (expect == Expect::any) return true;
        if (expect == Expect::element) return fail();
        return isNull || fail();
    }
    bool push(Frame frame) {
        frames_.push_back(frame);
        if (frame == Frame::choices) choiceIndices_.push_back(0);
        return true;
    }
    bool pop() {
        const Frame frame = frames_.back();
        frames_.pop_back();
        if (frame == Frame::choices) choiceIndices_.pop_back();
        if (frame == Frame::choice && !choiceIndices_.empty()) ++choiceIndices_.back();
        return true;
    }
    std::size_t choiceIndex() const { return choiceIndices_.empty() ? 1 : choiceIndices_.back(); }
    bool fail() {
        wellFormed = false;
        return false;
    }

    std::vector<Frame> frames_;
    std::vector<std::size_t> choiceIndices_;
    Expect expect_ = Expect::any;
};

}  // namespace

StreamLineOutcome parseStreamLine(std::string_view line) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(line);
    if (trimmed.empty() || trimmed.front() == ':' || !trimmed.starts_with("data:")) return {Outcome::Ignored{}};
    const std::string_view payload = trimSpacesAndTabs(trimmed.substr(5));
    if (payload == "[DONE]") return {Outcome::Done{}};

    if (!payload.starts_with('{')) return {Outcome::Ignored{}};
    EnvelopeReader reader;
    const bool parsed = nlohmann::json::sax_parse(payload, &reader, nlohmann::json::input_format_t::json, true);
    if (!parsed || !reader.wellFormed) return {Outcome::Ignored{}};
    if (!reader.message.empty()) return {Outcome::ServiceError{std::move(reader.message)}};
    if (!reader.content.empty()) return {Outcome::Content{std::move(reader.content)}};
    return {Outcome::Ignored{}};
}

StreamLineReader::Status StreamLineReader::feed(std::span<const std::uint8_t> bytes) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t remaining = bytes.size();
    while (status_ == Status::reading && remaining > 0) {
        if (consumed_ >= maximumStreamBytes) {
            status_ = Status::tooLarge;
            break;
        }
        const std::size_t allowed = std::min(remaining, maximumStreamBytes - consumed_);
        const void* found = std::memchr(data, '\n', allowed);
        const std::size_t segment = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : allowed;
        if (line_.size() + segment > maximumLineBytes) {
            status_ = Status::tooLarge;
            break;
        }
        line_.append(data, segment);
        const std::size_t taken = found ? segment + 1 : segment;
        consumed_ += taken;
        data += taken;
        remaining -= taken;
        if (found && !emitLine()) status_ = Status::stopped;
    }
    return status_;
}

StreamLineReader::Status StreamLineReader::finish() {
    if (status_ == Status::reading && !line_.empty() && !emitLine()) status_ = Status::stopped;
    return status_;
}

bool StreamLineReader::emitLine() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    const bool keepReading = isValidUtf8(line_) ? handler_(line_) : handler_(lossyUtf8(line_));
    line_.clear();
    return keepReading;
}

}  // namespace tavrin
