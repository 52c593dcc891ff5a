// The own directory index kept current by the watcher's reports on a real
// tree: after every kind of change, the patched list equals a fresh scan.
#include "platform/linux/inotify/InotifyTreeWatch.h"
#include "sources/files/OwnDirectoryNameIndex.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Makes missing parent folders first, so one call can create a whole branch. An existing file is
// truncated and rewritten.
void touch(const fs::path& path, std::string_view contents = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

// Runs a task to its end on the calling thread by driving a private executor. The wrapping
// coroutine refers to locals of this function, which holds because the loop does not leave before
// the handle is done. When the executor has nothing to run, the thread yields, since the task may
// be waiting for work done elsewhere.
template <class T>
T await(Task<T> task) {
    ManualExecutor main;
    std::optional<T> result;
    auto handle = spawn(main, [&]() -> Task<> { result.emplace(co_await std::move(task)); });
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
    return std::move(*result);
}

// Overload for tasks without a value. Being no template, it is preferred over the one above for
// Task<void>.
void await(Task<void> task) {
    ManualExecutor main;
    auto handle = spawn(main, std::move(task));
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) std::this_thread::yield();
    }
}

// Everything an installed item holds, one line each, sorted (equal titles
// may come in any order).
std::vector<std::string> describe(const std::vector<IndexedItem>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items) {
        std::ostringstream line;
        // A missing size or date is written as -1, which keeps it distinct from an empty file's 0.
        line << item.title << " | " << item.url.text() << " | " << item.id << " | " << item.persistenceKey << " | "
             << static_cast<int>(item.kind) << " | " << item.fileSize.value_or(-1) << " | "
             << (item.contentModificationDate ? item.contentModificationDate->time_since_epoch().count() : -1) << " |";
        for (const auto& tag : item.finderTags) line << " " << tag;
        line << " | " << item.searchProfile.textualUTF8() << " | " << item.searchProfile.phoneticUTF8();
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Keeps the order of the list, unlike describe, so comparing titles also checks the sorting.
std::vector<std::string> titles(const std::vector<IndexedItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

class Reports {
public:
    platform::InotifyTreeWatch::ChangeHandler handler() {
        return [this](std::vector<std::string> changed) {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(changed));
            arrived_.notify_all();
        };
    }
    std::optional<std::vector<std::string>> next(std::chrono::milliseconds within) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, within, [&] { return taken_ < reports_.size(); })) return std::nullopt;
        return reports_[taken_++];
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::string>> reports_;
    std::size_t taken_ = 0;
};

// Shared by the patched index and the fresh one, so that a difference between them can only come
// from patching.
OwnDirectoryNameIndex::Options indexOptions() {
    OwnDirectoryNameIndex::Options options;
    options.scan = fileSystemDirectoryScan();
    options.collationLocale = "en";
    return options;
}

// Builds a new index on each call, so nothing carries over from earlier scans. The roots must be
// set before the scan is prepared, and the items read after it.
std::vector<IndexedItem> freshScan(const fs::path& root) {
    OwnDirectoryNameIndex index(indexOptions());
    await(index.configureRoots({Url::fromFilePath(root.string())}, {}));
    await(index.prepareIfNeeded());
    return await(index.installedItems());
}

// One index lives through all the steps and is only ever patched after its first scan, so an error
// left by one step also shows in the comparisons after it.
TEST(WatchedDirectoryIndex, EveryReportedChangePatchesTheListToWhatAScanFinds) {
    testing::TemporaryFolder tree;
    testing::TemporaryFolder outside;
    touch(tree / "docs/report 2.txt");
    touch(tree / "docs/report 10.txt");
    touch(tree / "docs/deep/nested/plan.md");
    touch(tree / "photos/holiday.jpg");
    touch(tree / "old/a.txt");
    touch(tree / "old/sub/b.txt");
    touch(tree / "gone/c.txt");
    touch(tree / "linked/d.txt");
    touch(outside / "incoming/e.txt");
    touch(outside / "incoming/inner/f.txt");
    touch(outside / "target/secret.txt");

    OwnDirectoryNameIndex index(indexOptions());
    await(index.configureRoots({Url::fromFilePath(tree.path().string())}, {}));
    await(index.prepareIfNeeded());

    platform::InotifyTreeWatch::Options watchOptions;
    watchOptions.quietPeriod = 150ms;
    watchOptions.prune = [](std::string_view, std::string_view name) { return name == ".git"; };
    platform::InotifyTreeWatch watch(watchOptions);
    Reports reports;
    watch.watch({tree.path().string()}, reports.handler());
    // The tree has nine folders at this point, counting the root; the check only makes sure that
    // subfolders are watched too.
    ASSERT_GT(watch.watchedFolderCount(), 5u);

    // The steps depend on their order: "older" exists only after the rename of "old", and
    // "docs/incoming" only after the move into the tree. The flag reported is false where the
    // watch must stay silent.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool reported = true;
    } steps[] = {
        {"a file created at depth", [&] { touch(tree / "docs/deep/nested/new report.txt"); }},
        {"a folder created with contents", [&] { touch(tree / "fresh/inner/g.txt"); touch(tree / "fresh/h.txt"); }},
        {"a file written", [&] { touch(tree / "photos/holiday.jpg", "a longer content"); }},
        {"a file renamed", [&] { fs::rename(tree / "docs/report 2.txt", tree / "docs/report 3.txt"); }},
        {"a folder renamed", [&] { fs::rename(tree / "old", tree / "older"); }},
        {"a folder moved out of scope", [&] { fs::rename(tree / "gone", outside / "gone"); }},
        {"a folder moved into scope", [&] { fs::rename(outside / "incoming", tree / "docs/incoming"); }},
        {"a file deleted", [&] { fs::remove(tree / "docs/report 10.txt"); }},
        {"a folder replaced by a symbolic link",
         [&] {
             // The target holds secret.txt, which would enter the list if the link were followed.
             fs::remove_all(tree / "linked");
             fs::create_directory_symlink(outside / "target", tree / "linked");
         }},
        {"a file in a skipped folder", [&] { touch(tree / "docs/.git/HEAD"); }, false},
        {"a folder deleted with its contents", [&] { fs::remove_all(tree / "older"); }},
        // Many folders at once: the folder table is searched by a map, and
        // compacted once most of it is unused.
        {"a tree of many folders created",
         [&] {
             // Spreads the folders over groups of a hundred: i = 345 gives many/3/345, where the
             // leaf file below goes. With groups 0 to 10 and "many" itself, 1112 folders appear.
             for (int i = 0; i < 1100; ++i) fs::create_directories(tree / "many" / std::to_string(i / 100) / std::to_string(i));
             touch(tree / "many/3/345/leaf.txt");
         }},
        {"the tree of many folders deleted", [&] { fs::remove_all(tree / "many"); }},
    };
    for (const auto& step : steps) {
        step.change();
        // Scanned after the change and before any report is applied, so it describes the state the
        // patches must reach.
        const auto expected = freshScan(tree.path());
        // The step's events may come as more than one report on a busy
        // machine: each is applied, until the list matches or none is left.
        std::vector<std::string> got;
        bool sawReport = false;
        // Allows five seconds for a first report that is due. After one has come, or when none is
        // expected, one second of silence ends the step.
        while (auto report = reports.next(sawReport || !step.reported ? 1000ms : 5000ms)) {
            sawReport = true;
            if (report->empty()) continue;  // not expected: a lost event would show below
            EXPECT_TRUE(await(index.applyChanges(*report))) << step.what;
            got = describe(await(index.installedItems()));
            // A match ends the step at once, which saves the final second of waiting.
            if (got == describe(expected)) break;
        }
        EXPECT_EQ(sawReport, step.reported) << step.what;
        // Read again, because got stays empty when no report was applied, as in the step with the
        // skipped folder.
        const auto items = await(index.installedItems());
        // Checks the order by title; the next comparison is sorted and checks every field instead.
        EXPECT_EQ(titles(items), titles(expected)) << step.what;
        EXPECT_EQ(describe(items), describe(expected)) << step.what;
    }

    // The file was created in the first step, so finding it now shows that name search still works
    // after all the patches, including the removal of the many folders. The subtitle must be the
    // path of the folder that holds it.
    const auto rows = await(index.searchNames("new report", nullptr, {}, {}, 5));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].title, "new report.txt");
    EXPECT_EQ(rows[0].subtitle, (tree / "docs/deep/nested").string());
}

}  // namespace
}  // namespace tavrin
