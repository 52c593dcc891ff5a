/*
 * Checks bookmarks that remember a chosen folder as bytes and are resolved again later. A bookmark
 * carries the path as it was given and, in the current form, the identity of the folder found
 * there. Reading the path needs just the bytes, while resolving also looks at the disk and tells
 * apart a missing folder, a file in its place and a different folder.
 */
#include "platform/files/FolderBookmark.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// Builds the older form by hand: four letters, the byte 1, then the path with no identity after
// it.
Bytes withHeader(std::string_view path) {
    Bytes bytes{'T', 'V', 'F', 'B', 1};
    bytes.insert(bytes.end(), path.begin(), path.end());
    return bytes;
}

TEST(FolderBookmarkTest, ResolvesWhileAFolderStandsAtTheRecordedPath) {
    testing::TemporaryFolder root;
    fs::create_directories(root / "folder");
    fs::create_directory_symlink(root / "folder", root / "link");
    // The bookmark is made through the link, and the link's own path is expected back, not that of
    // its target.
    const auto bookmark = makeFolderBookmark((root / "link").native());
    ASSERT_TRUE(bookmark.has_value());
    EXPECT_EQ(folderBookmarkPath(*bookmark), (root / "link").native());
    EXPECT_EQ(resolveFolderBookmark(*bookmark), (root / "link").native());

    // The chosen folder moves away (so its inode stays taken).
    fs::rename(root / "folder", root / "original");
    // The link itself is still there but now leads nowhere, which counts as not found.
    EXPECT_EQ(resolveFolderBookmark(*bookmark), std::unexpected(FolderBookmarkError::notFound));
    std::ofstream(root / "folder") << "now a file";
    EXPECT_EQ(resolveFolderBookmark(*bookmark), std::unexpected(FolderBookmarkError::notFolder));
    fs::remove(root / "folder");
    fs::create_directories(root / "folder");
    // Another folder at the same path is not the one the user chose.
    EXPECT_EQ(resolveFolderBookmark(*bookmark), std::unexpected(FolderBookmarkError::replaced));
    EXPECT_EQ(folderBookmarkPath(*bookmark), (root / "link").native());
    // The chosen one back in its place resolves again.
    fs::remove(root / "folder");
    // Renaming moves the same directory back, so its identity matches the recorded one again.
    fs::rename(root / "original", root / "folder");
    EXPECT_EQ(resolveFolderBookmark(*bookmark), (root / "link").native());
    // A bookmark of the older form, which recorded no identity, resolves by its path.
    EXPECT_EQ(resolveFolderBookmark(withHeader((root / "link").native())), (root / "link").native());
    EXPECT_EQ(describe(FolderBookmarkError::replaced), "这个位置的文件夹已被替换，请重新选择。");
}

TEST(FolderBookmarkTest, RefusesWhatIsNotAnAbsoluteFolderPath) {
    EXPECT_EQ(makeFolderBookmark("relative"), std::unexpected(FolderBookmarkError::notFolder));
    // The length is given because a plain C string would end at the zero byte and leave the valid
    // path "/tmp".
    EXPECT_EQ(makeFolderBookmark(std::string_view("/tmp\0/x", 7)), std::unexpected(FolderBookmarkError::notFolder));
    EXPECT_EQ(makeFolderBookmark("/no/such/folder/here"), std::unexpected(FolderBookmarkError::notFound));

    // In order: no bytes, a header without a path, a relative path, a path with a zero byte,
    // foreign leading letters, and the right letters followed by 2 or 3 with very little after
    // them.
    const Bytes foreign[] = {{}, withHeader(""), withHeader("relative/x"), withHeader(std::string_view("/a\0b", 4)),
                             Bytes{'b', 'o', 'o', 'k', 0, 0, 0, 0, '/'}, Bytes{'T', 'V', 'F', 'B', 2, '/'},
                             Bytes{'T', 'V', 'F', 'B', 3, '/', 'a'}};
    for (const auto& bytes : foreign) {
        EXPECT_FALSE(folderBookmarkPath(bytes));
        EXPECT_EQ(resolveFolderBookmark(bytes), std::unexpected(FolderBookmarkError::invalidBookmark));
    }
}

}  // namespace
}  // namespace tavrin::platform
