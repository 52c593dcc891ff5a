/*
 * Checks two parts of the chat stream code separately: the functions that turn one line into an
 * outcome, and the reader that cuts incoming bytes into lines. Two tables state the outcome for
 * single lines. Two randomized tests then compare parseStreamLine with parseStreamLineFully, which
 * serves as the reference where no outcome is written down. The reader tests push bytes through
 * feed, then call finish for whatever is left, and collect lines in a callback that returns false
 * to stop. The random generators have fixed seeds, so a failing run can be repeated.
 */
#include "ai/chat/StreamLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using O = StreamLineOutcome;

// The prefix and the [DONE] mark are case sensitive, and the space after the colon is optional. A
// line that yields nothing usable is Ignored, not reported as an error.
TEST(StreamLine, ParsesOneLine) {
    struct Case {
        const char* line;
        O expected;
    };
    // Content is kept as sent, so two blanks stay two blanks although the line around them is
    // trimmed. An error message wins over choices in the same envelope, as the row with "busy" and
    // "x" shows, but an error with an empty message is Ignored. DEL is not white space, so it
    // stays on the line and the [DONE] mark no longer matches.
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
        // Unicode white space and line breaks around the line are trimmed.
        {"\u3000 data: [DONE]\u2028", {O::Done{}}},
        {"data: [DONE]\xc2\x85", {O::Done{}}},
        {"\x0b" R"(data: {"choices":[{"delta":{"content":"x"}}]})" "\xe2\x80\x83", {O::Content{"x"}}},
        {"data: [DONE]\x7f", {O::Ignored{}}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the printed line tells which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(parseStreamLine(c.line), c.expected) << c.line;
}

// The envelope is read by a quick scanner that leaves what it is not sure of
// to the full JSON parser; these lines lie at the scanner's edges, and both
// readings must give what the strict parser always gave.
TEST(StreamLine, QuickAndFullReadingsAgreeAtTheEdges) {
    // The line is a std::string, not a C string as in the table above, because some rows hold NUL
    // bytes that would end a C string early.
    struct Case {
        std::string line;
        O expected;
    };
    // Both arguments are raw JSON: content brings its own quotes, and before ends with its own
    // comma. With "x":1, as before, the line is data:
    // {"x":1,"choices":[{"delta":{"content":"n"}}]}.
    const auto withContent = [](const std::string& before, const std::string& content = R"("n")") {
        return "data: {" + before + R"("choices":[{"delta":{"content":)" + content + "}}]}";
    };
    const Case cases[] = {
        // Escapes, \u with surrogate pairs, and the ones the parser refuses.
        {withContent("", R"("a\"b\\c\/d\n\t\r\b\f")"), {O::Content{"a\"b\\c/d\n\t\r\b\f"}}},
        {withContent("", R"("\u4f60\u597D \u00e9\u0041")"), {O::Content{"你好 éA"}}},
        {withContent("", R"("\ud83d\ude00!")"), {O::Content{"😀!"}}},
        // Plain runs, characters and escapes mixed, across 16-byte blocks.
        {withContent("", R"("你\n好\u00e9x\"y€")"), {O::Content{"你\n好éx\"y€"}}},
        {withContent("", R"("0123456789abcdef\\0123456789abcde你好\t0123456789abcdef")"),
         {O::Content{"0123456789abcdef\\0123456789abcde你好\t0123456789abcdef"}}},
        {withContent("", R"("0123456789abcde\u4f60")"), {O::Content{"0123456789abcde你"}}},
        {withContent("", "\"0123456789abcdef0123456789abcde\x1f\""), {O::Ignored{}}},
        {withContent("", R"("\u0000")"), {O::Content{std::string(1, '\0')}}},
        {withContent("", R"("\ud83d")"), {O::Ignored{}}},
        {withContent("", R"("\ude00x")"), {O::Ignored{}}},
        {withContent("", R"("\ud83d\u0041")"), {O::Ignored{}}},
        {withContent("", R"("\ud83dx")"), {O::Ignored{}}},
        {withContent("", R"("\x")"), {O::Ignored{}}},
        {withContent("", R"("\u12")"), {O::Ignored{}}},
        {withContent("", R"("\u12g4")"), {O::Ignored{}}},
        {withContent("", "\"a\tb\""), {O::Ignored{}}},         // a raw control character
        {withContent("", "\"a\x7f\""), {O::Content{"a\x7f"}}},  // DEL is allowed
        {withContent("", "\"a\xff\""), {O::Ignored{}}},         // invalid UTF-8
        {withContent("", "\"\xed\xa0\x80\""), {O::Ignored{}}},  // an encoded surrogate
        {withContent("", "\"\xe4\xbd\""), {O::Ignored{}}},      // a cut character
        {R"(data: {"choices":[{"delta":{"cont\u0065nt":"k"}}]})", {O::Content{"k"}}},
        {R"(data: {"ch\u006fices":[{"delta":{"content":"k"}}],"\u00e9":1})", {O::Content{"k"}}},
        // Members the client does not read, whatever they hold.
        {withContent(R"("x":[1,-2.5,0,-0,1e3,1E-2,2e+8,true,false,null,{"a":[[],{}]},"s\"]"],)"), {O::Content{"n"}}},
        {withContent(R"("x":)" + std::string(300, '9') + ","), {O::Content{"n"}}},
        {withContent(R"("x":)" + std::string(400, '9') + ","), {O::Ignored{}}},  // overflows a double
        {withContent(R"("x":1e999,)"), {O::Ignored{}}},
        {withContent(std::string(R"("x":)") + std::string(100, '[') + std::string(100, ']') + ","), {O::Content{"n"}}},
        {withContent(R"("choices":[{"delta":{"content":"first"}}],)"), {O::Content{"n"}}},  // a later duplicate wins
        {R"(data: {"choices":[{"delta":{"content":"a","content":"b"}}]})", {O::Content{"b"}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", {O::Content{"a"}}},
        {R"(data: {"choices":[{"delta":{}},{"delta":{"content":"b"}}]})", {O::Ignored{}}},
        {R"(data: { "choices" : [ { "delta" : { "content" : "sp" } } ] }  )", {O::Content{"sp"}}},
        {R"(data: {"error":{"message":"bu\u0073y","code":429},"choices":[]})", {O::ServiceError{"busy"}}},
        // Wrong types and malformed text.
        {R"(data: {"choices":[1]})", {O::Ignored{}}},
        {R"(data: {"choices":[[]]})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":["content"]}]})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":true}}]})", {O::Ignored{}}},
        {R"(data: {"error":"busy"})", {O::Ignored{}}},
        {R"(data: {"error":{"message":["busy"]}})", {O::Ignored{}}},
        {withContent(R"("x":01,)"), {O::Ignored{}}},
        {withContent(R"("x":-,)"), {O::Ignored{}}},
        {withContent(R"("x":1.,)"), {O::Ignored{}}},
        {withContent(R"("x":.5,)"), {O::Ignored{}}},
        {withContent(R"("x":tru,)"), {O::Ignored{}}},
        {withContent(R"("x":nul,)"), {O::Ignored{}}},
        {withContent(R"(x:1,)"), {O::Ignored{}}},
        {withContent(R"("x":'s',)"), {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}},]})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}}],})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}}]} x)", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}}]}{})", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}}])", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a)", {O::Ignored{}}},
        {R"(data: {"choices" [{"delta":{"content":"a"}}]})", {O::Ignored{}}},
        // The last byte is a closing brace, but not the root's.
        {R"(data: {"choices":[{"delta":{"content":"a"}})", {O::Ignored{}}},
        {R"(data: {"x":{})", {O::Ignored{}}},
        {R"(data: {"x":"})", {O::Ignored{}}},
        {R"(data: {"x":-})", {O::Ignored{}}},
        {R"(data: {"x":1.})", {O::Ignored{}}},
        {R"(data: {"x":tru})", {O::Ignored{}}},
        {R"(data: {"x":1} })", {O::Ignored{}}},
        {R"(data: {"choices":[{"delta":{"content":"a"}}]}})", {O::Ignored{}}},
        // White space wherever the text allows it, and a control character where it does not.
        {"data: {\"x\":{ },\"y\":[\t],\"choices\":[\r\n{\"delta\" :{\"content\":\"w\"} } ] }", {O::Content{"w"}}},
        {withContent("\"x\":1\x0b,"), {O::Ignored{}}},
        {withContent("\"x\":[\x0b],"), {O::Ignored{}}},
        // The full parser takes a NUL byte for the end of the text.
        {withContent("") + std::string(1, '\0') + "garbage", {O::Content{"n"}}},
        {std::string(R"(data: {"choices":)") + std::string(1, '\0') + "[]}", {O::Ignored{}}},
    };
    for (const auto& c : cases) {
        // A copy of exactly the line's size: a read past its end is caught.
        const std::vector<char> exact(c.line.begin(), c.line.end());
        // A std::string keeps a NUL after its last byte, which would hide a read one byte too far.
        // The vector has no such byte, so a memory checker can see the overrun.
        const std::string_view line(exact.data(), exact.size());
        EXPECT_EQ(parseStreamLine(line), c.expected) << c.line;
        // Both calls are held to the written outcome, since comparing them only with each other
        // would miss a mistake they share.
        EXPECT_EQ(parseStreamLineFully(line), c.expected) << c.line;
    }
}

// Random edits of envelopes as services send them: the quick reading gives
// exactly what the full parser gives, whatever the edit broke.
TEST(StreamLine, QuickReadingAgreesWithTheFullParserOnEditedLines) {
    // Each seed starts with the six bytes of "data: ", which the edits below rely on. Together
    // they hold escapes, a surrogate pair, an error, nested values, a second choice and loose
    // white space, so that small edits break different parts of the grammar.
    const std::vector<std::string> seeds{
        R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","created":1760000000,"model":"m","system_fingerprint":null,"choices":[{"index":0,"delta":{"content":"你好 \"q\" \\ \u00e9\ud83d\ude00"},"logprobs":null,"finish_reason":null}]})",
        R"(data: {"choices":[{"delta":{"role":"assistant","content":"","refusal":null}}],"usage":{"total_tokens":13,"cost":1.5e-3}})",
        R"(data: {"error":{"message":"overloaded","type":"server_error","param":null,"code":[1,{"a":true}]}})",
        R"(data: {"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}],"x":[-0.25,false,{}]})",
        "data: { \"choices\" : [ { \"delta\" :\t{ \"content\" : \"a b\" } } ] , \"x\" : [ 1 , { } , [ ] ] }",
    };
    // Mostly bytes that matter to JSON: punctuation, digits, hex digits, and letters of true,
    // false and null. The control characters and the high bytes test string checking: e4 bd a0 is
    // 你 in UTF-8, so single bytes of it make cut characters, and ff is not valid anywhere in
    // UTF-8.
    const std::string alphabet = "{}[]\":,\\/ u0123456789abcdefDErntl.-+\t\x01\x7f\xe4\xbd\xa0\xff";
    // The standard fixes the output of mt19937 for a given seed, and plain % is used in place of a
    // library distribution, so the edited lines are the same on each run.
    std::mt19937 random(11);
    for (int round = 0; round < 5000; ++round) {
        std::string line = seeds[random() % seeds.size()];
        for (int edit = 1 + static_cast<int>(random() % 3); edit > 0; --edit) {
            // Gives positions 6 to size - 1, so a 10-byte line allows 6 to 9. The prefix survives
            // and the edit lands in the JSON. At most three bytes are erased from seeds far longer
            // than that, which keeps the modulus above zero.
            const std::size_t at = 6 + random() % (line.size() - 6);
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: line.insert(at, 1, c); break;
            case 1: line.erase(at, 1); break;
            default: line[at] = c; break;
            }
        }
        const std::vector<char> exact(line.begin(), line.end());
        const std::string_view view(exact.data(), exact.size());
        // The right outcome of a random edit is not known beforehand, so only agreement is
        // checked.
        ASSERT_EQ(parseStreamLine(view), parseStreamLineFully(view)) << line;
    }
}

// Well-formed envelopes of every shape (white space anywhere it may stand,
// escapes, characters outside ASCII, numbers of every form, nested values,
// the members the client reads at any place): the quick reading gives what
// the full parser gives, and reads most of them itself.
TEST(StreamLine, QuickReadingAgreesWithTheFullParserOnGeneratedEnvelopes) {
    std::mt19937 random(23);
    // Returns a std::string and not a char pointer, so that the + chains below join text.
    const auto pick = [&](std::initializer_list<const char*> options) {
        return std::string(options.begin()[random() % options.size()]);
    };
    // Empty two times in three, otherwise a run of the four characters JSON accepts as white
    // space: space, tab, CR and LF.
    const auto space = [&] { return random() % 3 != 0 ? std::string() : pick({" ", "\t", "\r\n", "  \n "}); };
    // Joins zero to five pieces that are already escaped for JSON, so any sequence of them is a
    // valid string. The piece of brackets and commas must not be taken for structure, and the
    // 16-byte piece moves later pieces across block borders.
    const auto text = [&] {
        std::string body;
        for (int i = static_cast<int>(random() % 6); i > 0; --i) {
            body += pick({"a", "Z9 ", "你好", "é", "😀", "\\n", "\\\"", "\\\\", "\\/", "\\u00e9", "\\ud83d\\ude00",
                          "0123456789abcdef", "}]:,{["});
        }
        return "\"" + body + "\"";
    };
    // A std::function, because the lambda has to call itself by name.
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        // At depth 0 only cases 0 to 5 can be drawn, none of which recurses, so nesting ends. With
        // depth left, cases 6 and 7 add filled arrays and objects that pass on depth - 1.
        switch (random() % (depth > 0 ? 8 : 6)) {
        case 0: return text();
        // The last number, about 1.2e20, is larger than a 64-bit integer can hold but is still
        // valid JSON.
        case 1: return pick({"0", "-0", "17", "1760000000", "-2.5", "0.125", "1e3", "2E-2", "123456789012345678901"});
        case 2: return pick({"true", "false", "null"});
        case 3: return text();
        case 4: return pick({"{}", "[]"});
        case 5: return "\"x\"";
        case 6: {
            std::string array = "[" + space();
            for (int i = static_cast<int>(random() % 4); i > 0; --i) {
                // The comma is written only while another element follows, because a trailing
                // comma would make the envelope malformed. Three elements count i down 3, 2, 1 and
                // get two commas.
                array += value(depth - 1) + space() + (i > 1 ? "," + space() : "");
            }
            return array + "]";
        }
        default: {
            std::string object = "{" + space();
            for (int i = static_cast<int>(random() % 4); i > 0; --i) {
                object += text() + space() + ":" + space() + value(depth - 1) + space() + (i > 1 ? "," + space() : "");
            }
            return object + "}";
        }
        }
    };
    int contents = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> members;
        // The keys come from text, whose pieces cannot spell "choices" or "error", so these
        // members do not replace the ones the client reads.
        for (int i = static_cast<int>(random() % 4); i > 0; --i) members.push_back(text() + ":" + value(3));
        // One time in five the content is an arbitrary value, often not a string, so that the
        // wrong types are met inside otherwise valid envelopes.
        const std::string delta = "{" + space() + "\"content\"" + space() + ":" + space() +
                                  (random() % 5 == 0 ? value(1) : text()) + space() + "}";
        // The optional second element may be of any type. It checks that reading the first choice
        // is not disturbed by what follows it in the array.
        members.push_back("\"choices\":" + space() + "[" + space() + "{\"index\":0," + space() + "\"delta\":" + delta +
                          "}" + space() + (random() % 3 == 0 ? "," + value(2) : "") + "]");
        if (random() % 6 == 0) members.push_back("\"error\":{\"message\":" + text() + "}");
        // Puts the members the client reads before, between or after the ones it has to skip.
        std::shuffle(members.begin(), members.end(), random);
        std::string line = "data: {" + space();
        for (std::size_t i = 0; i < members.size(); ++i) line += (i > 0 ? "," + space() : "") + members[i] + space();
        line += "}";
        const std::vector<char> exact(line.begin(), line.end());
        const std::string_view view(exact.data(), exact.size());
        const O quick = parseStreamLine(view);
        ASSERT_EQ(quick, parseStreamLineFully(view)) << line;
        contents += std::holds_alternative<O::Content>(quick.value);
    }
    // Keeps the comparison from passing on nothing: two readings that ignored every line would
    // agree too. Five in six envelopes have no error, and at least four in five of those hold a
    // string as content, so about 2000 of 3000 are expected and 1000 leaves a wide margin.
    EXPECT_GT(contents, 1000);
}

// Every chunking of the same bytes gives the same lines: characters and
// "data:" split across reads are joined first.
TEST(StreamLine, ReaderJoinsAnyChunking) {
    const std::string stream = "data: 你好\r\ndata: ，世界\n\n: c\ndata: 末";
    // The CR of a CRLF is dropped, while the blank line and the comment line are still delivered:
    // the reader cuts lines and leaves their meaning to the parser.
    const std::vector<std::string> expected{"data: 你好", "data: ，世界", "", ": c", "data: 末"};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        // Lines are copied into strings, so the comparison after finish does not depend on how
        // long the viewed bytes stay valid.
        StreamLineReader reader([&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        });
        std::size_t at = 0;
        while (at < stream.size()) {
            // Reads of one to five bytes, capped at what is left. The Chinese characters take
            // three bytes each, so many reads end inside one.
            const std::size_t size = std::min<std::size_t>(stream.size() - at, 1 + random() % 5);
            reader.feed({reinterpret_cast<const std::uint8_t*>(stream.data()) + at, size});
            at += size;
        }
        // The last line has no line break, so it is delivered only once finish says that no more
        // bytes will come.
        reader.finish();
        ASSERT_EQ(lines, expected) << round;
    }
}

// Reads of up to 17 bytes (each length takes its own short path) give the
// lines and the status one read of everything gives, at the caps as well.
TEST(StreamLine, ShortReadsEndAsOneReadDoes) {
    using S = StreamLineReader::Status;
    // Returns the lines and the final status for one way of cutting the bytes. A maximumRead of 0
    // means a single read of everything, in which case the seed has no effect.
    const auto run = [](const std::string& bytes, std::size_t maximumRead, std::uint32_t seed) {
        std::vector<std::string> lines;
        StreamLineReader reader([&](std::string_view line) {
            lines.emplace_back(line);
            return line != "data: stop";
        });
        std::mt19937 random(seed);
        S status = S::reading;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size =
                maximumRead == 0 ? bytes.size() : std::min<std::size_t>(bytes.size() - at, 1 + random() % maximumRead);
            // The loop goes on after a stop or an overflow, so the reader has to keep reporting
            // that status and deliver no further lines, or the result would differ from the single
            // read.
            status = reader.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, size});
            at += size;
        }
        // finish is called only while the status is still reading, so an earlier stop or overflow
        // is what gets returned.
        if (status == S::reading) status = reader.finish();
        return std::pair{lines, status};
    };
    std::string stream;
    // Content grows from 0 to 39 letters and starts again, and blank lines are mixed in, so line
    // ends fall at many different offsets within a read.
    for (int i = 0; i < 300; ++i) {
        stream += "data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(i % 40, 'a') + "你好\"}}]}\r\n";
        if (i % 7 == 0) stream += "\n";
    }
    std::string shortLines;
    while (shortLines.size() < StreamLineReader::maximumStreamBytes) shortLines += "data: x\n";
    // The loop can overshoot by part of a line, and the resize cuts the text to exactly the cap.
    shortLines.resize(StreamLineReader::maximumStreamBytes);
    // The prefix is 6 bytes, so 65530 more make a line of 65536, the longest accepted, and 65531
    // make one byte too many. The 70000 bytes have no line break at all, and the last two rows lie
    // at the stream cap and one byte above it.
    const std::string cases[] = {
        stream,
        stream + "data: stop\n" + stream,
        "data: " + std::string(65530, 'x') + "\n" + stream,
        "data: " + std::string(65531, 'x') + "\n" + stream,
        std::string(70000, 'x'),
        shortLines,
        shortLines + "d",
    };
    for (const auto& bytes : cases) {
        const auto whole = run(bytes, 0, 0);
        for (std::uint32_t seed = 0; seed < 3; ++seed) ASSERT_EQ(run(bytes, 17, seed), whole) << bytes.size();
    }
    // Equality with the single read would also hold if both were wrong, so three statuses are
    // checked outright: a line too long, a stream too long, and a callback that stopped.
    EXPECT_EQ(run(cases[3], 17, 0).second, S::tooLarge);
    EXPECT_EQ(run(cases[6], 17, 0).second, S::tooLarge);
    EXPECT_EQ(run(cases[1], 17, 0).second, S::stopped);
}

TEST(StreamLine, ReaderBoundsLinesAndTheStream) {
    // Drops the status of feed and returns that of finish, so an overflow during feed must still
    // be reported by finish.
    auto feedAll = [](const std::string& bytes) {
        StreamLineReader reader([](std::string_view) { return true; });
        reader.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        return reader.finish();
    };
    using S = StreamLineReader::Status;
    // The line break does not count towards the 65536 bytes. After finish, a status of reading
    // means that no limit was hit.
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
    // Only the start is compared, which leaves open how many replacement characters the two bad
    // bytes become.
    EXPECT_TRUE(seen.starts_with("data: \uFFFD"));
}

}  // namespace
}  // namespace tavrin
