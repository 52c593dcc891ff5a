// Preparing a chosen file and reading a stored source again, on real files.

#include "sources/bookmarks/BrowserBookmarkFileAccess.h"

#include "core/async/ManualExecutor.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::TemporaryFolder;
using testing::writeBytes;

// Every test gets its own folder and calls the "Now" functions, which return their result
// directly, so no test has to run the background executor.
class BrowserBookmarkFileAccessTest : public ::testing::Test {
protected:
    BrowserBookmarkPrepared prepare(const std::filesystem::path& path,
                                    BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium) {
        return access.prepareFileNow(Url::fromFilePath(path.string()), id, "Chrome", "Default", format, {});
    }

    // Order matters from here on: access is built from scope and background, and file from folder,
    // so each must be declared after what it uses. Destruction runs in reverse, so access goes
    // before the two objects it was given.
    TemporaryFolder folder;
    BrowserBookmarkSystemScope scope;
    ManualExecutor background;
    BrowserBookmarkFileAccess access{scope, background};
    Uuid id = Uuid::random();
    // Only a path; each test creates the file itself.
    std::filesystem::path file = folder / "Bookmarks";
};

TEST_F(BrowserBookmarkFileAccessTest, PreparesTheRealProfileFileAndReadsItAgain) {
    std::filesystem::copy_file(testing::bookmarkFixture("chromium-Bookmarks.json"), file);
    auto first = prepare(file);
    ASSERT_TRUE(first.has_value());
    const BrowserBookmarkSource& source = first->snapshot.source;
    EXPECT_EQ(source.id, id);
    EXPECT_TRUE(source.readingEnabled);
    // A real file has a nonzero inode, so this shows that the identity was taken from the file
    // system.
    EXPECT_NE(source.fileIdentity.inode, 0u);
    EXPECT_EQ(first->snapshot.bookmarks.size(), 18u);
    EXPECT_EQ(first->contentFingerprint, sha256(testing::readFixture("chromium-Bookmarks.json")));

    // Unchanged: the same preparation, the stored reference byte for byte.
    auto again = access.prepareSourceNow(source, {});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);

    // Rewritten in place: a new fingerprint, same source.
    std::string text = stringOf(testing::readFixture("chromium-Bookmarks.json"));
    // Both names have six letters, so the length of the file stays the same and only its content
    // can reveal the edit.
    text.replace(text.find("GitHub"), 6, "GitLab");
    // Written in place, so the inode stays and the stored source still matches the file.
    writeBytes(file, text);
    auto changed = access.prepareSourceNow(source, {});
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->contentFingerprint, first->contentFingerprint);
    EXPECT_EQ(changed->snapshot.source, source);

    // Replaced by another file under the same name: the stored reference is
    // stale; a new choice of the same path records the new file.
    writeBytes(folder / "next", text);
    // Both files exist until the rename, so their inodes must differ. The text is the same as
    // before, which leaves the identity as the only reason for the stale result.
    std::filesystem::rename(folder / "next", file);
    EXPECT_EQ(access.prepareSourceNow(source, {}).error(), BrowserBookmarkFailure(BrowserBookmarkAccessError::stale));
    auto chosenAgain = prepare(file);
    ASSERT_TRUE(chosenAgain.has_value());
    EXPECT_NE(chosenAgain->snapshot.source.fileIdentity, source.fileIdentity);
}

// A file chosen without a format is read by what its content is, whatever
// its name.
TEST_F(BrowserBookmarkFileAccessTest, ChoosesTheReaderByTheFilesContent) {
    const std::string html = stringOf(testing::readFixture("firefox-bookmarks.html"));
    const std::string headerLine = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    // Has to hold before the cases below cut headerLine.size() characters off the front; otherwise
    // they would remove something other than the header line.
    ASSERT_TRUE(html.starts_with(headerLine));
    std::string utf16;  // the export without its header line, in UTF-16 with a mark
    // FF FE marks little-endian UTF-16. Each ASCII character is then its own byte followed by a
    // zero, so "A" becomes 41 00.
    utf16 += "\xFF\xFE";
    for (char c : std::string_view("<TITLE>Bookmarks</TITLE>\n<DL><p>\n<DT><A HREF=\"https://a.example/\">A</A>\n</DL>\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // One input with its expected outcome. When format is empty the two fields after it are not
    // looked at.
    struct Case {
        std::string_view name;
        std::string bytes;
        std::optional<BrowserBookmarkSourceFormat> format;  // none: refused as unrecognised
        std::size_t bookmarks = 0;
        // The name expected in the result, not the one passed in. Every call passes "Chrome", but
        // a property list must come back as "Safari".
        std::string_view browser = "Chrome";
    };
    const Case cases[] = {
        {"Netscape export", html, BrowserBookmarkSourceFormat::netscapeHTML, 17},
        {"Netscape export without its header line", html.substr(headerLine.size()),
         BrowserBookmarkSourceFormat::netscapeHTML, 17},
        {"the same after a byte-order mark", "\xEF\xBB\xBF" + html.substr(headerLine.size()),
         BrowserBookmarkSourceFormat::netscapeHTML, 17},
        {"UTF-16 without the header line", utf16, BrowserBookmarkSourceFormat::netscapeHTML, 1},
        {"XML property list", testing::safariBookmarksPlist(false), BrowserBookmarkSourceFormat::safari, 3, "Safari"},
        {"XML property list after a byte-order mark", "\xEF\xBB\xBF" + testing::safariBookmarksPlist(false),
         BrowserBookmarkSourceFormat::safari, 3, "Safari"},
        {"binary property list", testing::safariBookmarksPlist(true), BrowserBookmarkSourceFormat::safari, 3, "Safari"},
        {"Chromium profile file", stringOf(testing::readFixture("chromium-Bookmarks.json")),
         BrowserBookmarkSourceFormat::chromium, 18},
        {"an HTML page", "<html><body><p>Hello</p></body></html>", std::nullopt},
        {"plain text", "not a bookmark file", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file, c.bytes);
        // The same path is rewritten for every case and no format is given, so neither the name
        // nor the caller can hint at the reader to use.
        auto prepared = access.prepareFileNow(Url::fromFilePath(file.string()), id, "Chrome", "", std::nullopt, {});
        if (!c.format) {
            EXPECT_EQ(prepared.error(), BrowserBookmarkFailure(BrowserBookmarkImportError::unrecognizedFormat));
            continue;
        }
        // Records the failure and moves on instead of using ASSERT, which would leave the test and
        // skip the remaining cases.
        if (!prepared) {
            ADD_FAILURE() << "not imported";
            continue;
        }
        EXPECT_EQ(prepared->snapshot.source.format, *c.format);
        EXPECT_EQ(prepared->snapshot.source.browserName, c.browser);
        EXPECT_EQ(prepared->snapshot.bookmarks.size(), c.bookmarks);
    }
}

TEST_F(BrowserBookmarkFileAccessTest, Failures) {
    writeBytes(file, "not a bookmark file");
    // Here the format is stated, so the Chromium reader runs and rejects the document. The same
    // text without a format ends in unrecognizedFormat in the test above.
    EXPECT_EQ(prepare(file).error(), BrowserBookmarkFailure(BrowserBookmarkImportError::invalidDocument));
    EXPECT_EQ(prepare(folder / "missing").error(), BrowserBookmarkFailure(BrowserBookmarkFileError::unavailable));
    // An https address does not name a local file, so it is refused as an authorization failure
    // and not as an unavailable file.
    EXPECT_EQ(access.prepareFileNow(*Url::parse("https://a.com/Bookmarks"), id, "C", "", BrowserBookmarkSourceFormat::chromium, {})
                  .error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));

    std::filesystem::copy_file(testing::bookmarkFixture("firefox-bookmarks.html"), folder / "export.html");
    auto prepared = prepare(folder / "export.html", BrowserBookmarkSourceFormat::netscapeHTML);
    ASSERT_TRUE(prepared.has_value());
    // Paused and damaged are copies that each change one field of a source that works, so each
    // error can be traced to that field. The file is still in place for both.
    BrowserBookmarkSource paused = prepared->snapshot.source;
    paused.readingEnabled = false;
    EXPECT_EQ(access.prepareSourceNow(paused, {}).error(), BrowserBookmarkFailure(BrowserBookmarkAccessError::stopped));
    BrowserBookmarkSource damaged = prepared->snapshot.source;
    damaged.authorizationData = {1, 2, 3};
    EXPECT_EQ(access.prepareSourceNow(damaged, {}).error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));
    std::filesystem::remove(folder / "export.html");
    // A stored source whose file is gone fails with authorization, while a newly chosen missing
    // path fails with unavailable. The source is the unchanged one, so only the removal can cause
    // this.
    EXPECT_EQ(access.prepareSourceNow(prepared->snapshot.source, {}).error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));
}

}  // namespace
}  // namespace tavrin
