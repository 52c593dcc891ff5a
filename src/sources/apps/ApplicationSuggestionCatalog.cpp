/*
 * Matches the purpose expressed in a query against the phrases of the built-in application
 * profiles. The query is cleaned, folded and cut down to one phrase, which is then compared for
 * plain equality with the phrases of the profiles that an application id leads to. Equality works
 * only because both sides pass through normalizedPhrase. The lookup tables are built on first use
 * from builtInApplicationProfiles(), and two of them hold pointers into that list, so no set-up
 * call is needed. A separate path joins the profile texts, in their original spelling, into one
 * description of an application.
 */
#include "sources/apps/ApplicationSuggestionCatalog.h"

#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"
#include "sources/apps/AsciiCase.h"
#include "sources/apps/CapabilityPhraseTables.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

namespace tavrin {
namespace {

namespace phrases = capability_phrases;

// The UTF-8 list is split into code points once, on the first call. U16_LENGTH steps over both
// halves of a surrogate pair, so a character outside the basic plane would also be stored whole.
bool isPunctuation(UChar32 c) {
    static const std::set<UChar32> set = [] {
        std::set<UChar32> out;
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(phrases::punctuation);
        for (int32_t i = 0; i < text.length();) {
            const UChar32 c = text.char32At(i);
            out.insert(c);
            i += U16_LENGTH(c);
        }
        return out;
    }();
    return set.contains(c);
}

// Removes at most one entry, the first in list order that fits, so a longer entry must stand
// before its own beginning: with "打开" ahead of "打开一个", the text "打开一个浏览器" would keep "一个".
template <std::size_t N>
bool stripPrefix(std::string& text, const std::array<std::string_view, N>& list) {
    for (const std::string_view entry : list) {
        if (text.starts_with(entry)) {
            text.erase(0, entry.size());
            return true;
        }
    }
    return false;
}

// Here too the first fitting entry wins, so "的软件" must be listed before "软件", or "记笔记的软件" would be
// left as "记笔记的".
template <std::size_t N>
bool stripSuffix(std::string& text, const std::array<std::string_view, N>& list) {
    for (const std::string_view entry : list) {
        if (text.ends_with(entry)) {
            text.erase(text.size() - entry.size());
            return true;
        }
    }
    return false;
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return text.find(w) != std::string_view::npos; });
}

// std::unique removes only neighbouring duplicates, so the sort has to come first. The order is by
// bytes, not by any Chinese collation.
std::vector<std::string> sortedUnique(std::vector<std::string> texts) {
    std::erase_if(texts, [](const std::string& t) { return t.empty(); });
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// Each profile's capabilities with their phrases already normalised, in table
// order, so matching a query compares texts without folding them again.
struct NormalizedCapability {
    // Points into the static profile list, which is const and lives as long as the program.
    const ApplicationCapability* capability;
    std::vector<std::string> phrases;
};

// Keyed by the address of the profile, which works because builtInApplicationProfiles() returns
// the same vector on each call. out[&profile] creates an entry even for a profile without
// capabilities, so the at() in capabilityMatch finds every profile of the list.
const std::unordered_map<const ApplicationProfile*, std::vector<NormalizedCapability>>& normalizedCapabilities() {
    static const auto table = [] {
        std::unordered_map<const ApplicationProfile*, std::vector<NormalizedCapability>> out;
        for (const ApplicationProfile& profile : builtInApplicationProfiles()) {
            auto& list = out[&profile];
            for (const ApplicationCapability& capability : profile.capabilities) {
                NormalizedCapability entry{&capability, {}};
                for (const std::string& phrase : capability.phrases) {
                    entry.phrases.push_back(ApplicationSuggestionCatalog::normalizedPhrase(phrase));
                }
                list.push_back(std::move(entry));
            }
        }
        return out;
    }();
    return table;
}

}  // namespace

std::string ApplicationSuggestionCatalog::normalizedPhrase(std::string_view text) {
    // The fold is valid UTF-8: kept characters are copied as they stand.
    const std::string folded = searchFold(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
    const auto length = static_cast<int32_t>(folded.size());
    std::string out;
    out.reserve(folded.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past the character it reads and yields a negative value for an ill-formed
        // sequence, so the loop advances in either case.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";  // as a lossy reading would have it
            continue;
        }
        if (u_isUWhiteSpace(c) || isPunctuation(c)) continue;
        out.append(folded, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return out;
}

// The words in fileWords decide alone, while a bare "文件" gives way to an application word: "找文件"
// asks for files, "文件管理软件" does not. The text must already be normalised, as the lists are.
bool ApplicationSuggestionCatalog::looksLikeFileRequest(std::string_view normalized) {
    if (containsAny(normalized, phrases::fileWords)) return true;
    return normalized.find("文件") != std::string_view::npos && !containsAny(normalized, phrases::applicationWords);
}

std::optional<std::string> ApplicationSuggestionCatalog::capabilityQuery(std::string_view query) {
    // Asked by more than one source for the same query in a search: the
    // last answer of this thread serves again (a long query costs
    // milliseconds to normalise).
    thread_local std::string lastQuery;
    thread_local std::optional<std::string> lastAnswer;
    // Tells an empty lastQuery that was really asked from the initial state, in which no answer
    // exists yet.
    thread_local bool answered = false;
    if (answered && query == lastQuery) return lastAnswer;
    // An answer of nothing is kept as well. Should this call throw, the previous query and its
    // answer still belong together.
    lastAnswer = capabilityQueryOf(query);
    lastQuery.assign(query);
    answered = true;
    return lastAnswer;
}

// The order of the cuts matters, since each one exposes the next. "推荐能用来修图的软件" loses "推荐", then
// "能", then "的软件"; what remains is "用来修图", and the second pass over the purpose prefixes leaves
// "修图".
std::optional<std::string> ApplicationSuggestionCatalog::capabilityQueryOf(std::string_view query) {
    const std::string phrase = normalizedPhrase(trimmingTrailingPunctuation(query).cleaned);
    if (phrase.empty() || looksLikeFileRequest(phrase)) return std::nullopt;
    // Known phrases must leave before any cutting: "打开网页" is one, yet it starts with the opener
    // "打开" and would shrink to "网页", which no profile lists.
    if (allPhraseKeys().contains(phrase)) return phrase;
    std::string rest = phrase;
    stripPrefix(rest, phrases::requestOpeners);
    stripPrefix(rest, phrases::purposePrefixes);
    stripSuffix(rest, phrases::questionSuffixes);
    stripSuffix(rest, phrases::applicationWordSuffixes);
    stripPrefix(rest, phrases::purposePrefixes);
    // A request made only of filler, such as "推荐软件", is cut down to nothing; the whole phrase is
    // then returned instead of an empty one.
    if (!rest.empty() && graphemeCount(rest) < graphemeCount(phrase)) return rest;
    return phrase;
}

const std::unordered_set<std::string>& ApplicationSuggestionCatalog::allPhraseKeys() {
    static const std::unordered_set<std::string> keys = [] {
        std::unordered_set<std::string> out;
        for (const ApplicationProfile& profile : builtInApplicationProfiles()) {
            for (const ApplicationCapability& capability : profile.capabilities) {
                for (const std::string& phrase : capability.phrases) out.insert(normalizedPhrase(phrase));
            }
        }
        return out;
    }();
    return keys;
}

// One identifier may lead to several profiles: "com.kingsoft.wpsoffice.mac" stands in the rows for
// text, spreadsheets and presentations. Their order here decides which one capabilityMatch tries
// first.
const std::unordered_map<std::string, std::vector<const ApplicationProfile*>>&
ApplicationSuggestionCatalog::profilesByBundleIdentifier() {
    static const auto table = [] {
        std::unordered_map<std::string, std::vector<const ApplicationProfile*>> out;
        for (const ApplicationProfile& profile : builtInApplicationProfiles()) {
            for (const std::string& id : profile.bundleIdentifiers) out[asciiLowercased(id)].push_back(&profile);
        }
        return out;
    }();
    return table;
}

std::vector<const ApplicationProfile*> ApplicationSuggestionCatalog::profiles(std::string_view applicationID) {
    if (applicationID.starts_with("app:")) applicationID.remove_prefix(4);
    const auto& table = profilesByBundleIdentifier();
    const auto found = table.find(asciiLowercased(applicationID));
    return found == table.end() ? std::vector<const ApplicationProfile*>{} : found->second;
}

// The phrase must come from capabilityQuery or normalizedPhrase, as raw text with spaces would not
// compare equal. The first hit in table order supplies the title, and later capabilities with the
// same phrase are not looked at.
std::optional<MatchScore> ApplicationSuggestionCatalog::capabilityMatch(const std::optional<std::string>& capabilityPhrase,
                                                                        std::string_view applicationID) {
    if (!capabilityPhrase) return std::nullopt;
    for (const ApplicationProfile* profile : profiles(applicationID)) {
        for (const NormalizedCapability& capability : normalizedCapabilities().at(profile)) {
            for (const std::string& phrase : capability.phrases) {
                if (phrase == *capabilityPhrase) {
                    return MatchScore{440, "功能相关：" + capability.capability->title, SearchMatchConfidence::suggestion};
                }
            }
        }
    }
    return std::nullopt;
}

// Returns the phrases as the table spells them, unlike the normalised copies that matching uses.
std::vector<std::string> ApplicationSuggestionCatalog::capabilityPhrases(std::string_view applicationID) {
    std::vector<std::string> out;
    for (const ApplicationProfile* profile : profiles(applicationID)) {
        for (const ApplicationCapability& capability : profile->capabilities) {
            out.insert(out.end(), capability.phrases.begin(), capability.phrases.end());
        }
    }
    return sortedUnique(std::move(out));
}

// Sorting the parts means that the name need not come first. It also merges repeats: the category
// "即时通讯" is a phrase of the same profile too, and appears once. An id without a profile gives just
// the name and the extra phrases.
std::string ApplicationSuggestionCatalog::semanticDescription(std::string_view applicationID, std::string_view name,
                                                              const std::vector<std::string>& extraPhrases) {
    std::vector<std::string> parts{std::string(name)};
    for (const ApplicationProfile* profile : profiles(applicationID)) {
        parts.push_back(profile->category);
        parts.push_back(profile->summary);
        parts.push_back(profile->source);
    }
    for (std::string& phrase : capabilityPhrases(applicationID)) parts.push_back(std::move(phrase));
    parts.insert(parts.end(), extraPhrases.begin(), extraPhrases.end());
    std::string joined;
    for (const std::string& part : sortedUnique(std::move(parts))) {
        if (!joined.empty()) joined += "，";
        joined += part;
    }
    return joined;
}

}  // namespace tavrin
