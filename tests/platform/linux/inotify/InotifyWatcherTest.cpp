/*
 * Checks InotifyWatcher on one real folder, without the tree logic or any quiet period. The
 * callback appends events to a plain vector, and the tests call dispatch themselves to fetch what
 * the kernel has queued. They then compare names, kinds and order, or check that nothing came.
 */
#include "platform/linux/inotify/InotifyWatcher.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InotifyWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place. It returns a
        // pointer into this array, which root_ copies before the array goes away.
        char pattern[] = "/tmp/tavrin-inotify-XXXXXX";
        root_ = ::mkdtemp(pattern);
        auto watcher = InotifyWatcher::create([this](const InotifyEvent& e) { events_.push_back(e); });
        ASSERT_TRUE(watcher.has_value());
        watcher_ = std::move(*watcher);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Waits for the kernel's events (returns as soon as they are there).
    void drain() {
        // Waits up to five seconds only while no event has ever been collected. Later calls just
        // empty the queue, which is enough because the kernel queues an event before the file
        // operation causing it returns.
        while (watcher_->dispatch(events_.empty() ? 5000ms : 0ms) > 0) {
        }
    }

    fs::path root_;
    std::unique_ptr<InotifyWatcher> watcher_;
    std::vector<InotifyEvent> events_;
};

TEST_F(InotifyWatcherTest, ReportsAddedRenamedAndRemovedEntries) {
    ASSERT_TRUE(watcher_->watch(root_).has_value());
    std::ofstream(root_ / "a.desktop") << "x";
    drain();
    // The byte 0xff is never valid in UTF-8, so this name shows that entry names pass through as
    // raw bytes.
    fs::rename(root_ / "a.desktop", root_ / std::string("b\xff.desktop"));
    fs::remove(root_ / std::string("b\xff.desktop"));
    drain();

    std::vector<std::pair<std::string, std::uint32_t>> seen;
    for (const auto& e : events_) {
        EXPECT_EQ(e.folder, root_);
        // Drops mask bits outside these five. An event with none of them would still add a pair
        // with mask 0 and make the comparison fail.
        seen.emplace_back(e.name, e.mask & (IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE));
    }
    const std::string odd = std::string("b\xff.desktop");
    // Order counts here: the rename must give the old name, then the new one, between the write
    // and the removal.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{{"a.desktop", IN_CREATE},
                                                                         {"a.desktop", IN_CLOSE_WRITE},
                                                                         {"a.desktop", IN_MOVED_FROM},
                                                                         {odd, IN_MOVED_TO},
                                                                         {odd, IN_DELETE}}));
}

TEST_F(InotifyWatcherTest, MissingFoldersFailAndUnwatchedFoldersGoQuiet) {
    // The error is the plain errno value.
    EXPECT_EQ(watcher_->watch(root_ / "missing").error(), ENOENT);
    ASSERT_TRUE(watcher_->watch(root_).has_value());
    watcher_->unwatch(root_);
    EXPECT_EQ(watcher_->watchCount(), 0u);
    std::ofstream(root_ / "quiet") << "x";
    // Removing an inotify watch makes the kernel queue an IN_IGNORED notice, so zero here also
    // means that no such notice is counted.
    EXPECT_EQ(watcher_->dispatch(0ms), 0u);
}

}  // namespace
}  // namespace tavrin::platform
