#pragma once
// The user's own short names for applications ("wx" for 微信, say), found by
// typing them.
//
// Stored in the user defaults under "applicationAliases.v1" as a data value:
// the compact JSON object {persistence key: [alias, ...]}. Keys are hashed
// persistence keys; values written in clear by older releases are migrated
// at start-up and written back. Every stored list holds aliases that are
// trimmed and width-normalised (case kept), 1 to 80 characters, distinct by
// aliasKey, sorted by code point, at most 20; an empty list is never stored.
//
// A stored value that cannot be decoded counts as no aliases and stays as it
// is until the first change; that change first keeps the old value under
// "applicationAliases.v1.broken", so nothing the user typed is lost.
//
// Main thread only; reads and writes the preferences synchronously. No locks.

#include "core/observation/Observable.h"
#include "core/text/MatchScore.h"
#include "core/preferences/Preferences.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class AliasStore {
public:
    using AliasesByID = std::map<std::string, std::vector<std::string>>;

    static constexpr std::string_view defaultsKey = "applicationAliases.v1";
    static constexpr std::string_view brokenValueKey = "applicationAliases.v1.broken";
    static constexpr std::size_t maxAliasCharacters = 80;
    static constexpr std::size_t maxAliasesPerApplication = 20;
    // Alias matches rank this far below the same match on the name.
    static constexpr int aliasScorePenalty = 30;

    // Reads and migrates the stored value. `defaults` must outlive the store.
    explicit AliasStore(platform::Preferences& defaults);

    // Persistence key -> aliases. Written only by the store; observers hear
    // every change.
    Observable<AliasesByID> aliasesByID;

    // The aliases as typed, cleaned to the stored form: trimmed, width-
    // normalised, empty and over-long ones dropped, the first of each alias
    // key kept, sorted, the 20 smallest kept.
    static std::vector<std::string> normalizedAliases(const std::vector<std::string>& aliases);

    // The application's aliases (current key first, then the legacy one).
    std::vector<std::string> aliases(std::string_view applicationID) const;
    // Replaces the application's aliases (under either key) and saves; an
    // empty result removes its entry.
    void setAliases(const std::vector<std::string>& aliases, std::string_view applicationID);
    // Stored aliases of other applications with the same alias key as one of
    // `proposed`; sorted, without duplicates.
    std::vector<std::string> conflictingAliases(const std::vector<std::string>& proposed,
                                                std::string_view applicationID) const;
    // The best match of `query` on the application's aliases: the matcher's
    // value minus 30, reason "别名匹配：<alias>" (or "可能是别名输入错误：<alias>"
    // for a letters-in-order guess). Ties go to the first alias in order.
    std::optional<MatchScore> aliasMatch(std::string_view applicationID, std::string_view query) const;
    std::size_t totalAliasCount() const;
    // Writes `aliasesByID` to the preferences.
    void save();
    // Forgets every alias and removes the stored value.
    void removeAll();

private:
    void load();

    platform::Preferences& defaults_;
    // An undecodable stored value, kept aside before the first save.
    std::optional<nlohmann::json> unreadableValue_;
};

}  // namespace tavrin
