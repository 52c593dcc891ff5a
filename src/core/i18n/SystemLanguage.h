#pragma once
// The desktop's preferred interface language, read from the POSIX locale
// environment in place of a platform list of preferred languages.
//
// Precedence: the first non-empty entry of the colon-separated LANGUAGE list,
// then the first non-empty of LC_ALL, LC_MESSAGES and LANG. A locale name is
// reduced to its language tag: the codeset (".UTF-8") and modifier ("@euro")
// are dropped, "_" becomes "-" and ASCII letters are lower-cased, so
// "en_US.UTF-8" gives "en-us". "C" and "POSIX" (with any codeset) name no
// language at all: they are the untranslated default, which for Lomantis is
// its Chinese source text.
//
// Pure apart from the reader it is given; the reader is called on the
// calling thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// Looks up one environment variable; nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The reader of this process's environment (getenv).
EnvironmentReader processEnvironment();

// The normalised tag of the first preferred language, or nothing when the
// environment names none (unset, empty, "C" or "POSIX").
std::optional<std::string> preferredSystemLanguage(const EnvironmentReader& environment);

// "en-us" for "en_US.UTF-8@euro"; nothing for "C", "POSIX" and empty names.
std::optional<std::string> languageTagFromLocaleName(std::string_view localeName);

// True for a tag that is exactly "en" or begins with "en-" (after normalising).
bool isEnglishLanguageTag(std::string_view tag);

}  // namespace tavrin
