#include "sources/apps/ApplicationCatalog.h"

#include "core/stores/PersistenceKeys.h"
#include "core/text/NaturalOrder.h"
#include "sources/apps/ApplicationRegistrar_p.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"

#include <algorithm>

namespace tavrin {
namespace {

// User aliases are few; the cache only guards against unbounded growth when
// aliases keep changing during a long session.
constexpr std::size_t maxCachedUserAliases = 4096;
constexpr int nameWinBonus = 20;
constexpr int semanticBaseScore = 520;
constexpr std::string_view sortLocale = "zh_Hans_CN";

SearchResultItem applicationRow(const ApplicationItem& item, const MatchScore& score, std::int64_t value) {
    SearchResultItem row;
    row.id = item.indexedItem.id;
    row.title = item.indexedItem.title;
    row.subtitle = item.folder;
    row.kind = SearchResultKind::application;
    row.reason = score.reason;
    row.url = item.indexedItem.url;
    row.score = value;
    row.confidence = score.confidence;
    return row;
}

bool rowOrder(const SearchResultItem& a, const SearchResultItem& b) {
    if (a.score != b.score) return a.score > b.score;
    return localizedStandardCompare(a.title, b.title, sortLocale) < 0;
}

// Keeps the `limit` best rows in result order. Rows below the score of the
// limit-th row cannot make the cut, so only the rest pay for collation.
std::vector<SearchResultItem> bestRows(std::vector<SearchResultItem> rows, std::size_t limit) {
    if (rows.size() > limit && limit > 0) {
        std::vector<std::int64_t> scores;
        scores.reserve(rows.size());
        for (const auto& row : rows) scores.push_back(row.score);
        std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(limit - 1), scores.end(), std::greater<>());
        const std::int64_t cutoff = scores[limit - 1];
        std::erase_if(rows, [&](const SearchResultItem& row) { return row.score < cutoff; });
    }
    std::stable_sort(rows.begin(), rows.end(), rowOrder);
    if (rows.size() > limit) rows.resize(limit);
    return rows;
}

std::optional<MatchScore> choose(std::optional<MatchScore> name, std::optional<MatchScore> purpose, bool& nameWon) {
    nameWon = name && (!purpose || name->value >= purpose->value);
    if (nameWon) return name;
    return purpose;
}

// The built-in profile match of every identifier for one capability phrase,
// as capabilityMatch would give it, computed once per query: each identifier
// keeps the first matching capability in table order.
std::unordered_map<std::string, MatchScore> capabilityMatchesByProfileKey(const std::optional<std::string>& phrase) {
    std::unordered_map<std::string, MatchScore> matches;
    if (!phrase) return matches;
    for (const auto& [key, profiles] : ApplicationSuggestionCatalog::profilesByBundleIdentifier()) {
        if (auto score = ApplicationSuggestionCatalog::capabilityMatch(phrase, key)) matches.emplace(key, std::move(*score));
    }
    return matches;
}

}  // namespace

ApplicationCatalog::ApplicationCatalog(Options options) : options_(std::move(options)) {
    if (!options_.now) options_.now = [] { return std::chrono::system_clock::now(); };
    if (!options_.persistenceKey) options_.persistenceKey = [](std::string_view id) { return hashedPersistenceKey(id); };
}

ApplicationCatalog::ItemList ApplicationCatalog::scanApplications() {
    std::lock_guard lock(mutex_);
    return scanLocked();
}

void ApplicationCatalog::invalidateCache() {
    std::lock_guard lock(mutex_);
    cachedItems_.reset();
    cachedAt_.reset();
}

ApplicationCatalog::ItemList ApplicationCatalog::scanLocked() {
    const auto now = options_.now();
    if (cachedItems_ && cachedAt_ && (*cachedAt_ > now || now - *cachedAt_ < options_.cacheLifetime)) return cachedItems_;
    ApplicationRegistrar registrar(options_.persistenceKey);
    if (options_.locator) {
        for (const auto& candidate : options_.locator->locateApplications()) registrar.add(candidate);
    }
    cachedItems_ = std::make_shared<const std::vector<ApplicationItem>>(registrar.take());
    cachedAt_ = options_.now();
    return cachedItems_;
}

const std::vector<std::string>* ApplicationCatalog::userAliasesOf(const ApplicationItem& item,
                                                                  const ApplicationAliasDictionary& aliases) const {
    if (aliases.empty()) return nullptr;
    if (const auto found = aliases.find(item.indexedItem.id); found != aliases.end()) return &found->second;
    if (const auto found = aliases.find(item.indexedItem.persistenceKey); found != aliases.end()) return &found->second;
    return nullptr;
}

std::vector<std::string> ApplicationCatalog::userAliasCopy(const ApplicationItem& item,
                                                           const ApplicationAliasDictionary& aliases) const {
    const auto* found = userAliasesOf(item, aliases);
    return found ? *found : std::vector<std::string>{};
}

void ApplicationCatalog::aliasProfilesLocked(std::size_t index, const ApplicationItem& item,
                                             const std::vector<std::string>* userAliases,
                                             std::vector<const AliasProfile*>& profiles) {
    profiles.clear();
    for (const AliasProfile& alias : item.nameAliasProfiles) profiles.push_back(&alias);
    if (userAliases == nullptr) return;
    ResolvedUserAliases& resolved = resolvedUserAliases_[index];
    if (resolved.texts != *userAliases) {
        resolved.texts = *userAliases;
        resolved.profiles.clear();
        for (const std::string& alias : *userAliases) {
            auto& slot = userAliasProfiles_[alias];
            if (!slot) slot = std::make_unique<AliasProfile>(AliasProfile::make(alias));
            resolved.profiles.push_back(slot.get());
        }
    }
    profiles.insert(profiles.end(), resolved.profiles.begin(), resolved.profiles.end());
}

std::vector<std::pair<std::string, std::string>> ApplicationCatalog::installedApplications() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : *scanLocked()) out.emplace_back(item.indexedItem.id, item.indexedItem.title);
    return out;
}

std::unordered_set<std::string> ApplicationCatalog::applicationPersistenceKeys() {
    std::lock_guard lock(mutex_);
    std::unordered_set<std::string> keys;
    for (const auto& item : *scanLocked()) keys.insert(item.indexedItem.persistenceKey);
    return keys;
}

std::vector<SearchResultItem> ApplicationCatalog::search(std::string_view query, const ApplicationAliasDictionary& aliases,
                                                         const PurposeMatches& purposeMatches, std::size_t limit) {
    std::lock_guard lock(mutex_);
    const ItemList items = scanLocked();
    if (userAliasProfiles_.size() > maxCachedUserAliases || userAliasesOf_ != items) {
        // The resolved lists point into the profile cache and follow the list.
        if (userAliasProfiles_.size() > maxCachedUserAliases) userAliasProfiles_.clear();
        userAliasesOf_ = items;
        resolvedUserAliases_.assign(items->size(), {});
    }
    const PreparedSearchQuery prepared = PreparedSearchQuery::make(query);
    const TypoQuery typoQuery = TypoQuery::make(prepared);
    std::optional<std::string> phrase = ApplicationSuggestionCatalog::capabilityQuery(query);
    if (phrase && !ApplicationSuggestionCatalog::allPhraseKeys().contains(*phrase)) phrase.reset();

    const auto capabilities = capabilityMatchesByProfileKey(phrase);

    std::vector<SearchResultItem> rows;
    std::vector<const AliasProfile*> profiles;
    for (std::size_t index = 0; index < items->size(); ++index) {
        const ApplicationItem& item = (*items)[index];
        const std::string& id = item.indexedItem.id;
        aliasProfilesLocked(index, item, userAliasesOf(item, aliases), profiles);
        std::optional<MatchScore> name = nameMatchScore(prepared, typoQuery, item.titleProfile, profiles);
        std::optional<MatchScore> purpose;
        if (const auto found = capabilities.find(item.profileKey); found != capabilities.end()) purpose = found->second;
        if (!purpose && !purposeMatches.empty()) {
            const std::string& key = id.find('/') != std::string::npos ? item.indexedItem.persistenceKey : id;
            if (const auto found = purposeMatches.find(key); found != purposeMatches.end()) purpose = found->second;
        }
        bool nameWon = false;
        const auto winner = choose(std::move(name), std::move(purpose), nameWon);
        if (!winner) continue;
        rows.push_back(applicationRow(item, *winner, winner->value + (nameWon ? nameWinBonus : 0)));
    }
    return bestRows(std::move(rows), limit);
}

int ApplicationCatalog::hintScore(std::string_view hint, std::string_view title, const std::vector<std::string>& names) {
    const SearchTextProfile titleProfile = SearchTextProfile::forName(title);
    const auto forward = nameMatchScore(PreparedSearchQuery::make(hint), titleProfile, names);
    int best = forward ? std::max(forward->value, 0) : 0;
    const SearchTextProfile hintProfile = SearchTextProfile::forName(hint);
    const std::vector<std::string> none;
    auto reverse = [&](std::string_view text) {
        const auto score = nameMatchScore(PreparedSearchQuery::make(text), hintProfile, none);
        if (score) best = std::max(best, score->value);
    };
    reverse(title);
    for (const std::string& name : names) reverse(name);
    return best;
}

std::vector<SearchResultItem> ApplicationCatalog::semanticSuggestions(CloudApplicationCategory category,
                                                                      const std::vector<std::string>& hints,
                                                                      const ApplicationAliasDictionary& aliases, int limit) {
    std::lock_guard lock(mutex_);
    if (limit < 1) return {};
    const ItemList items = scanLocked();
    struct Entry {
        const ApplicationItem* item;
        int hintScore;
    };
    std::vector<Entry> entries;
    for (const ApplicationItem& item : *items) {
        if (!item.categories.contains(category)) continue;
        std::vector<std::string> names = item.nameAliases;
        for (std::string& alias : userAliasCopy(item, aliases)) names.push_back(std::move(alias));
        for (std::string& phrase : ApplicationSuggestionCatalog::capabilityPhrases(item.profileKey)) names.push_back(std::move(phrase));
        int best = 0;
        for (const std::string& hint : hints) best = std::max(best, hintScore(hint, item.indexedItem.title, names));
        entries.push_back({&item, best});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.hintScore > b.hintScore; });
    if (entries.size() > static_cast<std::size_t>(limit)) entries.resize(static_cast<std::size_t>(limit));

    std::string reason = "联网增强：" + std::string(displayName(category)) + "类应用";
    if (!hints.empty()) reason += "，名称提示：" + hints.front();
    std::vector<SearchResultItem> rows;
    for (const Entry& entry : entries) {
        const MatchScore score{0, reason, SearchMatchConfidence::suggestion};
        rows.push_back(applicationRow(*entry.item, score, entry.hintScore + semanticBaseScore));
    }
    return rows;
}

std::vector<OnDeviceApplicationCandidate> ApplicationCatalog::onDeviceCandidates(const ApplicationAliasDictionary& aliases) {
    std::lock_guard lock(mutex_);
    std::vector<OnDeviceApplicationCandidate> candidates;
    for (const ApplicationItem& item : *scanLocked()) {
        std::vector<std::string> names = item.nameAliases;
        for (std::string& alias : userAliasCopy(item, aliases)) names.push_back(std::move(alias));
        const IndexedItem& indexed = item.indexedItem;
        candidates.push_back({indexed.id, indexed.title, indexed.url,
                              ApplicationSuggestionCatalog::semanticDescription(item.profileKey, indexed.title, names)});
    }
    return candidates;
}

}  // namespace tavrin
