// The icon theme lookup that runs on the icon loader's thread: sizes,
// inherited themes, "hicolor", the shortened name and unthemed pictures,
// over a small theme written for the test.
#include "panel/IconThemeLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

class IconThemeLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-icons-XXXXXX";
        root_ = ::mkdtemp(pattern);
        write("icons/Slate/index.theme",
              "[Icon Theme]\nName=Slate\nInherits=Base\nDirectories=16x16/apps,48x48/apps,48x48@2/apps,scalable/apps,missing\n\n"
              "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
              "[48x48@2/apps]\nSize=48\nScale=2\nType=Fixed\n\n"
              "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n[missing]\nSize=32\n");
        write("icons/Slate/16x16/apps/terminal.png");
        write("icons/Slate/48x48/apps/terminal.png");
        write("icons/Slate/48x48@2/apps/editor.png");  // scaled folders are left out
        write("icons/Slate/scalable/apps/editor.svg");
        write("icons/Slate/16x16/apps/viewer.png");  // the only size: the closest
        write("icons/Base/index.theme", "[Icon Theme]\nName=Base\nDirectories=32x32/mimetypes\n\n"
                                        "[32x32/mimetypes]\nSize=32\nThreshold=2\n");
        write("icons/Base/32x32/mimetypes/text-x-generic.png");
        write("icons/hicolor/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n");
        write("icons/hicolor/48x48/apps/calculator.png");
        write("icons/hicolor/48x48/apps/text.png");  // a shortened "text-x-python" finds only this
        write("pixmaps/oldapp.xpm");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& relative, const std::string& text = "picture") {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    QString path(const std::string& relative) const { return QString::fromStdString((root_ / relative).string()); }
    IconThemeLookup lookup(int recheckMilliseconds = 5000) const {
        return IconThemeLookup({.themeName = "Slate",
                                .fallbackThemeName = "hicolor",
                                .themeSearchPaths = {path("nowhere"), path("icons")},
                                .pixmapPaths = {path("pixmaps")},
                                .recheckMilliseconds = recheckMilliseconds});
    }

    fs::path root_;
};

TEST_F(IconThemeLookupTest, FindsTheBestFileByTheThemeRules) {
    IconThemeLookup icons = lookup();
    struct Case {
        const char* name;
        int size;
        std::string file;  // relative to the root; empty: none
    };
    const Case cases[] = {
        {"terminal", 16, "icons/Slate/16x16/apps/terminal.png"},
        {"terminal", 48, "icons/Slate/48x48/apps/terminal.png"},
        {"terminal", 40, "icons/Slate/48x48/apps/terminal.png"},  // closest fixed size
        {"editor", 72, "icons/Slate/scalable/apps/editor.svg"},    // within the scalable range
        {"editor", 48, "icons/Slate/scalable/apps/editor.svg"},    // not the folder for scaled displays
        {"viewer", 72, "icons/Slate/16x16/apps/viewer.png"},       // the only size there is
        {"text-x-generic", 64, "icons/Base/32x32/mimetypes/text-x-generic.png"},  // inherited
        {"calculator", 64, "icons/hicolor/48x48/apps/calculator.png"},            // hicolor last
        {"text-x-python", 64, "icons/hicolor/48x48/apps/text.png"},  // shortened: "text-x", then "text"
        {"oldapp", 64, "pixmaps/oldapp.xpm"},                                     // unthemed
        {"absent", 64, ""},
        {"../Base/32x32/mimetypes/text-x-generic", 32, ""},  // a name is never a path into the theme
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.size));
        EXPECT_EQ(icons.find(c.name, c.size), c.file.empty() ? QString() : path(c.file));
        EXPECT_EQ(icons.find(c.name, c.size), c.file.empty() ? QString() : path(c.file)) << "remembered";
    }
    // An absolute Icon= names its file.
    EXPECT_EQ(icons.find(path("pixmaps/oldapp.xpm"), 64), path("pixmaps/oldapp.xpm"));
    EXPECT_EQ(icons.find(path("pixmaps/none.png"), 64), QString());
}

// The folders are read once; an icon installed or removed later is seen
// once the lookup looks at the folders again, also for a name it had not
// found, and a listed link that leads nowhere is no icon.
TEST_F(IconThemeLookupTest, SeesIconsInstalledAndRemovedAfterItsFoldersWereRead) {
    IconThemeLookup icons = lookup(0);
    icons.prepare();
    EXPECT_EQ(icons.find("newapp", 48), QString());
    write("icons/Slate/48x48/apps/newapp.png");
    EXPECT_EQ(icons.find("newapp", 48), path("icons/Slate/48x48/apps/newapp.png"));
    fs::remove(root_ / "icons/Slate/48x48/apps/terminal.png");
    EXPECT_EQ(icons.find("terminal", 48), path("icons/Slate/16x16/apps/terminal.png"));

    fs::create_symlink(root_ / "nowhere/gone.png", root_ / "icons/Slate/48x48/apps/broken.png");
    write("icons/Slate/48x48/apps/broken.svg");
    EXPECT_EQ(icons.find("broken", 48), path("icons/Slate/48x48/apps/broken.svg"));

    // Between looks, answers stay as they were.
    IconThemeLookup held = lookup(60'000);
    held.prepare();
    write("icons/Slate/48x48/apps/later.png");
    EXPECT_EQ(held.find("later", 48), QString());
}

}  // namespace
}  // namespace tavrin
