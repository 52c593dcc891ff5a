/*
 * Builds one candidate list in three passes: application folders, input-method folders, then
 * applications named by the resolver. Each path goes through openBundle, which resolves and reads
 * it, and what does not open is dropped without an error. The passes append to the same vector and
 * remove no duplicates; instead they set conditions on the candidates for the catalog to apply.
 * Since such a condition can refer to applications already listed, the order of the passes
 * matters.
 */
#include "platform/apps/BundleApplicationLocator.h"

#include "platform/apps/InfoPlistBundle.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// Matched as substrings of lowercased text, so entries here must be lowercase. One hit outweighs
// any accepting word: "Foo Settings Helper" is refused.
constexpr std::array<std::string_view, 14> rejectingWords = {
    "helper", "agent", "daemon", "updater", "update", "installer", "uninstall",
    "crash", "reporter", "loginitem", "登录项", "卸载", "安装器", "更新器"};
constexpr std::array<std::string_view, 9> acceptingWords = {
    "settings", "setting", "preferences", "preference", "prefs", "configuration", "configure", "设置", "偏好"};

std::string lowerAscii(std::string text) {
    // The cast to unsigned char is required: bytes of UTF-8 names can be negative as char, which
    // std::tolower does not accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool hasAppExtension(const fs::path& path) { return lowerAscii(path.extension().string()) == ".app"; }
bool isHidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

bool isSymlink(const fs::path& path) {
    std::error_code error;
    // symlink_status looks at the link itself, where status would follow it. A path that cannot be
    // examined counts as no link.
    return fs::is_symlink(fs::symlink_status(path, error));
}

// Registration's checks: resolves, ends in ".app", is a folder, opens.
std::optional<ApplicationBundle> openBundle(const fs::path& passed) {
    std::error_code error;
    // canonical fails for a missing target or a broken link. The extension is checked on the
    // result, so a link "Foo.app" pointing to a folder "Foo" is refused, while the path as passed
    // is still kept in the bundle.
    const fs::path resolved = fs::canonical(passed, error);
    if (error || !hasAppExtension(resolved) || !fs::is_directory(resolved, error)) return std::nullopt;
    return readInfoPlistBundle(resolved, passed);
}

std::vector<fs::path> sortedChildren(const fs::path& folder) {
    std::vector<fs::path> children;
    std::error_code error;
    // A folder that is missing or unreadable sets the error at once and yields an empty list; an
    // error midway keeps the children read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!isHidden(it->path())) children.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice of the first settings companion
    // repeatable.
    std::sort(children.begin(), children.end());
    return children;
}

void walkApplicationFolder(const fs::path& root, std::vector<ApplicationCandidate>& out) {
    std::error_code error;
    if (!fs::exists(root, error)) return;
    // Links to directories are not followed by default, so a linked plain folder is not descended
    // into, though a linked "*.app" is still offered.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        if (isHidden(path)) {
            // Skipping the entry alone would not be enough: the iterator would still descend into
            // a hidden folder.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (!hasAppExtension(path)) continue;
        // Set before the bundle is opened, so that one that fails to open is not searched either.
        it.disable_recursion_pending();  // never enter a bundle
        if (auto bundle = openBundle(path)) out.push_back({std::move(*bundle), std::nullopt, std::nullopt, {}, false, std::nullopt});
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // A non-blank character exists here, so the second search succeeds: for " Foo " the positions
    // are 1 and 3, giving a length of 3.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Collects every non-blank name, then the file stems of both path forms. Repeated names are kept.
std::vector<std::string> inputMethodNames(const ApplicationBundle& bundle, const fs::path& url, const fs::path& standardized) {
    std::vector<std::string> names;
    for (const auto* name : {&bundle.localizedDisplayName, &bundle.localizedName, &bundle.displayName, &bundle.name}) {
        if (*name && !trimmed(**name).empty()) names.push_back(trimmed(**name));
    }
    for (const fs::path& path : {url, standardized}) {
        const std::string stem = trimmed(path.stem().string());
        if (!stem.empty()) names.push_back(stem);
    }
    return names;
}

// The first non-blank name wins, in the same order as above. The file name is the last resort, as
// for " .app", whose stem is blank.
std::string inputMethodTitle(const ApplicationBundle& bundle, const fs::path& standardized) {
    for (const auto* name : {&bundle.localizedDisplayName, &bundle.localizedName, &bundle.displayName, &bundle.name}) {
        if (*name && !trimmed(**name).empty()) return trimmed(**name);
    }
    const std::string stem = trimmed(standardized.stem().string());
    return stem.empty() ? standardized.filename().string() : stem;
}

std::optional<ApplicationCandidate> settingsCompanion(const fs::path& inputMethod) {
    const fs::path folder = inputMethod / "Contents/Applications";
    // Neither the folder nor a child may be a link, so the companion is looked up inside the input
    // method's own bundle.
    if (isSymlink(folder)) return std::nullopt;
    for (const fs::path& child : sortedChildren(folder)) {
        if (!hasAppExtension(child) || isSymlink(child)) continue;
        auto bundle = openBundle(child);
        if (!bundle || bundle->isBackgroundOnly || !bundle->hasExecutable) continue;
        if (!BundleApplicationLocator::isSettingsCompanion(*bundle, child)) continue;
        // Returns the first match in path order; the caller fills in the title, aliases and input
        // method.
        return ApplicationCandidate{std::move(*bundle), std::nullopt, std::nullopt, {}, true, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace

bool BundleApplicationLocator::isSettingsCompanion(const ApplicationBundle& bundle, const fs::path& url) {
    std::string joined;
    for (const auto* part : {&bundle.bundleIdentifier, &bundle.localizedDisplayName, &bundle.localizedName,
                             &bundle.displayName, &bundle.name}) {
        // The space keeps a word from forming across the border of two fields.
        if (*part) joined += **part + " ";
    }
    joined = lowerAscii(joined + url.stem().string());
    const auto contains = [&](std::string_view word) { return joined.find(word) != std::string::npos; };
    if (std::any_of(rejectingWords.begin(), rejectingWords.end(), contains)) return false;
    return std::any_of(acceptingWords.begin(), acceptingWords.end(), contains);
}

std::vector<ApplicationCandidate> BundleApplicationLocator::locateApplications() {
    std::vector<ApplicationCandidate> out;
    // An empty list given explicitly means no application folders; the defaults apply only when
    // the option is absent.
    const std::vector<fs::path> roots = options_.applicationRoots.value_or(
        std::vector<fs::path>{"/Applications", "/System/Applications", options_.home / "Applications"});
    for (const fs::path& root : roots) walkApplicationFolder(root, out);

    for (const fs::path& root : options_.inputMethodRoots) {
        std::error_code error;
        if (!fs::exists(root, error) || isSymlink(root)) continue;
        for (const fs::path& child : sortedChildren(root)) {
            if (!hasAppExtension(child) || isSymlink(child)) continue;
            auto bundle = openBundle(child);
            if (!bundle) continue;
            const fs::path standardized = child.lexically_normal();
            // Names and title are copied out before the bundle may be moved into a candidate
            // below.
            std::vector<std::string> names = inputMethodNames(*bundle, child, standardized);
            const std::string title = inputMethodTitle(*bundle, standardized);
            if (auto companion = settingsCompanion(standardized)) {
                companion->titleOverride = title;
                companion->extraAliases = std::move(names);
                companion->inputMethodIdentifier = bundle->bundleIdentifier;
                out.push_back(std::move(*companion));
            } else if (!bundle->isBackgroundOnly && bundle->hasExecutable) {
                out.push_back({std::move(*bundle), std::nullopt, std::nullopt, {}, true, std::nullopt});
            }
        }
    }

    if (options_.systemApplicationResolver) {
        for (const std::string identifier : {"com.apple.finder", "com.apple.Safari"}) {
            const auto path = options_.systemApplicationResolver(identifier);
            if (!path) continue;
            // The identifier travels along as the expected one; the comparison is left to the
            // catalog, not made here.
            if (auto bundle = openBundle(*path)) out.push_back({std::move(*bundle), identifier, std::nullopt, {}, false, std::nullopt});
        }
    }
    return out;
}

}  // namespace tavrin::platform
