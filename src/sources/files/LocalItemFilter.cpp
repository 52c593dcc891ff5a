#include "sources/files/LocalItemFilter.h"

#include "core/text/Matcher.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>

namespace tavrin {

namespace {

std::string lowerASCII(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string upperASCII(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace

LocalItemFilter LocalItemFilter::relaxed() const {
    LocalItemFilter copy = *this;
    copy.allowedFileExtensions.reset();
    copy.scopeRoots.clear();
    return copy;
}

std::vector<std::vector<std::string>> LocalItemFilter::nameTermGroups() const {
    if (alternativeNameTermGroups) return *alternativeNameTermGroups;
    std::vector<std::vector<std::string>> groups;
    for (const auto& term : requiredNameTerms) groups.push_back({term});
    return groups;
}

std::vector<std::string> LocalItemFilter::distinctNameTerms() const {
    std::vector<std::string> terms;
    for (const auto& group : nameTermGroups()) {
        for (const auto& term : group) {
            if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
        }
    }
    return terms;
}

std::optional<MatchScore> LocalItemFilter::matchNameTerms(const SearchTextProfile& profile,
                                                          std::optional<std::string_view> searchText) const {
    auto groups = nameTermGroups();
    if (searchText && !searchText->empty()) groups.push_back({std::string(*searchText)});
    if (groups.empty()) return std::nullopt;
    std::vector<std::string> matchedTerms;
    int lowest = 0;
    std::size_t missing = 0;
    for (const auto& group : groups) {
        std::optional<MatchScore> best;
        std::string bestTerm;
        for (const auto& term : group) {
            auto score = matchScore(PreparedSearchQuery::make(term), profile);
            if (score && (!best || score->value > best->value)) {
                best = score;
                bestTerm = term;
            }
        }
        if (!best) {
            ++missing;
            continue;
        }
        lowest = matchedTerms.empty() ? best->value : std::min(lowest, best->value);
        matchedTerms.push_back(bestTerm);
    }
    if (matchedTerms.empty()) return std::nullopt;
    MatchScore result;
    result.value = lowest;
    result.reason = "名称含「" + joined(matchedTerms, "」「") + "」";
    result.confidence = missing == 0 ? SearchMatchConfidence::direct : SearchMatchConfidence::suggestion;
    return result;
}

bool LocalItemFilter::admitsExtension(SearchResultKind, const Url& url) const {
    if (!allowedFileExtensions) return true;
    const auto path = url.path();
    return allowedFileExtensions->contains(lowerASCII(pathExtension(path)));
}

bool LocalItemFilter::admitsLocation(const Url& url) const {
    if (scopeRoots.empty()) return true;
    auto path = standardizedFilePath(url);
    if (!path) return false;
    return std::any_of(scopeRoots.begin(), scopeRoots.end(), [&](const LocalSearchScopeRoot& root) {
        auto rootPath = standardizedFilePath(root.url);
        return rootPath && isPathWithin(*path, *rootPath);
    });
}

std::optional<std::string> LocalItemFilter::mismatchReasons(SearchResultKind kind, const Url& url) const {
    std::vector<std::string> reasons;
    if (allowedFileExtensions && !admitsExtension(kind, url)) {
        const std::string path = url.path();
        const auto extension = pathExtension(path);
        const std::string actual = extension.empty() ? "没有扩展名" : upperASCII(extension) + " 文件";
        reasons.push_back("类型是" + actual + "，不是" + typeDescription);
    }
    if (!admitsLocation(url)) {
        std::vector<std::string> names;
        for (const auto& root : scopeRoots) names.push_back(root.displayName);
        reasons.push_back("不在「" + joined(names, "、") + "」，在其他位置");
    }
    if (reasons.empty()) return std::nullopt;
    return joined(reasons, "；");
}

bool LocalItemFilter::admits(const IndexedItem& item) const {
    if (!allowedKinds.empty() && !allowedKinds.contains(item.kind)) return false;
    if (!admitsExtension(item.kind, item.url) || !admitsLocation(item.url)) return false;
    if (minimumFileSizeExclusive && !(item.fileSize && *item.fileSize > *minimumFileSizeExclusive)) return false;
    if (maximumFileSizeExclusive && !(item.fileSize && *item.fileSize < *maximumFileSizeExclusive)) return false;
    if (modifiedDateRange) {
        const auto& date = item.contentModificationDate;
        if (!date || *date < modifiedDateRange->start || *date >= modifiedDateRange->end) return false;
    }
    for (const auto& tag : requiredFinderTags) {
        if (!item.finderTags.contains(tag)) return false;
    }
    return !requiresLastUsedDate || item.lastUsedDate.has_value();
}

}  // namespace tavrin
