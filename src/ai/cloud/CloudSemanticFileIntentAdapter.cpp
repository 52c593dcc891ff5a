/*
 * Maps an intent onto a LocalNameSearchIntent in one pass: kind and extensions first, then size,
 * location and date, then the name terms, and last a line of text built from the finished filter.
 * The first condition that cannot be met ends the pass with an error, so a half-filled filter is
 * not returned. Dates go through an ICU calendar, and names are cut by whole grapheme clusters.
 * The functions share no mutable state; results depend on the arguments and, when the context
 * names no zone, on the process's default zone.
 */
#include "ai/cloud/CloudSemanticFileIntentAdapter.h"

#include "ai/cloud/CloudRegex.h"
#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>

namespace tavrin {

namespace {

using AdapterError = CloudSemanticFileIntentAdapterError;

constexpr std::string_view recentlyUsedBlockedMessage = "请先在设置的“搜索”页开启“最近使用的项目”。";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        // The test looks at the text built so far, not at the position, so empty leading parts add
        // no separator.
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Splits at every occurrence of any of `separators` (each one character),
// dropping empty parts.
std::vector<std::string> splitting(std::string_view text, const std::vector<std::string_view>& separators) {
    std::vector<std::string> parts;
    std::string current;
    for (std::string_view cluster : graphemeClusters(text)) {
        // Whole clusters are compared, so a separator that carries a combining mark is a different
        // cluster and does not split.
        if (std::find(separators.begin(), separators.end(), cluster) != separators.end()) {
            if (!current.empty()) parts.push_back(std::move(current));
            // The string was moved from, which leaves its content unspecified; clear() makes it
            // usable for the next part.
            current.clear();
        } else {
            current += cluster;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// Trims spaces and tabs (not line breaks).
std::string trimmingSpaces(std::string_view text) {
    auto isSpace = [](std::string_view cluster) {
        // Besides space and tab this covers the ideographic space U+3000 and the no-break space
        // U+00A0.
        return cluster == " " || cluster == "\t" || cluster == "\u3000" || cluster == "\u00A0";
    };
    auto clusters = graphemeClusters(text);
    std::size_t first = 0;
    std::size_t last = clusters.size();
    while (first < last && isSpace(clusters[first])) ++first;
    while (last > first && isSpace(clusters[last - 1])) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i) out += clusters[i];
    return out;
}

// Returns null when the zone is unknown or ICU cannot build the calendar; the caller then reports
// that no date range is available.
std::unique_ptr<icu::Calendar> calendarFor(const LocalSearchIntentContext& context) {
    std::unique_ptr<icu::TimeZone> zone;
    if (context.timeZone.empty()) {
        zone.reset(icu::TimeZone::createDefault());
    } else {
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
            icu::StringPiece(context.timeZone.data(), static_cast<int32_t>(context.timeZone.size())))));
        // ICU answers an unrecognised ID with its "unknown" zone, which behaves like GMT, instead
        // of null. Without this comparison a misspelt zone would silently shift the day
        // boundaries.
        if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, hence release(): keeping it in the unique_ptr as well would
    // delete it twice.
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

// A UDate is a count of milliseconds since the Unix epoch held in a double, so anything finer than
// a millisecond is dropped here.
UDate toUDate(std::chrono::system_clock::time_point time) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::chrono::system_clock::time_point fromUDate(UDate date) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(date))));
}

std::string_view scopeID(CloudFileLocation location) {
    switch (location) {
    case CloudFileLocation::desktop: return "builtin:desktop";
    case CloudFileLocation::downloads: return "builtin:downloads";
    case CloudFileLocation::documents: return "builtin:documents";
    }
    return "";
}

std::string upper(std::string text) {
    // Only ASCII letters change; other bytes pass through, so UTF-8 sequences stay intact.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    return text;
}

}  // namespace

std::string describe(const CloudSemanticFileIntentAdapterError& error) {
    switch (error.kind) {
    case AdapterError::Kind::missingFileSizeSlot: return "模型引用的文件大小没有通过本机校验，已保留原搜索结果。";
    case AdapterError::Kind::unavailableLocation: return "指定位置当前不在可用搜索范围内，已保留原搜索结果。";
    case AdapterError::Kind::unavailableDateRange: return "当前无法安全生成日期范围，已保留原搜索结果。";
    }
    return "当前无法安全生成日期范围，已保留原搜索结果。";
}

namespace CloudSemanticFileIntentAdapter {

// Builds a range from local midnight of some day up to now, or up to today's midnight for
// yesterday. The same status runs through the ICU calls, which do nothing once it holds a failure,
// so checking it at the end covers the steps before.
std::optional<ModifiedDateRange> makeModifiedDateRange(CloudFileModifiedDate date, const LocalSearchIntentContext& context) {
    auto calendar = calendarFor(context);
    if (!calendar) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(context.now), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    // Reading the time makes ICU settle the four fields set above; the cases below move on from
    // this midnight.
    const UDate startOfDay = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end = context.now;
    std::string name;
    switch (date) {
    case CloudFileModifiedDate::today:
        start = fromUDate(startOfDay);
        name = "今天";
        break;
    case CloudFileModifiedDate::yesterday:
        // Moves by a calendar day, not by 24 hours, so the start is still midnight when a clock
        // change makes the day 23 or 25 hours long.
        calendar->add(UCAL_DATE, -1, status);
        start = fromUDate(calendar->getTime(status));
        end = fromUDate(startOfDay);
        name = "昨天";
        break;
    case CloudFileModifiedDate::recentSevenDays:
        // Today counts as one of the seven days, hence minus six: at 15:00 on 10 March the range
        // starts at 00:00 on 4 March.
        calendar->add(UCAL_DATE, -6, status);
        start = fromUDate(calendar->getTime(status));
        name = "最近 7 天";
        break;
    case CloudFileModifiedDate::thisMonth:
        calendar->set(UCAL_DATE, 1);
        start = fromUDate(calendar->getTime(status));
        name = "本月";
        break;
    }
    // An empty range is refused as well. Exactly at midnight, "today" has start equal to end and
    // yields nullopt.
    if (U_FAILURE(status) || !(start < end)) return std::nullopt;
    return ModifiedDateRange{start, end, std::move(name)};
}

std::optional<std::string> describeFileExtensions(const std::set<std::string>& extensions) {
    if (extensions.empty()) return std::nullopt;
    // Only the exact pair gets this name; {"doc"} alone becomes "DOC 文件".
    if (extensions == std::set<std::string>{"doc", "docx"}) return "Word 文档";
    std::vector<std::string> names;
    // A std::set iterates in sorted order, so the text does not depend on the order the extensions
    // came in: pdf and csv give "CSV / PDF 文件".
    for (const auto& extension : extensions) names.push_back(upper(extension));
    return joined(names, " / ") + " 文件";
}

// Decides whether the terms are joined by "or". A list comma inside one term is enough; otherwise
// the source text must contain the terms in the given order with nothing but a comma or 或/或者 and
// blanks between them. "发票或报销单" matches {"发票", "报销单"}, "发票和报销单" does not.
bool nameTermsAreAlternatives(const std::vector<std::string>& nameTerms, std::string_view sourceText) {
    for (const auto& term : nameTerms) {
        for (std::string_view comma : {"、", "，", ","}) {
            if (term.find(comma) != std::string::npos) return true;
        }
    }
    if (nameTerms.size() < 2) return false;
    std::string pattern;
    for (const auto& term : nameTerms) {
        if (!pattern.empty()) pattern += "\\s*(?:[、，,]|或|或者)\\s*";
        // The term is escaped so that characters such as "." or "(" in a file name are matched
        // literally.
        pattern += regexLiteral(term);
    }
    const CloudRegex alternatives(pattern);
    return alternatives.search(sourceText);
}

// Returns groups whose terms must occur together, while the groups themselves are alternatives.
// {"合同的附件"} gives one group {"合同", "附件"}; {"发票、报销单"} gives two groups of one term each.
std::vector<std::vector<std::string>> makeNameTermGroups(const std::vector<std::string>& nameTerms,
                                                         std::string_view sourceText) {
    const std::string foldedSource = searchFold(sourceText);
    static constexpr std::string_view nameWords[] = {"文件名", "文件名称", "名称", "标题", "名字", "名为", "叫"};
    // When the user speaks of the name itself, particles are taken as part of that name and left
    // uncut.
    const bool splitsAtParticles = std::none_of(std::begin(nameWords), std::end(nameWords), [&](std::string_view word) {
        return foldedSource.find(word) != std::string::npos;
    });
    static const std::vector<std::string_view> commas = {"、", "，", ","};
    static const std::vector<std::string_view> particles = {"的", "之", "与", "和", "及", "跟", "在",
                                                            "里", "中", "上", "内", "一", "个"};

    std::vector<std::vector<std::string>> groups;
    std::set<std::string> seen;
    for (const auto& term : nameTerms) {
        std::vector<std::string> pieces;
        for (const auto& part : splitting(term, commas)) {
            std::string piece = trimmingSpaces(part);
            if (graphemeCount(piece) >= 2) pieces.push_back(std::move(piece));
        }
        // Pieces below two characters were dropped above. If fewer than two remain, the uncut term
        // is used, so "A，B" stays as it is and a term does not vanish.
        if (pieces.size() < 2) pieces = {term};
        for (const auto& piece : pieces) {
            std::vector<std::string> group{piece};
            if (splitsAtParticles) {
                auto parts = splitting(piece, particles);
                const bool allLong = std::all_of(parts.begin(), parts.end(),
                                                 [](const std::string& part) { return graphemeCount(part) >= 2; });
                // A cut counts only if it gives at least two parts and none is a single character.
                // "我的文件" would leave "我" alone, so it stays whole; "中国地图" yields just "国地图" and
                // stays whole too.
                if (parts.size() >= 2 && allLong) group = std::move(parts);
            }
            // A group sharing a term with an earlier one is skipped entirely, so the result holds
            // no term from two different groups.
            if (std::any_of(group.begin(), group.end(), [&](const std::string& t) { return seen.contains(t); })) continue;
            seen.insert(group.begin(), group.end());
            groups.push_back(std::move(group));
        }
    }
    // Separate terms not written as alternatives must all match, so their groups are flattened
    // into one. "合同和附件" with {"合同", "附件"} ends as {{"合同", "附件"}}.
    if (groups.size() >= 2 && !nameTermsAreAlternatives(nameTerms, sourceText)) {
        std::vector<std::string> merged;
        for (auto& group : groups) merged.insert(merged.end(), group.begin(), group.end());
        groups = {std::move(merged)};
    }
    return groups;
}

std::expected<LocalNameSearchIntent, CloudSemanticFileIntentAdapterError> adaptFileIntent(
    const CloudFileSearchIntent& intent, const CloudSemanticRuntimeProjection& projection,
    const LocalSearchIntentContext& context) {
    const auto& facts = projection.validationContext;
    const bool lastUsed = intent.usage == CloudFileUsage::lastUsed;
    // Tested before anything else, so a blocked search carries only its message and is returned
    // even if a size or location would have failed.
    if (lastUsed && !context.includeRecentlyUsedItems) {
        LocalNameSearchIntent blocked;
        blocked.blockingMessage = std::string(recentlyUsedBlockedMessage);
        return blocked;
    }

    CloudFileObjectKind kind = CloudFileObjectKind::file;
    // A leading `file` is treated as unspecific: with {file} in the intent and image as the
    // query's kind, the result is image. Kinds after the first are not looked at.
    if (!intent.objectKinds.empty() && intent.objectKinds.front() != CloudFileObjectKind::file) {
        kind = intent.objectKinds.front();
    } else if (facts.requiredFileObjectKind) {
        kind = *facts.requiredFileObjectKind;
    }

    LocalItemFilter filter;
    filter.allowedKinds = {kind == CloudFileObjectKind::folder ? SearchResultKind::folder : SearchResultKind::file};
    std::set<std::string> extensions(intent.fileExtensions.begin(), intent.fileExtensions.end());
    // The two sources are not merged; one extension in the intent is enough to set the query's
    // aside.
    if (extensions.empty()) extensions = facts.requiredFileExtensions;
    // The default set restricts the search but is not spelled out to the user: with no explicit
    // extensions the description falls back to the noun.
    auto typed = [&](const std::set<std::string>& defaults, std::string_view noun) {
        filter.allowedFileExtensions = extensions.empty() ? defaults : extensions;
        filter.typeDescription = describeFileExtensions(extensions).value_or(std::string(noun));
    };
    switch (kind) {
    case CloudFileObjectKind::folder: filter.typeDescription = "文件夹"; break;
    case CloudFileObjectKind::document: typed(defaultDocumentExtensions(), "文档"); break;
    case CloudFileObjectKind::image: typed(defaultImageExtensions(), "图片"); break;
    case CloudFileObjectKind::video: typed(defaultVideoExtensions(), "视频"); break;
    case CloudFileObjectKind::file:
        if (!extensions.empty()) filter.allowedFileExtensions = extensions;
        filter.typeDescription = describeFileExtensions(extensions).value_or("文件");
        break;
    }

    if (intent.size) {
        const auto slot = std::find_if(facts.fileSizeSlots.begin(), facts.fileSizeSlots.end(),
                                       [&](const CloudFileSizeSlot& s) { return s.id == intent.size->sizeID; });
        if (slot == facts.fileSizeSlots.end()) {
            return std::unexpected(AdapterError{.kind = AdapterError::Kind::missingFileSizeSlot, .sizeID = intent.size->sizeID});
        }
        // Both bounds are exclusive and only one is set. The description quotes the user's own
        // wording of the size, not the byte count.
        const bool greater = intent.size->comparison == CloudFileSizeComparison::greaterThan;
        (greater ? filter.minimumFileSizeExclusive : filter.maximumFileSizeExclusive) = slot->bytes;
        filter.sizeDescription = std::string(greater ? "大于" : "小于") + " " + slot->sourceText;
    }

    if (intent.location) {
        const auto root = std::find_if(context.scopeRoots.begin(), context.scopeRoots.end(),
                                       [&](const LocalSearchScopeRoot& r) { return r.id == scopeID(*intent.location); });
        if (root == context.scopeRoots.end()) {
            return std::unexpected(AdapterError{.kind = AdapterError::Kind::unavailableLocation, .location = intent.location});
        }
        filter.scopeRoots = {*root};
    }

    if (intent.modifiedDate) {
        filter.modifiedDateRange = makeModifiedDateRange(*intent.modifiedDate, context);
        if (!filter.modifiedDateRange) {
            return std::unexpected(
                AdapterError{.kind = AdapterError::Kind::unavailableDateRange, .modifiedDate = intent.modifiedDate});
        }
    }

    LocalNameSearchIntent result;
    const auto groups = makeNameTermGroups(intent.nameTerms, facts.sourceText);
    // A single group is spread over two places: its first term becomes the search text and the
    // others become required terms. {"合同", "附件"} searches for 合同 and requires 附件. Without groups
    // both stay at their defaults.
    if (groups.size() == 1) {
        result.searchText = groups.front().front();
        filter.requiredNameTerms.assign(groups.front().begin() + 1, groups.front().end());
    } else if (groups.size() >= 2) {
        // With alternatives no single term may become the search text, since that would demand it
        // of the other groups' matches too.
        filter.alternativeNameTermGroups = groups;
    }
    filter.requiresLastUsedDate = lastUsed;

    std::vector<std::string> pieces;
    if (lastUsed) pieces.emplace_back("最近使用");
    if (!filter.scopeRoots.empty()) pieces.push_back("位置「" + filter.scopeRoots.front().displayName + "」");
    if (filter.modifiedDateRange) pieces.push_back("修改时间「" + filter.modifiedDateRange->displayName + "」");
    if (groups.size() == 1) {
        pieces.push_back("名称含「" + joined(groups.front(), "、") + "」");
    } else if (groups.size() >= 2) {
        std::vector<std::string> names;
        // Terms of one group are run together, because the quotes already separate the
        // alternatives: {"合同", "附件"} and {"发票"} show as 名称含「合同附件」或「发票」.
        for (const auto& group : groups) names.push_back(joined(group, ""));
        pieces.push_back("名称含「" + joined(names, "」或「") + "」");
    }
    pieces.push_back(filter.typeDescription);
    if (filter.sizeDescription) pieces.push_back(*filter.sizeDescription);

    result.interpretation = "联网 AI 已理解：" + joined(pieces, " · ");
    // Moved only now, because the description pieces above still read the filter.
    result.itemFilter = std::move(filter);
    result.offersOriginalSearch = true;
    return result;
}

}  // namespace CloudSemanticFileIntentAdapter

}  // namespace tavrin
