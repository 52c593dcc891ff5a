// Against GSettings with a private key-file database and GNOME's installed
// schemas: what is written is read back through a second database object
// over the same file, as GNOME's settings daemon would read it.
#include "platform/linux/gnome/GnomeCustomShortcut.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tavrin::platform {
namespace {

constexpr std::uint64_t kCommand = HotKeyConfiguration::commandFlag, kOption = HotKeyConfiguration::optionFlag,
                        kControl = HotKeyConfiguration::controlFlag, kShift = HotKeyConfiguration::shiftFlag;
// GSettings paths must begin and end with a slash.
constexpr const char* kUsersOwn = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

// Gives each test a key file of its own, so entries start at their schema defaults and the
// desktop's real settings stay untouched. The engine writes through backend_; the read helpers
// open a second backend on the same file, so they see what was stored and not what the engine
// remembers.
class GnomeCustomShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place; afterwards it
        // holds the real folder name.
        char pattern[] = "/tmp/lomantis-gsettings.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        file_ = (folder_ / "keyfile").string();
        backend_ = g_keyfile_settings_backend_new(file_.c_str(), "/", nullptr);
        auto engine = GnomeCustomShortcut::connect(backend_);
        ASSERT_TRUE(engine.has_value()) << engine.error() << " (gnome-settings-daemon-common installed?)";
        engine_ = std::move(*engine);
    }
    void TearDown() override {
        // The engine goes first, while the backend it was connected with and the folder holding
        // the file still exist.
        engine_.reset();
        g_object_unref(backend_);
        std::filesystem::remove_all(folder_);
    }

    // The database as a fresh reader sees it (a backend of its own over the file).
    std::vector<std::string> listed() {
        GSettingsBackend* reader = g_keyfile_settings_backend_new(file_.c_str(), "/", nullptr);
        GSettings* list = g_settings_new_with_backend(GnomeCustomShortcut::kListSchema, reader);
        std::vector<std::string> paths;
        // The array is a newly allocated copy ending in a null pointer; its strings are copied out
        // before it is freed.
        gchar** held = g_settings_get_strv(list, "custom-keybindings");
        for (gchar** path = held; *path; ++path) paths.emplace_back(*path);
        g_strfreev(held);
        g_object_unref(list);
        g_object_unref(reader);
        return paths;
    }
    // The entry schema has no fixed path, so each reader names one. A key that was never written,
    // or was reset, reads as the schema's default, which is why an absent entry shows up as empty
    // strings in the tests.
    std::string entryKey(const char* path, const char* key) {
        GSettingsBackend* reader = g_keyfile_settings_backend_new(file_.c_str(), "/", nullptr);
        GSettings* entry = g_settings_new_with_backend_and_path(GnomeCustomShortcut::kEntrySchema, reader, path);
        gchar* value = g_settings_get_string(entry, key);
        std::string text = value;
        g_free(value);
        g_object_unref(entry);
        g_object_unref(reader);
        return text;
    }
    // What GNOME runs: the command split as its settings daemon splits it.
    std::vector<std::string> parsedCommand() {
        const std::string line = entryKey(GnomeCustomShortcut::kEntryPath, "command");
        gchar** argv = nullptr;
        std::vector<std::string> arguments;
        // The parser honours quotes and backslashes but does not expand variables. On a parse
        // error argv stays null, which g_strfreev accepts, and the result is an empty list.
        if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
            for (gchar** argument = argv; *argument; ++argument) arguments.emplace_back(*argument);
        }
        g_strfreev(argv);
        return arguments;
    }
    // Writes through the engine's own backend, so the engine meets a list that already has a
    // member. Setting the list replaces it whole, so call this before installing, or the engine's
    // path would be dropped from it.
    void addUsersOwnShortcut() {
        GSettings* list = g_settings_new_with_backend(GnomeCustomShortcut::kListSchema, backend_);
        const gchar* paths[] = {kUsersOwn, nullptr};
        g_settings_set_strv(list, "custom-keybindings", paths);
        GSettings* own = g_settings_new_with_backend_and_path(GnomeCustomShortcut::kEntrySchema, backend_, kUsersOwn);
        g_settings_set_string(own, "name", "Terminal");
        g_settings_set_string(own, "binding", "<Super>t");
        g_settings_set_string(own, "command", "gnome-terminal");
        // Blocks until pending writes are done, so that a fresh reader of the file finds them.
        g_settings_sync();
        g_object_unref(own);
        g_object_unref(list);
    }

    std::filesystem::path folder_;
    std::string file_;
    GSettingsBackend* backend_ = nullptr;
    std::unique_ptr<GnomeCustomShortcut> engine_;
};

TEST(GnomeAcceleratorTest, StoredKeysAsGtkAccelerators) {
    struct Row {
        HotKeyConfiguration key;
        std::optional<std::string> accelerator;
    };
    // Taken together, the rows fix the mapping: command becomes Control, option Alt, control Super
    // and shift Shift, written in the order Super, Alt, Shift, Control. So key 49 with command and
    // option gives "<Alt><Control>space".
    const Row rows[] = {
        {HotKeyConfiguration::paletteDefault(), "<Alt>space"},
        {HotKeyConfiguration::screenshotDefault(), "<Super><Shift>s"},
        {{49, kCommand | kOption, "Space"}, "<Alt><Control>space"},
        {{111, kCommand | kOption | kControl | kShift, "F12"}, "<Super><Alt><Shift><Control>F12"},
        {{33, kOption, "["}, "<Alt>bracketleft"},
        {{200, kCommand, "?"}, std::nullopt},  // not in the key table
    };
    for (const Row& row : rows) EXPECT_EQ(gnomeAccelerator(row.key), row.accelerator) << row.key.displayText();
}

// Added beside the user's own shortcut, changed in place when the key
// changes, taken out again without touching the user's.
TEST_F(GnomeCustomShortcutTest, AddsChangesAndRemovesItsOwnEntryOnly) {
    // Put in first, so the list checks below also show that the engine appends its path behind an
    // existing one and does not overwrite the list.
    addUsersOwnShortcut();
    EXPECT_FALSE(engine_->isInstalled());
    // A path GLib's parser must not split or expand.
    const std::vector<std::string> command = {"/opt/my apps/it's $HOME/lomantis"};
    ASSERT_TRUE(engine_->install({.name = "岚衡", .key = HotKeyConfiguration::paletteDefault(), .command = command}));
    EXPECT_TRUE(engine_->isInstalled());
    // Read by a separate backend with no sync in between, so the file must be up to date when
    // install returns.
    EXPECT_EQ(listed(), (std::vector<std::string>{kUsersOwn, GnomeCustomShortcut::kEntryPath}));
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "name"), "岚衡");
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "binding"), "<Alt>space");
    // One argument must come back as one: its space, apostrophe and dollar sign have to survive
    // the quoting in the stored command line.
    EXPECT_EQ(parsedCommand(), command);

    const HotKeyConfiguration changed{49, kCommand | kOption, "Space"};
    ASSERT_TRUE(engine_->install({.name = "Lomantis", .key = changed, .command = command}));
    // The second install reuses the same path, so the list still has two members and no duplicate.
    EXPECT_EQ(listed(), (std::vector<std::string>{kUsersOwn, GnomeCustomShortcut::kEntryPath}));
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "binding"), "<Alt><Control>space");
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "name"), "Lomantis");

    ASSERT_TRUE(engine_->remove());
    EXPECT_FALSE(engine_->isInstalled());
    EXPECT_EQ(listed(), (std::vector<std::string>{kUsersOwn}));
    // Taking the path off the list is not enough: the entry's keys are reset too, or old values
    // would stay in the database under an unlisted path.
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "binding"), "");
    EXPECT_EQ(entryKey(kUsersOwn, "binding"), "<Super>t");
    EXPECT_EQ(entryKey(kUsersOwn, "command"), "gnome-terminal");
    EXPECT_TRUE(engine_->remove()) << "nothing to remove is no failure";
}

TEST_F(GnomeCustomShortcutTest, RefusesWhatTheSettingsCannotHoldAndWritesNothing) {
    // A Linux path may hold any bytes except null, but GSettings strings must be UTF-8, so this
    // program path cannot be stored as it is.
    const std::vector<std::string> notUtf8 = {std::string("/opt/\xff\xfe/lomantis")};
    const auto refused = engine_->install({.name = "岚衡", .key = HotKeyConfiguration::paletteDefault(), .command = notUtf8});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("UTF-8"), std::string::npos) << refused.error();
    // Key 200 has no accelerator, as the table test shows, so there is no binding to write.
    const HotKeyConfiguration unnamed{200, kCommand, "?"};
    EXPECT_FALSE(engine_->install({.name = "岚衡", .key = unnamed, .command = {"/usr/bin/lomantis"}}));
    EXPECT_FALSE(engine_->isInstalled());
    // Both refusals must come before the first write; an empty list and an empty command show that
    // no half-written entry was left behind.
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(entryKey(GnomeCustomShortcut::kEntryPath, "command"), "");
}

}  // namespace
}  // namespace tavrin::platform
