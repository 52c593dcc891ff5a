/*
 * Explains why a name or one chosen item does not turn up in local search, as a report with a
 * cause, texts and sample paths. Both diagnoses move to the service's executor first and then run
 * synchronously there. The name diagnosis walks the default and included roots within fixed
 * limits, gathers matching paths in one shared walk state, and asks the index probe about them
 * only after the walk. The file diagnosis walks nothing: it puts one path through a chain of
 * tests, and the first that applies decides the report. Exclusions and roots are normalised the
 * same way as the paths compared with them.
 */
#include "sources/files/LocalSearchDiagnosticService.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Matcher.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/StandardizedPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace tavrin {

namespace {

// The fifth match ends a name walk, which also bounds the index probe calls afterwards to five.
constexpr std::size_t maximumMatches = 5;

SearchDiagnosticReport report(SearchDiagnosticCause cause, std::string title, std::string detail,
                              std::string suggestion, std::vector<std::string> samples = {}) {
    return {cause, std::move(title), std::move(detail), std::move(suggestion), std::move(samples)};
}

// "/a/b.txt" gives "b.txt", a text without a slash is returned whole, and "/a/" gives an empty
// string, which the index probe has to reject.
std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// An application bundle: matched by name, never entered.
bool isPackage(std::string_view name) {
    // Lowercased so that "Notes.APP" counts too. The lambda takes unsigned char because tolower is
    // undefined for negative char values, which the bytes of a UTF-8 name can be.
    std::string extension(pathExtension(name));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "app";
}

// Compares whole components, case-sensitively, so a name that merely contains an excluded one
// passes. The full path is tested, not just the part below a root: an excluded name above the root
// rules the item out as well.
bool isIgnored(std::string_view path) {
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(begin, end - begin);
        if (std::find(excludedPathComponentNames.begin(), excludedPathComponentNames.end(), component) !=
            excludedPathComponentNames.end()) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// Closes the listing on each early return of the walks. unique_ptr does not call its deleter for
// null, so a failed opendir never reaches closedir.
struct ListingCloser {
    void operator()(DIR* listing) const { closedir(listing); }
};
using DirectoryListing = std::unique_ptr<DIR, ListingCloser>;

// The state of one name diagnosis.
struct NameWalk {
    // The three references are borrowed: the options, the exclusion list and the token must
    // outlive the walk.
    const LocalSearchDiagnosticService::Options& options;
    const std::vector<std::string>& excluded;  // normalised
    const CancellationToken& token;
    PreparedSearchQuery query;
    // Counts entries across all roots, since one NameWalk serves the whole diagnosis.
    int visited = 0;
    int denied = 0;
    // Set only by the total item limit; it selects the scanIncomplete report when nothing matched.
    bool incomplete = false;
    // Ends the walk for the remaining roots too, whether through cancellation, the total limit or
    // enough matches.
    bool stopped = false;
    std::vector<std::string> matches;

    bool isExcluded(std::string_view path) const {
        return std::any_of(excluded.begin(), excluded.end(),
                           [&](const std::string& folder) { return isPathWithin(path, folder); });
    }
    bool isFull() const { return matches.size() >= maximumMatches; }

    // Counts one visited item; false when the walk must stop there.
    bool visit() {
        if (token.isCancelled()) {
            stopped = true;
            return false;
        }
        // The entry that reaches the limit is counted but not examined: with a limit of 1000, 999
        // entries are looked at and the 1000th stops the walk.
        if (++visited >= options.totalItemLimit) {
            incomplete = stopped = true;
            return false;
        }
        return true;
    }

    // Readability is tested before the name, so an unreadable item adds to `denied` and is never
    // reported as a match, even if its name would fit.
    void compare(const std::string& path) {
        if (!options.readabilityProbe(path)) {
            ++denied;
            return;
        }
        const SearchTextProfile profile = SearchTextProfile::forName(lastComponent(path));
        if (matchScore(query, profile)) matches.push_back(path);
    }

    // One root: its direct children, then each first-level subfolder.
    void walkRoot(const std::string& root) {
        if (!options.readabilityProbe(root)) {
            ++denied;
            return;
        }
        // A root that cannot be opened only adds to `denied`; `stopped` stays false, so the caller
        // goes on with the next root.
        DirectoryListing listing(opendir(root.c_str()));
        if (!listing) {
            ++denied;
            return;
        }
        // Subfolders are set aside until the listing ends, so that the root's own files are
        // compared before deep subtrees use up the shared item budget.
        std::vector<std::string> subfolders;
        while (dirent* entry = readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // visit() has already set its flags when it fails. A full match list sets `stopped`
            // alone, because enough matches are an answer and not an incomplete scan.
            if (!visit() || isFull()) {
                stopped = true;
                return;
            }
            // For the root "/" the prefix is dropped, giving "/etc" instead of "//etc"; exclusions
            // are compared with this text.
            const std::string path = (root == "/" ? "" : root) + "/" + std::string(name);
            struct stat info{};
            // lstat describes a link itself, not its target. Links are skipped so that the walk
            // can neither loop nor leave the root through one. When lstat fails, the entry is
            // treated as a plain item and compared by name.
            const bool known = ::lstat(path.c_str(), &info) == 0;
            if (known && S_ISLNK(info.st_mode)) continue;
            if (known && S_ISDIR(info.st_mode) && !isPackage(name)) {
                subfolders.push_back(path);
                continue;
            }
            if (isExcluded(path) || isIgnored(path)) continue;
            compare(path);
        }
        // Closes the root's listing before descending, so that the walk holds one directory open
        // at a time.
        listing.reset();
        for (const auto& folder : subfolders) {
            if (token.isCancelled() || isFull()) {
                stopped = true;
                return;
            }
            if (visited >= options.totalItemLimit) {
                incomplete = stopped = true;
                return;
            }
            // The listing loop queued subfolders before its own exclusion test, so they are tested
            // here, before anything in them is read.
            if (isExcluded(folder) || isIgnored(folder)) continue;
            walkSubtree(folder);
            if (stopped) return;
        }
    }

    // Depth first below one first-level subfolder, up to its own limit.
    void walkSubtree(const std::string& top) {
        // Counts for this subfolder alone. With a subtree limit of 100, a folder of 5000 items is
        // left at its 100th entry, and the next first-level subfolder starts again from zero.
        int count = 0;
        std::vector<std::string> pending = {top};
        while (!pending.empty()) {
            // Taking the newest folder from the back makes the order depth first without
            // recursion, so deep nesting cannot exhaust the call stack.
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            DirectoryListing listing(opendir(folder.c_str()));
            if (!listing) {
                ++denied;
                continue;
            }
            while (dirent* entry = readdir(listing.get())) {
                const std::string_view name = entry->d_name;
                if (name == "." || name == "..") continue;
                if (!visit()) return;
                // Leaves this subtree without setting `stopped`, so reaching the subtree limit
                // does not keep walkRoot from its next subfolder. A full match list is noticed
                // there before another folder is entered.
                if (++count >= options.subtreeItemLimit || isFull()) return;
                const std::string path = folder + "/" + std::string(name);
                struct stat info{};
                const bool known = ::lstat(path.c_str(), &info) == 0;
                if (known && S_ISLNK(info.st_mode)) continue;
                // Skipping here also keeps an excluded folder out of `pending`, so nothing beneath
                // it is visited.
                if (isExcluded(path) || isIgnored(path)) continue;
                if (!options.readabilityProbe(path)) {
                    ++denied;
                    continue;
                }
                const SearchTextProfile profile = SearchTextProfile::forName(name);
                if (matchScore(query, profile)) matches.push_back(path);
                // A folder can match by name and still be entered. An application bundle is
                // matched above but not queued.
                if (known && S_ISDIR(info.st_mode) && !isPackage(name)) pending.push_back(path);
            }
        }
    }
};

// Uses lstat, so a link whose target is gone still exists as an item.
bool exists(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

LocalSearchDiagnosticService::LocalSearchDiagnosticService(Options options) : options_(std::move(options)) {
    // Calling an empty std::function throws, so both probes are filled in here and the diagnoses
    // call them unchecked. Without an index probe no item counts as indexed.
    if (!options_.indexProbe) options_.indexProbe = [](const std::string&) { return false; };
    if (!options_.readabilityProbe) options_.readabilityProbe = defaultReadabilityProbe;
}

// Runs before the members are destroyed; work on the executor reads `options_`.
LocalSearchDiagnosticService::~LocalSearchDiagnosticService() { executor_.shutdown(); }

std::vector<Url> LocalSearchDiagnosticService::uniqueRoots(const std::vector<Url>& roots) {
    return uniqueStandardizedURLs(roots);
}

bool LocalSearchDiagnosticService::defaultReadabilityProbe(const std::string& path) {
    // Tests read permission only, for the process's real user; a path that does not exist also
    // yields false.
    return ::access(path.c_str(), R_OK) == 0;
}

LocalSearchDiagnosticService::Probe LocalSearchDiagnosticService::indexProbe(
    std::shared_ptr<platform::FileMetadataIndex> engine) {
    // The probe shares ownership of the index, so it stays usable after the caller lets go of its
    // own pointer. `engine` must not be null.
    return [engine = std::move(engine)](const std::string& path) {
        const std::string name = lastComponent(path);
        // Keeps the trailing slash: "/home/u/a.pdf" splits into "/home/u/" and "a.pdf". A path
        // ending in a slash has no name and one without a slash has no folder; neither is looked
        // up.
        const std::string folder = path.substr(0, path.size() - name.size());
        if (name.empty() || folder.empty()) return false;
        platform::FileMetadataQuery query;
        query.nameContains = {name};
        // Drops the trailing slash, "/home/u/" becoming "/home/u", but leaves the root folder "/"
        // as it is.
        query.locations = {folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder};
        query.shallow = true;
        query.limit = 200;
        struct stat item{};
        const bool hasIdentity = ::stat(path.c_str(), &item) == 0;
        bool confirmed = false;
        (void)engine->run(query, {}, [&](std::vector<platform::FileMetadataHit> batch) {
            for (const auto& hit : batch) {
                if (confirmed) return;
                // The query asks for names containing the text, so "a.pdf" may also bring
                // "data.pdf". A hit counts only if its normalised path equals the one asked for
                // or, below, if it is the same file on disk.
                if (normalSearchPath(Url::fromFilePath(hit.path)) == path) {
                    confirmed = true;
                    return;
                }
                struct stat other{};
                // Device and inode together identify a file, so a hit spelled differently, for
                // instance through a linked folder, is still recognised. If the first stat failed,
                // only the path comparison can confirm.
                if (hasIdentity && ::stat(hit.path.c_str(), &other) == 0 && other.st_dev == item.st_dev &&
                    other.st_ino == item.st_ino) {
                    confirmed = true;
                }
            }
        });
        return confirmed;
    };
}

Task<SearchDiagnosticReport> LocalSearchDiagnosticService::diagnoseName(std::string name,
                                                                        std::vector<Url> includedRoots,
                                                                        std::vector<std::string> excludedPaths) {
    // The parameters are taken by value because the coroutine suspends here: references to the
    // caller's arguments could dangle by the time it resumes.
    co_await hop(executor_);
    const CancellationToken token = co_await currentToken();
    co_return diagnoseNameNow(name, includedRoots, excludedPaths, token);
}

Task<SearchDiagnosticReport> LocalSearchDiagnosticService::diagnoseFile(Url url, std::vector<Url> includedRoots,
                                                                        std::vector<std::string> excludedPaths) {
    co_await hop(executor_);
    co_return diagnoseFileNow(url, includedRoots, excludedPaths);
}

SearchDiagnosticReport LocalSearchDiagnosticService::diagnoseNameNow(std::string_view name,
                                                                     const std::vector<Url>& includedRoots,
                                                                     const std::vector<std::string>& excludedPaths,
                                                                     const CancellationToken& token) const {
    const std::string cleaned = trimmingTrailingPunctuation(name).cleaned;
    // Text that is empty once cleaned gets a prompt for input, and no folder is read.
    if (cleaned.empty()) {
        return report(SearchDiagnosticCause::notFound, "请输入要检查的名称",
                      "诊断不会保存输入内容，也不会把它发送到网络。", "输入完整或大致文件名后重新检查。");
    }
    std::vector<Url> roots = options_.defaultRoots;
    roots.insert(roots.end(), includedRoots.begin(), includedRoots.end());
    std::vector<std::string> excluded;
    // Normalised once here, since the walk compares these folders with each path it meets.
    for (const auto& path : excludedPaths) excluded.push_back(normalSearchPath(Url::fromFilePath(path)));

    NameWalk walk{.options = options_, .excluded = excluded, .token = token, .query = PreparedSearchQuery::make(cleaned)};
    // Default roots come first, so they are also first to draw on the item budget and the match
    // limit.
    for (const Url& root : uniqueRoots(roots)) {
        if (!root.isFileURL()) continue;
        const std::string path = normalSearchPath(root);
        if (!exists(path) || walk.isExcluded(path)) continue;
        walk.walkRoot(path);
        if (walk.stopped) break;
    }

    // Matches are judged first, even after an incomplete or partly denied walk, because a found
    // file answers the question. One indexed match is enough for `available`: if only the second
    // of three is known to the index, that is the verdict, with all three as samples. `notIndexed`
    // needs every match to fail the probe.
    if (!walk.matches.empty()) {
        for (const auto& match : walk.matches) {
            if (options_.indexProbe(match)) {
                return report(SearchDiagnosticCause::available, "文件存在，系统索引可以识别它",
                              "名称匹配项位于当前搜索范围内，问题更可能是索引更新延迟、名称匹配方式或结果排序。",
                              "尝试输入更完整的文件名并重新搜索；如果仍不出现，请重新检测或导出脱敏诊断报告。",
                              walk.matches);
            }
        }
        return report(SearchDiagnosticCause::notIndexed, "文件存在，但系统索引没有返回它",
                      "岚衡在当前搜索位置直接发现了名称匹配项，因此问题更可能出在桌面文件索引，而不是关键词。",
                      "先在文件管理器中打开该位置；如果仍长期搜不到，可检查桌面搜索设置中的索引位置与排除列表。",
                      walk.matches);
    }
    // Comes before `denied`: a walk cut off by the total limit cannot tell whether the name
    // exists, whatever permissions it met.
    if (walk.incomplete) {
        return report(SearchDiagnosticCause::scanIncomplete, "这次检查没有跑完",
                      "搜索位置里的文件太多，检查到上限就停了，因此还不能判断这个名称是否存在。",
                      "输入更完整的文件名再检测一次；若仍无结果，可在诊断页选择或拖入该文件，直接判断范围、排除与索引状态。");
    }
    if (walk.denied > 0) {
        return report(SearchDiagnosticCause::permission, "有些文件夹还没获得访问权限",
                      "系统拒绝读取其中几个文件夹（文件权限不允许），所以这次只检查了能读的部分。",
                      "调整这些文件夹的读取权限后，可以点下面的「重新检测」。");
    }
    return report(SearchDiagnosticCause::notFound, "当前搜索位置中没有发现该名称",
                  "已检查默认位置和你主动加入的位置，但没有找到可匹配的名称。诊断不会扫描整块硬盘。",
                  "检查名称拼写；如果你知道文件在哪里，可在诊断页选择或拖入它，以判断是否范围外或被排除。");
}

SearchDiagnosticReport LocalSearchDiagnosticService::diagnoseFileNow(const Url& url,
                                                                     const std::vector<Url>& includedRoots,
                                                                     const std::vector<std::string>& excludedPaths) const {
    // A URL that is not a file URL becomes an empty path and ends in the notFound report below,
    // without samples.
    const std::string path = url.isFileURL() ? normalSearchPath(url) : std::string();
    const std::vector<std::string> samples = path.empty() ? std::vector<std::string>{} : std::vector{path};
    if (path.empty() || !exists(path)) {
        return report(SearchDiagnosticCause::notFound, "这个项目已经不存在",
                      "岚衡无法在原位置找到所选文件或文件夹。它可能已被移动、重命名或删除。",
                      "在文件管理器中确认当前位置后重新选择。", samples);
    }
    // Tested before the search scope, so an exclusion wins even over a location the user added.
    const bool excluded = std::any_of(excludedPaths.begin(), excludedPaths.end(), [&](const std::string& folder) {
        return isPathWithin(path, normalSearchPath(Url::fromFilePath(folder)));
    });
    if (excluded || isIgnored(path)) {
        return report(SearchDiagnosticCause::excluded, "这个项目位于排除位置",
                      "排除规则会同时阻止名称和内容结果出现；岚衡不会进入该位置建立本机清单。",
                      "如果确实需要搜索它，请在“搜索”设置中移除对应排除位置后重新检测。", samples);
    }
    const auto inAny = [&](const std::vector<Url>& roots) {
        const auto contains = [&](const Url& root) { return root.isFileURL() && isPathWithin(path, normalSearchPath(root)); };
        return std::any_of(roots.begin(), roots.end(), contains);
    };
    const bool inDefault = inAny(uniqueRoots(options_.defaultRoots));
    const bool inIncluded = inAny(uniqueRoots(includedRoots));
    if (!inDefault && !inIncluded) {
        return report(SearchDiagnosticCause::outsideScope, "这个项目不在当前搜索位置",
                      "文件存在，但它既不属于默认搜索位置，也不在你主动加入的名称搜索位置中。",
                      "在“搜索”设置中把它所在的文件夹加入搜索位置，然后重新检测。", samples);
    }
    // Tests the item itself, after scope and exclusions, so a permission report implies that the
    // item would otherwise be searched.
    if (!options_.readabilityProbe(path)) {
        return report(SearchDiagnosticCause::permission, "岚衡目前无权读取这个位置",
                      "系统拒绝了读取请求（文件权限不允许）。岚衡不会为了诊断提升自己的权限。",
                      "从“搜索”设置中重新选择该文件夹并按需授权；拒绝后其他可访问位置仍可正常搜索。", samples);
    }
    // Must come before the index probe: an added location does not depend on the system index, so
    // an item there is `available` even when the index lacks it. An item in both a default and an
    // added root takes this branch too.
    if (inIncluded) {
        return report(SearchDiagnosticCause::available, "这个项目已被自选位置覆盖",
                      "它位于你主动加入的搜索位置中，岚衡可通过本机名称与基础文件属性清单搜索，不依赖正文索引。",
                      "返回本机模式输入完整名称；若仍不出现，请重新移除并加入该搜索位置以刷新本机清单。", samples);
    }
    // Reached only by readable items that default roots alone cover; for these the index decides
    // between `available` and `notIndexed`.
    if (options_.indexProbe(path)) {
        return report(SearchDiagnosticCause::available, "这个项目已在搜索范围内",
                      "文件存在、可读取，而且系统索引可以识别它。名称搜索应能按文件名找到它。",
                      "返回本机模式输入更完整的名称；如果仍不出现，请导出脱敏诊断报告。", samples);
    }
    return report(SearchDiagnosticCause::notIndexed, "系统尚未为这个项目提供索引",
                  "文件位于当前搜索范围且可以读取，但桌面文件索引当前没有它的记录。",
                  "稍后重新检测；若长期如此，请检查桌面搜索设置中的索引位置与排除列表。", samples);
}

}  // namespace tavrin
