#pragma once
// One parsed desktop entry: the keys of its "[Desktop Entry]" group, read by
// the Desktop Entry rules.
//
//   - Lines are "Key=Value" or "Key[locale]=Value"; blank lines and lines
//     starting with "#" are comments; white space around "=" is ignored.
//   - The first group must be "[Desktop Entry]"; other groups (actions) are
//     skipped. A key repeated inside the group keeps its first value.
//   - Values of type string and localestring decode the escapes \s \n \t \r
//     and \\; list values split on ";" and keep "\;" as a literal ";".
//   - The group must be valid UTF-8; anything else is a broken file.
//
// `parse` never throws and never reads past its input; a broken file comes
// back as a DesktopEntryError with the line at fault. Pure; any thread.

#include "platform/linux/xdg/DesktopEntryError.h"
#include "platform/linux/xdg/LocaleNames.h"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

class DesktopEntry {
public:
    static std::expected<DesktopEntry, DesktopEntryError> parse(std::string_view bytes);

    // The raw (still escaped) value stored under `key`, which may carry a
    // "[locale]" suffix.
    std::optional<std::string_view> raw(std::string_view key) const;

    // A string value with its escapes decoded.
    std::optional<std::string> string(std::string_view key) const;
    // The best translation of `key` for `locale` (lang_COUNTRY@MOD,
    // lang_COUNTRY, lang@MOD, lang, then the untranslated key).
    std::optional<std::string> localeString(std::string_view key, const LocaleNames& locale) const;
    // The translation stored exactly under `key[locale]`, without fallback.
    std::optional<std::string> translation(std::string_view key, std::string_view locale) const;
    // A ";"-separated list; empty items are dropped.
    std::vector<std::string> stringList(std::string_view key) const;
    std::vector<std::string> localeStringList(std::string_view key, const LocaleNames& locale) const;
    // "true" or "false"; anything else (or nothing) is nothing.
    std::optional<bool> boolean(std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
};

// Decodes the string escapes \s \n \t \r \\ ; an unknown escape keeps both
// characters.
std::string unescapeDesktopString(std::string_view raw);
// Splits a raw list value on unescaped ";", decoding each item.
std::vector<std::string> splitDesktopList(std::string_view raw);

}  // namespace tavrin::platform
