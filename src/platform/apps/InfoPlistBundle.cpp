/*
 * Reads the main property list first and gives up if it is not a dictionary, then looks for one
 * localized dictionary and fills the bundle from both. Missing keys or values of another type
 * become absent fields or false, not failures. The parsed trees are owned by Plist and freed on
 * every return, so strings are copied out before then.
 */
#include "platform/apps/InfoPlistBundle.h"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

Plist readDictionary(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Files above 8 MiB (8,388,608 bytes) are refused before parsing, as are empty ones.
    if (bytes.empty() || bytes.size() > (8u << 20)) return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    // Ownership is taken before the type check, so a root that is not a dictionary is freed too.
    Plist owned(root);
    if (!owned || plist_get_node_type(owned.get()) != PLIST_DICT) return nullptr;
    return owned;
}

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    // The localized dictionary may be null when no language matched.
    if (dictionary == nullptr) return std::nullopt;
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (value == nullptr) return std::nullopt;
    std::string out(value);
    // libplist hands out an allocated copy of the string, which the caller must free; the node
    // itself still belongs to the dictionary.
    std::free(value);
    return out;
}

bool booleanTrue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    // Only a real boolean counts: a string such as "YES" gives false.
    if (node == nullptr || plist_get_node_type(node) != PLIST_BOOLEAN) return false;
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

}  // namespace

std::optional<ApplicationBundle> readInfoPlistBundle(const fs::path& resolvedPath, const fs::path& passedPath,
                                                     const std::vector<std::string>& languages) {
    const Plist info = readDictionary(resolvedPath / "Contents/Info.plist");
    if (!info) return std::nullopt;
    Plist localized;
    for (const std::string& language : languages) {
        localized = readDictionary(resolvedPath / "Contents/Resources" / (language + ".lproj") / "InfoPlist.strings");
        // The first dictionary that opens is used alone. If it lacks a name, the unlocalized name
        // fills in, not the next language's.
        if (localized) break;
    }
    ApplicationBundle bundle;
    bundle.path = passedPath.string();
    bundle.resolvedPath = resolvedPath.string();
    bundle.bundleIdentifier = stringValue(info.get(), "CFBundleIdentifier");
    bundle.displayName = stringValue(info.get(), "CFBundleDisplayName");
    bundle.name = stringValue(info.get(), "CFBundleName");
    bundle.localizedDisplayName = stringValue(localized.get(), "CFBundleDisplayName");
    if (!bundle.localizedDisplayName) bundle.localizedDisplayName = bundle.displayName;
    bundle.localizedName = stringValue(localized.get(), "CFBundleName");
    if (!bundle.localizedName) bundle.localizedName = bundle.name;
    bundle.categoryType = stringValue(info.get(), "LSApplicationCategoryType");
    bundle.isBackgroundOnly = booleanTrue(info.get(), "LSBackgroundOnly");
    const auto executable = stringValue(info.get(), "CFBundleExecutable");
    // The empty check matters: an empty name would test the MacOS folder itself, which normally
    // passes X_OK.
    bundle.hasExecutable = executable && !executable->empty() &&
                           ::access((resolvedPath / "Contents/MacOS" / *executable).c_str(), X_OK) == 0;
    return bundle;
}

}  // namespace tavrin::platform
