/*
 * Recognises a short query that names a standard folder and builds the row, intent and plan for
 * opening it. standardDirectory reduces the text to a bare folded name and looks it up in a fixed
 * table; resolve puts that answer through the location, scope, exclusion and access checks before
 * it builds anything. An opening verb changes only the wording and a flag, not the plan.
 */
#include "sources/files/NaturalLanguageLocalResolution.h"

#include "core/intent/IntentRouting.h"

#include "core/query/HalfwidthNormalized.h"
#include "core/query/QueryCleanup.h"
#include "core/results/ResultIdPrefix.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/StandardizedPath.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

// Counted in graphemes after folding but before the verb is removed, so the verb uses up part of
// it.
constexpr std::size_t maximumFoldedCharacters = 80;
constexpr std::int64_t folderScore = 1000;

// Each long form before its short form: at most one verb is removed.
constexpr std::array<std::string_view, 10> openingVerbs = {
    "打开我的", "打开", "进入我的", "进入", "查看我的", "查看", "定位到我的", "定位到", "显示我的", "显示"};

// A name added here must already be folded, "desktop" and not "Desktop", or no query can equal it.
struct FolderNames {
    StandardDirectory directory;
    std::string_view title;
    std::array<std::string_view, 6> names;  // folded forms; unused places empty
};

// In the order they are tried.
const std::array<FolderNames, 4> folders = {{
    {StandardDirectory::desktop, "桌面", {"桌面", "桌面文件夹", "桌面目录", "desktop"}},
    {StandardDirectory::downloads,
     "下载文件夹",
     {"下载", "下载项", "下载文件夹", "下载目录", "下载文件目录", "downloads"}},
    {StandardDirectory::documents,
     "文稿文件夹",
     {"文稿", "文稿文件夹", "文稿目录", "文档文件夹", "文档目录", "documents"}},
    {StandardDirectory::applications, "应用程序文件夹", {"应用程序", "应用程序文件夹", "应用程序目录", "applications"}},
}};

// Case- and width-insensitive form: full-width forms to ASCII, then full
// case folding.
std::string folded(std::string_view text) {
    // Width goes first so that case folding sees ASCII letters: "ＤＥＳＫＴＯＰ" becomes "DESKTOP", then
    // "desktop".
    const std::string narrow = halfwidthNormalized(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(lossyUtf8(narrow));
    unicode.foldCase();
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

// The view points at a string literal and stays valid for the whole run; a directory outside the
// table gives an empty view.
std::string_view NaturalLanguageLocalResolution::title(StandardDirectory directory) {
    for (const auto& folder : folders) {
        if (folder.directory == directory) return folder.title;
    }
    return {};
}

std::optional<std::pair<StandardDirectory, bool>> NaturalLanguageLocalResolution::standardDirectory(
    std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.starts_with('.')) return std::nullopt;
    std::string candidate = folded(trimmingTrailingPunctuation(trimmed).cleaned);
    if (candidate.empty() || graphemeCount(candidate) > maximumFoldedCharacters) return std::nullopt;

    bool hasVerb = false;
    // With "打开我的桌面" the first verb matches and leaves "桌面". Were "打开" tried first, "我的桌面" would
    // remain, which is no folder's name.
    for (std::string_view verb : openingVerbs) {
        if (!candidate.starts_with(verb)) continue;
        // The new string is built before the assignment, since the view points into the
        // candidate's own bytes.
        candidate = std::string(trimmingWhitespaceAndNewlines(std::string_view(candidate).substr(verb.size())));
        hasVerb = true;
        break;
    }
    for (const auto& folder : folders) {
        // A query that is only a verb, such as "打开", leaves nothing. Without the empty test it
        // would equal an unused place in the table and name the desktop.
        if (!candidate.empty() &&
            std::find(folder.names.begin(), folder.names.end(), candidate) != folder.names.end()) {
            return std::pair{folder.directory, hasVerb};
        }
    }
    return std::nullopt;
}

std::optional<NaturalLanguageLocalResolution> NaturalLanguageLocalResolution::resolve(
    std::string_view query, const StandardDirectoryProvider& provider, const std::vector<Url>& includedRoots,
    const std::vector<std::string>& excludedPaths) {
    const auto named = standardDirectory(query);
    if (!named) return std::nullopt;
    const auto [directory, hasVerb] = *named;
    const auto location = provider.location(directory);
    if (!location || !location->isFileURL()) return std::nullopt;
    // The URL is rebuilt from the standardised path, so the checks below and the finished row all
    // use the same form.
    const std::string path = standardizedPath(location->path());
    if (!path.starts_with('/')) return std::nullopt;
    const Url url = Url::fromFilePath(path);
    if (!isWithinSearchScopes(url, provider.defaultSearchLocations(), includedRoots)) return std::nullopt;
    if (isExcludedFromSearch(url, excludedPaths)) return std::nullopt;
    // Access is asked last, only for a folder the search is allowed to show.
    if (!provider.isAccessibleDirectory(url)) return std::nullopt;

    NaturalLanguageLocalResolution resolution;
    resolution.envelope.schemaVersion = 2;
    resolution.envelope.decision = IntentDecisionV2::openTarget;
    resolution.envelope.file = IntentFilePayloadV2{
        .objectKinds = {IntentFileObjectKindV2::folder}, .location = directory};
    auto plan = makeActionPlan(resolution.envelope, false);
    // The missing-plan test must come first, as validation dereferences the plan. A rejected plan
    // gives no row at all.
    if (!plan || !validatePlan(*plan, defaultToolRegistry(), false)) return std::nullopt;
    resolution.plan = std::move(*plan);

    const std::string folderTitle(title(directory));
    SearchResultItem& row = resolution.result;
    // Built from the directory's case and not its path, so the id stays the same wherever the
    // folder is located.
    row.id = std::string(ResultIdPrefix::standardDirectory) + std::string(toString(directory));
    row.title = folderTitle;
    row.subtitle = lossyUtf8(path);
    row.kind = SearchResultKind::folder;
    row.reason = "标准目录匹配";
    row.url = url;
    row.score = folderScore;
    row.confidence = SearchMatchConfidence::direct;
    // "查看下载" reads "已理解为：打开下载文件夹（本机标准目录）"; "下载" alone has "查找" in place of "打开".
    resolution.interpretation =
        std::string(hasVerb ? "已理解为：打开" : "已理解为：查找") + folderTitle + "（本机标准目录）";
    resolution.explicitlyOpensDirectory = hasVerb;
    return resolution;
}

}  // namespace tavrin
