// The Chromium parser's fast JSON reader against the library reader it
// stands in for: whatever the fast reader accepts, the library must accept
// too and read into the same outline. (What it declines, the library
// decides, so the parser's results cannot drift from the library's.)
#include "sources/bookmarks/ChromiumBookmarkOutline_p.h"

#include "sources/bookmarks/BookmarkTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {
namespace {

using detail::ChromiumOutline;

constexpr int depthLimit = 96;

std::string visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown.push_back(hex[byte >> 4]);
            shown.push_back(hex[byte & 15]);
        }
    }
    return shown;
}

// Whether the fast reader accepted `text`; a test failure when the library
// disagrees with an acceptance.
bool fastReaderAgrees(std::string_view text) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    ChromiumOutline fast;
    if (!detail::readChromiumOutlineFast(begin, begin + text.size(), fast, depthLimit)) return false;
    ChromiumOutline library;
    EXPECT_TRUE(detail::readChromiumOutlineWithLibrary(begin, begin + text.size(), library))
        << "accepted a document the library refuses: " << visible(text);
    EXPECT_TRUE(fast == library) << "read differently: " << visible(text);
    return true;
}

// A small bookmark document around `bar` (the bookmark bar's children).
std::string around(std::string_view bar) {
    return "{\"version\":1,\"roots\":{\"bookmark_bar\":{\"type\":\"folder\",\"children\":[" + std::string(bar) +
           "]},\"other\":{\"type\":\"folder\",\"children\":[]},\"synced\":{\"type\":\"folder\",\"children\":[]}}}";
}

std::string namedLink(std::string_view nameLiteral) {
    return around("{\"type\":\"url\",\"name\":" + std::string(nameLiteral) + ",\"url\":\"https://a.com/\"}");
}

TEST(ChromiumBookmarkOutline, FastReaderTakesRealFilesAndAgrees) {
    EXPECT_TRUE(fastReaderAgrees(stringOf(testing::readFixture("chromium-Bookmarks.json"))));
    EXPECT_TRUE(fastReaderAgrees(stringOf(testing::readFixture("chromium-AccountBookmarks-empty.json"))));
}

// Each rule of the subset at its edges. `fast` says whether the fast reader
// is expected to take the document itself; either way the library must
// agree with whatever it accepts.
TEST(ChromiumBookmarkOutline, EdgesOfTheFastSubset) {
    const struct {
        std::string text;
        bool fast;
    } cases[] = {
        // Escapes, in values and in keys.
        {namedLink(R"("a\"b\\c\/d\b\f\n\r\t")"), true},
        {namedLink(R"("\u0041\u00e9\u00E9\u0800\uFFFF\u0000\u007f")"), true},
        {namedLink(R"("\ud83d\ude00 \uD800\uDC00 \uDBFF\uDFFF")"), true},
        {around(R"({"t\u0079pe":"url","n\u0061me":"x","url":"https://a.com/"})"), true},
        {namedLink(R"("\ud83d")"), false},
        {namedLink(R"("\ud83d\u0041")"), false},
        {namedLink(R"("\ud83dx")"), false},
        {namedLink(R"("\ude00")"), false},
        {namedLink(R"("\u12")"), false},
        {namedLink(R"("\u12G4")"), false},
        {namedLink(R"("\x")"), false},
        {namedLink(R"("\')"), false},
        // Bytes in strings.
        {namedLink("\"\x7F ~ \xC2\x80 \xDF\xBF \xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF\""),
         true},
        {namedLink("\"\x1F\""), false},
        {namedLink("\"\t\""), false},
        {namedLink("\"\xC1\xBF\""), false},
        {namedLink("\"\xE0\x9F\xBF\""), false},
        {namedLink("\"\xED\xA0\x80\""), false},
        {namedLink("\"\xF0\x8F\xBF\xBF\""), false},
        {namedLink("\"\xF4\x90\x80\x80\""), false},
        {namedLink("\"\xF5\x80\x80\x80\""), false},
        {namedLink("\"\xE4\xB8\""), false},
        {"{\"a\":\"\xE4\xB8", false},
        // Numbers.
        {R"({"version":1,"a":0,"b":123456789012345678})", true},
        {R"({"version":1234567890123456789})", false},
        {R"({"version":18446744073709551617})", false},
        {R"({"version":01})", false},
        {R"({"version":1.0})", false},
        {R"({"version":1e0})", false},
        {R"({"version":1E400})", false},
        {R"({"version":-1})", false},
        {R"({"version":-0})", false},
        {R"({"version":1.})", false},
        {R"({"version":+1})", false},
        // Literals, white space and what may follow the document.
        {R"({"a":true,"b":false,"c":null,"d":[true,false,null,{},[]]})", true},
        {R"({"a":tru})", false},
        {R"({"a":nul)", false},
        {R"({"a":True})", false},
        {" \t\r\n{ \"a\" : [ 1 , 2 ] } \n", true},
        {"{\"a\":1}\v", false},
        {"{\"a\":1}\f", false},
        {std::string("{\"a\":1}\0", 8), false},
        {std::string("{\"a\":1}\0garbage", 15), false},
        {"\xEF\xBB\xBF{\"a\":1}", false},
        {"{\"a\":1} {}", false},
        {"[1]", false},
        {"\"a\"", false},
        {"1", false},
        {"", false},
        // Structure.
        {"{\"a\":1,}", false},
        {"{\"a\":[1,]}", false},
        {"{\"a\" 1}", false},
        {"{\"a\":1", false},
        {"{\"a\":[1}", false},
        {"{,}", false},
        {"{\"a\":1}}", false},
        {"{'a':1}", false},
        {"{a:1}", false},
        {"{\"a\":1 /* c */}", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(fastReaderAgrees(row.text), row.fast) << visible(row.text);
    }

    // Nesting beyond the limit is left to the library.
    std::string deep = "1";
    for (int i = 0; i < depthLimit; ++i) deep = "[" + deep + "]";
    EXPECT_FALSE(fastReaderAgrees("{\"a\":" + deep + "}"));
    EXPECT_TRUE(fastReaderAgrees("{\"a\":" + deep.substr(1, deep.size() - 2) + "}"));
}

// Every lead byte with a second byte at each edge of the ranges, as two-,
// three- and four-byte sequences, and the third and fourth bytes
// at their edges: the fast reader takes a sequence exactly when the
// library does.
TEST(ChromiumBookmarkOutline, EveryMultiByteSequenceAsTheLibraryReadsIt) {
    const auto agreesBothWays = [](const std::string& bytes) {
        const std::string text = "{\"a\":\"" + bytes + "\"}";
        const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
        ChromiumOutline library;
        const bool libraryAccepts = detail::readChromiumOutlineWithLibrary(begin, begin + text.size(), library);
        EXPECT_EQ(fastReaderAgrees(text), libraryAccepts) << visible(text);
    };
    const int seconds[] = {0x00, 0x20, '"',  '\\', 0x41, 0x7F, 0x80, 0x81, 0x8E, 0x8F, 0x90,
                           0x91, 0x9E, 0x9F, 0xA0, 0xA1, 0xBE, 0xBF, 0xC0, 0xC1, 0xFF};
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (const int second : seconds) {
            std::string sequence = {static_cast<char>(lead), static_cast<char>(second)};
            for (int length = 2; length <= 4; ++length, sequence.push_back('\x80')) agreesBothWays(sequence);
        }
    }
    const char leads[] = {'\xE1', '\xED', '\xF0', '\xF3', '\xF4'};
    const char edges[] = {'\x7F', '\x80', '\xBF', '\xC0', '"'};
    for (const char lead : leads) {
        for (const char third : edges) {
            agreesBothWays({lead, '\x8F', third});
            for (const char fourth : edges) agreesBothWays({lead, '\x8F', third, fourth});
        }
    }
}

// Random documents: real bookmark files with a few bytes changed, and
// generated documents mixing valid and broken pieces. Many are accepted
// by the fast reader, many are left to the library.
TEST(ChromiumBookmarkOutline, AgreesOnMutatedAndGeneratedDocuments) {
    std::mt19937 random(20261217);
    const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
    int fastAccepted = 0;

    const std::string real = stringOf(testing::readFixture("chromium-Bookmarks.json"));
    const char interesting[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '1', '-', '.', 'e', 'u', ' ', '\0',
                                '\x7F', '\x80', '\xBF', '\xC3', '\xE0', '\xED', '\xF0', '\xF4', '\xFF', '\n'};
    for (int round = 0; round < 300; ++round) {
        std::string text = real;
        for (int change = 0, changes = 1 + static_cast<int>(pick(3)); change < changes; ++change) {
            const std::size_t at = pick(text.size());
            switch (pick(3)) {
            case 0: text[at] = interesting[pick(sizeof interesting)]; break;
            case 1: text.insert(at, 1, interesting[pick(sizeof interesting)]); break;
            default: text.erase(at, 1 + pick(4)); break;
            }
        }
        fastAccepted += fastReaderAgrees(text) ? 1 : 0;
    }

    const std::vector<std::string> pieces = {
        R"("type")", R"("url")", R"("name")", R"("children")", R"("folder")", R"("version")", R"("roots")",
        R"("bookmark_bar")", R"("other")", R"("synced")", R"("https://a.com/")", R"("\u0074ype")", R"("a\"b")",
        R"("\ud83d\ude00")", R"("\ud83d")", "\"\xE4\xB8\xAD\"", "\"\xE4\xB8\"", "1", "0", "01", "-1", "1.0", "1e2",
        "12345678901234567890", "true", "false", "null", "nul", "{}", "[]", " ", "\t", "\v"};
    for (int round = 0; round < 3000; ++round) {
        // A random object tree whose keys and scalars come from `pieces`,
        // with a broken separator now and then.
        std::string text;
        const auto value = [&](auto&& self, int depth) -> void {
            const std::size_t kind = depth > 4 ? 2 : pick(4);
            if (kind == 0 || kind == 1) {
                const bool object = kind == 0;
                text += object ? "{" : "[";
                for (std::size_t i = 0, n = pick(4); i < n; ++i) {
                    if (i) text += pick(40) == 0 ? ":" : ",";
                    if (object) text += pieces[pick(pieces.size())] + (pick(40) == 0 ? "," : ":");
                    self(self, depth + 1);
                }
                text += object ? "}" : "]";
            } else {
                text += pieces[pick(pieces.size())];
            }
        };
        text += "{\"version\":";
        value(value, 1);
        text += ",\"roots\":";
        value(value, 1);
        text += "}";
        fastAccepted += fastReaderAgrees(text) ? 1 : 0;
    }
    // The comparison is only worth something if the fast reader took a
    // good share of the documents itself.
    EXPECT_GT(fastAccepted, 300);
}

}  // namespace
}  // namespace tavrin
