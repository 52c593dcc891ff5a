#include "ai/chat/StreamLine.h"

#include <gtest/gtest.h>

#include <random>

namespace tavrin {
namespace {

using O = StreamLineOutcome;

TEST(StreamLine, ParsesOneLine) {
    struct Case {
        const char* line;
        O expected;
    };
    const Case cases[] = {
        {"data: [DONE]", {O::Done{}}},
        {"  data:[DONE] \r", {O::Done{}}},
        {"data: [done]", {O::Ignored{}}},
        {"Data: [DONE]", {O::Ignored{}}},
        {"event: message", {O::Ignored{}}},
        {": keep-alive", {O::Ignored{}}},
        {"", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"你好"}}]})", {O::Content{"你好"}}},
        {R"(data:	{"choices":[{"delta":{"content":"  "}}]})", {O::Content{"  "}}},
        {R"(data: {"error":{"message":"busy"},"choices":[{"delta":{"content":"x"}}]})", {O::ServiceError{"busy"}}},
        {R"(data: {"error":{"message":""}})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":null},"finish_reason":"stop"}]})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"x"}}])", {O::Ignored{}}},  // cut off
        {R"(data: {"id":"c1","object":"chat.completion.chunk","created":1,"choices":[]})", {O::Ignored{}}},
        {R"(data: {"choices":[],"usage":{"total_tokens":3}})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":5}}]})", {O::Ignored{}}},
        {R"(data: {"choices":{"delta":{"content":"x"}}})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a","refusal":null},"logprobs":null}]})", {O::Content{"a"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseStreamLine(c.line), c.expected) << c.line;
}

// Every chunking of the same bytes gives the same lines: characters and
// "data:" split across reads are joined first.
TEST(StreamLine, ReaderJoinsAnyChunking) {
    const std::string stream = "data: 你好\r\ndata: ，世界\n\n: c\ndata: 末";
    const std::vector<std::string> expected{"data: 你好", "data: ，世界", "", ": c", "data: 末"};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        StreamLineReader reader([&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 5);
            reader.feed({reinterpret_cast<const std::uint8_t*>(stream.data()) + at, size});
            at += size;
        }
        reader.finish();
        ASSERT_EQ(lines, expected) << round;
    }
}

TEST(StreamLine, ReaderBoundsLinesAndTheStream) {
    auto feedAll = [](const std::string& bytes) {
        StreamLineReader reader([](std::string_view) { return true; });
        reader.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        return reader.finish();
    };
    using S = StreamLineReader::Status;
    EXPECT_EQ(feedAll(std::string(65536, 'x') + "\n"), S::reading);
    EXPECT_EQ(feedAll(std::string(65537, 'x') + "\n"), S::tooLarge);
    std::string shortLines;
    while (shortLines.size() < StreamLineReader::maximumStreamBytes) shortLines += "data: x\n";
    shortLines.resize(StreamLineReader::maximumStreamBytes);
    EXPECT_EQ(feedAll(shortLines), S::reading);
    EXPECT_EQ(feedAll(shortLines + "d"), S::tooLarge);
    // Invalid UTF-8 is replaced, never passed on.
    std::string seen;
    StreamLineReader reader([&](std::string_view line) {
        seen = line;
        return false;
    });
    const std::string bad = "data: \xff\xfe\n";
    EXPECT_EQ(reader.feed({reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()}), S::stopped);
    EXPECT_TRUE(seen.starts_with("data: \uFFFD"));
}

}  // namespace
}  // namespace tavrin
