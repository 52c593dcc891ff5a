#include "core/url/PercentEncoding.h"
#include "core/url/Url.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Url, SplitsEveryComponent) {
    const auto url = Url::parse("HTTPS://me:secret@www.example.com:8443/a/b%20c?q=x%2By&flag&=v#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTPS");
    EXPECT_EQ(url->user(), "me");
    EXPECT_EQ(url->password(), "secret");
    EXPECT_EQ(url->host(), "www.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->percentEncodedPath(), "/a/b%20c");
    EXPECT_EQ(url->path(), "/a/b c");
    EXPECT_EQ(url->percentEncodedQuery(), "q=x%2By&flag&=v");
    const std::vector<UrlQueryItem> items = {{"q", "x+y"}, {"flag", std::nullopt}, {"", "v"}};
    EXPECT_EQ(url->queryItems(), items);
    EXPECT_EQ(url->fragment(), "top");
}

TEST(Url, ComponentsThatAreAbsentStayAbsent) {
    const auto url = Url::parse("https://www.example.com");
    ASSERT_TRUE(url);
    EXPECT_FALSE(url->user());
    EXPECT_FALSE(url->password());
    EXPECT_FALSE(url->port());
    EXPECT_EQ(url->percentEncodedPath(), "");
    EXPECT_FALSE(url->percentEncodedQuery());
    EXPECT_TRUE(url->queryItems().empty());
    EXPECT_FALSE(url->fragment());

    const auto mail = Url::parse("mailto:someone@example.com");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->hasAuthority());
    EXPECT_FALSE(mail->host());
    EXPECT_EQ(mail->path(), "someone@example.com");

    const auto empty = Url::parse("https://");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->host(), "");
}

TEST(Url, AcceptsWellFormedAddresses) {
    for (const char* text : {
             "https://www.baidu.com/s?wd=tavrin-query-placeholder",
             "https://www.google.com/search?q=site%3Aexample.com%20x",
             "https://[::1]:8080/",
             "http://127.0.0.1:11434/v1",
             "https://a.com:/",
             "file:///tmp/a%20b",
             "https://a.com/?x=(1)*!$';,@:/?",
         }) {
        EXPECT_TRUE(Url::parse(text)) << text;
    }
}

TEST(Url, RejectsRatherThanRepairs) {
    for (const char* text : {
             "",
             "www.example.com/search?q=x",
             "://example.com",
             "1https://example.com",
             "https://www.example.com/search?q=a b",
             "https://www.example.com/搜索",
             "https://例子.com/",
             "https://www.example.com/search?q={query}",
             "https://www.example.com/%zz",
             "https://www.example.com/%4",
             "https://a@b@example.com/",
             "https://example.com:99999/",
             "https://example.com:8o/",
             "https://exa[mple.com/",
             "https://[::1/",
             "https://example.com/a#b#c",
             "https://example.com/a\\b",
             "https://example.com/\t",
             "https://example.com/|",
         }) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, FileUrlsKeepArbitraryPathBytes) {
    const std::string path = "/home/u/r\xE9sum\xE9 #1?.txt";  // Latin-1 bytes, not UTF-8
    const Url url = Url::fromFilePath(path);
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.text(), "file:///home/u/r%E9sum%E9%20%231%3F.txt");
    EXPECT_EQ(url.path(), path);
    EXPECT_TRUE(Url::parse("FILE:///x")->isFileURL());
    EXPECT_FALSE(Url::parse("https://x")->isFileURL());
}

TEST(Url, EqualityIsByText) {
    EXPECT_EQ(*Url::parse("https://a.com/x"), *Url::parse("https://a.com/x"));
    EXPECT_NE(*Url::parse("https://a.com"), *Url::parse("https://a.com/"));
    EXPECT_EQ(std::hash<Url>{}(*Url::parse("https://a.com/x")), std::hash<Url>{}(*Url::parse("https://a.com/x")));
}

TEST(PercentEncoding, QueryValueEscapesItsDelimiters) {
    struct Row {
        const char* text;
        const char* encoded;
    };
    for (const Row& row : {
             Row{"a+b&c=d?", "a%2Bb%26c%3Dd%3F"},
             Row{"a b 教程", "a%20b%20%E6%95%99%E7%A8%8B"},
             Row{"100%#x", "100%25%23x"},
             Row{"site:a.com/x@y", "site:a.com/x@y"},
             Row{"", ""},
         }) {
        EXPECT_EQ(percentEncoded(row.text, UrlCharacterSet::queryValue), row.encoded) << row.text;
    }
    EXPECT_EQ(percentEncoded("a+b=c?", UrlCharacterSet::query), "a+b=c?");
    EXPECT_EQ(percentEncoded("a b?", UrlCharacterSet::path), "a%20b%3F");
    EXPECT_FALSE(percentEncoded("bad \xFF byte", UrlCharacterSet::queryValue));
}

TEST(PercentEncoding, DecodingRefusesBrokenEscapes) {
    EXPECT_EQ(percentDecoded("a%20b+c%e6%95%99"), "a b+c教");
    EXPECT_FALSE(percentDecoded("a%2"));
    EXPECT_FALSE(percentDecoded("a%g0"));
    const std::string tricky = "x y&z=1";
    EXPECT_EQ(percentDecoded(*percentEncoded(tricky, UrlCharacterSet::queryValue)), tricky);
    EXPECT_EQ(percentDecoded("%41"), "A");
    EXPECT_EQ(percentDecoded("%00%25"), std::string("\0%", 2));
    EXPECT_EQ(percentDecoded(""), "");
    EXPECT_FALSE(percentDecoded("%"));
    EXPECT_FALSE(percentDecoded("%e6%9"));

    // Appending decodes after what is there, and a broken text leaves it as it was.
    std::string out = "file:";
    EXPECT_TRUE(appendPercentDecoded("/a%20b", out));
    EXPECT_EQ(out, "file:/a b");
    EXPECT_FALSE(appendPercentDecoded("/c%2", out));
    EXPECT_EQ(out, "file:/a b");
}

}  // namespace
}  // namespace tavrin
