/*
 * Checks the two gates bookmark data passes: reading a bookmark file and accepting a web address.
 * The reader takes a file URL, an optional identity from an earlier read and a cancellation token,
 * and gives back either the bytes with the file's identity or one error. The address check trims a
 * text and returns it as a URL or refuses it, and a second function answers the same question for
 * a URL already stored.
 */
#include "sources/bookmarks/BookmarkFileReading.h"

#include "core/async/CancellationSource.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {
namespace {

using testing::TemporaryFolder;
using testing::writeBytes;
using Error = BrowserBookmarkFileError;

Url fileURL(const std::filesystem::path& path) { return Url::fromFilePath(path.string()); }

TEST(BookmarkFileReading, ReadsWholeFileAndReportsItsIdentity) {
    TemporaryFolder folder;
    writeBytes(folder / "Bookmarks", "{\"roots\":{}}");
    auto read = readBookmarkFile(fileURL(folder / "Bookmarks"), std::nullopt);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(stringOf(read->bytes), "{\"roots\":{}}");
    struct stat info{};
    ASSERT_EQ(::stat((folder / "Bookmarks").c_str(), &info), 0);
    // The identity is the pair of device and inode, which stays with a file when its content
    // changes but not when another file takes its name.
    EXPECT_EQ(read->identity, (BrowserBookmarkFileIdentity{info.st_dev, info.st_ino}));
    // The same file again under its identity; a file put in its place is refused.
    EXPECT_TRUE(readBookmarkFile(fileURL(folder / "Bookmarks"), read->identity).has_value());
    // The new file is written while the old one still exists, so the two cannot share an inode.
    // Removing the old one first could let its number be used again, and the change would go
    // unseen.
    writeBytes(folder / "new", "{}");
    std::filesystem::rename(folder / "new", folder / "Bookmarks");
    EXPECT_EQ(readBookmarkFile(fileURL(folder / "Bookmarks"), read->identity).error(), Error::changed);
}

TEST(BookmarkFileReading, SizeLimitIsExact) {
    TemporaryFolder folder;
    // The limit itself is still allowed and one byte more is not. An empty file is a success with
    // no bytes, not an error.
    writeBytes(folder / "limit", std::string(maximumBookmarkFileBytes, 'x'));
    writeBytes(folder / "over", std::string(maximumBookmarkFileBytes + 1, 'x'));
    writeBytes(folder / "empty", "");
    EXPECT_EQ(readBookmarkFile(fileURL(folder / "limit"), std::nullopt)->bytes.size(), maximumBookmarkFileBytes);
    EXPECT_EQ(readBookmarkFile(fileURL(folder / "over"), std::nullopt).error(), Error::tooLarge);
    EXPECT_TRUE(readBookmarkFile(fileURL(folder / "empty"), std::nullopt)->bytes.empty());
}

TEST(BookmarkFileReading, RefusesLinksFoldersSpecialFilesAndForeignURLs) {
    TemporaryFolder folder;
    writeBytes(folder / "real", "{}");
    std::filesystem::create_symlink(folder / "real", folder / "link");
    std::filesystem::create_directory(folder / "dir");
    // Opening a FIFO for reading normally waits until a writer comes. None does here, so a reader
    // that opened it the plain way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::string real = fileURL(folder / "real").text();
    // The link is refused although its target is a regular file. Query, fragment, a foreign host
    // and an encoded NUL make a URL unavailable even where the path in front exists.
    const struct {
        std::string url;
        Error error;
    } cases[] = {
        {fileURL(folder / "link").text(), Error::unavailable},
        {fileURL(folder / "missing").text(), Error::unavailable},
        {fileURL(folder / "dir").text(), Error::notRegularFile},
        {fileURL(folder / "fifo").text(), Error::notRegularFile},
        {"file://server" + (folder / "real").string(), Error::unavailable},
        {real + "?q=1", Error::unavailable},
        {real + "#top", Error::unavailable},
        {"https://example.com/Bookmarks", Error::unavailable},
        {"file:///tmp/a%00b", Error::unavailable},
    };
    for (const auto& row : cases) {
        auto url = Url::parse(row.url);
        // These URLs all parse, so the refusal has to come from the reader.
        ASSERT_TRUE(url) << row.url;
        auto read = readBookmarkFile(*url, std::nullopt);
        ASSERT_FALSE(read.has_value()) << row.url;
        EXPECT_EQ(read.error(), row.error) << row.url;
    }
    // An empty host and localhost both mean this machine, unlike the server row above.
    EXPECT_TRUE(readBookmarkFile(*Url::parse("file://localhost" + (folder / "real").string()), std::nullopt));
}

TEST(BookmarkFileReading, CancelledBeforeReading) {
    TemporaryFolder folder;
    writeBytes(folder / "Bookmarks", "{}");
    CancellationSource source;
    // The file is readable and the token is cancelled beforehand, so the error can only come from
    // the token.
    source.cancel();
    EXPECT_EQ(readBookmarkFile(fileURL(folder / "Bookmarks"), std::nullopt, source.token()).error(), Error::cancelled);
}

TEST(SanitizedBookmarkURL, AcceptsOnlyPlainWebAddresses) {
    // Apart from the trimmed ends an accepted address keeps its spelling, upper case included.
    // International names pass in their xn-- form and paths percent-encoded, while raw non-ASCII
    // text, inner blanks, backslashes, user names and port 0 are refused.
    const struct {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"  https://example.com/a?b=1 \n", "https://example.com/a?b=1"},
        {"HTTP://EXAMPLE.com/", "HTTP://EXAMPLE.com/"},
        {"http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF", "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF"},
        {"https://example.com:8443/", "https://example.com:8443/"},
        {"https://exa mple.com/", std::nullopt},
        {"https://example.com/\\a", std::nullopt},
        {"https://example.com/\ta", std::nullopt},
        {"ftp://example.com/", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://user@example.com/", std::nullopt},
        {"https://user:pw@example.com/", std::nullopt},
        {"https://example.com:0/", std::nullopt},
        {"http:///path", std::nullopt},
        {"example.com", std::nullopt},
        {"https://例子.测试/", std::nullopt},
        {"", std::nullopt},
        {"https://example.com/" + std::string(8192 - 20, 'a'), "https://example.com/" + std::string(8192 - 20, 'a')},
        {"https://example.com/" + std::string(8193 - 20, 'a'), std::nullopt},
    };
    for (const auto& row : cases) {
        auto url = sanitizedBookmarkURL(row.text);
        // Only 60 characters go into the message, which keeps the 8 KB rows readable when they
        // fail.
        EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, row.expected) << row.text.substr(0, 60);
        // The check of a stored address agrees with sanitizing its text again.
        if (const auto parsed = Url::parse(row.text)) {
            // For a refused address the right side compares an empty optional with a URL, which is
            // false, so both sides must say no. Texts that do not parse are left out, as there is
            // no URL to ask about.
            EXPECT_EQ(isSanitizedBookmarkURL(*parsed), sanitizedBookmarkURL(parsed->text()) == parsed)
                << row.text.substr(0, 60);
        }
    }
}

}  // namespace
}  // namespace tavrin
