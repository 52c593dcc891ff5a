/*
 * Keeps application aliases in memory under hashed persistence keys and mirrors them to the
 * preferences as one JSON object. The constructor loads, cleans and migrates the stored value;
 * after that, lookups read the in-memory map, while setAliases changes it and then has save encode
 * the whole map. A value that does not decode waits in unreadableValue_ until save or removeAll
 * moves it to its own key. Aliases count as the same when their aliasKey is equal, not their text.
 */
#include "core/stores/AliasStore.h"

#include "core/query/AliasKey.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"
#include "core/text/Utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

namespace tavrin {
namespace {

constexpr std::string_view kDirectReason = "别名匹配：";
constexpr std::string_view kSuggestionReason = "可能是别名输入错误：";

// White space and newlines: space separators, line and paragraph
// separators, and the control characters tab to carriage return and NEL.
bool isWhitespaceOrNewline(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Returns a view into `text`, which must outlive it. For " wx\n" begin stops at 1 and end at 3,
// giving "wx"; white space alone gives an empty view. An ill-formed byte counts as text and stops
// the trimming.
std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// All or nothing: one list or alias of the wrong type rejects the whole value, so that load keeps
// it aside instead of losing part of it.
std::optional<AliasStore::AliasesByID> decodeAliases(const Bytes& bytes) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    AliasStore::AliasesByID stored;
    for (auto& [key, list] : json.items()) {
        if (!list.is_array()) return std::nullopt;
        auto& aliases = stored[key];
        for (const auto& alias : list) {
            if (!alias.is_string()) return std::nullopt;
            aliases.push_back(alias.get<std::string>());
        }
    }
    return stored;
}

void sortAndRemoveDuplicates(std::vector<std::string>& list) {
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

AliasStore::AliasStore(platform::Preferences& defaults) : defaults_(defaults) { load(); }

std::vector<std::string> AliasStore::normalizedAliases(const std::vector<std::string>& aliases) {
    std::vector<std::string> kept;
    std::set<std::string> keys;
    for (const auto& typed : aliases) {
        // Aliases are shown and stored as text: bytes that are not UTF-8
        // become U+FFFD rather than making the whole value unencodable.
        std::string alias = halfwidthNormalized(trimmed(lossyUtf8(typed)));
        if (alias.empty() || graphemeCount(alias) > maxAliasCharacters) continue;
        // Runs before the sort, so of two spellings with one key the first typed stays.
        if (!keys.insert(aliasKey(alias)).second) continue;
        kept.push_back(std::move(alias));
    }
    std::ranges::sort(kept);
    // Cut after sorting: of 25 aliases the 5 last by code point go, not the 5 last typed.
    if (kept.size() > maxAliasesPerApplication) kept.resize(maxAliasesPerApplication);
    return kept;
}

void AliasStore::load() {
    auto raw = defaults_.value(defaultsKey);
    if (!raw) return;
    auto bytes = defaults_.data(defaultsKey);
    auto stored = bytes ? decodeAliases(*bytes) : std::nullopt;
    if (!stored) {
        unreadableValue_ = std::move(*raw);
        return;
    }
    // Keys in ascending order; an alias belongs to the first application
    // that claims it in this pass.
    AliasesByID migrated;
    std::set<std::string> claimedKeys;
    bool foundClearKey = false;
    for (const auto& [key, list] : *stored) {
        foundClearKey = foundClearKey || !isHashedPersistenceKey(key);
        std::vector<std::string> unclaimed;
        for (auto& alias : normalizedAliases(list)) {
            // Claims span all applications. A clear key such as "/opt/a" sorts before "hmac:" and
            // "sha256:", so it wins an alias that a hashed key also lists.
            if (claimedKeys.insert(aliasKey(alias)).second) unclaimed.push_back(std::move(alias));
        }
        if (unclaimed.empty()) continue;
        // Only a clear key is hashed here. A legacy "sha256:" key stays as it is, and moves to the
        // current form when setAliases next replaces its list.
        auto& target = migrated[hashedPersistenceKey(key)];
        target.insert(target.end(), unclaimed.begin(), unclaimed.end());
        // A clear key and its hashed form can end in the same entry, so the joined list needs
        // sorting again.
        sortAndRemoveDuplicates(target);
    }
    const bool changed = foundClearKey || migrated != *stored;
    aliasesByID.set(std::move(migrated));
    if (changed) save();
}

std::vector<std::string> AliasStore::aliases(std::string_view applicationID) const {
    const auto& all = aliasesByID.get();
    for (const auto& key : persistenceKeyCandidates(applicationID)) {
        if (auto found = all.find(key); found != all.end()) return found->second;
    }
    return {};
}

void AliasStore::setAliases(const std::vector<std::string>& aliases, std::string_view applicationID) {
    auto list = normalizedAliases(aliases);
    const auto candidates = persistenceKeyCandidates(applicationID);
    aliasesByID.mutate([&](AliasesByID& all) {
        // Both forms go, so that no legacy entry is left beside the new one, which is stored under
        // the current form.
        for (const auto& key : candidates) all.erase(key);
        if (!list.empty()) all[candidates.front()] = std::move(list);
    });
    save();
}

std::vector<std::string> AliasStore::conflictingAliases(const std::vector<std::string>& proposed,
                                                        std::string_view applicationID) const {
    const auto ownKeys = persistenceKeyCandidates(applicationID);
    std::set<std::string> wanted;
    for (const auto& alias : proposed) {
        if (auto key = aliasKey(alias); !key.empty()) wanted.insert(std::move(key));
    }
    if (wanted.empty()) return {};
    std::set<std::string> conflicts;
    for (const auto& [key, list] : aliasesByID.get()) {
        // Skips the application's own entries in either form, so that keeping an alias is no
        // conflict.
        if (std::ranges::find(ownKeys, key) != ownKeys.end()) continue;
        for (const auto& alias : list) {
            if (wanted.contains(aliasKey(alias))) conflicts.insert(alias);
        }
    }
    return {conflicts.begin(), conflicts.end()};
}

std::optional<MatchScore> AliasStore::aliasMatch(std::string_view applicationID, std::string_view query) const {
    const auto prepared = PreparedSearchQuery::make(query);
    std::optional<MatchScore> best;
    for (const auto& alias : aliases(applicationID)) {
        auto score = matchScore(prepared, SearchTextProfile::forName(alias));
        if (!score) continue;
        const auto reason = score->confidence == SearchMatchConfidence::direct ? kDirectReason : kSuggestionReason;
        MatchScore candidate{score->value - aliasScorePenalty, std::string(reason) + alias, score->confidence};
        // Strictly greater, so a tie keeps the earlier alias. Confidence plays no part: a direct
        // match of 100 becomes 70 and loses to a guess left with 75.
        if (!best || candidate.value > best->value) best = std::move(candidate);
    }
    return best;
}

std::size_t AliasStore::totalAliasCount() const {
    std::size_t total = 0;
    for (const auto& [key, list] : aliasesByID.get()) total += list.size();
    return total;
}

void AliasStore::save() {
    std::string encoded;
    try {
        // Encoded before the preferences are touched: dump throws on text that is not UTF-8, and
        // unreadableValue_ is then still held for a later save.
        encoded = nlohmann::json(aliasesByID.get()).dump();
    } catch (const nlohmann::json::exception&) {
        return;  // leaves the stored value as it was
    }
    // Must come before setData overwrites the undecodable value. The reset keeps later saves from
    // writing it again.
    if (unreadableValue_) {
        defaults_.setValue(brokenValueKey, std::move(*unreadableValue_));
        unreadableValue_.reset();
    }
    defaults_.setData(defaultsKey, bytesOf(encoded));
}

void AliasStore::removeAll() {
    // An undecodable value read at launch is still kept aside, as a save would.
    if (unreadableValue_) {
        defaults_.setValue(brokenValueKey, std::move(*unreadableValue_));
        unreadableValue_.reset();
    }
    aliasesByID.set({});
    defaults_.remove(defaultsKey);
}

}  // namespace tavrin
