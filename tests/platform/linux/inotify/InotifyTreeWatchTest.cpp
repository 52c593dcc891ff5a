/*
 * Runs InotifyTreeWatch against real temporary folders: each test starts a watch, changes the tree
 * and compares the batches of changed paths given to the change handler with what it expects. The
 * handler queues batches under a mutex and the test takes them one at a time in arrival order, so
 * an earlier report must be consumed before a later one can be checked. Silence is checked by
 * waiting longer than the 400 ms quiet period and getting nothing. The folder count is asserted
 * right after the start, so that later reports and silences rest on a known set of watches.
 */
#include "platform/linux/inotify/InotifyTreeWatch.h"

#include "support/files/TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Collects the reports the watch thread delivers.
class Reports {
public:
    // The returned handler keeps a pointer to this object, so the object must outlive the watch.
    // The tests ensure that by making the watch a local of the test body and this a fixture
    // member.
    InotifyTreeWatch::ChangeHandler handler() {
        return [this](std::vector<std::string> changed) {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(changed));
            arrived_.notify_all();
        };
    }
    // The next report, or nothing within five seconds.
    std::optional<std::vector<std::string>> next(std::chrono::milliseconds within = 5000ms) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so a report that came before this call is
        // returned at once and no notification can be missed.
        if (!arrived_.wait_for(lock, within, [&] { return taken_ < reports_.size(); })) return std::nullopt;
        return reports_[taken_++];
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::string>> reports_;
    // Index of the first report not yet handed out, guarded by mutex_. It never exceeds
    // reports_.size(), and taken reports stay in the vector.
    std::size_t taken_ = 0;
};

class InotifyTreeWatchTest : public ::testing::Test {
protected:
    InotifyTreeWatch::Options options() {
        InotifyTreeWatch::Options options;
        options.quietPeriod = 400ms;  // long enough that a loaded machine keeps a burst together
        options.prune = [](std::string_view, std::string_view name) { return name == ".git"; };
        return options;
    }
    std::string path(const fs::path& relative) const { return (folder_.path() / relative).string(); }

    testing::TemporaryFolder folder_;
    Reports reports_;
};

TEST_F(InotifyTreeWatchTest, ReportsChangesAtAnyDepthIncludingFoldersThatAppearLater) {
    fs::create_directories(folder_ / "a/b");
    InotifyTreeWatch watch(options());
    watch.watch({folder_.path().string()}, reports_.handler());
    // Three folders: the root, a and a/b.
    ASSERT_EQ(watch.watchedFolderCount(), 3u);

    touch(folder_ / "a/b/deep.txt");
    // Creating, writing and closing the file raise several kernel events, yet the path must appear
    // exactly once.
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("a/b/deep.txt"))));

    // A new folder is watched as it appears, so a file made in it next counts.
    fs::create_directory(folder_ / "new");
    // Taking this report first means the quiet period for the folder has ended, so the file made
    // next falls in a batch of its own.
    ASSERT_TRUE(reports_.next());
    touch(folder_ / "new/inside.txt");
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("new/inside.txt"))));

    fs::remove(folder_ / "a/b/deep.txt");
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("a/b/deep.txt"))));
}

TEST_F(InotifyTreeWatchTest, ABurstIsOneReportAfterTheQuietPeriod) {
    InotifyTreeWatch watch(options());
    watch.watch({folder_.path().string()}, reports_.handler());
    ASSERT_EQ(watch.watchedFolderCount(), 1u);
    for (int i = 0; i < 10; ++i) touch(folder_ / ("f" + std::to_string(i)));
    auto report = reports_.next();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->size(), 10u);
    // 600 ms outlasts the 400 ms quiet period, so a leftover part of the burst would show up here
    // as a second report.
    EXPECT_FALSE(reports_.next(600ms));
}

TEST_F(InotifyTreeWatchTest, RenamedFolderKeepsItsWatchesAndAFolderMovedOutLosesThem) {
    testing::TemporaryFolder outside;
    fs::create_directories(folder_ / "old/sub");
    InotifyTreeWatch watch(options());
    watch.watch({folder_.path().string()}, reports_.handler());
    ASSERT_EQ(watch.watchedFolderCount(), 3u);

    fs::rename(folder_ / "old", folder_ / "renamed");
    // Both names are reported, but not old/sub, whose own entry did not change.
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("old"), path("renamed"))));
    // The file is made below sub, which was not renamed itself: its path must still be built from
    // the parent's new name.
    touch(folder_ / "renamed/sub/file");
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("renamed/sub/file"))));

    fs::rename(folder_ / "renamed", outside / "gone");
    // Only the name inside the tree is reported, as the destination is not watched.
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("renamed"))));
    // Down from three to the root alone: the watch on sub has to go along with that of its moved
    // parent.
    EXPECT_EQ(watch.watchedFolderCount(), 1u);
    // An inotify watch follows the folder itself and not its path, so a watch left on sub would
    // still report this file.
    touch(outside / "gone/sub/after");
    EXPECT_FALSE(reports_.next(700ms));
}

TEST_F(InotifyTreeWatchTest, FolderReplacedBySymbolicLinkIsReportedAndNotFollowed) {
    testing::TemporaryFolder elsewhere;
    fs::create_directories(folder_ / "real");
    InotifyTreeWatch watch(options());
    watch.watch({folder_.path().string()}, reports_.handler());
    ASSERT_EQ(watch.watchedFolderCount(), 2u);

    fs::remove(folder_ / "real");
    fs::create_directory_symlink(elsewhere.path(), folder_ / "real");
    // The removal and the new link share a name and fall in one quiet period, so they merge into a
    // single entry.
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("real"))));
    EXPECT_EQ(watch.watchedFolderCount(), 1u);
    touch(elsewhere / "through-link");
    EXPECT_FALSE(reports_.next(700ms));
}

TEST_F(InotifyTreeWatchTest, TooManyChangesInOnePeriodReportUnknownChangeAndWatchAfresh) {
    auto small = options();
    // The folder and its six files make seven changed paths, well over this limit of three. The
    // report is then an empty list, which stands for an unknown change.
    small.maxPendingChanges = 3;
    InotifyTreeWatch watch(small);
    watch.watch({folder_.path().string()}, reports_.handler());
    ASSERT_EQ(watch.watchedFolderCount(), 1u);
    fs::create_directory(folder_ / "d");
    for (int i = 0; i < 6; ++i) touch(folder_ / "d" / std::to_string(i));
    EXPECT_THAT(reports_.next(), ::testing::Optional(IsEmpty()));
    // Watched afresh: the folder made during the lost events counts again.
    touch(folder_ / "d/later");
    EXPECT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("d/later"))));
}

TEST_F(InotifyTreeWatchTest, PrunedFoldersAreNotWatchedAndRestartOrStopDropsTheOldTrees) {
    fs::create_directories(folder_ / ".git/objects");
    InotifyTreeWatch watch(options());
    watch.watch({folder_.path().string()}, reports_.handler());
    ASSERT_EQ(watch.watchedFolderCount(), 1u);
    touch(folder_ / ".git/objects/x");
    EXPECT_FALSE(reports_.next(700ms));
    // A pruned entry appearing in a watched folder is no change either (it
    // used to give an empty report, which means "unknown change").
    fs::create_directories(folder_ / "sub/.git");
    // sub/.git is made right after sub, but only sub may be listed.
    ASSERT_THAT(reports_.next(), ::testing::Optional(UnorderedElementsAre(path("sub"))));
    fs::create_directory(folder_ / "sub/.git/more");
    fs::remove_all(folder_ / ".git");
    EXPECT_FALSE(reports_.next(700ms));

    // An empty list of roots stops the watch. The count is zero as soon as the call returns, with
    // no report to wait for.
    watch.watch({}, reports_.handler());
    EXPECT_EQ(watch.watchedFolderCount(), 0u);
    touch(folder_ / "after-stop");
    EXPECT_FALSE(reports_.next(700ms));
}

}  // namespace
}  // namespace tavrin::platform
