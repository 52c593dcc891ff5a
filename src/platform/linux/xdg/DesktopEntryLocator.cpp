/*
 * Turns the ".desktop" files of the application folders into application candidates. A Scan walks
 * the folders in priority order, lists each one through desktopFiles, derives an id per file and
 * hands the file to readEntry, which parses and filters it. The ids already claimed live in the
 * scan, so an earlier folder shadows a later one across batches. Broken entries also collect in
 * the scan and replace the locator's list only when a call to next returns an empty batch, so a
 * caller has to read up to that batch before lastProblems() describes the pass.
 */
#include "platform/linux/xdg/DesktopEntryLocator.h"

#include "core/text/Utf8.h"
#include "core/files/Files.h"
#include "core/files/XdgEnvironment.h"
#include "platform/linux/xdg/DesktopEntry.h"
#include "platform/linux/xdg/DetachedProcess.h"
#include "platform/linux/xdg/ExecCommandLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <sstream>

namespace tavrin::platform {
namespace {

// For the log line of a left-out entry.
const char* execErrorName(ExecError error) {
    switch (error) {
        case ExecError::empty: return "no program";
        case ExecError::unterminatedQuote: return "an unterminated quote";
        case ExecError::unknownFieldCode: return "an unknown field code";
        case ExecError::fieldCodeInQuotes: return "a field code inside quotes";
        case ExecError::misplacedListCode: return "%F, %U or %i inside a longer argument";
        case ExecError::severalFileCodes: return "more than one file field code";
        case ExecError::invalidTarget: return "an invalid target";
        case ExecError::nulCharacter: return "a NUL character";
    }
    // The switch has no default, so compilers that check enum switches can point at a new
    // enumerator without a text; this line catches values outside the enum.
    return "refused";
}


namespace fs = std::filesystem;

constexpr std::size_t maxEntryBytes = 1u << 20;
// Looked up one by one without fallback, so this order is also the order in which the Chinese
// names are listed.
constexpr const char* chineseLocales[] = {"zh_CN", "zh_Hans", "zh_SG", "zh"};

// Empty parts are dropped and an unset variable gives an empty list: "ubuntu::GNOME" becomes
// "ubuntu" and "GNOME".
std::vector<std::string> splitColons(const char* value) {
    std::vector<std::string> parts;
    if (value == nullptr) return parts;
    std::stringstream stream(value);
    for (std::string part; std::getline(stream, part, ':');) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    // Read at the file's own size: a room of the limit's size cleared for
    // every entry was a megabyte of writing per desktop file.
    auto bytes = readFile(path, maxEntryBytes);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// An id that is valid UTF-8 without "%" passes unchanged. Otherwise every byte from 0x80 up is
// written as "%XX", including those of valid characters, and so is "%" itself: byte 0xE9 gives
// hex[14] and hex[9], "%E9". Because a literal "%" becomes "%25", a file really named
// "a%E9.desktop" gets "a%25E9.desktop" and cannot collide with the escaped name.
std::string escapeInvalidBytes(std::string_view id) {
    if (isValidUtf8(id) && id.find('%') == std::string_view::npos) return std::string(id);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || c == '%') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Names are compared exactly, case included, and an empty list on either side shares nothing.
bool sharesAny(const std::vector<std::string>& listed, const std::vector<std::string>& desktops) {
    return std::any_of(listed.begin(), listed.end(), [&](const std::string& name) {
        return std::find(desktops.begin(), desktops.end(), name) != desktops.end();
    });
}

// Drops empty names and repeats while keeping the order of first appearance; the search is linear.
void appendUnique(std::vector<std::string>& names, std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

// Collects the search names beside the two display names set in readEntry. In a zh_CN session the
// locale lookups and the explicit zh_CN lookups can find the same text, which appendUnique reduces
// to one.
std::vector<std::string> otherNames(const DesktopEntry& entry, const LocaleNames& locale) {
    std::vector<std::string> names;
    for (const char* zh : chineseLocales) {
        if (auto name = entry.translation("Name", zh)) appendUnique(names, std::move(*name));
    }
    if (auto generic = entry.localeString("GenericName", locale)) appendUnique(names, std::move(*generic));
    if (auto generic = entry.translation("GenericName", "zh_CN")) appendUnique(names, std::move(*generic));
    for (std::string& keyword : entry.localeStringList("Keywords", locale)) appendUnique(names, std::move(keyword));
    for (std::string& keyword : entry.stringList("Keywords[zh_CN]")) appendUnique(names, std::move(keyword));
    return names;
}

}  // namespace

std::string desktopFileId(const fs::path& applicationsFolder, const fs::path& file) {
    if (file.extension() != ".desktop") return {};
    const fs::path relative = file.lexically_relative(applicationsFolder);
    const std::string text = relative.string();
    // A file outside the folder comes out as a path that climbs: /usr/share/x.desktop against
    // /usr/share/applications is "../x.desktop" and gets no id. The relative path is empty when no
    // lexical relation exists, such as between an absolute and a relative path.
    if (relative.empty() || text.starts_with("..")) return {};
    std::string id = text;
    std::replace(id.begin(), id.end(), '/', '-');
    return escapeInvalidBytes(id);
}

DesktopEntryLocator::DesktopEntryLocator(Options options) : options_(std::move(options)) {
    if (!options_.programExists) {
        options_.programExists = [](const std::string& program) { return !findExecutable(program).empty(); };
    }
}

DesktopEntryLocator::Options DesktopEntryLocator::optionsFromEnvironment() {
    Options options;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A value that is not an absolute path counts as unset and falls through to HOME; if that is
    // not absolute either, the list has no user folder.
    if (dataHome != nullptr && dataHome[0] == '/') {
        options.applicationFolders.push_back(fs::path(dataHome) / "applications");
    } else if (home != nullptr && home[0] == '/') {
        options.applicationFolders.push_back(fs::path(home) / ".local/share/applications");
    }
    // The system folders go after the user's, since the scan lets the first folder holding an id
    // win.
    for (const fs::path& dir : xdgDataDirectories()) options.applicationFolders.push_back(dir / "applications");
    options.locale = LocaleNames::fromEnvironment();
    options.currentDesktops = splitColons(std::getenv("XDG_CURRENT_DESKTOP"));
    return options;
}

std::optional<ApplicationCandidate> DesktopEntryLocator::readEntry(const fs::path& file, const std::string& id,
                                                                  std::vector<Problem>& problems, bool& claimsId) const {
    // Stays false for a file that cannot be read or parsed, so a broken copy in the user's folder
    // does not hide a working system entry with the same id.
    claimsId = false;
    const auto bytes = readSmallFile(file);
    if (!bytes) {
        problems.push_back({file.string(), {DesktopEntryError::Kind::unreadable, 0}});
        return std::nullopt;
    }
    auto entry = DesktopEntry::parse(*bytes);
    if (!entry) {
        problems.push_back({file.string(), entry.error()});
        return std::nullopt;
    }
    claimsId = true;
    // Tested before the required keys, so a bare copy holding just "Hidden=true" removes an entry
    // without being reported as a problem.
    if (entry->boolean("Hidden") == true || entry->boolean("NoDisplay") == true) return std::nullopt;
    const auto type = entry->string("Type");
    const auto name = entry->string("Name");
    const bool launchable = entry->raw("Exec").has_value() || entry->boolean("DBusActivatable") == true;
    // Exec or bus activation is demanded of applications alone; an entry of another type with a
    // name passes here and is dropped below without a report.
    if (!type || !name || name->empty() || (type == "Application" && !launchable)) {
        problems.push_back({file.string(), {DesktopEntryError::Kind::missingKey, 0}});
        return std::nullopt;
    }
    if (*type != "Application") return std::nullopt;
    const auto onlyShowIn = entry->stringList("OnlyShowIn");
    // An absent or empty OnlyShowIn sets no limit. "OnlyShowIn=KDE;" with the desktops "ubuntu"
    // and "GNOME" shares nothing, so the entry is left out; with no current desktop known, a
    // filled list leaves it out too.
    if (!onlyShowIn.empty() && !sharesAny(onlyShowIn, options_.currentDesktops)) return std::nullopt;
    if (sharesAny(entry->stringList("NotShowIn"), options_.currentDesktops)) return std::nullopt;
    if (const auto tryExec = entry->string("TryExec"); tryExec && !options_.programExists(*tryExec)) return std::nullopt;
    // An entry the launcher would refuse to start is not offered as
    // an application; the log says why.
    // (An entry the session bus activates does not run its Exec line.)
    if (const auto exec = entry->raw("Exec"); exec && entry->boolean("DBusActivatable") != true) {
        // A trial expansion without targets, through the same function the launcher uses; the
        // resulting commands are thrown away and only a refusal matters.
        const ExecContext context{*name, entry->string("Icon").value_or(""), file.string(), {}};
        if (auto commands = expandExecCommand(*exec, context); !commands) {
            problems.push_back({file.string(), {DesktopEntryError::Kind::refusedExec, 0}});
            std::fprintf(stderr, "lomantis: left out %s: its Exec line is refused (%s)\n", file.c_str(),
                         execErrorName(commands.error()));
            return std::nullopt;
        }
    }

    ApplicationBundle bundle;
    bundle.path = file.string();
    std::error_code error;
    // Follows symbolic links as far as the path exists; if that fails, the path is only tidied
    // lexically. bundle.path keeps the location as it was found.
    const fs::path resolved = fs::weakly_canonical(file, error);
    bundle.resolvedPath = error ? file.lexically_normal().string() : resolved.string();
    bundle.bundleIdentifier = id;
    bundle.localizedDisplayName = entry->localeString("Name", options_.locale);
    bundle.displayName = name;
    bundle.otherNames = otherNames(*entry, options_.locale);
    bundle.desktopCategories = entry->stringList("Categories");
    return ApplicationCandidate{std::move(bundle), std::nullopt, std::nullopt, {}, false, std::nullopt};
}

// One pass over the folders: each folder is listed when the pass reaches it,
// and each call reads only as many entries as it returns (plus those it
// leaves out).
class DesktopEntryLocator::Scan final : public ApplicationScan {
public:
    explicit Scan(DesktopEntryLocator& locator) : locator_(locator) {}

    std::vector<ApplicationCandidate> next(std::size_t count) override {
        std::vector<ApplicationCandidate> out;
        // An empty batch tells the caller that the pass is over, so a count of 0 is raised to 1 to
        // keep it from looking like the end.
        count = std::max<std::size_t>(count, 1);
        while (out.size() < count) {
            // The current folder is used up, so the next one is listed. The loop then starts
            // again, because that folder may hold no entries at all.
            if (fileIndex_ >= files_.size()) {
                if (folderIndex_ >= locator_.options_.applicationFolders.size()) break;
                files_ = desktopFiles(locator_.options_.applicationFolders[folderIndex_++]);
                fileIndex_ = 0;
                continue;
            }
            // folderIndex_ was advanced when this folder was listed, so the folder of files_ is
            // one before it.
            const fs::path& folder = locator_.options_.applicationFolders[folderIndex_ - 1];
            const fs::path& file = files_[fileIndex_++];
            const std::string id = desktopFileId(folder, file);
            // Ids can also clash inside one folder: "a/b.desktop" and "a-b.desktop" both become
            // "a-b.desktop", and the first in sorted order wins if it could be parsed.
            if (id.empty() || seenIds_.contains(id)) continue;
            bool claimsId = false;
            auto candidate = locator_.readEntry(file, id, problems_, claimsId);
            if (claimsId) seenIds_.insert(id);
            if (candidate) out.push_back(std::move(*candidate));
        }
        // Runs once per scan. Without finished_, a further call after the end would overwrite the
        // published problems with the moved-from list.
        if (out.empty() && !finished_) {
            finished_ = true;
            locator_.problems_ = std::move(problems_);
        }
        return out;
    }

private:
    // Held by reference, so the locator has to outlive its scan.
    DesktopEntryLocator& locator_;
    // The next folder to list, not the one being read.
    std::size_t folderIndex_ = 0;
    std::vector<fs::path> files_;
    std::size_t fileIndex_ = 0;
    std::set<std::string> seenIds_;
    std::vector<Problem> problems_;
    bool finished_ = false;
};

std::unique_ptr<ApplicationScan> DesktopEntryLocator::beginScan() { return std::make_unique<Scan>(*this); }

std::vector<ApplicationCandidate> DesktopEntryLocator::locateApplications() {
    std::vector<ApplicationCandidate> candidates;
    const auto scan = beginScan();
    // Reads on until the empty batch, which is also what publishes the problems: 300 applications
    // arrive as 256, 44 and then none.
    for (auto batch = scan->next(256); !batch.empty(); batch = scan->next(256)) {
        std::move(batch.begin(), batch.end(), std::back_inserter(candidates));
    }
    return candidates;
}

std::vector<std::filesystem::path> desktopFiles(const std::filesystem::path& folder) {
    // Sorted in the order of std::filesystem::path (component by component)
    // through keys whose "/" sorts before every other byte: comparing the
    // paths themselves splits them into components on every comparison, and
    // building a path per name to compare extensions cost as much again, most
    // of a second for 50,000 entries together.
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    std::error_code error;
    // A folder that is missing or cannot be opened sets error, so the loop never starts and the
    // result is empty.
    std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string& native = it->path().native();
        const std::size_t slash = native.rfind('/');
        const std::string_view name = std::string_view(native).substr(slash == std::string::npos ? 0 : slash + 1);
        // "x.desktop", never ".desktop" alone (a hidden file without an extension).
        if (name.size() > 8 && name.ends_with(".desktop") && !it->is_directory(error)) {
            // With plain "/" (0x2F), "a-b.desktop" would sort before "a/b.desktop", since "-" is
            // 0x2D. With the separator as a zero byte "a/b.desktop" comes first, as it does when
            // paths are compared by component.
            std::string key = native;
            std::replace(key.begin(), key.end(), '/', '\0');
            keyed.emplace_back(std::move(key), it->path());
        }
        // A failed is_directory concerns one entry only; clearing its error leaves the loop
        // condition to judge the increment alone.
        error.clear();
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::filesystem::path> files;
    files.reserve(keyed.size());
    for (auto& [key, path] : keyed) files.push_back(std::move(path));
    return files;
}

std::vector<std::string> DesktopEntryLocator::applicationFolders() const {
    std::vector<std::string> folders;
    for (const auto& folder : options_.applicationFolders) folders.push_back(folder.native());
    return folders;
}

}  // namespace tavrin::platform
