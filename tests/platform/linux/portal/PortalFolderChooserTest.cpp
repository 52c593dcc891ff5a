// Against a stand-in portal on the private session bus of the test run.
#include "platform/linux/portal/PortalFolderChooser.h"

#include "PortalTestNames.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using testing::StandInPortal;

// The program's own dialog, standing in for the fallback.
class RecordingChooser : public FolderChooser {
public:
    void chooseFolders(const FolderChooserRequest& request, Completion completion) override {
        // The request is kept before the completion runs, and the completion runs inside this
        // call. The fixed path appears in no portal answer, so seeing it proves who replied.
        requests.push_back(request);
        completion(std::vector<fs::path>{"/from/fallback"});
    }
    std::vector<FolderChooserRequest> requests;
};

TEST(PortalFolderChooserTest, AsksTheDesktopsDialogForFoldersAndReadsTheChosenPaths) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = StandInPortal::start(name, {.fileChooserVersion = 3});
    ASSERT_TRUE(portal);
    // A name that is not UTF-8 comes back percent-encoded in its URI.
    portal->answerOpenFileWith(std::vector<std::string>{"file:///home/u/Work", "file:///mnt/disk/%E6%8A%A5%FF",
                                                        "https://example.com/not-a-folder"});
    // With no fallback given, the paths can only come from the portal.
    auto chooser = PortalFolderChooser::connect(main, nullptr, name);
    ASSERT_TRUE(chooser);

    // Two levels keep two cases apart: the outer optional is empty until the completion runs, the
    // inner one is empty when the user chose nothing.
    std::optional<std::optional<std::vector<fs::path>>> answer;
    chooser->chooseFolders({"加入搜索", "岚衡只建立名称与基础文件属性清单", "/home/u"},
                           [&](std::optional<std::vector<fs::path>> chosen) { answer = std::move(chosen); });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    // Three URIs give two paths: the https one is dropped, and %E6%8A%A5%FF becomes the four bytes
    // E6 8A A5 FF. FF can't occur in UTF-8, so the path must be carried as raw bytes.
    EXPECT_EQ(**answer, (std::vector<fs::path>{"/home/u/Work", std::string("/mnt/disk/\xE6\x8A\xA5\xFF")}));

    const auto asked = portal->openFileRequests();
    ASSERT_EQ(asked.size(), 1u);
    // The request's second text becomes the dialog's title and its first the accept button's
    // label, so swapping them would show here.
    EXPECT_EQ(asked[0].title, "岚衡只建立名称与基础文件属性清单");
    EXPECT_EQ(asked[0].acceptLabel, "加入搜索");
    EXPECT_TRUE(asked[0].directory);
    EXPECT_TRUE(asked[0].multiple);
    EXPECT_EQ(asked[0].currentFolder, "/home/u");

    // Cancelling answers nothing.
    portal->answerOpenFileWith(std::nullopt);
    // Without the reset the wait below would end at once on the earlier answer.
    answer.reset();
    chooser->chooseFolders({"排除", "", ""}, [&](std::optional<std::vector<fs::path>> chosen) { answer = std::move(chosen); });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    // The completion still has to run on a cancel; only the inner optional is empty.
    EXPECT_FALSE(answer->has_value());
}

TEST(PortalFolderChooserTest, WithoutTheDesktopsChooserTheProgramsOwnDialogAnswers) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = StandInPortal::start(name, {.fileChooserVersion = 0});
    ASSERT_TRUE(portal);
    auto fallback = std::make_unique<RecordingChooser>();
    // Taken before the move, because the unique_ptr is empty afterwards; the pointer is good only
    // while the chooser keeps the fallback alive.
    RecordingChooser* own = fallback.get();
    auto chooser = PortalFolderChooser::connect(main, std::move(fallback), name);
    ASSERT_TRUE(chooser);
    std::optional<std::optional<std::vector<fs::path>>> answer;
    chooser->chooseFolders({"加入搜索", "m", ""}, [&](std::optional<std::vector<fs::path>> chosen) { answer = std::move(chosen); });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    EXPECT_EQ(**answer, std::vector<fs::path>{"/from/fallback"});
    // The request must reach the fallback once, neither lost nor repeated.
    EXPECT_EQ(own->requests.size(), 1u);
}

}  // namespace
}  // namespace tavrin::platform
