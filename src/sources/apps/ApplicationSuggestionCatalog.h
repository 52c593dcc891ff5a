#pragma once
// Built-in knowledge of what well-known applications are for, so that a
// query describing a purpose ("帮我找一个记笔记的软件") finds the installed
// applications that serve it.
//
//   normalizedPhrase     folded text without white space and punctuation
//   capabilityQuery      the capability phrase of a query: normalised, then
//                        stripped of one request opener, purpose prefix,
//                        question suffix, application word and purpose prefix
//                        (unless it already is a known phrase); nothing for
//                        an empty query or one that asks for files
//   capabilityMatch      440 "功能相关：<capability>" (suggestion) when one of
//                        the application's profiles has the phrase
//   capabilityPhrases    all phrases of an application's profiles, sorted
//   semanticDescription  name, profile texts and phrases joined by "，"
//
// Application ids are catalog ids ("app:" + bundle identifier) or bare
// bundle identifiers; profiles are found by the identifier lower-cased (the
// "app:" prefix is only dropped in lower case).
//
// Static, synchronous, never fails; the tables are built once thread-safely,
// so every function may be called from any thread.

#include "core/text/MatchScore.h"
#include "sources/apps/ApplicationProfile.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrin {

class ApplicationSuggestionCatalog {
public:
    ApplicationSuggestionCatalog() = delete;

    static std::string normalizedPhrase(std::string_view text);
    static std::optional<std::string> capabilityQuery(std::string_view query);
    static bool looksLikeFileRequest(std::string_view normalized);
    static const std::unordered_set<std::string>& allPhraseKeys();
    static std::optional<MatchScore> capabilityMatch(const std::optional<std::string>& capabilityPhrase,
                                                     std::string_view applicationID);
    static std::vector<std::string> capabilityPhrases(std::string_view applicationID);
    static std::string semanticDescription(std::string_view applicationID, std::string_view name,
                                           const std::vector<std::string>& extraPhrases);

    // Lower-cased bundle identifier -> the profiles naming it, in table order.
    static const std::unordered_map<std::string, std::vector<const ApplicationProfile*>>& profilesByBundleIdentifier();
    // The profiles of an application id (see above); empty when none.
    static std::vector<const ApplicationProfile*> profiles(std::string_view applicationID);

private:
    static std::optional<std::string> capabilityQueryOf(std::string_view query);
};

}  // namespace tavrin
