// The three parsers on the real browser files and on hostile ones.

#include "sources/bookmarks/ChromiumBookmarkParser.h"
#include "sources/bookmarks/NetscapeBookmarkParser.h"
#include "sources/bookmarks/SafariBookmarkParser.h"

#include "core/async/CancellationSource.h"
#include "sources/bookmarks/BookmarkTestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <plist/plist.h>
#include <unicode/unistr.h>

#include <cstdlib>

#include <ostream>

namespace tavrin {

// GoogleTest finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it has to stand outside it. The matchers then show a bookmark as root,
// folders, title and address when a list differs. The source ID is left out: two bookmarks that
// differ only there print the same.
void PrintTo(const ImportedBrowserBookmark& bookmark, std::ostream* out) {
    *out << "{" << toString(bookmark.root) << " [";
    for (const auto& folder : bookmark.folders) *out << "«" << folder << "»";
    *out << "] «" << bookmark.title << "» " << bookmark.url.text() << "}";
}

namespace {

using testing::readFixture;
using Error = BrowserBookmarkImportError;
using Root = BrowserBookmarkRoot;

// Each parse gets this ID and bookmarkOf puts it into the expected rows, so every comparison of
// whole bookmarks also checks that the parser hands the ID on.
const Uuid source = *Uuid::fromString("8F3C0D6E-2B1A-4C5D-9E8F-0A1B2C3D4E5F");

// One expected bookmark in plain strings. The source ID is missing because it is the same for all
// rows; bookmarkOf adds it.
struct Expected {
    Root root;
    std::vector<std::string> folders;
    std::string title;
    std::string url;
};

// The result of Url::parse is dereferenced unchecked, so a row may only hold an address that
// Url::parse accepts. Addresses a parser should refuse belong in the input text, never in a row.
ImportedBrowserBookmark bookmarkOf(const Expected& row) {
    return {.sourceID = source, .title = row.title, .folders = row.folders, .root = row.root,
            .url = *Url::parse(row.url)};
}

// Keeps the order of the rows. ElementsAreArray compares position by position, so the tests pin
// the order in which a parser reports bookmarks as well as their content.
std::vector<ImportedBrowserBookmark> bookmarksOf(const std::vector<Expected>& rows) {
    std::vector<ImportedBrowserBookmark> result;
    for (const Expected& row : rows) result.push_back(bookmarkOf(row));
    return result;
}

Bytes bytes(std::string_view text) { return bytesOf(text); }

// Folder paths run from the outermost folder inwards, and each of these three extends the one
// before it by one level.
const std::vector<std::string> dev = {"开发 Dev"};
const std::vector<std::string> level2 = {"开发 Dev", "Level 2 二级"};
const std::vector<std::string> level3 = {"开发 Dev", "Level 2 二级", "Level 3 三级 🚀"};

// The bookmarks of the shared profile, as every export of it holds them.
std::vector<Expected> profileBookmarks(Root bar, Root other, Root synced, std::vector<std::string> barFolder,
                                       std::vector<std::string> otherFolder, std::vector<std::string> syncedFolder) {
    // The base path is taken by value, so appending to it leaves the caller's folder list as it
    // was for the following rows.
    auto in = [](std::vector<std::string> base, const std::vector<std::string>& rest) {
        base.insert(base.end(), rest.begin(), rest.end());
        return base;
    };
    // ReadsFirefoxExport picks rows by index (0, 1, 3 to 10, 13 to 15), so a row inserted or moved
    // here shifts what that test expects. Row 10, "example.com", stands for the link at
    // /empty-title, whose title is the host of its address. Rows 11 and 12 share an address but
    // differ in folder and title.
    return {
        {bar, barFolder, "百度一下", "https://www.baidu.com/"},
        {bar, barFolder, "哔哩哔哩 (゜-゜)つロ 干杯~", "https://www.bilibili.com/"},
        {bar, barFolder, "GitHub", "https://github.com/"},
        {bar, in(barFolder, dev), "MDN Web Docs", "https://developer.mozilla.org/en-US/"},
        {bar, in(barFolder, dev), "Search <a> & \"b\" results", "https://www.google.com/search?q=a%26b+%3Cc%3E&hl=en&num=10"},
        {bar, in(barFolder, level2), "Rust 🦀 Book", "https://doc.rust-lang.org/book/"},
        {bar, in(barFolder, level3), "Deep link with fragment", "https://example.com/a/b/c?x=1&y=2#section-2"},
        {bar, in(barFolder, level3), "维基百科：中文", "https://zh.wikipedia.org/wiki/%E4%B8%AD%E6%96%87"},
        {bar, in(barFolder, level3), "Percent-encoded path",
         "https://example.org/path%20with%20spaces/file%2Bname?q=%E4%BD%A0%E5%A5%BD&empty="},
        {bar, in(barFolder, level3), "IDN host 例子.测试",
         "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84?%E9%94%AE=%E5%80%BC"},
        {bar, barFolder, "example.com", "https://example.com/empty-title"},
        {other, in(otherFolder, {"Duplicates A"}), "Example Domain", "https://example.com/"},
        {other, in(otherFolder, {"Duplicates B"}), "Example Domain (copy)", "https://example.com/"},
        {other, otherFolder, "Emoji 😀🎉 test 👨‍👩‍👧", "https://emojipedia.org/"},
        {other, otherFolder, "Ampersand & Co <tag> \"quoted\" 'single'", "https://example.com/?a=1&b=2&c=%3Cx%3E"},
        {other, otherFolder, "日本語のタイトル",
         "https://www.example.jp/%E3%83%91%E3%82%B9/%E3%83%95%E3%82%A1%E3%82%A4%E3%83%AB?%E6%A4%9C%E7%B4%A2=%E3%83%86%E3%82%B9%E3%83%88"},
        {synced, syncedFolder, "Mobile 手机书签", "https://m.example.com/"},
        {synced, in(syncedFolder, {"Mobile folder"}), "Read later 稍后阅读", "https://news.example.com/article?id=42"},
    };
}

// --- Chromium JSON

TEST(ChromiumBookmarkParser, ReadsTheRealProfileFile) {
    auto parsed = parseChromiumJSON(readFixture("chromium-Bookmarks.json"), source);
    ASSERT_TRUE(parsed.has_value());
    // In the JSON file the three top folders become the root of a bookmark and not part of its
    // path, which is why all three base paths are empty here.
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf(
                                       profileBookmarks(Root::bookmarkBar, Root::other, Root::synced, {}, {}, {}))));
    EXPECT_EQ(parsed->skippedUnsafeURLs, 3);  // javascript:, file:, data:
    // The two example.com bookmarks lie in different folders, and the same address alone does not
    // make a duplicate.
    EXPECT_EQ(parsed->skippedDuplicates, 0);
}

TEST(ChromiumBookmarkParser, EmptyAccountFileHasNoBookmarks) {
    auto parsed = parseChromiumJSON(readFixture("chromium-AccountBookmarks-empty.json"), source);
    ASSERT_TRUE(parsed.has_value());
    // Comparing with a default result covers the two skip counts along with the empty list.
    EXPECT_EQ(*parsed, BrowserBookmarkParseResult{});
}

// Builds a small bookmarks file around raw JSON. The version is pasted in without quotes, so "1"
// gives a number and "\"1\"" gives a string. The document, the roots object and each root make
// three nesting levels, and the three roots count as nodes, which is where the "- 3" in the limit
// cases comes from.
std::string document(std::string_view bar, std::string_view other = "[]", std::string_view version = "1") {
    return "{\"version\":" + std::string(version) + ",\"roots\":{\"bookmark_bar\":{\"type\":\"folder\",\"children\":" +
           std::string(bar) + "},\"other\":{\"type\":\"folder\",\"children\":" + std::string(other) +
           "},\"synced\":{\"type\":\"folder\",\"children\":[]}}}";
}

// Nothing is escaped, so the caller must pass text that is already valid inside a JSON string. The
// tests use this to put in escaped quotes, and once bytes that are not UTF-8.
std::string link(std::string_view name, std::string_view url) {
    return "{\"type\":\"url\",\"name\":\"" + std::string(name) + "\",\"url\":\"" + std::string(url) + "\"}";
}

// The children are the text of a whole JSON array, brackets included, so calls can be nested.
std::string folder(std::string_view name, std::string_view children) {
    return "{\"type\":\"folder\",\"name\":\"" + std::string(name) + "\",\"children\":" + std::string(children) + "}";
}

// All openings come first and then all closings: nested(2, "[", "]") gives "[[]]", two levels
// deep.
std::string nested(int depth, std::string_view open, std::string_view close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

// `count` url nodes in the bookmark bar.
std::string manyLinks(int count) {
    // Number and address differ from link to link, so none is dropped as a duplicate and the
    // bookmark count equals the link count.
    std::string children = "[";
    for (int i = 0; i < count; ++i) {
        // JSON allows no trailing comma, so the separator goes in front of each element but the
        // first.
        if (i) children += ",";
        children += link("n" + std::to_string(i), "https://example.com/" + std::to_string(i));
    }
    return document(children + "]");
}

TEST(ChromiumBookmarkParser, RefusesDamagedForeignAndOversizedDocuments) {
    // One byte more than 2 KiB.
    const std::string twoKiB(2049, 'a');
    // Text that is not JSON, and nodes of the wrong shape, give invalidDocument; readable JSON
    // without version 1 and the three roots gives unsupportedFormat. The limit cases count the
    // whole document: 94 arrays below document, roots and root make 97 levels, and 9998 links plus
    // the three roots make 10001 nodes.
    const struct {
        std::string name;
        std::string text;
        Error error;
    } cases[] = {
        {"not json", "{\"version\":1,", Error::invalidDocument},
        {"truncated real file", stringOf(readFixture("chromium-Bookmarks.json")).substr(0, 5000), Error::invalidDocument},
        {"invalid UTF-8", document("[" + link("\xff\xfe", "https://a.com/") + "]"), Error::invalidDocument},
        {"scalar", "1", Error::invalidDocument},
        {"empty object", "{}", Error::unsupportedFormat},
        {"array", "[]", Error::unsupportedFormat},
        {"version text", document("[]", "[]", "\"1\""), Error::unsupportedFormat},
        {"version true", document("[]", "[]", "true"), Error::unsupportedFormat},
        {"version 2", document("[]", "[]", "2"), Error::unsupportedFormat},
        {"two roots", "{\"version\":1,\"roots\":{\"bookmark_bar\":{},\"other\":{}}}", Error::unsupportedFormat},
        {"root is url", "{\"version\":1,\"roots\":{\"bookmark_bar\":{\"type\":\"url\",\"url\":\"https://a.com\"},"
                        "\"other\":{},\"synced\":{}}}", Error::invalidDocument},
        {"node without type", document("[{\"name\":\"x\"}]"), Error::invalidDocument},
        {"child not object", document("[1]"), Error::invalidDocument},
        {"folder without children", document("[{\"type\":\"folder\",\"name\":\"x\"}]"), Error::invalidDocument},
        {"name of 2049 bytes", document("[" + link(twoKiB, "https://a.com/") + "]"), Error::limitExceeded},
        {"name of 2049 bytes, blank", document("[" + link(std::string(2049, ' '), "https://a.com/") + "]"),
         Error::limitExceeded},
        {"97 levels", document(nested(97 - 3, "[", "]")), Error::limitExceeded},
        {"unbalanced", "{\"version\":1]]", Error::invalidDocument},
        {"10001 nodes", manyLinks(10001 - 3), Error::limitExceeded},
    };
    for (const auto& row : cases) {
        auto parsed = parseChromiumJSON(bytes(row.text), source);
        // An assertion and not an expectation, because error() may only be read when there is no
        // value. The row name tells which case failed.
        ASSERT_FALSE(parsed.has_value()) << row.name;
        EXPECT_EQ(parsed.error(), row.error) << row.name;
    }
    // 33 folders deep.
    std::string deep = "[]";
    // Each turn wraps the text so far in one more folder. 33 folders add 33 objects and 34 arrays
    // to the three outer levels, 70 in all, which is below the 96 levels the depth scan lets
    // through. So it is the bound on folders that refuses this file.
    for (int i = 0; i < 33; ++i) deep = "[" + folder("f", deep) + "]";
    EXPECT_EQ(parseChromiumJSON(bytes(document(deep)), source).error(), Error::limitExceeded);
}

TEST(ChromiumBookmarkParser, LimitsAreInclusive) {
    // 9997 links and the three roots are exactly 10000 nodes. The roots count towards the limit
    // but are no bookmarks, hence 9997 in the result.
    EXPECT_EQ(parseChromiumJSON(bytes(manyLinks(10000 - 3)), source)->bookmarks.size(), 9997u);
    // 96 levels (document, roots, root and 93 arrays) pass the depth scan;
    // the arrays are then refused as nodes.
    EXPECT_EQ(parseChromiumJSON(bytes(document(nested(93, "[", "]"))), source).error(), Error::invalidDocument);
    // A version of 1.0 is accepted as the number 1, while the string "1" and true are refused in
    // the test above.
    EXPECT_TRUE(parseChromiumJSON(bytes(document("[]", "[]", "1.0")), source).has_value());
    // Brackets inside strings, also after an escaped quote, do not count.
    const std::string brackets = "\\\"" + nested(200, "[", "]");
    // If the scan took the escaped quote for the end of the name, the 200 brackets behind it would
    // count as nesting and exceed the 96 levels.
    auto parsed = parseChromiumJSON(bytes(document("[" + link(brackets, "https://a.com/") + "]")), source);
    ASSERT_TRUE(parsed.has_value());
    // The title comes back with the escape resolved: a plain quote, then the brackets unchanged.
    EXPECT_EQ(parsed->bookmarks.at(0).title, "\"" + nested(200, "[", "]"));
}

TEST(ChromiumBookmarkParser, FoldersDuplicatesAndSkips) {
    // The link A appears four times: in the folder with the blank name, twice directly in the bar,
    // and in the other root. Only the second one in the bar repeats root, folders, title and
    // address. A blank folder name is replaced by a placeholder name, and an empty title by the
    // host, so /x on b.com is listed as "b.com".
    const std::string bar = "[" + folder("  ", "[" + link("A", "https://a.com/") + "]") + "," +
                            link("A", "https://a.com/") + "," + link("A", "https://a.com/") + "," +
                            link("", "https://b.com/x") + "," + link("J", "javascript:alert(1)") + "," +
                            link("C", "https://u:p@c.com/") + "]";
    const std::string other = "[" + link("A", "https://a.com/") + "]";
    auto parsed = parseChromiumJSON(bytes(document(bar, other)), source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf({
                                       {Root::bookmarkBar, {"未命名文件夹"}, "A", "https://a.com/"},
                                       {Root::bookmarkBar, {}, "A", "https://a.com/"},
                                       {Root::bookmarkBar, {}, "b.com", "https://b.com/x"},
                                       {Root::other, {}, "A", "https://a.com/"},
                                   })));
    EXPECT_EQ(parsed->skippedDuplicates, 1);
    // The javascript: link and the address carrying a user name and password.
    EXPECT_EQ(parsed->skippedUnsafeURLs, 2);
}

// The parser keeps only a few fields of each node: keys in any order, a
// repeated key counting with its last value, other keys (with nodes inside
// them) passed over, strings holding brackets and escaped quotes; and a
// syntax error anywhere outranks what the walk would find first.
TEST(ChromiumBookmarkParser, ReadsOnlyTheNamedFieldsInAnyOrder) {
    // The second node is first a folder and then a url, and first named "x" and then "B"; read by
    // its last values it is the link B. The children inside meta_info hold a bare 1, which would
    // make the document invalid if the parser walked into it. The last name ends in an escaped
    // backslash, so the quote after it does close the string.
    const std::string bar =
        "[{\"children\":[{\"url\":\"https://a.com/\",\"name\":\"A\",\"type\":\"url\"}],\"name\":\"F\","
        "\"meta_info\":{\"children\":[1],\"type\":\"url\"},\"type\":\"folder\"},"
        "{\"type\":\"folder\",\"children\":[],\"type\":\"url\",\"url\":\"https://b.com/\",\"name\":\"x\",\"name\":\"B\"},"
        "{\"type\":\"url\",\"name\":\"q\\\"]]}\\\\\",\"url\":\"https://c.com/\"}]";
    // The version comes after the roots, and twice. Version 2 is refused on its own, so this file
    // passes only because the last value, 1, counts.
    const std::string text = "{\"checksum\":\"0\",\"roots\":{\"other\":{\"type\":\"folder\",\"children\":[]},"
                             "\"synced\":{\"children\":[],\"type\":\"folder\"},\"bookmark_bar\":{\"type\":\"folder\","
                             "\"children\":" + bar + "}},\"version\":2,\"version\":1}";
    auto parsed = parseChromiumJSON(bytes(text), source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf({
                                       {Root::bookmarkBar, {"F"}, "A", "https://a.com/"},
                                       {Root::bookmarkBar, {}, "B", "https://b.com/"},
                                       {Root::bookmarkBar, {}, "q\"]]}\\", "https://c.com/"},
                                   })));

    // Each of the first three documents has two faults, and the expected error shows which one
    // wins: a syntax error beats the node limit and a bad node, and a bad version beats a bad node
    // even though the node comes later in the text. The next two show that a repeated key replaces
    // the first value even when its type is wrong.
    const struct {
        std::string name;
        std::string text;
        Error error;
    } cases[] = {
        {"node limit, then a syntax error", manyLinks(10001 - 3) + " x", Error::invalidDocument},
        {"bad node, then a stray comma", document("[{\"type\":\"x\"}]") + ",", Error::invalidDocument},
        {"bad node, then a bad version", document("[{\"type\":\"x\"}]", "[]", "\"1\""), Error::unsupportedFormat},
        {"children replaced by a number", document("[{\"type\":\"folder\",\"children\":[],\"children\":1}]"),
         Error::invalidDocument},
        {"roots replaced by an array", "{\"version\":1,\"roots\":{},\"roots\":[]}", Error::unsupportedFormat},
        {"a fourth root", "{\"version\":1,\"roots\":{\"bookmark_bar\":{},\"other\":{},\"synced\":{},\"x\":{}}}",
         Error::unsupportedFormat},
    };
    for (const auto& row : cases) {
        auto result = parseChromiumJSON(bytes(row.text), source);
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error(), row.error) << row.name;
    }
}

TEST(ChromiumBookmarkParser, Cancelled) {
    CancellationSource cancel;
    // Cancelled before the call. The same file parses without errors in the first test, so the
    // error can only come from the token.
    cancel.cancel();
    EXPECT_EQ(parseChromiumJSON(readFixture("chromium-Bookmarks.json"), source, cancel.token()).error(),
              Error::cancelled);
}

// --- Netscape HTML

TEST(NetscapeBookmarkParser, ReadsChromiumExport) {
    auto parsed = parseNetscapeHTML(readFixture("chromium-bookmarks.html"), source);
    ASSERT_TRUE(parsed.has_value());
    // The HTML export gives every bookmark the root "other". The bar survives only as a folder
    // called "Bookmarks bar", while the bookmarks of the other two roots arrive without any
    // folder.
    EXPECT_THAT(parsed->bookmarks,
                ::testing::ElementsAreArray(bookmarksOf(
                    profileBookmarks(Root::other, Root::other, Root::other, {"Bookmarks bar"}, {}, {}))));
    // javascript: and file:; the data: link holds a tag in its address and is
    // passed over unmatched.
    EXPECT_EQ(parsed->skippedUnsafeURLs, 2);
    EXPECT_EQ(parsed->skippedDuplicates, 0);
}

TEST(NetscapeBookmarkParser, ReadsFirefoxExport) {
    auto parsed = parseNetscapeHTML(readFixture("firefox-bookmarks.html"), source);
    ASSERT_TRUE(parsed.has_value());
    const Root o = Root::other;
    const std::vector<std::string> toolbar = {"Bookmarks Toolbar"};
    const std::vector<std::string> others = {"Other Bookmarks"};
    // The folder arguments are empty because this export files some rows differently; those rows
    // are written out below with only title and address taken from the shared list.
    auto all = profileBookmarks(o, o, o, {}, {}, {});
    // Rows 0 and 1. Row 2, GitHub, is left out here because this export holds it in the toolbar
    // folder; it is added below.
    std::vector<Expected> expected(all.begin(), all.begin() + 2);
    // Rows 3 to 9, as the end of the range is exclusive. These are the bookmarks in the three
    // nested folders.
    expected.insert(expected.end(), all.begin() + 3, all.begin() + 10);
    expected.push_back(all[10]);
    expected.push_back({o, {}, "Has a favicon", "https://www.example.net/with-icon"});
    expected.push_back({o, toolbar, "GitHub", "https://github.com/"});
    expected.push_back({o, {"Bookmarks Toolbar", "Duplicates A"}, "Example Domain", "https://example.com/"});
    expected.push_back({o, {"Bookmarks Toolbar", "Duplicates B"}, "Example Domain (copy)", "https://example.com/"});
    // From here on the rows keep title and address but get the folder names of this export. The
    // two synced rows, 16 and 17, are not expected at all.
    expected.push_back({o, toolbar, all[13].title, all[13].url});
    expected.push_back({o, others, all[14].title, all[14].url});
    expected.push_back({o, others, all[15].title, all[15].url});
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf(expected)));
    EXPECT_EQ(parsed->skippedUnsafeURLs, 5);  // two place:, javascript:, file:, data:
}

TEST(NetscapeBookmarkParser, ReadsFirefoxDefaultsWithIcons) {
    auto parsed = parseNetscapeHTML(readFixture("firefox-default-bookmarks.html"), source);
    ASSERT_TRUE(parsed.has_value());
    // front() on an empty vector is undefined behaviour, so the test has to stop here if nothing
    // was read.
    ASSERT_FALSE(parsed->bookmarks.empty());
    EXPECT_EQ(parsed->bookmarks.front().folders, std::vector<std::string>{"Mozilla Firefox"});
    EXPECT_EQ(parsed->bookmarks.front().url.text(), "https://support.mozilla.org/products/firefox");
}

// Repeats whole strings, so characters of several bytes stay intact: 683 times "中" is 683
// characters but 2049 bytes.
std::string repeated(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Supplies the header that marks the format and opens one list that is never closed. That list has
// no heading before it and so adds no folder: a link placed directly in the body has an empty
// path.
std::string html(std::string_view body) { return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + std::string(body); }

TEST(NetscapeBookmarkParser, StructureAndHostileInput) {
    // Tags in any case, a DT without the marker, closing lists without an open folder.
    auto parsed = parseNetscapeHTML(
        bytes("</dl></DL><dt><h3>One</h3><DL><DT><a href='https://a.com/'>A</a><DT><A HREF=https://b.com/>B</A>"
              "<DT><A>no address</A><DT><A HREF=\"\">empty</A></dl><DT><H3>  </H3><dl>"
              "<DT><A HREF=\"https://a.com/\">A</A><DT><A HREF=\"https://a.com/\">A</A></DL>"
              "<DT><A data-href=\"javascript:x\" HREF=\"https://c.com/\">C</A>"),
        source);
    ASSERT_TRUE(parsed.has_value());
    // A blank heading gets the same placeholder name as in the JSON parser. The link C is missing
    // because the value of data-href is taken for its address and then refused.
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf({
                                       {Root::other, {"One"}, "A", "https://a.com/"},
                                       {Root::other, {"One"}, "B", "https://b.com/"},
                                       {Root::other, {"未命名文件夹"}, "A", "https://a.com/"},
                                   })));
    EXPECT_EQ(parsed->skippedUnsafeURLs, 3);  // no href, empty href, the data-href value
    // The two equal links under the blank heading. The link A in folder "One" has another path and
    // does not count.
    EXPECT_EQ(parsed->skippedDuplicates, 1);

    std::string deep;
    // No list is closed, so the headings nest 33 deep.
    for (int i = 0; i < 33; ++i) deep += "<DT><H3>f</H3><DL>";
    std::string many;
    // A heading opens its folder by itself and the closing list tag ends it at once. The nesting
    // therefore stays shallow while the number of nodes runs past the limit.
    for (int i = 0; i < 10001; ++i) many += "<DT><H3>f</H3></DL>";
    // The three-byte text needs its explicit length, since a C string would end before the zero
    // byte. It is a UTF-16 byte order mark followed by half a code unit. The long link text is 683
    // characters of three bytes, 2049 bytes in all.
    const struct {
        std::string name;
        std::string text;
        Error error;
    } cases[] = {
        {"empty", "", Error::unsupportedFormat},
        {"plain text", "hello", Error::unsupportedFormat},
        {"neither UTF-8 nor UTF-16", std::string("\xff\xfe\x00", 3), Error::invalidDocument},
        {"33 folders", html(deep), Error::limitExceeded},
        {"10001 nodes", html(many), Error::limitExceeded},
        {"long link text", html("<DT><A HREF=\"https://a.com/\">" + repeated("中", 683) + "</A>"),
         Error::limitExceeded},
    };
    for (const auto& row : cases) {
        auto result = parseNetscapeHTML(bytes(row.text), source);
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error(), row.error) << row.name;
    }
    // Link text at the bound after decoding: 2048 bytes pass.
    EXPECT_TRUE(parseNetscapeHTML(bytes(html("<DT><A HREF=\"https://a.com/\">" + std::string(2000, 'a') +
                                             std::string(16, '&') + "</A>")),
                                  source));
}

// Bounds count characters, not bytes; a tag name ends where the next
// character cannot continue a word (a combining mark continues it); the
// header may be in any case, the Kelvin sign lower-casing to "k"; white
// space around "=" may be any Unicode white space.
TEST(NetscapeBookmarkParser, BoundsCountCharactersAndTagNamesEndAtWordBoundaries) {
    // Shows each bookmark as its title followed by "|" and each folder name, or the single entry
    // "error" when the parser refuses the file, so a whole result fits into one comparison.
    const auto titles = [](std::string_view text) {
        std::vector<std::string> found;
        auto parsed = parseNetscapeHTML(bytes(std::string(text)), source);
        if (!parsed) return std::vector<std::string>{"error"};
        for (const auto& bookmark : parsed->bookmarks) {
            std::string entry = bookmark.title;
            // Six bytes are two characters of three bytes each, which is why a folder named with
            // 400 times "中" shows up as "中中".
            for (const auto& name : bookmark.folders) entry += "|" + name.substr(0, 6);
            found.push_back(entry);
        }
        return found;
    };
    const std::string link = "<DT><A HREF=\"https://a.com/\">A</A>";
    using Titles = std::vector<std::string>;
    // 400 characters are 1200 bytes, so a bound of 400 counted in bytes would refuse this heading.
    EXPECT_EQ(titles(html("<DT><H3>" + repeated("中", 400) + "</H3>" + link)), Titles{"A|中中"});
    // One character more and the heading is not recognised: there is no error, but the link behind
    // it lands outside any folder.
    EXPECT_EQ(titles(html("<DT><H3>" + repeated("中", 401) + "</H3>" + link)), Titles{"A"});
    // The space after H3 counts too, so 499 emoji make 500 characters. Each emoji is one character
    // here although it takes four bytes, or two units in UTF-16.
    EXPECT_EQ(titles(html("<DT><H3 " + repeated("😀", 499) + ">F</H3>" + link)), Titles{"A|F"});
    EXPECT_EQ(titles(html("<DT><H3 " + repeated("😀", 500) + ">F</H3>" + link)), Titles{"A"});
    // The attributes up to the first é, with both spaces and the quotes, are 23 characters; 3977
    // more make 4000. One more, in the next check, and the link is no longer found.
    EXPECT_EQ(titles(html("<DT><A HREF=\"https://b.com/\" " + repeated("é", 3977) + ">B</A>")), Titles{"B"});
    EXPECT_EQ(titles(html("<DT><A HREF=\"https://b.com/\" " + repeated("é", 3978) + ">B</A>")), Titles{});
    // The combining accent makes the first tag a different name, so B is lost. The hyphen ends the
    // name "A", so the second tag still counts as a link.
    EXPECT_EQ(titles(html("<DT><A\u0301 HREF=\"https://b.com/\">B</A><A-X HREF=\"https://c.com/\">C</A>")),
              Titles{"C"});
    // The zero-width space continues the word, so the first closing tag is not one and B stays in
    // folder F. The hyphen in the second ends the name, the folder closes, and the last link has
    // no path.
    EXPECT_EQ(titles(html("<DT><H3>F</H3><DL>" + link + "</DL\u200B><DT><A HREF=\"https://b.com/\">B</A></DL-x>" + link)),
              (Titles{"A|F", "B|F", "A"}));
    // Leaves out the DT tag on purpose, because a file with a DT is accepted without the header.
    // With this link only the header decides.
    const std::string bare = "<A HREF=\"https://a.com/\">A</A>";
    EXPECT_EQ(titles("<title>NETSCAPE-BOO\u212AMARK-FILE</title>" + bare), Titles{"A"});
    EXPECT_EQ(titles("<title>NETSCAPE-BOOKMARK</title>" + bare), Titles{"error"});
    EXPECT_EQ(titles(html("<DT><A xhref=\"https://x.com/\" HREF\u3000=\u00A0'https://b.com/'>B</A>")), Titles{"B"});
    EXPECT_EQ(titles(html("<DT><A HREF=\"\" HREF=\"https://x.com/\">B</A>")), Titles{});  // the first value is "\"\""
}

// A crafted file in which no tag ever matches is still read a few
// kilobytes at a time between looks at the cancellation, and what a
// browser never shows as a link (inside a comment, a script or a style) is
// no bookmark.
TEST(NetscapeBookmarkParser, CancelsWithinHostileFilesAndSkipsScriptsStylesAndComments) {
    // The loop stops at exactly 12000 bytes: 2400 repeats of five bytes, four characters each.
    std::string block;
    while (block.size() < 12000) block += "<a \u00e9";
    std::string hostile = html("");
    // The first ">" comes 9600 characters after the start of a block, far beyond the 4000
    // characters that the attributes of a link may have. The 64 blocks make about 768 KB.
    for (int i = 0; i < 64; ++i) hostile += block + ">";
    CancellationSource cancel;
    cancel.cancel();
    auto cancelled = parseNetscapeHTML(bytes(hostile), source, cancel.token());
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), Error::cancelled);
    // The same content without a cancelled token: the parser gets through it and still finds the
    // one link at the end.
    auto whole = parseNetscapeHTML(bytes(hostile + "<DT><A HREF=\"https://a.com/\">A</A>"), source);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->bookmarks.size(), 1u);

    const std::string link = "<DT><A HREF=\"https://a.com/\">A</A>";
    const auto titles = [&](std::string_view body) {
        std::vector<std::string> found;
        auto parsed = parseNetscapeHTML(bytes(html(std::string(body))), source);
        if (!parsed) return std::vector<std::string>{"error"};
        for (const auto& bookmark : parsed->bookmarks) found.push_back(bookmark.title);
        return found;
    };
    using Titles = std::vector<std::string>;
    // In the second row only "</script >" ends the script, since "</scriptx>" names another
    // element. The link appended to a row shows that reading resumes in the right place, or, in
    // the last two rows, that it never does.
    const struct {
        std::string body;
        Titles titles;
    } cases[] = {
        {"<SCRIPT>document.write('<a href=\"https://evil.com/\">E</a>')</SCRIPT>" + link, {"A"}},
        {"<script type=text/javascript>x = '</scriptx><a href=https://evil.com/>E</a>';</script >" + link, {"A"}},
        {"<Style>a::after { content: '<a href=https://evil.com/>E</a>' }</STYLE>" + link, {"A"}},
        {"<!-- <DT><A HREF=\"https://evil.com/\">E</A> -->" + link, {"A"}},
        {"<!--> " + link + " <!--->" + link, {"A"}},                 // empty comments end at once
        {"<scripts><a href=https://b.com/>B</a></scripts>" + link, {"B", "A"}},  // another element
        {"<script>" + link, {}},                                     // unclosed: the rest is script
        {"<!-- unclosed " + link, {}},
    };
    for (const auto& row : cases) EXPECT_EQ(titles(row.body), row.titles) << row.body;
}

TEST(NetscapeBookmarkParser, ReadsUTF16) {
    const std::string text = html("<DT><A HREF=\"https://a.com/\">中文</A>");
    // Constructing the string from a pointer reads up to the terminating zero, which
    // getTerminatedBuffer guarantees. The text is copied before the temporary is destroyed at the
    // end of this statement.
    std::u16string wide = icu::UnicodeString::fromUTF8(text).getTerminatedBuffer();
    // The byte order mark for little-endian UTF-16.
    std::string little = "\xff\xfe";
    for (char16_t unit : wide) {
        // Low byte first, to match the mark: "中" is U+4E2D and becomes 2D 4E.
        little.push_back(static_cast<char>(unit & 0xFF));
        little.push_back(static_cast<char>(unit >> 8));
    }
    auto parsed = parseNetscapeHTML(bytes(little), source);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->bookmarks.size(), 1u);
    EXPECT_EQ(parsed->bookmarks[0].title, "中文");
}

TEST(NetscapeBookmarkParser, EntitiesAndAttributes) {
    const std::pair<std::string, std::string> entities[] = {
        {"&#x41;&#X41;&#65;", "AAA"},
        {"&#55296;&#1114112;", "&#55296;&#1114112;"},
        {"&AMP;", "&AMP;"},
        {"&amp;lt;", "<"},
        {"&quot;a&#39;", "\"a'"},
        {"&#x4e2d;&#25991;", "中文"},
        {"&#99999999999;", "&#99999999999;"},
    };
    // This decoder differs from the one for attribute values. It leaves numbers that are no valid
    // character as written, such as 55296 (a surrogate) and 1114112 (one past the last code
    // point), it does not know "&AMP;", and it resolves "&amp;lt;" all the way to "<".
    for (const auto& [in, out] : entities) EXPECT_EQ(decodeHTMLEntities(in), out) << in;
    // The hyphen in data-href counts as a word boundary, so the first match wins although a real
    // href follows. The link C in StructureAndHostileInput is refused for this reason.
    EXPECT_EQ(attributeValue("href", " data-href=\"a\" href=\"b\""), "a");
    EXPECT_EQ(attributeValue("href", " HREF = 'x&amp;y' "), "x&y");
    // A value without quotes ends before the ">".
    EXPECT_EQ(attributeValue("href", " href=plain>"), "plain");
    // Attribute values decode references as browsers do.
    const std::pair<std::string, std::string> attributes[] = {
        {" href=\"https://a.com/?a=b&amp;c=d&d=e&amp\"", "https://a.com/?a=b&c=d&d=e&"},
        {" href='https://a.com/?x=1&copy=2&lang=en&amp=3'", "https://a.com/?x=1&copy=2&lang=en&amp=3"},
        {" href='&lt&gt;&quot&apos;&AMP;&copy &eacute;&notin'", "<>\"'&\u00a9 \u00e9&notin"},
        {" href='&#65&#x42;&#0;&#x110000;&#55296;&#150;&#'", "AB\ufffd\ufffd\ufffd\u2013&#"},
    };
    // In the second row "&copy" and "&amp" stay as written because "=" follows them without a
    // semicolon, whereas "&amp" at the end of the first row is decoded. In the last row zero, a
    // number past the last code point and a surrogate become U+FFFD, 150 becomes the en dash
    // U+2013, and "&#" without digits is kept.
    for (const auto& [in, out] : attributes) EXPECT_EQ(attributeValue("href", in), out) << in;
    // The word goes on after "href", so this is another attribute and the answer is no value at
    // all.
    EXPECT_EQ(attributeValue("href", " hreflang=\"en\""), std::nullopt);
}

// Every name of HTML's table, not only the legacy ones: the longest name
// that matches wins, a name without ";" is decoded only where browsers
// decode it, and an "&" that starts no name stays.
TEST(NetscapeBookmarkParser, AttributesDecodeEveryNamedReferenceAsBrowsersDo) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a&hellip;b", "a\u2026b"},                         // outside the legacy set
        {"&rarr;&Rarr;&mdash;&euro;&trade;", "\u2192\u21a0\u2014\u20ac\u2122"},  // case matters
        {"&NotEqualTilde;&fjlig;", "\u2242\u0338fj"},     // two characters
        {"&CounterClockwiseContourIntegral;", "\u2233"},  // the longest name
        {"&hellip", "&hellip"},                             // not legacy: needs its ";"
        {"&hellipx;&hellip x", "&hellipx;&hellip x"},       // starts no known name
        {"&notin;&noti;&not;&not", "\u2209&noti;"               // the longest match; a legacy name
                                   "\u00ac\u00ac"},                // before a letter stays as written
        {"?a=1&not=2&notx&not-", "?a=1&not=2&notx\u00ac-"},    // "=" or a letter after it: as written
        {"&amp;hellip;&;&#;&", "&hellip;&;&#;&"},          // decoded once; bare "&"s stay
        {"&Amp;&aMP;&AMP", "&Amp;&aMP;&"},                  // only the spellings the table holds
    };
    for (const auto& [in, out] : cases) {
        // The row becomes a value in double quotes, so no row may contain one. The end of the row
        // is also the end of the value, which is why a final "&not" or "&AMP" is decoded there.
        EXPECT_EQ(attributeValue("href", " href=\"" + std::string(in) + "\""), out) << in;
    }
}

// --- Safari property list

std::string plist(std::string_view body) {
    // The body is pasted in as it is, so callers must pass well-formed XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + std::string(body) + "</plist>";
}

std::string dict(std::string_view body) { return "<dict>" + std::string(body) + "</dict>"; }
// One dictionary entry with a string value. Entries of other types are written out by hand or come
// from children().
std::string key(std::string_view name, std::string_view value) {
    return "<key>" + std::string(name) + "</key><string>" + std::string(value) + "</string>";
}
std::string children(std::string_view items) { return "<key>Children</key><array>" + std::string(items) + "</array>"; }
// Writes the title under URIDictionary. The Safari test also has a link that uses URLDictionary
// and names no type, and the parser reads both.
std::string leaf(std::string_view url, std::string_view title) {
    return dict(key("WebBookmarkType", "WebBookmarkTypeLeaf") + key("URLString", url) +
                "<key>URIDictionary</key>" + dict(key("title", title)));
}
// The outermost list gets an empty title, and that adds no folder to the path.
std::string list(std::string_view title, std::string_view items) {
    return dict(key("WebBookmarkType", "WebBookmarkTypeList") + key("Title", title) + children(items));
}

TEST(SafariBookmarkParser, ReadsTheTreeAsSafariWritesIt) {
    // The reading list and the list that merely has an address yield nothing and appear in neither
    // skip count. The link without a title gets its host, "b.com", as in the JSON parser.
    const std::string text = plist(list(
        "", list("BookmarksBar", leaf("https://a.com/", "A") + leaf("https://a.com/", "A")) +
                list("BookmarksMenu", list("工作", leaf("https://b.com/x", ""))) +
                list("com.apple.ReadingList", leaf("https://read.com/", "R")) +
                dict(key("URLString", "https://c.com/") + "<key>URLDictionary</key>" + dict(key("title", "C"))) +
                dict(key("WebBookmarkType", "WebBookmarkTypeList") + key("URLString", "https://ignored.com/")) +
                leaf("javascript:x", "J")));
    auto parsed = parseSafariPlist(bytes(text), source);
    ASSERT_TRUE(parsed.has_value());
    // BookmarksBar and BookmarksMenu stay ordinary folder names here, and every bookmark has the
    // root "other".
    EXPECT_THAT(parsed->bookmarks, ::testing::ElementsAreArray(bookmarksOf({
                                       {Root::other, {"BookmarksBar"}, "A", "https://a.com/"},
                                       {Root::other, {"BookmarksMenu", "工作"}, "b.com", "https://b.com/x"},
                                       {Root::other, {}, "C", "https://c.com/"},
                                   })));
    EXPECT_EQ(parsed->skippedDuplicates, 1);
    EXPECT_EQ(parsed->skippedUnsafeURLs, 1);
}

TEST(SafariBookmarkParser, RefusesDamagedAndOversizedLists) {
    std::string deep = leaf("https://a.com/", "A");
    // Wraps the link in 33 lists; the outermost list that is added in the table has no title and
    // comes on top of them.
    for (int i = 0; i < 33; ++i) deep = list("f", deep);
    std::string many;
    for (int i = 0; i < 10001; ++i) many += "<dict/>";
    std::string veryDeep;
    for (int i = 0; i < 100000; ++i) veryDeep += "<array>";
    // The truncated text ends inside the first dictionary, so nothing is closed. The unclosed
    // nesting expects limitExceeded and not invalidDocument: its depth is found before the missing
    // closing tags matter.
    const struct {
        std::string name;
        std::string text;
        Error error;
    } cases[] = {
        {"empty", "", Error::invalidDocument},
        {"not a property list", "{\"version\":1}x", Error::invalidDocument},
        {"truncated", plist(list("", leaf("https://a.com/", "A"))).substr(0, 120), Error::invalidDocument},
        {"array at the top", plist("<array/>"), Error::unsupportedFormat},
        {"33 folders", plist(list("", deep)), Error::limitExceeded},
        {"10001 dictionaries", plist(dict(children(many))), Error::limitExceeded},
        {"long title", plist(list("", leaf("https://a.com/", std::string(2049, 'a')))), Error::limitExceeded},
        {"unclosed deep nesting", plist(veryDeep), Error::limitExceeded},
    };
    for (const auto& row : cases) {
        auto parsed = parseSafariPlist(bytes(row.text), source);
        ASSERT_FALSE(parsed.has_value()) << row.name;
        EXPECT_EQ(parsed.error(), row.error) << row.name;
    }
    // The bound is inclusive: 2048 bytes pass where 2049 are refused above.
    EXPECT_TRUE(parseSafariPlist(bytes(plist(list("", leaf("https://a.com/", std::string(2048, 'a'))))), source));
}

// A binary property list: each object is an array (0xA) or a dictionary
// (0xD, keys then values) of references to other objects, or an ASCII
// string (0x5) of `text` letters.
struct BinaryObject {
    // Becomes the high half of the byte that starts the object.
    std::uint8_t kind;
    // Positions in the vector given to binaryPlist. For a dictionary this holds all keys and then
    // all values, so its length has to be even.
    std::vector<std::uint32_t> refs;
    std::size_t text = 0;
};

// Writes the header, the objects in the given order, the table of their offsets and the trailer.
// References are not checked, so a test can build cycles and references to objects that do not
// exist.
std::string binaryPlist(const std::vector<BinaryObject>& objects, std::uint32_t top = 0) {
    std::string out = "bplist00";
    std::vector<std::uint32_t> offsets;
    // Most significant byte first, as the format requires: put(258, 4) writes 00 00 01 02.
    const auto put = [&](std::uint64_t value, int size) {
        for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    for (const BinaryObject& object : objects) {
        // Must be taken before the object is written, because the table holds the position of its
        // first byte.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        // A dictionary states its number of pairs, so its references are halved; a string states
        // its length.
        const std::size_t count = object.kind == 0x5   ? object.text
                                  : object.kind == 0xD ? object.refs.size() / 2
                                                       : object.refs.size();
        // The low half of the first byte holds counts up to 14. The value 15 says instead that the
        // count follows as an integer object.
        if (count < 15) {
            out.push_back(static_cast<char>((object.kind << 4) | count));
        } else {
            out.push_back(static_cast<char>((object.kind << 4) | 0x0F));
            // The marker of an integer of 2^2 = 4 bytes, which matches the size passed to put() on
            // the next line.
            out.push_back(static_cast<char>(0x12));
            put(count, 4);
        }
        for (std::uint32_t ref : object.refs) put(ref, 4);
        // Appends nothing for arrays and dictionaries, whose text length is 0.
        out.append(object.text, 'a');
    }
    const std::size_t table = out.size();
    for (std::uint32_t offset : offsets) put(offset, 4);
    // Here the trailer begins, always the last 32 bytes of the file: these 6, the two sizes, and
    // three numbers of 8 bytes.
    out.append(6, '\0');
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    // The order is fixed by the format: number of objects, index of the top object, position of
    // the offset table.
    put(objects.size(), 8);
    put(top, 8);
    put(table, 8);
    return out;
}

TEST(SafariBookmarkParser, BoundsNestingBeforeTheListIsRead) {
    // Each of these crashed or ran for seconds inside the property-list
    // reader before the shape was checked.
    constexpr int levels = 200000;
    std::string xmlDeep;
    // An opening and a closing array tag together take 7 + 8 = 15 characters.
    xmlDeep.reserve(levels * 15);
    for (int i = 0; i < levels; ++i) xmlDeep += "<array>";
    for (int i = 0; i < levels; ++i) xmlDeep += "</array>";
    std::vector<BinaryObject> chain;
    // Object i holds only object i + 1. This makes 199,999 arrays, and the dictionary added
    // afterwards is the object the last one refers to.
    for (std::uint32_t i = 0; i + 1 < levels; ++i) chain.push_back({0xA, {i + 1}});
    chain.push_back({0xD, {}});
    // Forty arrays each holding the next one twice: 2^40 objects expanded.
    std::vector<BinaryObject> doubling;
    // The file itself has only 41 objects and is tiny; the size arises only when shared references
    // are followed each time they occur.
    for (std::uint32_t i = 0; i < 40; ++i) doubling.push_back({0xA, {i + 1, i + 1}});
    doubling.push_back({0xD, {}});
    // A megabyte string referred to a hundred times: 100 MB once copied.
    std::vector<BinaryObject> sharedText = {{0xA, std::vector<std::uint32_t>(100, 1)}, {0x5, {}, 1 << 20}};
    std::string corruptTable = binaryPlist({{0xA, {0}}});
    // The last byte of the file is the lowest byte of the table position. The file is 49 bytes
    // long with its table at 13, and this moves the table to 240.
    corruptTable[corruptTable.size() - 1] = static_cast<char>(0xF0);
    // A structure that is merely too large gives limitExceeded; a cycle or a reference to nothing
    // can never be read and gives invalidDocument. The ">" characters in the XML comment close
    // nothing, so the nesting behind it is still counted in full.
    const struct {
        std::string name;
        std::string text;
        Error error;
    } cases[] = {
        {"XML nested 200,000 levels", plist(xmlDeep), Error::limitExceeded},
        {"XML nested 200,000 levels after a comment", plist("<!--<" + std::string(1000, '>') + "-->" + xmlDeep),
         Error::limitExceeded},
        {"binary nested 200,000 levels", binaryPlist(chain), Error::limitExceeded},
        {"binary references expanding to 2^40 objects", binaryPlist(doubling), Error::limitExceeded},
        {"binary string shared into 100 MB", binaryPlist(sharedText), Error::limitExceeded},
        {"binary array holding itself", binaryPlist({{0xA, {1}}, {0xA, {0}}}), Error::invalidDocument},
        {"binary reference past the objects", binaryPlist({{0xA, {7}}}), Error::invalidDocument},
        {"binary offset table outside the file", corruptTable, Error::invalidDocument},
    };
    for (const auto& row : cases) {
        auto parsed = parseSafariPlist(bytes(row.text), source);
        ASSERT_FALSE(parsed.has_value()) << row.name;
        EXPECT_EQ(parsed.error(), row.error) << row.name;
    }

    // Nesting within the bound, comments and CDATA holding tags, and a
    // binary list sharing one object many times still read.
    std::string folders = leaf("https://a.com/", "A");
    // 31 folders, two fewer than the number refused in the test above.
    for (int i = 0; i < 31; ++i) folders = list("f", folders);
    // The tags in the comment and in the CDATA section are never closed, so counting them as
    // nesting would throw off the depth. The dictionary with the note has no address and adds no
    // bookmark.
    const std::string commented =
        plist("<!-- <dict><dict> -->" + list("", dict(key("Note", "<![CDATA[<array><dict>]]>")) + folders));
    auto parsed = parseSafariPlist(bytes(commented), source);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->bookmarks.size(), 1u);
    // libplist's own binary form shares every repeated string.
    std::string many;
    // The addresses differ, so none of the 2000 is a duplicate, while the title and all keys
    // repeat and can be shared in the binary form.
    for (int i = 0; i < 2000; ++i) many += leaf("https://a.com/" + std::to_string(i), "A");
    plist_t tree = nullptr;
    const std::string xml = plist(list("", many));
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    // The return value of the conversion is not looked at; the pointer, set to null beforehand,
    // shows whether a tree was made.
    ASSERT_NE(tree, nullptr);
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(tree, &binary, &length);
    // Freed before the next assertion, which would leave the test at once and leak the tree.
    plist_free(tree);
    ASSERT_NE(binary, nullptr);
    // The length is needed because binary data contains zero bytes. With the copy made, libplist's
    // buffer can go before the parser runs.
    const std::string binaryText(binary, length);
    std::free(binary);
    auto fromBinary = parseSafariPlist(bytes(binaryText), source);
    ASSERT_TRUE(fromBinary.has_value());
    EXPECT_EQ(fromBinary->bookmarks.size(), 2000u);
}

}  // namespace
}  // namespace tavrin
