#include "core/files/Files.h"

#include "support/files/RefusingFolder.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Files, AtomicWriteReplacesWithExactModeAndLeavesNoTemporaries) {
    TemporaryFolder folder;
    const fs::path file = folder / "snippets-v1.json";
    const mode_t previous = ::umask(0);  // the mode must not depend on the umask either way
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("first"), 0644));
    ::umask(022);
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("second"), 0600));
    ::umask(previous);

    EXPECT_EQ(readFile(file, 100), bytesOf("second"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(Files, FailedWriteKeepsTheOldFile) {
    TemporaryFolder folder;
    const fs::path file = folder / "a.json";
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("old"), 0600));
    // A missing folder fails before anything is renamed.
    auto missing = writeFileAtomically(folder / "nope" / "a.json", bytesOf("new"), 0600);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), FileError::notFound);
    // A folder in the way of the rename fails after the temporary was written.
    fs::create_directory(folder / "dir.json");
    std::ofstream(folder / "dir.json" / "inside") << "x";
    EXPECT_FALSE(writeFileAtomically(folder / "dir.json", bytesOf("new"), 0600));
    EXPECT_EQ(readFile(file, 100), bytesOf("old"));
    EXPECT_EQ(entriesIn(folder.path()), 2u);  // a.json and dir.json, no temporary left
}

TEST(Files, ReadTellsMissingTooLargeAndNotAFileApart) {
    TemporaryFolder folder;
    ASSERT_TRUE(writeFileAtomically(folder / "ten", bytesOf("0123456789"), 0600));
    struct Case {
        fs::path path;
        std::size_t limit;
        std::optional<FileError> error;
    };
    const Case cases[] = {
        {folder / "ten", 10, std::nullopt},
        {folder / "ten", 9, FileError::tooLarge},
        {folder / "missing", 10, FileError::notFound},
        {folder / "ten" / "below", 10, FileError::notFound},  // a file used as a folder
        {folder.path(), 10, FileError::notRegularFile},
    };
    for (const auto& c : cases) {
        auto read = readFile(c.path, c.limit);
        auto large = readLargeFile(c.path, c.limit);
        if (!c.error) {
            ASSERT_TRUE(read) << c.path;
            ASSERT_TRUE(large) << c.path;
            EXPECT_EQ(Bytes(large->data.get(), large->data.get() + large->size), *read) << c.path;
        } else {
            ASSERT_FALSE(read) << c.path;
            EXPECT_EQ(read.error(), *c.error) << c.path;
            ASSERT_FALSE(large) << c.path;
            EXPECT_EQ(large.error(), *c.error) << c.path;
        }
    }
}

// The large-file reader gives every byte of an empty file, of one that
// reports no size (a /proc file: read the general way) and of one larger
// than a huge page.
TEST(Files, LargeFileReadGivesEveryByte) {
    TemporaryFolder folder;
    Bytes big(5u << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    ASSERT_TRUE(writeFileAtomically(folder / "big", big, 0600));
    ASSERT_TRUE(writeFileAtomically(folder / "empty", {}, 0600));
    auto large = readLargeFile(folder / "big", big.size());
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->size == big.size() && std::equal(big.begin(), big.end(), large->data.get()));
    auto empty = readLargeFile(folder / "empty", 10);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 0u);
    auto status = readLargeFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status);
    const std::string text(reinterpret_cast<const char*>(status->data.get()), status->size);
    EXPECT_NE(text.find("Name:"), std::string::npos);
}

TEST(Files, RemoveTellsNotFoundFromOtherFailures) {
    TemporaryFolder folder;
    ASSERT_TRUE(writeFileAtomically(folder / "f", bytesOf("x"), 0600));
    EXPECT_TRUE(removeFile(folder / "f"));
    auto again = removeFile(folder / "f");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), FileError::notFound);
    fs::create_directory(folder / "d");
    auto folderRemoval = removeFile(folder / "d");
    ASSERT_FALSE(folderRemoval);
    EXPECT_NE(folderRemoval.error(), FileError::notFound);
}

TEST(Files, CopyAsideKeepsTheOriginalAndMakesAPrivateCopy) {
    TemporaryFolder folder;
    const fs::path file = folder / "user-application-purposes.json";
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{broken"), 0644));
    auto aside = copyAside(file);
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, folder / "user-application-purposes.json.broken");
    EXPECT_EQ(readFile(*aside, 100), bytesOf("{broken"));
    EXPECT_EQ(modeOf(*aside), 0600u);
    EXPECT_EQ(readFile(file, 100), bytesOf("{broken"));
}

TEST(Files, CopyAsideNeverReplacesAnEarlierCopy) {
    TemporaryFolder folder;
    const fs::path file = folder / "preferences.json";
    const fs::path first = folder / "preferences.json.broken";
    const fs::path second = folder / "preferences.json.broken.2";
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{first"), 0600));
    EXPECT_EQ(copyAside(file), first);
    EXPECT_EQ(copyAside(file), first);  // the same broken file again: the copy serves
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{second"), 0600));
    EXPECT_EQ(copyAside(file), second);
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{third"), 0600));
    EXPECT_EQ(copyAside(file), folder / "preferences.json.broken.3");
    EXPECT_EQ(readFile(first, 100), bytesOf("{first"));
    EXPECT_EQ(readFile(second, 100), bytesOf("{second"));
    EXPECT_EQ(entriesIn(folder.path()), 4u);  // the file and three copies, nothing staged left behind
}

// A store's damaged file: kept under the next free number, removed so the
// store starts anew, and told to the observer with the copy's path. A
// file that cannot be copied stays and nothing is told.
TEST(Files, SettingADamagedFileAsideKeepsEveryCopyAndTellsTheObserver) {
    TemporaryFolder folder;
    const fs::path file = folder / "snippets-v1.json";
    std::vector<std::pair<fs::path, fs::path>> told;
    setDamagedFileObserver([&told](const fs::path& damaged, const fs::path& kept) { told.emplace_back(damaged, kept); });
    for (const char* damage : {"{first", "{second"}) {
        ASSERT_TRUE(writeFileAtomically(file, bytesOf(damage), 0644));
        ASSERT_TRUE(setAsideDamagedFile(file));
        EXPECT_FALSE(fs::exists(file));
    }
    const fs::path unreadable = folder / "a-folder.json";
    fs::create_directory(unreadable);
    EXPECT_EQ(setAsideDamagedFile(unreadable).error(), FileError::notRegularFile);
    EXPECT_TRUE(fs::is_directory(unreadable));
    setDamagedFileObserver({});

    const fs::path first = folder / "snippets-v1.json.broken";
    const fs::path second = folder / "snippets-v1.json.broken.2";
    EXPECT_EQ(readFile(first, 100), bytesOf("{first"));
    EXPECT_EQ(readFile(second, 100), bytesOf("{second"));
    EXPECT_EQ(modeOf(second), 0600u);
    const std::vector<std::pair<fs::path, fs::path>> expected{{file, first}, {file, second}};
    EXPECT_EQ(told, expected);
}

// A store's write that the disk refuses stays pending: a retry writes it
// once the folder takes writes again, a newer write replaces it, and a
// removal of the file drops it (a cleared store must not come back).
TEST(Files, ARefusedStoreWriteIsWrittenOnceTheDiskTakesIt) {
    TemporaryFolder folder;
    const fs::path data = folder / "data";
    const fs::path kept = data / "pinned-results-v1.json";
    const fs::path cleared = data / "usage-v1.json";
    testing::RefusingFolder disk(data);
    disk.refuse();
    EXPECT_FALSE(writeFileAtomicallyOrLater(kept, bytesOf("[\"older\"]")));
    EXPECT_FALSE(writeFileAtomicallyOrLater(kept, bytesOf("[\"newer\"]")));
    EXPECT_FALSE(writeFileAtomicallyOrLater(cleared, bytesOf("{}")));
    EXPECT_EQ(removeFile(cleared).error(), FileError::notFound);
    EXPECT_EQ(retryPendingWrites(), 1u);  // still refused: nothing lost, nothing written
    disk.allow();
    EXPECT_EQ(retryPendingWrites(), 0u);
    EXPECT_EQ(readFile(kept, 100), bytesOf("[\"newer\"]"));
    EXPECT_EQ(modeOf(kept), 0600u);
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_FALSE(fs::exists(cleared));
    // Written since: nothing is pending to write over it later.
    EXPECT_TRUE(writeFileAtomicallyOrLater(kept, bytesOf("[]")));
    EXPECT_EQ(retryPendingWrites(), 0u);
    EXPECT_EQ(readFile(kept, 100), bytesOf("[]"));
}

TEST(Files, AFailedWriteReachesTheObserver) {
    TemporaryFolder folder;
    std::vector<std::pair<fs::path, FileError>> seen;
    setWriteFailureObserver([&seen](const fs::path& path, FileError error) { seen.emplace_back(path, error); });
    EXPECT_TRUE(writeFileAtomically(folder / "fine.json", bytesOf("x"), 0600));
    EXPECT_FALSE(writeFileAtomically(folder / "missing" / "a.json", bytesOf("x"), 0600));
    setWriteFailureObserver({});
    EXPECT_FALSE(writeFileAtomically(folder / "missing" / "b.json", bytesOf("x"), 0600));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, folder / "missing" / "a.json");
    EXPECT_EQ(seen[0].second, FileError::notFound);
}

TEST(Files, NamesAreBytesNotText) {
    TemporaryFolder folder;
    const fs::path odd = folder / std::string("caf\xe9-\xff\xfe.json");  // not UTF-8
    ASSERT_TRUE(writeFileAtomically(odd, bytesOf("x"), 0600));
    EXPECT_EQ(readFile(odd, 10), bytesOf("x"));
    EXPECT_TRUE(copyAside(odd));
    EXPECT_TRUE(removeFile(odd));
}

TEST(Files, CreateFoldersMakesPrivateParents) {
    TemporaryFolder folder;
    const fs::path deep = folder / "a" / "b" / "c";
    ASSERT_TRUE(createFolders(deep, 0700));
    EXPECT_EQ(modeOf(folder / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_TRUE(createFolders(deep, 0700));  // already there
    ASSERT_TRUE(writeFileAtomically(folder / "file", bytesOf("x"), 0600));
    auto blocked = createFolders(folder / "file" / "sub", 0700);
    EXPECT_FALSE(blocked);
}

}  // namespace
}  // namespace tavrin::platform
