/*
 * Collects language tags from locale variables in order of preference. Every entry passes through
 * append, which normalizes it and drops unusable or repeated ones.
 */
#include "core/websearch/PreferredLanguages.h"

#include <algorithm>
#include <cstdlib>

namespace tavrin {
namespace {

std::optional<std::string> languageTag(std::string_view locale) {
    // The suffix goes first so that "C.UTF-8" is recognized as "C" and skipped.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

void append(std::vector<std::string>& languages, std::string_view locale) {
    const auto tag = languageTag(locale);
    if (tag && std::find(languages.begin(), languages.end(), *tag) == languages.end()) languages.push_back(*tag);
}

}  // namespace

std::optional<std::string> processEnvironment(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise. A variable set to
    // nothing gives an empty string, not nullopt.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup) {
    std::vector<std::string> languages;
    if (const auto list = lookup("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            append(languages, rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = lookup(name);
        if (value && !value->empty()) {
            append(languages, *value);
            // The first non-empty variable decides even when it adds no tag: with LC_ALL=C,
            // LANG=de_DE is not consulted.
            break;
        }
    }
    return languages;
}

}  // namespace tavrin
