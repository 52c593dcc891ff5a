// An application installed while Lomantis runs is found by the next search:
// the applications folder's watch posts the change on the Qt event loop and
// the catalog, emptied by it, scans again.
#include "app/DesktopWorkspaceNotifications.h"
#include "platform/linux/xdg/DesktopEntryLocator.h"
#include "sources/apps/ApplicationCatalog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Creates the one QCoreApplication on the first call, unless the process already has one, which is
// then used. The argument count and array are static because Qt keeps referring to them for as
// long as the application object lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "tavrin_app_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    return *QCoreApplication::instance();
}

// Runs the Qt event loop in passes of up to 50 ms until the condition holds or 10 s have gone by.
// The condition is asked once more at the end, so a change delivered by the last pass still
// counts.
bool processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) application().processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(DesktopWorkspaceNotifications, ANewlyInstalledApplicationIsFoundByTheNextSearch) {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tavrin-workspace-XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    const fs::path applications = root / "applications";
    fs::create_directories(applications);
    auto locator = std::make_shared<platform::DesktopEntryLocator>(platform::DesktopEntryLocator::Options{
        .applicationFolders = {applications}, .locale = platform::LocaleNames("C"), .currentDesktops = {}});
    ApplicationCatalog catalog({.locator = locator, .persistenceKey = [](std::string_view id) { return std::string(id); }});
    EXPECT_TRUE(catalog.search("Tuxpaint", {}, {}, 10).empty()) << "the empty list is now cached";

    application();
    DesktopWorkspaceNotifications workspace({applications});
    ASSERT_TRUE(workspace.watchesApplicationFolders());
    int changes = 0;
    // The callback holds the counter and the catalog by reference; both are declared before the
    // subscription and so outlive it.
    const auto subscription = workspace.addObserver(WorkspaceNotification::applicationFoldersDidChange, [&] {
        ++changes;
        catalog.invalidateCache();
    });

    // The temporary stream closes at the end of the statement, so the entry is complete on disk
    // before any event is processed.
    std::ofstream(applications / "tuxpaint.desktop") << "[Desktop Entry]\nType=Application\nName=Tuxpaint\nExec=tuxpaint\n";
    ASSERT_TRUE(processEventsUntil([&] { return changes > 0; }));
    const auto rows = catalog.search("Tuxpaint", {}, {}, 10);
    ASSERT_EQ(rows.size(), 1u);
    // The row's id is "app:" followed by the entry's file name.
    EXPECT_EQ(rows.front().id, "app:tuxpaint.desktop");

    // A vendor folder made later is watched from the change on.
    fs::create_directories(applications / "vendor");
    // The folder's own change must arrive before the file is written: the watch on the new folder
    // starts with it.
    ASSERT_TRUE(processEventsUntil([&] { return changes > 1; }));
    std::ofstream(applications / "vendor" / "drawing.desktop") << "[Desktop Entry]\nType=Application\nName=Drawing\nExec=drawing\n";
    ASSERT_TRUE(processEventsUntil([&] { return changes > 2; }));
    EXPECT_EQ(catalog.search("Drawing", {}, {}, 10).size(), 1u);
    fs::remove_all(root);
}

}  // namespace
}  // namespace tavrin
