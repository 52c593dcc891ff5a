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

class BrowserBookmarkFileAccessTest : public ::testing::Test {
protected:
    BrowserBookmarkPrepared prepare(const std::filesystem::path& path,
                                    BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium) {
        return access.prepareFileNow(Url::fromFilePath(path.string()), id, "Chrome", "Default", format, {});
    }

    TemporaryFolder folder;
    BrowserBookmarkSystemScope scope;
    ManualExecutor background;
    BrowserBookmarkFileAccess access{scope, background};
    Uuid id = Uuid::random();
    std::filesystem::path file = folder / "Bookmarks";
};

TEST_F(BrowserBookmarkFileAccessTest, PreparesTheRealProfileFileAndReadsItAgain) {
    std::filesystem::copy_file(testing::bookmarkFixture("chromium-Bookmarks.json"), file);
    auto first = prepare(file);
    ASSERT_TRUE(first.has_value());
    const BrowserBookmarkSource& source = first->snapshot.source;
    EXPECT_EQ(source.id, id);
    EXPECT_TRUE(source.readingEnabled);
    EXPECT_NE(source.fileIdentity.inode, 0u);
    EXPECT_EQ(first->snapshot.bookmarks.size(), 18u);
    EXPECT_EQ(first->contentFingerprint, sha256(testing::readFixture("chromium-Bookmarks.json")));

    // Unchanged: the same preparation, the stored reference byte for byte.
    auto again = access.prepareSourceNow(source, {});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);

    // Rewritten in place: a new fingerprint, same source.
    std::string text = stringOf(testing::readFixture("chromium-Bookmarks.json"));
    text.replace(text.find("GitHub"), 6, "GitLab");
    writeBytes(file, text);
    auto changed = access.prepareSourceNow(source, {});
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->contentFingerprint, first->contentFingerprint);
    EXPECT_EQ(changed->snapshot.source, source);

    // Replaced by another file under the same name: the stored reference is
    // stale; a new choice of the same path records the new file.
    writeBytes(folder / "next", text);
    std::filesystem::rename(folder / "next", file);
    EXPECT_EQ(access.prepareSourceNow(source, {}).error(), BrowserBookmarkFailure(BrowserBookmarkAccessError::stale));
    auto chosenAgain = prepare(file);
    ASSERT_TRUE(chosenAgain.has_value());
    EXPECT_NE(chosenAgain->snapshot.source.fileIdentity, source.fileIdentity);
}

TEST_F(BrowserBookmarkFileAccessTest, Failures) {
    writeBytes(file, "not a bookmark file");
    EXPECT_EQ(prepare(file).error(), BrowserBookmarkFailure(BrowserBookmarkImportError::invalidDocument));
    EXPECT_EQ(prepare(folder / "missing").error(), BrowserBookmarkFailure(BrowserBookmarkFileError::unavailable));
    EXPECT_EQ(access.prepareFileNow(*Url::parse("https://a.com/Bookmarks"), id, "C", "", BrowserBookmarkSourceFormat::chromium, {})
                  .error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));

    std::filesystem::copy_file(testing::bookmarkFixture("firefox-bookmarks.html"), folder / "export.html");
    auto prepared = prepare(folder / "export.html", BrowserBookmarkSourceFormat::netscapeHTML);
    ASSERT_TRUE(prepared.has_value());
    BrowserBookmarkSource paused = prepared->snapshot.source;
    paused.readingEnabled = false;
    EXPECT_EQ(access.prepareSourceNow(paused, {}).error(), BrowserBookmarkFailure(BrowserBookmarkAccessError::stopped));
    BrowserBookmarkSource damaged = prepared->snapshot.source;
    damaged.authorizationData = {1, 2, 3};
    EXPECT_EQ(access.prepareSourceNow(damaged, {}).error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));
    std::filesystem::remove(folder / "export.html");
    EXPECT_EQ(access.prepareSourceNow(prepared->snapshot.source, {}).error(),
              BrowserBookmarkFailure(BrowserBookmarkAccessError::authorization));
}

}  // namespace
}  // namespace tavrin
