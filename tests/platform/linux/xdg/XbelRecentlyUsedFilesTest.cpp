/*
 * Writes small XBEL lists into a temporary folder and compares what the reader returns with the
 * expected paths and times. The well-formed list covers percent-decoding, the choice between dates
 * and the skipping of web links. A truncated list and an absent one must both read as empty.
 */
#include "platform/linux/xdg/XbelRecentlyUsedFiles.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavrin::platform {
namespace {

using std::chrono::system_clock;

// Builds the expected times from seconds since the Unix epoch.
system_clock::time_point utc(std::int64_t seconds) { return system_clock::time_point(std::chrono::seconds(seconds)); }

// A list as GTK writes it: local files with their dates, other URIs left out.
TEST(XbelRecentlyUsedFiles, ReadsLocalFilesAndTheirLastUse) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "recently-used.xbel") << R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/report%20draft.txt" added="2024-01-01T00:00:00Z"
            modified="2024-01-02T00:00:00Z" visited="2024-01-03T00:00:00Z"/>
  <bookmark href="file:///home/u/%E4%BC%9A%E8%AE%AE.md" added="2024-01-01T00:00:00Z"
            modified="2024-01-05T00:00:00Z" visited="2024-01-04T00:00:00Z"/>
  <bookmark href="https://example.com/page" added="2024-01-01T00:00:00Z"
            modified="2024-01-01T00:00:00Z" visited="2024-01-01T00:00:00Z"/>
</xbel>
)";
    XbelRecentlyUsedFiles recent(folder / "recently-used.xbel");
    // The later of visited and modified counts: the first file was visited on 3 January
    // (1704240000) after a change on the 2nd, the second was changed on 5 January (1704412800)
    // after a visit on the 4th.
    EXPECT_EQ(recent.recentlyUsed(), (std::vector<RecentlyUsedFile>{{"/home/u/report draft.txt", utc(1704240000)},
                                                                   {"/home/u/会议.md", utc(1704412800)}}));

    std::ofstream(folder / "broken.xbel") << "<xbel><bookmark href=";
    EXPECT_TRUE(XbelRecentlyUsedFiles(folder / "broken.xbel").recentlyUsed().empty());
    EXPECT_TRUE(XbelRecentlyUsedFiles(folder / "missing.xbel").recentlyUsed().empty());
}

}  // namespace
}  // namespace tavrin::platform
