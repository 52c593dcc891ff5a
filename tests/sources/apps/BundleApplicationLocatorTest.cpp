// The registration rules over real application-bundle folders (Info.plist
// read by libplist), as a bundle-based system lays them out.
#include "platform/apps/BundleApplicationLocator.h"
#include "sources/apps/ApplicationCatalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// What makeBundle writes to disk. The tests fill it by position as well as by name, so strings has
// to stay the first field.
struct BundleContents {
    std::map<std::string, std::string> strings;  // Info.plist string keys
    bool backgroundOnly = false;
    bool executable = true;
    std::map<std::string, std::string> localized;  // zh-Hans InfoPlist.strings
};

// Each test builds its bundles in a temporary folder of its own and scans them with a real catalog
// and locator, so the rules are checked through the items a caller would get.
class BundleApplicationLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal pointer.
        char pattern[] = "/tmp/tavrin-bundles-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Keys and values are pasted in unescaped, so they must not hold & or <.
    static std::string plist(const std::map<std::string, std::string>& strings, bool backgroundOnly) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
        for (const auto& [key, value] : strings) xml += "<key>" + key + "</key><string>" + value + "</string>";
        if (backgroundOnly) xml += "<key>LSBackgroundOnly</key><true/>";
        return xml + "</dict></plist>";
    }

    // Takes the contents by value because the executable's key is added to them. That has to
    // happen before Info.plist is written, or the bundle would have a program its plist does not
    // name. Each stream is a temporary that closes at the end of its statement, so the files are
    // complete when the scan starts.
    fs::path makeBundle(const fs::path& path, BundleContents contents) {
        fs::create_directories(path / "Contents/MacOS");
        if (contents.executable) {
            // emplace leaves a CFBundleExecutable given by the test as it is.
            contents.strings.emplace("CFBundleExecutable", "run");
            std::ofstream(path / "Contents/MacOS/run") << "#!/bin/sh\n";
            fs::permissions(path / "Contents/MacOS/run", fs::perms::owner_all);
        }
        std::ofstream(path / "Contents/Info.plist") << plist(contents.strings, contents.backgroundOnly);
        if (!contents.localized.empty()) {
            fs::create_directories(path / "Contents/Resources/zh-Hans.lproj");
            std::ofstream(path / "Contents/Resources/zh-Hans.lproj/InfoPlist.strings") << plist(contents.localized, false);
        }
        return path;
    }

    std::vector<ApplicationItem> scan(platform::BundleApplicationLocator::Options options) {
        // The key function only puts a prefix before the id, so keys stay readable and need no
        // real hashing.
        ApplicationCatalog catalog({.locator = std::make_shared<platform::BundleApplicationLocator>(std::move(options)),
                                    .persistenceKey = [](std::string_view id) { return "sha256:" + std::string(id); }});
        const auto list = catalog.scanApplications();
        // Copies the items out, because the catalog ends with this function.
        return {list->begin(), list->end()};
    }

    fs::path root_;
};

TEST_F(BundleApplicationLocatorTest, AppliesTheBundleNamingAndDeduplicationRules) {
    const fs::path apps = root_ / "Applications";
    makeBundle(apps / "Safari.app", {{{"CFBundleIdentifier", "com.apple.Safari"}, {"CFBundleName", "Safari"}}});
    // The localized name becomes the title. The two plain names stay as aliases, although they
    // differ only in letter case.
    makeBundle(apps / "WeChat.app", {.strings = {{"CFBundleIdentifier", "com.tencent.xinWeChat"}, {"CFBundleName", "WeChat"},
                                                 {"CFBundleDisplayName", "wechat"}},
                                     .localized = {{"CFBundleDisplayName", "微信"}}});
    makeBundle(apps / "Host.app", {{{"CFBundleIdentifier", "org.host"}, {"CFBundleName", "Host"}}});
    // Lies inside another bundle and is not listed: an application found in the roots is not
    // searched for further ones.
    makeBundle(apps / "Host.app/Contents/Applications/Nested.app", {{{"CFBundleIdentifier", "org.nested"}}});
    // Without an identifier the id is built from the path, and the title is the file name without
    // its extension. The upper-case .APP still counts as a bundle.
    makeBundle(apps / "Tools/NoId.APP", {{{"LSApplicationCategoryType", "Public.App-Category.Video"}}});
    // A second copy with the same identifier in another folder is a separate item, so app:org.host
    // is expected twice.
    makeBundle(apps / "Tools/Copy/Host.app", {{{"CFBundleIdentifier", "org.host"}, {"CFBundleName", "Host"}}});
    makeBundle(apps / ".Hidden.app", {{{"CFBundleIdentifier", "org.hidden"}}});
    fs::create_directories(apps / "Broken.app");
    // Safari can now be reached through its folder, this link and the resolver below, and must
    // still be listed once.
    fs::create_directory_symlink(apps / "Safari.app", apps / "Link.app");

    // A root that does not exist is passed over without spoiling the scan. The resolver's answer
    // for com.apple.finder leads to a bundle that calls itself org.host, so no Finder item may
    // appear.
    const auto items = scan({.applicationRoots = std::vector<fs::path>{apps, root_ / "missing"},
                             .systemApplicationResolver = [&](const std::string& id) -> std::optional<fs::path> {
                                 if (id == "com.apple.Safari") return apps / "Safari.app";
                                 if (id == "com.apple.finder") return apps / "Host.app";  // wrong identifier
                                 return std::nullopt;
                             }});
    // Comparing the whole map also catches items that should not be there: the nested, hidden and
    // broken bundles would each add a key.
    std::map<std::string, int> idCounts;
    for (const auto& item : items) ++idCounts[item.indexedItem.id];
    EXPECT_EQ(idCounts, (std::map<std::string, int>{{"app:com.apple.Safari", 1},
                                                    {"app:com.tencent.xinWeChat", 1},
                                                    {"app:org.host", 2},
                                                    {"app:" + (apps / "Tools/NoId.APP").string(), 1}}));
    // The checks below sit behind conditions and would pass silently if an item were absent; the
    // map above is what proves that both exist.
    for (const auto& item : items) {
        if (item.indexedItem.id == "app:com.tencent.xinWeChat") {
            EXPECT_EQ(item.indexedItem.title, "微信");
            EXPECT_EQ(item.nameAliases(), (std::vector<std::string>{"WeChat", "wechat"}));
            EXPECT_EQ(item.categories, ApplicationCategorySet{CloudApplicationCategory::messaging});
        }
        if (item.indexedItem.id.ends_with("NoId.APP")) {
            EXPECT_EQ(item.indexedItem.title, "NoId");
            EXPECT_EQ(item.categories, ApplicationCategorySet{CloudApplicationCategory::videoEditor});
        }
    }
}

TEST_F(BundleApplicationLocatorTest, InputMethodsAreListedThroughTheirSettingsApplication) {
    const fs::path methods = root_ / "Input Methods";
    const fs::path doubao = makeBundle(methods / "DoubaoIme.app",
                                       {.strings = {{"CFBundleIdentifier", "com.bytedance.inputmethod.doubaoime"},
                                                    {"CFBundleName", "DoubaoIme"}},
                                        .backgroundOnly = true});
    // Its name holds Settings as well as Updater, and Updater rules it out, which leaves Doubao
    // Settings as the companion.
    makeBundle(doubao / "Contents/Applications/Doubao Updater.app",
               {{{"CFBundleIdentifier", "com.bytedance.updater"}, {"CFBundleName", "Settings Updater"}}});
    makeBundle(doubao / "Contents/Applications/Doubao Settings.app",
               {{{"CFBundleIdentifier", "com.bytedance.inputmethod.doubaoime.settings"}, {"CFBundleName", "Doubao Settings"}}});
    // No companion but an executable: listed itself. Background-only without one: not listed.
    makeBundle(methods / "Plain.app", {{{"CFBundleIdentifier", "org.plain.im"}, {"CFBundleName", "Plain"}}});
    // This one has an executable like Plain, so it is the background flag that keeps it out once
    // its only candidate is refused as an updater.
    const fs::path quiet = makeBundle(methods / "Quiet.app", {.strings = {{"CFBundleIdentifier", "org.quiet.im"}}, .backgroundOnly = true});
    makeBundle(quiet / "Contents/Applications/Quiet Updater Settings.app", {{{"CFBundleIdentifier", "org.quiet.settings"}}});

    const auto items = scan({.applicationRoots = std::vector<fs::path>{}, .inputMethodRoots = {methods}});
    // Has to stop the test on failure, since the items are read by index below.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].indexedItem.id, "app:com.bytedance.inputmethod.doubaoime.settings");
    // The id is that of the settings application, which is what can be opened, while the title is
    // the input method's. The companion's own name moves to the aliases. 豆包 stands in neither
    // plist, so it comes from the program's own names.
    EXPECT_EQ(items[0].indexedItem.title, "DoubaoIme");
    EXPECT_EQ(items[0].nameAliases(), (std::vector<std::string>{"Doubao Settings", "豆包"}));
    EXPECT_EQ(items[1].indexedItem.id, "app:org.plain.im");
}

TEST(SettingsCompanion, RejectingWordsComeFirst) {
    // The bundle carries no names and its identifier holds no telling word, so the verdict rests
    // on the file name in the path.
    platform::ApplicationBundle bundle;
    bundle.bundleIdentifier = "org.example";
    EXPECT_TRUE(platform::BundleApplicationLocator::isSettingsCompanion(bundle, "/x/IME 设置.app"));
    EXPECT_FALSE(platform::BundleApplicationLocator::isSettingsCompanion(bundle, "/x/Settings Updater.app"));
    EXPECT_FALSE(platform::BundleApplicationLocator::isSettingsCompanion(bundle, "/x/Launcher.app"));
}

}  // namespace
}  // namespace tavrin
