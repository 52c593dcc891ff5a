// Choosing a settings pane starts the desktop's real settings program with
// a panel name from the allow-list: a temporary XDG tree holds the desktop
// entries, and stand-in "gnome-control-center" and "systemsettings"
// programs on PATH record the argument vector they were started with.

#include "platform/linux/xdg/DesktopSettingsPanes.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "sources/commands/WorkspaceOperations.h"

#include "CatalogTestSupport.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tavrin {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A program that writes its arguments, one a line, to `record`.
void installRecorder(const fs::path& bin, const std::string& name, const fs::path& record) {
    const fs::path program = bin / name;
    writeText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".part'\n/bin/mv '" + record.string() +
                           ".part' '" + record.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
}

// Waits (bounded, 10 s) for the detached recorder to finish.
std::optional<std::string> recorded(const fs::path& record) {
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(record)) {
            std::ifstream in(record);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::string panelEntry(const std::string& panel) {
    return "[Desktop Entry]\nType=Application\nName=Panel\nExec=gnome-control-center " + panel +
           "\nNoDisplay=true\nX-GNOME-Settings-Panel=" + panel + "\n";
}

class SettingsPaneLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (folder / "bin").c_str(), 1);
        fs::create_directories(folder / "bin");
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    platform::DesktopSettingsPanes panes(std::vector<std::string> desktops = {"GNOME"}) {
        return platform::DesktopSettingsPanes({.applicationFolders = {folder / "user" / "applications",
                                                                      folder / "system" / "applications"},
                                               .currentDesktops = std::move(desktops)});
    }

    TemporaryFolder folder;
    fs::path record = folder / "argv";

private:
    std::string savedPath_;
};

TEST_F(SettingsPaneLaunch, ChoosingAPaneStartsItsGnomePanel) {
    installRecorder(folder / "bin", "gnome-control-center", record);
    const auto system = folder / "system" / "applications";
    writeText(system / "gnome-bluetooth-panel.desktop", panelEntry("bluetooth"));
    writeText(system / "gnome-sound-panel.desktop", panelEntry("sound"));
    writeText(system / "gnome-wifi-panel.desktop", panelEntry("wifi"));
    // The user's hidden copy shadows the system's sound panel.
    writeText(folder / "user" / "applications" / "gnome-sound-panel.desktop",
              "[Desktop Entry]\nType=Application\nName=Sound\nExec=x\nHidden=true\n");
    // A panel name outside the allow-list is never offered.
    writeText(system / "gnome-evil-panel.desktop", panelEntry("--evil; rm -rf ~"));

    auto desktop = panes();
    EXPECT_EQ(desktop.installedPaneIdentifiers(), (std::set<std::string>{"bluetooth", "wifi"}));

    ManualExecutor executor;
    SystemSettingsPaneCatalog catalog(executor, [&] { return desktop.installedPaneIdentifiers(); });
    const auto rows = testing::runToEnd(executor, catalog.search("打开蓝牙", 12));
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].id, "system-setting:bluetooth");
    EXPECT_TRUE(testing::runToEnd(executor, catalog.search("声音", 12)).empty());

    ASSERT_TRUE(openSystemSettingsPane(desktop, *rows[0].url));
    EXPECT_EQ(recorded(record), "bluetooth\n");

    // A web address or an unknown pane opens nothing through the panel list.
    EXPECT_FALSE(openSystemSettingsPane(desktop, *Url::parse("https://example.org/")));
    EXPECT_EQ(desktop.openPane("--evil; rm -rf ~").error(), platform::WorkspaceError::invalidTarget);
    EXPECT_EQ(desktop.openPane("siri").error(), platform::WorkspaceError::invalidTarget);
}

TEST_F(SettingsPaneLaunch, KdeModulesAndTheSettingsApplication) {
    installRecorder(folder / "bin", "systemsettings", record);
    writeText(folder / "system" / "applications" / "kcm_kscreen.desktop",
              "[Desktop Entry]\nType=Application\nName=Display\nExec=systemsettings kcm_kscreen\nNoDisplay=true\n");
    auto desktop = panes({"KDE"});
    EXPECT_EQ(desktop.installedPaneIdentifiers(), (std::set<std::string>{"display"}));
    ASSERT_TRUE(openSystemSettingsPane(desktop, *SystemSettingsPaneCatalog::paneURL("display")));
    EXPECT_EQ(recorded(record), "kcm_kscreen\n");

    // A pane that is not installed falls back to the settings application.
    fs::remove(record);
    ASSERT_TRUE(openSystemSettingsPane(desktop, *SystemSettingsPaneCatalog::paneURL("bluetooth")));
    EXPECT_EQ(recorded(record), "\n");
}

TEST_F(SettingsPaneLaunch, NothingInstalledOffersNothing) {
    writeText(folder / "system" / "applications" / "gnome-bluetooth-panel.desktop", panelEntry("bluetooth"));
    auto desktop = panes();  // no settings program on PATH
    EXPECT_TRUE(desktop.installedPaneIdentifiers().empty());
    EXPECT_FALSE(openSystemSettingsPane(desktop, *SystemSettingsPaneCatalog::paneURL("bluetooth")));
}

}  // namespace
}  // namespace tavrin
