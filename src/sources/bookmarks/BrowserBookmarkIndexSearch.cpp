// The three searches over the bookmark index: the plain search of a typed
// query, the search for a name the cloud understanding extracted, and the
// search of a parsed bookmark request (plan). Every query, word and
// alternative is prepared once per search; each search is one pass over
// the entries, polling cancellation once per entry, keeping only the best
// three rows.

#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"

#include "core/query/QueryCleanup.h"
#include "core/text/Matcher.h"
#include "core/text/SearchFolding.h"
#include "core/websearch/WhitespaceTrimming.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace tavrin {

namespace {

constexpr std::size_t maximumQueryBytes = 1024;
constexpr int hostPenalty = 40;
constexpr int folderPenalty = 80;
constexpr int typoPenalty = 120;
constexpr int termsPenalty = 40;
constexpr std::size_t minimumTerms = 2;
constexpr std::size_t maximumTerms = 8;
constexpr int planBonusDivisor = 5;
constexpr int planCapWithWords = 1000;
constexpr int planCapWithout = 760;
constexpr std::string_view plainRoute = " · 本机";
constexpr std::string_view cloudRoute = " · 联网 AI 理解后本机匹配";
constexpr std::string_view planRoute = " · 本机语义匹配";

bool isDirect(const std::optional<MatchScore>& match) {
    return match && match->confidence == SearchMatchConfidence::direct;
}

// The cleaned text, or none when it is empty or too long.
std::optional<std::string> cleanedQuery(std::string_view query) {
    std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (cleaned.empty() || cleaned.size() > maximumQueryBytes) return std::nullopt;
    return cleaned;
}

// Pieces between white-space characters (line breaks included).
std::vector<std::string> whitespaceTerms(std::string_view text) {
    std::vector<std::string> terms;
    std::string current;
    for (std::int32_t offset = 0; offset < static_cast<std::int32_t>(text.size());) {
        const std::int32_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), scalar);
        if (scalar >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(scalar))) {
            if (!current.empty()) terms.push_back(std::move(current));
            current.clear();
        } else {
            current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        }
    }
    if (!current.empty()) terms.push_back(std::move(current));
    return terms;
}

// After a direct row was found, the approximate ones go.
void dropSuggestionsBesideDirectRows(BrowserBookmarkSearchIndex::Rows& rows) {
    const bool hasDirect = std::any_of(rows.begin(), rows.end(), [](const SearchResultItem& row) {
        return row.confidence == SearchMatchConfidence::direct;
    });
    if (!hasDirect) return;
    std::erase_if(rows, [](const SearchResultItem& row) { return row.confidence == SearchMatchConfidence::suggestion; });
}

std::string quoted(std::string_view name) { return "“" + std::string(name) + "”"; }

}  // namespace

namespace {

// The direct part of the entry score: title, host and folders. The word
// path takes only direct matches, so it never pays for the typo test.
std::optional<MatchScore> directEntryScore(const PreparedSearchQuery& query,
                                           const BrowserBookmarkSearchIndex::Entry& entry) {
    std::optional<MatchScore> best;
    auto propose = [&best](int value, std::string reason, SearchMatchConfidence confidence) {
        if (!best || value > best->value) best = MatchScore{value, std::move(reason), confidence};
    };
    if (auto title = matchScore(query, entry.title); isDirect(title)) {
        propose(title->value, "书签标题：" + title->reason, SearchMatchConfidence::direct);
    }
    if (auto domain = matchScore(query, entry.domain); domain && domain->value >= 800) {
        propose(domain->value - hostPenalty, "书签域名匹配", SearchMatchConfidence::direct);
    }
    for (const SearchTextProfile& folder : entry.folders) {
        if (auto match = matchScore(query, folder); isDirect(match)) {
            propose(match->value - folderPenalty, "书签文件夹：" + match->reason, SearchMatchConfidence::direct);
        }
    }
    return best;
}

}  // namespace

std::optional<MatchScore> BrowserBookmarkSearchIndex::scoreEntry(const PreparedSearchQuery& query, const Entry& entry) {
    if (std::optional<MatchScore> best = directEntryScore(query, entry)) return best;
    if (auto typo = typoMatchScore(query, entry.title)) {
        return MatchScore{typo->value - typoPenalty, "书签标题" + typo->reason, SearchMatchConfidence::suggestion};
    }
    return std::nullopt;
}

BrowserBookmarkSearchIndex::Searched BrowserBookmarkSearchIndex::search(std::string_view rawQuery,
                                                                        const CancellationToken& cancellation) const {
    const std::optional<std::string> cleaned = cleanedQuery(rawQuery);
    if (!cleaned) return Rows{};
    const PreparedSearchQuery whole = PreparedSearchQuery::make(*cleaned);
    std::vector<PreparedSearchQuery> terms;
    if (std::vector<std::string> pieces = whitespaceTerms(*cleaned);
        pieces.size() >= minimumTerms && pieces.size() <= maximumTerms) {
        for (const std::string& piece : pieces) terms.push_back(PreparedSearchQuery::make(piece));
    }

    Rows rows;
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        std::optional<MatchScore> match = scoreEntry(whole, entry);
        if (!match && !terms.empty()) {
            int smallest = 0;
            bool everyTerm = true;
            for (std::size_t i = 0; i < terms.size() && everyTerm; ++i) {
                std::optional<MatchScore> termMatch = directEntryScore(terms[i], entry);
                everyTerm = isDirect(termMatch);
                if (everyTerm) smallest = i == 0 ? termMatch->value : std::min(smallest, termMatch->value);
            }
            if (everyTerm) match = MatchScore{smallest - termsPenalty, "书签标题/域名/文件夹共同匹配", SearchMatchConfidence::direct};
        }
        if (!match || !entersBestThree(rows, match->value, entry)) continue;
        addToBestThree(rows, resultItem(entry, match->value, match->reason + std::string(plainRoute), match->confidence));
    }
    dropSuggestionsBesideDirectRows(rows);
    return rows;
}

BrowserBookmarkSearchIndex::Searched BrowserBookmarkSearchIndex::searchCloudUnderstood(
    std::string_view text, const CancellationToken& cancellation) const {
    const std::optional<std::string> cleaned = cleanedQuery(text);
    if (!cleaned) return Rows{};
    const std::string folded = searchFold(trimmingWhitespaceAndNewlines(*cleaned));
    std::vector<std::string> alternatives{folded};
    for (const BrowserBookmarkQuery::EntityAlias& alias : BrowserBookmarkQuery::entityAliases()) {
        const bool selected = std::any_of(alias.alternatives.begin(), alias.alternatives.end(),
                                          [&](const std::string& alternative) { return searchFold(alternative) == folded; });
        if (selected) {
            alternatives = alias.alternatives;
            break;
        }
    }
    std::vector<PreparedSearchQuery> prepared;
    for (const std::string& alternative : alternatives) prepared.push_back(PreparedSearchQuery::make(alternative));

    Rows rows;
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        std::optional<MatchScore> best;
        auto propose = [&best](int value, std::string reason) {
            if (!best || value > best->value) best = MatchScore{value, std::move(reason), SearchMatchConfidence::direct};
        };
        const std::string host = entry.bookmark.url.host().value_or("");
        for (std::size_t i = 0; i < alternatives.size(); ++i) {
            if (auto title = matchScore(prepared[i], entry.title);
                isDirect(title) && title->value >= 800 &&
                BrowserBookmarkQuery::containsTerm(alternatives[i], entry.bookmark.title)) {
                propose(title->value, "书签标题：" + title->reason);
            }
            if (auto domain = matchScore(prepared[i], entry.domain);
                isDirect(domain) && domain->value >= 800 && BrowserBookmarkQuery::containsTerm(alternatives[i], host)) {
                propose(domain->value - hostPenalty, "书签域名匹配");
            }
        }
        if (!best || !entersBestThree(rows, best->value, entry)) continue;
        addToBestThree(rows, resultItem(entry, best->value, best->reason + std::string(cloudRoute),
                                        SearchMatchConfidence::direct));
    }
    return rows;
}

std::optional<int> BrowserBookmarkSearchIndex::entityMatch(const std::vector<std::string>& alternatives,
                                                           const std::vector<PreparedSearchQuery>& prepared,
                                                           const Entry& entry) const {
    std::optional<int> best;
    const std::string host = entry.bookmark.url.host().value_or("");
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (BrowserBookmarkQuery::containsTerm(alternatives[i], entry.bookmark.title)) {
            if (auto title = matchScore(prepared[i], entry.title); isDirect(title)) {
                best = std::max(best.value_or(title->value), title->value);
            }
        }
        if (BrowserBookmarkQuery::containsTerm(alternatives[i], host)) {
            if (auto domain = matchScore(prepared[i], entry.domain); isDirect(domain)) {
                const int value = domain->value - hostPenalty;
                best = std::max(best.value_or(value), value);
            }
        }
    }
    return best;
}

BrowserBookmarkSearchIndex::Searched BrowserBookmarkSearchIndex::search(const BrowserBookmarkSearchPlan& plan,
                                                                        const CancellationToken& cancellation) const {
    if (plan.entityAlternatives.empty()) return search(std::string_view(plan.literalQuery), cancellation);
    std::vector<PreparedSearchQuery> entity;
    for (const std::string& alternative : plan.entityAlternatives) entity.push_back(PreparedSearchQuery::make(alternative));
    // Concept alternatives and terms do not depend on the entry: prepared once.
    std::vector<std::vector<PreparedSearchQuery>> concepts;
    for (const BrowserBookmarkConcept& concept_ : plan.requiredTitleConcepts) {
        auto& prepared = concepts.emplace_back();
        for (const std::string& alternative : concept_.alternatives) prepared.push_back(PreparedSearchQuery::make(alternative));
    }
    std::vector<PreparedSearchQuery> terms;
    for (const std::string& term : plan.requiredTitleTerms) terms.push_back(PreparedSearchQuery::make(term));
    const bool requiresWords = !concepts.empty() || !terms.empty();

    std::string reason;
    if (requiresWords) {
        std::vector<std::string> names;
        if (plan.entityDisplayName) names.push_back(*plan.entityDisplayName);
        for (const BrowserBookmarkConcept& concept_ : plan.requiredTitleConcepts) names.push_back(concept_.displayName);
        names.insert(names.end(), plan.requiredTitleTerms.begin(), plan.requiredTitleTerms.end());
        reason = "书签标题同时匹配";
        for (std::size_t i = 0; i < names.size(); ++i) reason += (i ? "、" : "") + quoted(names[i]);
    } else {
        reason = "书签标题/域名匹配" + quoted(plan.entityDisplayName.value_or("网站"));
    }
    reason += planRoute;

    Rows rows;
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        const std::optional<int> value = entityMatch(plan.entityAlternatives, entity, entry);
        if (!value) continue;
        std::optional<int> smallest;
        bool qualifies = true;
        for (const auto& alternatives : concepts) {
            std::optional<int> conceptValue;
            for (const PreparedSearchQuery& alternative : alternatives) {
                if (auto match = matchScore(alternative, entry.title); isDirect(match)) {
                    conceptValue = std::max(conceptValue.value_or(match->value), match->value);
                }
            }
            if (!conceptValue) qualifies = false;
            if (!qualifies) break;
            smallest = std::min(smallest.value_or(*conceptValue), *conceptValue);
        }
        for (std::size_t i = 0; qualifies && i < terms.size(); ++i) {
            auto match = matchScore(terms[i], entry.title);
            qualifies = isDirect(match);
            if (qualifies) smallest = std::min(smallest.value_or(match->value), match->value);
        }
        if (!qualifies) continue;
        const int score = requiresWords ? std::min(*value + *smallest / planBonusDivisor, planCapWithWords)
                                        : std::min(*value, planCapWithout);
        if (!entersBestThree(rows, score, entry)) continue;
        addToBestThree(rows, resultItem(entry, score, reason, SearchMatchConfidence::direct));
    }
    return rows;
}

}  // namespace tavrin
