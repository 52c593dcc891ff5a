// The three searches over the bookmark index: the plain search of a typed
// query, the search for a name the cloud understanding extracted, and the
// search of a parsed bookmark request (plan). Every query, word and
// alternative is prepared once per search; each search is one pass over
// the entries, polling cancellation once per entry, keeping only the best
// three rows.

#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"

#include "core/query/QueryCleanup.h"
#include "core/text/Matcher.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchTextProfile.h"
#include "core/text/SearchFolding.h"
#include "core/text/WhitespaceTrimming.h"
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

// The name a host is known by: its label before the public suffix
// ("bilibili" of "www.bilibili.com", "sina" of "news.sina.com.cn").
std::string_view hostNameLabel(std::string_view host) {
    std::vector<std::string_view> labels;
    for (std::size_t at = 0; at <= host.size();) {
        const std::size_t dot = std::min(host.find('.', at), host.size());
        labels.push_back(host.substr(at, dot - at));
        at = dot + 1;
    }
    if (labels.size() < 2) return host;
    constexpr std::string_view secondLevel[] = {"com", "net", "org", "gov", "edu", "co", "ac"};
    std::size_t suffix = 1;
    if (labels.size() >= 3 && labels.back().size() == 2 &&
        std::find(std::begin(secondLevel), std::end(secondLevel), labels[labels.size() - 2]) != std::end(secondLevel)) {
        suffix = 2;
    }
    return labels[labels.size() - 1 - suffix];
}

// A Latin query typed with a typo in a host's name, as a title's typo is.
std::optional<MatchScore> hostTypoScore(const PreparedSearchQuery& query, std::string_view host) {
    if (!query.isASCII || query.characterCount < 2) return std::nullopt;
    const std::string folded = searchFold(hostNameLabel(host));
    if (folded.empty()) return std::nullopt;
    const PhoneticKeys keys = phoneticKeys(folded);
    return typoMatchScore(query, SearchTextProfile(folded, folded, keys.full, keys.initials));
}

}  // namespace

// The direct part of the entry score: title, host and folders. The word
// path takes only direct matches, so it never pays for the typo test.
std::optional<MatchScore> BrowserBookmarkSearchIndex::directEntryScore(const PreparedSearchQuery& query,
                                                                      const Entry& entry) const {
    std::optional<MatchScore> best;
    auto propose = [&best](int value, std::string reason, SearchMatchConfidence confidence) {
        if (!best || value > best->value) best = MatchScore{value, std::move(reason), confidence};
    };
    if (auto title = matchScore(query, titleProfile(entry)); isDirect(title)) {
        propose(title->value, "书签标题：" + title->reason, SearchMatchConfidence::direct);
    }
    if (auto domain = matchScore(query, domainProfile(entry)); domain && domain->value >= 800) {
        propose(domain->value - hostPenalty, "书签域名匹配", SearchMatchConfidence::direct);
    }
    for (const std::uint32_t folder : folderProfiles(entry)) {
        if (auto match = matchScore(query, nameProfile(folder)); isDirect(match)) {
            propose(match->value - folderPenalty, "书签文件夹：" + match->reason, SearchMatchConfidence::direct);
        }
    }
    return best;
}

std::optional<MatchScore> BrowserBookmarkSearchIndex::scoreEntry(const PreparedSearchQuery& query,
                                                                 const Entry& entry) const {
    if (std::optional<MatchScore> best = directEntryScore(query, entry)) return best;
    std::optional<MatchScore> best;
    if (auto typo = typoMatchScore(query, titleProfile(entry))) {
        best = MatchScore{typo->value - typoPenalty, "书签标题" + typo->reason, SearchMatchConfidence::suggestion};
    }
    if (auto typo = hostTypoScore(query, table_->names.texts[entry.domain]);
        typo && (!best || typo->value - typoPenalty - hostPenalty > best->value)) {
        best = MatchScore{typo->value - typoPenalty - hostPenalty, "书签域名" + typo->reason,
                          SearchMatchConfidence::suggestion};
    }
    return best;
}

namespace {

// `titleValue` raised by the entry's host and folder names, each less its
// penalty, through the memo.
template <class Slot>
int withHostAndFolders(detail::BookmarkProfileMatches& matches, const Slot& slot,
                       const std::vector<std::uint32_t>& folders, int titleValue) {
    int best = titleValue;
    if (const int domain = matches.nameDirect(slot.domain); domain >= 800) best = std::max(best, domain - hostPenalty);
    for (std::uint32_t i = 0; i < slot.folderCount; ++i) {
        if (const int folder = matches.nameDirect(folders[slot.firstFolder + i]); folder >= 0) {
            best = std::max(best, folder - folderPenalty);
        }
    }
    return best;
}

// The value of the direct part of the entry score through the memo, -1 for
// none: what directEntryScore gives, without its reasons.
template <class Slot>
int directValue(detail::BookmarkProfileMatches& matches, const Slot& slot, const std::vector<std::uint32_t>& folders) {
    return withHostAndFolders(matches, slot, folders, matches.titleDirect(slot.title));
}

// At least directValue, with the title judged by its filter alone.
template <class Slot>
int directBound(detail::BookmarkProfileMatches& matches, const Slot& slot, const std::vector<std::uint32_t>& folders) {
    return withHostAndFolders(matches, slot, folders, matches.titleBound(slot.title));
}

}  // namespace

// Values come from the memo of each prepared query (every distinct title,
// host and folder name asked at most once per query); only an entry that
// would enter the best three is scored again in full, for its reason.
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
    detail::BookmarkProfileMatches wholeMatches(*table_, whole);
    std::vector<detail::BookmarkProfileMatches> termMatches;
    termMatches.reserve(terms.size());
    for (const PreparedSearchQuery& term : terms) termMatches.emplace_back(*table_, term);

    // The entries that may match directly: the whole query in the title, in
    // a host or a folder name (`named`: only these need the names asked), or
    // every word somewhere. The entries whose title may only hold the query
    // as a typo come after them, and only while the rows could still take a
    // typo: the best three are the same in any visiting order.
    const detail::BookmarkEntrySets& sets = *sets_;
    auto addNames = [&](detail::BookmarkProfileMatches& matches, detail::BookmarkEntryBits& into) {
        for (std::uint32_t name = 0; name < table_->names.profiles.size(); ++name) {
            const int value = matches.nameDirect(name);
            if (value >= 800) sets.addHost(name, into);
            if (value >= 0) sets.addFolder(name, into);
        }
    };
    detail::BookmarkEntryBits named = sets.none();
    addNames(wholeMatches, named);
    detail::BookmarkEntryBits candidates = named;
    sets.addTitleDirect(whole, candidates);
    if (!terms.empty()) {
        detail::BookmarkEntryBits everyTerm = sets.all();
        for (std::size_t t = 0; t < terms.size(); ++t) {
            detail::BookmarkEntryBits term = sets.none();
            sets.addTitleDirect(terms[t], term);
            addNames(termMatches[t], term);
            detail::BookmarkEntrySets::intersect(everyTerm, term);
        }
        detail::BookmarkEntrySets::unite(candidates, everyTerm);
    }

    const std::vector<Entry>& entries = *entries_;
    const std::vector<Slot>& slots = *slots_;
    const std::vector<std::uint32_t>& folders = table_->folders;
    Rows rows;
    detail::BookmarkRowOrder order;
    // The typo value of each host name (by name position), once the typo
    // pass has asked; empty before.
    std::vector<int> hostTypos;
    // The third row's score once three rows are kept and the third is
    // direct, and its title's rank when the titles are ranked: read by every
    // candidate, changed only when a row enters.
    bool thirdIsDirect = false;
    std::int64_t third = 0;
    std::optional<std::uint32_t> thirdRank;
    const std::uint32_t* const ranks = titleRanks_ ? titleRanks_->data() : nullptr;
    // Scores the entries of `visited` into the rows; false when cancelled.
    // Cancellation is polled at every block of 64 entries and every
    // candidate; only the set bits are visited.
    auto visit = [&](const detail::BookmarkEntryBits& visited) {
        for (std::size_t word = 0; word < visited.size(); ++word) {
            if (cancellation.isCancelled()) return false;
            for (std::uint64_t bits = visited[word]; bits != 0; bits &= bits - 1) {
                const std::size_t bit = static_cast<std::size_t>(__builtin_ctzll(bits));
                const std::size_t i = word * 64 + bit;
                if (cancellation.isCancelled()) return false;
                const Slot& slot = slots[i];
                // With three rows and a direct third, an entry must beat a direct
                // value (530 at least), which no typo reaches: the bounds of the
                // whole query and of the word path decide whether the matcher is
                // asked at all. A bound that only ties the third is enough only
                // for a title that comes first in the row order, which ranked
                // titles tell at once. Of the 57,502 candidates of "zhaoshang" in
                // the benchmark's 320,000 entries, the 20,000 titles whose pinyin
                // begins with it tie at 710; without ranks each reached the
                // matcher and a collation of two titles, with ranks only the few
                // dozen that enter the best three on the way do.
                if (thirdIsDirect) {
                    int bound = (named[word] >> bit) & 1 ? directBound(wholeMatches, slot, folders)
                                                         : wholeMatches.titleBound(slot.title);
                    if (bound < third && !termMatches.empty()) {
                        int smallest = -1;
                        for (std::size_t t = 0; t < termMatches.size(); ++t) {
                            const int termBound = directBound(termMatches[t], slot, folders);
                            smallest = t == 0 ? termBound : std::min(smallest, termBound);
                            if (smallest < 0) break;
                        }
                        if (smallest >= 0) bound = std::max(bound, smallest - termsPenalty);
                    }
                    if (bound < third) continue;
                    if (bound == third && thirdRank && ranks[slot.title] > *thirdRank) continue;
                }
                int value = directValue(wholeMatches, slot, folders);
                bool wholeMatched = value >= 0;
                if (!wholeMatched) {
                    if (const int typo = wholeMatches.titleTypo(slot.title); typo >= 0) {
                        value = typo - typoPenalty;
                        wholeMatched = true;
                    }
                    if (!hostTypos.empty() && hostTypos[slot.domain] >= 0 &&
                        hostTypos[slot.domain] - typoPenalty - hostPenalty > value) {
                        value = hostTypos[slot.domain] - typoPenalty - hostPenalty;
                        wholeMatched = true;
                    }
                }
                if (!wholeMatched && !termMatches.empty()) {
                    int smallest = 0;
                    bool everyTerm = true;
                    for (std::size_t t = 0; t < termMatches.size() && everyTerm; ++t) {
                        const int termValue = directValue(termMatches[t], slot, folders);
                        everyTerm = termValue >= 0;
                        if (everyTerm) smallest = t == 0 ? termValue : std::min(smallest, termValue);
                    }
                    if (everyTerm) value = smallest - termsPenalty;
                }
                if (value < 0 || !entersBestThree(rows, value, entries[i], order)) continue;
                MatchScore match{value, "书签标题/域名/文件夹共同匹配", SearchMatchConfidence::direct};
                if (wholeMatched) match = *scoreEntry(whole, entries[i]);
                addToBestThree(rows, resultItem(entries[i], match.value, match.reason + std::string(plainRoute), match.confidence),
                               order);
                thirdIsDirect = rows.size() == 3 && rows.back().confidence == SearchMatchConfidence::direct;
                if (thirdIsDirect) {
                    third = rows.back().score;
                    thirdRank = ranks ? order.thirdRank() : std::nullopt;
                }
            }
        }
        return true;
    };
    if (!visit(candidates)) return std::unexpected(BrowserBookmarkCancelled{});
    if (rows.size() < 3 || rows.back().confidence != SearchMatchConfidence::direct) {
        detail::BookmarkEntryBits typos = sets.none();
        sets.addTitleTypo(whole, typos);
        if (whole.isASCII) {
            hostTypos.assign(table_->names.profiles.size(), -1);
            for (const Entry& entry : entries) {
                const std::uint32_t name = entry.domain;
                if (hostTypos[name] != -1) continue;
                const auto typo = hostTypoScore(whole, table_->names.texts[name]);
                hostTypos[name] = typo ? typo->value : -2;
                if (typo) sets.addHost(name, typos);
            }
            for (int& value : hostTypos) value = std::max(value, -1);
        }
        for (std::size_t w = 0; w < typos.size(); ++w) typos[w] &= ~candidates[w];
        if (!visit(typos)) return std::unexpected(BrowserBookmarkCancelled{});
    }
    dropSuggestionsBesideDirectRows(rows);
    return rows;
}

// The best whole-term title or host match of an extracted name; the first
// proposed wins among equal values.
std::optional<MatchScore> BrowserBookmarkSearchIndex::cloudMatch(const std::vector<std::string>& alternatives,
                                                                 const std::vector<PreparedSearchQuery>& prepared,
                                                                 const Entry& entry) const {
    std::optional<MatchScore> best;
    auto propose = [&best](int value, std::string reason) {
        if (!best || value > best->value) best = MatchScore{value, std::move(reason), SearchMatchConfidence::direct};
    };
    const std::string_view host = this->host(entry);
    const std::string_view title = this->title(entry);
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
        if (auto titleMatch = matchScore(prepared[i], titleProfile(entry));
            isDirect(titleMatch) && titleMatch->value >= 800 &&
            BrowserBookmarkQuery::containsTerm(alternatives[i], title)) {
            propose(titleMatch->value, "书签标题：" + titleMatch->reason);
        }
        if (auto domain = matchScore(prepared[i], domainProfile(entry));
            isDirect(domain) && domain->value >= 800 && BrowserBookmarkQuery::containsTerm(alternatives[i], host)) {
            propose(domain->value - hostPenalty, "书签域名匹配");
        }
    }
    return best;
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

    std::vector<detail::BookmarkProfileMatches> matches;
    matches.reserve(prepared.size());
    for (const PreparedSearchQuery& query : prepared) matches.emplace_back(*table_, query);

    const std::vector<Entry>& entries = *entries_;
    const std::vector<Slot>& slots = *slots_;
    Rows rows;
    detail::BookmarkRowOrder order;
    // The typo value of each host name (by name position), once the typo
    // pass has asked; empty before.
    std::vector<int> hostTypos;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        const Entry& entry = entries[e];
        std::optional<int> best;
        for (std::size_t i = 0; i < alternatives.size(); ++i) {
            if (const int title = matches[i].titleDirect(slots[e].title);
                title >= 800 && (!best || title > *best) &&
                BrowserBookmarkQuery::containsTerm(alternatives[i], this->title(entry))) {
                best = title;
            }
            if (const int domain = matches[i].nameDirect(slots[e].domain);
                domain >= 800 && (!best || domain - hostPenalty > *best) &&
                BrowserBookmarkQuery::containsTerm(alternatives[i], this->host(entry))) {
                best = domain - hostPenalty;
            }
        }
        if (!best || !entersBestThree(rows, *best, entry, order)) continue;
        addToBestThree(rows, resultItem(entry, *best, cloudMatch(alternatives, prepared, entry)->reason + std::string(cloudRoute),
                                        SearchMatchConfidence::direct), order);
    }
    return rows;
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

    using Matches = detail::BookmarkProfileMatches;
    std::vector<Matches> entityMatches;
    for (const PreparedSearchQuery& query : entity) entityMatches.emplace_back(*table_, query);
    std::vector<std::vector<Matches>> conceptMatches;
    for (const auto& alternatives : concepts) {
        auto& matches = conceptMatches.emplace_back();
        for (const PreparedSearchQuery& query : alternatives) matches.emplace_back(*table_, query);
    }
    std::vector<Matches> termMatches;
    for (const PreparedSearchQuery& query : terms) termMatches.emplace_back(*table_, query);

    const std::vector<Entry>& entries = *entries_;
    const std::vector<Slot>& slots = *slots_;
    Rows rows;
    detail::BookmarkRowOrder order;
    // The typo value of each host name (by name position), once the typo
    // pass has asked; empty before.
    std::vector<int> hostTypos;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        const Entry& entry = entries[e];
        const Slot& slot = slots[e];
        // The entity: a direct match of a whole term in the title or host.
        std::optional<int> value;
        for (std::size_t i = 0; i < plan.entityAlternatives.size(); ++i) {
            if (const int title = entityMatches[i].titleDirect(slot.title);
                title >= 0 && BrowserBookmarkQuery::containsTerm(plan.entityAlternatives[i], this->title(entry))) {
                value = std::max(value.value_or(title), title);
            }
            if (const int domain = entityMatches[i].nameDirect(slot.domain);
                domain >= 0 &&
                BrowserBookmarkQuery::containsTerm(plan.entityAlternatives[i], this->host(entry))) {
                value = std::max(value.value_or(domain - hostPenalty), domain - hostPenalty);
            }
        }
        if (!value) continue;
        std::optional<int> smallest;
        bool qualifies = true;
        for (auto& alternatives : conceptMatches) {
            std::optional<int> conceptValue;
            for (Matches& alternative : alternatives) {
                if (const int match = alternative.titleDirect(slot.title); match >= 0) {
                    conceptValue = std::max(conceptValue.value_or(match), match);
                }
            }
            if (!conceptValue) qualifies = false;
            if (!qualifies) break;
            smallest = std::min(smallest.value_or(*conceptValue), *conceptValue);
        }
        for (std::size_t i = 0; qualifies && i < termMatches.size(); ++i) {
            const int match = termMatches[i].titleDirect(slot.title);
            qualifies = match >= 0;
            if (qualifies) smallest = std::min(smallest.value_or(match), match);
        }
        if (!qualifies) continue;
        const int score = requiresWords ? std::min(*value + *smallest / planBonusDivisor, planCapWithWords)
                                        : std::min(*value, planCapWithout);
        if (!entersBestThree(rows, score, entry, order)) continue;
        addToBestThree(rows, resultItem(entry, score, reason, SearchMatchConfidence::direct), order);
    }
    return rows;
}

}  // namespace tavrin
