/*
 * Keeps one custom shortcut of this program in GNOME's settings through two GSettings objects:
 * `list_` holds the paths of the custom shortcuts, `entry_` the name, binding and command stored
 * at kEntryPath. install() turns the key into an accelerator and the arguments into a quoted
 * command line, and checks them before it writes anything. It fills the entry before listing its
 * path, and remove() goes the other way round. Both end with a sync, because GSettings passes
 * writes on asynchronously.
 */
#include "platform/linux/gnome/GnomeCustomShortcut.h"

#include "core/config/X11HotKey.h"
#include "platform/linux/portal/PortalShortcutTrigger.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace tavrin::platform {

namespace {

struct GnomeModifierName {
    std::uint16_t mask;
    std::string_view name;
};

// In the order of the displayed glyphs ⌃ ⌥ ⇧ ⌘.
constexpr std::array<GnomeModifierName, 4> kGnomeModifiers{{
    {X11HotKey::mod4Mask, "<Super>"},
    {X11HotKey::mod1Mask, "<Alt>"},
    {X11HotKey::shiftMask, "<Shift>"},
    {X11HotKey::controlMask, "<Control>"},
}};

// GSettings returns a newly allocated array ended by a null pointer; the strings are copied out
// before g_strfreev releases it all.
std::vector<std::string> gnomeStringList(GSettings* settings, const char* key) {
    std::vector<std::string> values;
    gchar** held = g_settings_get_strv(settings, key);
    for (gchar** value = held; value && *value; ++value) values.emplace_back(*value);
    g_strfreev(held);
    return values;
}

bool gnomeWriteStringList(GSettings* settings, const char* key, const std::vector<std::string>& values) {
    std::vector<const gchar*> pointers;
    // The pointers borrow from `values`, which stays unchanged until the call returns; the closing
    // null marks the end of the array for GSettings.
    for (const std::string& value : values) pointers.push_back(value.c_str());
    pointers.push_back(nullptr);
    return g_settings_set_strv(settings, key, pointers.data());
}

bool gnomeSchemaInstalled(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // TRUE also searches the parent sources, so a schema is found wherever in the chain it is
    // installed. A hit comes with a reference, released below.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema) return false;
    g_settings_schema_unref(schema);
    return true;
}

}  // namespace

// Modifiers come first in table order, then the key name: mod4Mask and shiftMask with the key name
// "s" give "<Super><Shift>s". A key without a keysym or name yields nothing, not a partial
// accelerator.
std::optional<std::string> gnomeAccelerator(const HotKeyConfiguration& configuration) {
    const auto key = X11HotKey::fromConfiguration(configuration);
    if (!key) return std::nullopt;
    auto name = keysymName(key->keysym);
    if (!name) return std::nullopt;
    std::string accelerator;
    for (const GnomeModifierName& modifier : kGnomeModifiers) {
        if (key->modifiers & modifier.mask) accelerator += modifier.name;
    }
    return accelerator + *name;
}

std::optional<std::string> gnomeCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        // The explicit length also makes an embedded zero byte fail here; g_shell_quote reads up
        // to the first zero and would cut the argument short.
        if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr)) return std::nullopt;
        // Quoting keeps an argument with spaces in one piece: "/opt/my app" and "-s" become
        // '/opt/my app' '-s'. The result is newly allocated and freed below.
        gchar* quoted = g_shell_quote(argument.c_str());
        if (!line.empty()) line += ' ';
        line += quoted;
        g_free(quoted);
    }
    return line;
}

std::expected<std::unique_ptr<GnomeCustomShortcut>, std::string> GnomeCustomShortcut::connect(
    GSettingsBackend* backend) {
    // GSettings aborts the program on a schema it does not know: look first.
    if (!gnomeSchemaInstalled(kListSchema) || !gnomeSchemaInstalled(kEntrySchema)) {
        return std::unexpected(std::string("GNOME's keyboard shortcut settings are not installed"));
    }
    GSettings* list = backend ? g_settings_new_with_backend(kListSchema, backend) : g_settings_new(kListSchema);
    // The entry schema is relocatable, so it has no path of its own and must be given one.
    GSettings* entry = backend ? g_settings_new_with_backend_and_path(kEntrySchema, backend, kEntryPath)
                               : g_settings_new_with_path(kEntrySchema, kEntryPath);
    return std::unique_ptr<GnomeCustomShortcut>(new GnomeCustomShortcut(list, entry));
}

GnomeCustomShortcut::GnomeCustomShortcut(GSettings* list, GSettings* entry) : list_(list), entry_(entry) {}

GnomeCustomShortcut::~GnomeCustomShortcut() {
    // Waits for writes still on their way before the two references are dropped.
    g_settings_sync();
    g_object_unref(entry_);
    g_object_unref(list_);
}

bool GnomeCustomShortcut::isInstalled() const {
    const std::vector<std::string> paths = gnomeStringList(list_, "custom-keybindings");
    return std::ranges::find(paths, std::string_view(kEntryPath)) != paths.end();
}

std::expected<void, std::string> GnomeCustomShortcut::install(const Entry& entry) {
    // All three values are checked before the first write, so a refused entry leaves the settings
    // as they were.
    const auto binding = gnomeAccelerator(entry.key);
    if (!binding) return std::unexpected(std::string("the key has no name in GNOME's keyboard settings"));
    const auto command = gnomeCommandLine(entry.command);
    if (!command || entry.command.empty()) {
        return std::unexpected(std::string("the program's path is not UTF-8, which GNOME's settings cannot hold"));
    }
    if (!g_utf8_validate(entry.name.data(), static_cast<gssize>(entry.name.size()), nullptr)) {
        return std::unexpected(std::string("the shortcut's name is not UTF-8"));
    }
    // The entry first, then its place in the list: GNOME never sees a listed
    // entry half written.
    const bool written = g_settings_set_string(entry_, "name", entry.name.c_str()) &&
                         g_settings_set_string(entry_, "binding", binding->c_str()) &&
                         g_settings_set_string(entry_, "command", command->c_str());
    if (!written) return std::unexpected(std::string("GNOME's settings refused the shortcut"));
    std::vector<std::string> paths = gnomeStringList(list_, "custom-keybindings");
    // Installing again just updates the entry: its path is added when absent, so it is not listed
    // twice, and the other paths are written back unchanged.
    if (std::ranges::find(paths, std::string_view(kEntryPath)) == paths.end()) {
        paths.emplace_back(kEntryPath);
        if (!gnomeWriteStringList(list_, "custom-keybindings", paths)) {
            return std::unexpected(std::string("GNOME's settings refused the list of shortcuts"));
        }
    }
    g_settings_sync();
    return {};
}

std::expected<void, std::string> GnomeCustomShortcut::remove() {
    std::vector<std::string> paths = gnomeStringList(list_, "custom-keybindings");
    // The path leaves the list before the entry's keys are reset, so GNOME is not left with a
    // listed but emptied entry. When the path was not listed, the list is not rewritten.
    if (std::erase(paths, std::string(kEntryPath)) > 0) {
        if (!gnomeWriteStringList(list_, "custom-keybindings", paths)) {
            return std::unexpected(std::string("GNOME's settings refused the list of shortcuts"));
        }
    }
    for (const char* key : {"name", "binding", "command"}) g_settings_reset(entry_, key);
    g_settings_sync();
    return {};
}

}  // namespace tavrin::platform
