/*
 * Derives a lower-case language tag from locale variables obtained through a reader function. The
 * LANGUAGE list is tried first, then the single-locale variables, and both routes reduce a name
 * with the same function. Passing the reader in lets a caller supply other values than the process
 * environment.
 */
#include "core/i18n/SystemLanguage.h"

#include <array>
#include <cstdlib>

namespace tavrin {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Treats a variable that is set but empty like an unset one, so the search moves on to the next.
std::optional<std::string> nonEmpty(const EnvironmentReader& environment, std::string_view name) {
    auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// Entries that name no language are skipped: "C::de_DE" gives "de-de".
std::optional<std::string> firstLanguageListEntry(std::string_view list) {
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (auto tag = languageTagFromLocaleName(entry)) return tag;
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace

EnvironmentReader processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // `getenv` needs a terminated string, which a view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::string> languageTagFromLocaleName(std::string_view localeName) {
    // "zh_CN.UTF-8" is cut at index 5 and becomes "zh-cn"; without a separator the whole name is
    // kept. Cutting first lets "C.UTF-8" be recognised as "C".
    const auto end = localeName.find_first_of(".@");
    const std::string_view language = localeName.substr(0, end);
    if (language.empty() || language == "C" || language == "POSIX") return std::nullopt;
    std::string tag;
    tag.reserve(language.size());
    for (char c : language) tag.push_back(c == '_' ? '-' : asciiLower(c));
    return tag;
}

std::optional<std::string> preferredSystemLanguage(const EnvironmentReader& environment) {
    if (auto list = nonEmpty(environment, "LANGUAGE")) {
        // A list without a usable entry does not decide the matter; the locale variables are still
        // consulted.
        if (auto tag = firstLanguageListEntry(*list)) return tag;
    }
    // The first variable that is set decides, as it does for the C library:
    // LC_ALL=C overrides a LANG of en_US.
    static constexpr std::array<std::string_view, 3> localeVariables{"LC_ALL", "LC_MESSAGES", "LANG"};
    for (std::string_view name : localeVariables) {
        if (auto value = nonEmpty(environment, name)) return languageTagFromLocaleName(*value);
    }
    return std::nullopt;
}

bool isEnglishLanguageTag(std::string_view tag) {
    std::string lowered;
    for (char c : tag) lowered.push_back(c == '_' ? '-' : asciiLower(c));
    // The hyphen is part of the prefix so that a longer code such as "eng" is not taken for
    // English.
    return lowered == "en" || lowered.starts_with("en-");
}

}  // namespace tavrin
