/*
 * Tests items against the conditions of a file query and words those conditions, or the ones an
 * item misses, as Chinese text. Tags on both sides pass through finderTagKey, so matchesAttributes
 * can compare them as plain strings. Names take a separate path: nameTermGroups brings required
 * and alternative terms into one shape, and matchNameTerms scores the groups and builds the reason
 * shown. For near misses, relaxed lifts the extension and location conditions, and mismatchReasons
 * tests just those two again to say which one failed.
 */
#include "sources/files/LocalItemFilter.h"

#include "core/text/Matcher.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/files/FileQueryText_p.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr int directFilterScore = 760;
// Taken off once when a required group misses, however many terms are missing.
constexpr int missingTermPenalty = 250;
constexpr int lowestPartialScore = 200;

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

using file_query::joined;
using file_query::quotedJoined;

// Tags that differ only in case or width fall together here, and those without any text vanish, so
// an empty tag never becomes a requirement.
std::set<std::string> tagKeys(const std::set<std::string>& tags) {
    std::set<std::string> keys;
    for (const auto& tag : tags) {
        std::string key = finderTagKey(tag);
        if (!key.empty()) keys.insert(std::move(key));
    }
    return keys;
}

}  // namespace

std::string finderTagKey(std::string_view tag) {
    // The first non-empty line: a stored tag may carry "\n" and a colour.
    std::string_view line;
    std::string_view rest = tag;
    // Walks line by line until one has text. For "\nRed\n6" the first line is empty and dropped
    // with its break, the second gives "Red", and "6" is not looked at. In "\r\n" each character
    // ends a line; the empty line between them is skipped too.
    while (!rest.empty()) {
        const auto end = rest.find_first_of("\r\n");
        line = trimmingWhitespaceAndNewlines(rest.substr(0, end));
        if (!line.empty() || end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (line.empty()) return {};
    // The copy is made while the folded temporary still exists; a view into it would dangle after
    // the return.
    return std::string(trimmingWhitespaceAndNewlines(file_query::caseAndWidthFolded(line)));
}

LocalItemFilter LocalItemFilter::withTypeDescriptor(const ItemTypeDescriptor& descriptor) {
    LocalItemFilter filter;
    filter.allowedKinds = descriptor.allowedKinds;
    filter.allowedFileExtensions = descriptor.allowedFileExtensions;
    filter.typeDescription = descriptor.description;
    return filter;
}

LocalItemFilter LocalItemFilter::replacing(std::optional<std::set<std::string>> finderTags,
                                           std::optional<bool> lastUsedDate) const {
    LocalItemFilter copy = *this;
    // Without new tags the present ones are made keys again, so the result holds keys even if the
    // set was filled with raw tags. An empty set that is given does replace them and lifts the tag
    // condition.
    copy.requiredFinderTags = tagKeys(finderTags ? *finderTags : requiredFinderTags);
    if (lastUsedDate) copy.requiresLastUsedDate = *lastUsedDate;
    return copy;
}

// With no roots at all this returns false, although an empty list means "anywhere" to the filter;
// callers test scopeRoots for emptiness first. An item or root whose URL yields no standardized
// path does not match.
bool LocalItemFilter::isWithinScopeRoots(const Url& url) const {
    const auto path = standardizedFilePath(url);
    if (!path) return false;
    return std::any_of(scopeRoots.begin(), scopeRoots.end(), [&](const LocalSearchScopeRoot& root) {
        const auto rootPath = standardizedFilePath(root.url);
        return rootPath && isPathWithin(*path, *rootPath);
    });
}

// Once an extension set is present, only the kind `file` can pass, so a folder named "a.pdf" is
// refused. The extension is lowered before the lookup: "Report.PDF" is looked up as "pdf".
bool LocalItemFilter::allowsExtension(const Url* url, SearchResultKind kind) const {
    if (!allowedFileExtensions) return true;
    if (kind != SearchResultKind::file || url == nullptr) return false;
    const std::string path = url->path();
    return allowedFileExtensions->contains(lowerASCII(pathExtension(path)));
}

bool LocalItemFilter::matchesAttributes(SearchResultKind kind, const Url* url, std::optional<std::int64_t> fileSize,
                                        std::optional<std::chrono::system_clock::time_point> contentModificationDate,
                                        const std::set<std::string>& finderTags,
                                        std::optional<std::chrono::system_clock::time_point> lastUsedDate) const {
    if (!allowedKinds.contains(kind)) return false;
    if (!scopeRoots.empty() && (url == nullptr || !isWithinScopeRoots(*url))) return false;
    if (allowedFileExtensions && !allowsExtension(url, kind)) return false;
    const bool isFile = kind == SearchResultKind::file;
    // Both bounds are strict: with a minimum of 10'000'000, a file of exactly that size fails. An
    // unknown size fails as soon as either bound is set.
    if (minimumFileSizeExclusive && !(isFile && fileSize && *fileSize > *minimumFileSizeExclusive)) return false;
    if (maximumFileSizeExclusive && !(isFile && fileSize && *fileSize < *maximumFileSizeExclusive)) return false;
    // The end is excluded, so of two ranges that meet at midnight only the later one admits an
    // item changed at midnight.
    if (modifiedDateRange) {
        const bool dated = isFile || kind == SearchResultKind::folder;
        if (!dated || !contentModificationDate || *contentModificationDate < modifiedDateRange->start ||
            *contentModificationDate >= modifiedDateRange->end) {
            return false;
        }
    }
    if (!requiredFinderTags.empty()) {
        const std::set<std::string> keys = tagKeys(finderTags);
        for (const auto& tag : requiredFinderTags) {
            // The required tags are compared as they stand, so they must already be keys: a raw
            // "Red" would not equal the item's "red".
            if (!keys.contains(tag)) return false;
        }
    }
    return !requiresLastUsedDate || lastUsedDate.has_value();
}

bool LocalItemFilter::matchesAttributes(const IndexedItem& item) const {
    return matchesAttributes(item.kind, &item.url, item.fileSize, item.contentModificationDate, item.finderTags,
                             item.lastUsedDate);
}

std::vector<std::vector<std::string>> LocalItemFilter::nameTermGroups() const {
    if (alternativeNameTermGroups) return *alternativeNameTermGroups;
    std::vector<std::vector<std::string>> groups;
    groups.reserve(requiredNameTerms.size());
    // Required terms "a" and "b" become the groups {a} and {b}, so one matching routine serves
    // both forms.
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

// Scores the name group by group, sorts the terms into matched and missing, and lets the best
// single term score stand for the whole. The profile is only read.
std::optional<MatchScore> LocalItemFilter::matchNameTerms(const SearchTextProfile& profile,
                                                          std::optional<std::string_view> searchText) const {
    std::vector<std::vector<std::string>> groups;
    if (searchText && !searchText->empty()) groups.push_back({std::string(*searchText)});
    // nameTermGroups returns its own copy, so moving the groups out leaves the filter unchanged.
    for (auto& group : nameTermGroups()) groups.push_back(std::move(group));
    if (groups.empty()) return std::nullopt;

    std::vector<std::string> matched;
    std::vector<std::string> missing;
    MatchScore best{.value = 0, .reason = {}, .confidence = SearchMatchConfidence::direct};
    for (const auto& group : groups) {
        if (group.empty()) continue;
        std::vector<std::optional<MatchScore>> scores;
        scores.reserve(group.size());
        for (const auto& term : group) scores.push_back(tavrin::matchScore(PreparedSearchQuery::make(term), profile));
        const bool all = std::all_of(scores.begin(), scores.end(), [](const auto& s) { return s.has_value(); });
        // A group counts only as a whole. If "a" matches and "b" does not in {a, b}, "b" is listed
        // as missing and "a" is listed nowhere, so it adds neither score nor reason.
        if (!all) {
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (!scores[i]) missing.push_back(group[i]);
            }
            continue;
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            matched.push_back(group[i]);
            // On equal scores the earlier term keeps its place, and with it the reason shown.
            if (scores[i]->value > best.value) best = *scores[i];
        }
    }
    if (matched.empty()) return std::nullopt;

    MatchScore result;
    // Alternatives are tested before the missing terms, because a group that failed does not
    // matter once another has matched.
    if (alternativeNameTermGroups) {
        // A direct hit is worth at least 1, even if its best term scored 0.
        result.value = std::max(1, best.value);
        result.reason = "名称含" + quotedJoined(matched, "或");
        result.confidence = SearchMatchConfidence::direct;
    } else if (!missing.empty()) {
        // A best score of 900 becomes 650; 430 would become 180 and is raised to 200.
        result.value = std::max(lowestPartialScore, best.value - missingTermPenalty);
        result.reason = "名称只含" + quotedJoined(matched, "、") + "，没有" + quotedJoined(missing, "、");
        result.confidence = SearchMatchConfidence::suggestion;
    } else {
        result.value = std::max(1, best.value);
        result.reason = best.reason.empty() ? "名称含" + quotedJoined(matched, "、") : best.reason;
        result.confidence = SearchMatchConfidence::direct;
    }
    return result;
}

LocalItemFilter LocalItemFilter::relaxed() const {
    LocalItemFilter copy = *this;
    // Reset, not emptied: an empty set would admit no extension, while none admits any.
    copy.allowedFileExtensions.reset();
    copy.scopeRoots.clear();
    copy.requiredFinderTags = tagKeys(requiredFinderTags);
    return copy;
}

std::optional<std::string> LocalItemFilter::mismatchReasons(SearchResultKind kind, const Url* url) const {
    std::vector<std::string> reasons;
    if (allowedFileExtensions && !allowsExtension(url, kind)) {
        const std::string path = url ? url->path() : std::string();
        const auto extension = pathExtension(path);
        // A .docx file tested against a PDF filter gives "类型是DOCX 文件，不是PDF 文档". Without a URL the
        // path is empty and the wording is "没有扩展名".
        const std::string actual = extension.empty() ? "没有扩展名" : upperASCII(lowerASCII(extension)) + " 文件";
        reasons.push_back("类型是" + actual + "，不是" + typeDescription);
    }
    if (!scopeRoots.empty() && (url == nullptr || !isWithinScopeRoots(*url))) {
        std::vector<std::string> names;
        for (const auto& root : scopeRoots) names.push_back(root.displayName);
        reasons.push_back("不在「" + joined(names, "、") + "」，在其他位置");
    }
    if (reasons.empty()) return std::nullopt;
    return joined(reasons, "；");
}

// Only conditions that are set add a part, except the type noun, which is added every time. Sizes
// show through sizeDescription, not the bounds, and name terms are left to the caller.
std::string LocalItemFilter::interpretationText() const {
    std::vector<std::string> parts;
    if (!scopeRoots.empty()) {
        std::vector<std::string> names;
        for (const auto& root : scopeRoots) names.push_back(root.displayName);
        parts.push_back("位置「" + joined(names, "、") + "」");
    }
    if (!requiredFinderTags.empty()) {
        // std::set orders by bytes, which for UTF-8 is code-point order.
        std::vector<std::string> tags(requiredFinderTags.begin(), requiredFinderTags.end());
        parts.push_back("文件标签「" + joined(tags, "、") + "」");
    }
    if (requiresLastUsedDate) parts.push_back("最近使用");
    if (modifiedDateRange) parts.push_back("修改时间「" + modifiedDateRange->displayName + "」");
    parts.push_back(typeDescription);
    if (sizeDescription) parts.push_back(*sizeDescription);
    return joined(parts, " · ");
}

// The type is judged by its noun, so a folder filter ("文件夹") counts as constrained. Places, tags
// and last use do not count here.
bool LocalItemFilter::hasAttributeConstraint() const {
    return modifiedDateRange.has_value() || allowedFileExtensions.has_value() || minimumFileSizeExclusive.has_value() ||
           maximumFileSizeExclusive.has_value() || typeDescription != "文件";
}

}  // namespace tavrin
