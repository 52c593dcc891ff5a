/*
 * Parses a desktop entry file and answers typed lookups on its main group. parse() checks the
 * lines in order, stops at the first error with its line number, and stores values still escaped.
 * The lookups go through raw() and decode on demand, so a list can be split before its escapes are
 * resolved. Localised lookups try the locale's candidates in order, then the plain key.
 */
#include "platform/linux/xdg/DesktopEntry.h"

#include "core/text/Utf8.h"

#include <set>

namespace tavrin::platform {
namespace {

constexpr std::string_view entryGroup = "Desktop Entry";

std::string_view trim(std::string_view text) {
    // Including the carriage return makes files with CRLF line ends parse like the others.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Key names are A-Za-z0-9- with an optional "[locale]" of printable ASCII.
bool isValidKey(std::string_view key) {
    const auto bracket = key.find('[');
    const std::string_view name = key.substr(0, bracket);
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    if (bracket == std::string_view::npos) return true;
    const std::string_view locale = key.substr(bracket + 1);
    // Here locale still has its closing bracket: "Name[de]" leaves "de]", and "Name[]" leaves "]",
    // which is too short and refused.
    if (locale.size() < 2 || locale.back() != ']') return false;
    for (const char c : locale.substr(0, locale.size() - 1)) {
        if (c <= ' ' || c > '~' || c == '[' || c == ']') return false;
    }
    return true;
}

std::vector<std::string_view> splitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        // Blank lines are kept so that parse() counts correctly. The pieces are views into the
        // input, which must outlive them; a final newline adds no empty line.
        lines.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace

std::expected<DesktopEntry, DesktopEntryError> DesktopEntry::parse(std::string_view bytes) {
    using Kind = DesktopEntryError::Kind;
    DesktopEntry entry;
    std::set<std::string, std::less<>> groups;
    bool inEntryGroup = false;
    bool seenGroup = false;
    std::size_t number = 0;
    for (const std::string_view rawLine : splitLines(bytes)) {
        ++number;
        const std::string_view line = trim(rawLine);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) return std::unexpected(DesktopEntryError{Kind::malformedLine, number});
            const std::string_view name = line.substr(1, line.size() - 2);
            // The main group has to come first; other groups may follow it, each name once.
            if (!seenGroup && name != entryGroup) return std::unexpected(DesktopEntryError{Kind::missingGroup, number});
            if (!groups.emplace(name).second) return std::unexpected(DesktopEntryError{Kind::duplicateGroup, number});
            seenGroup = true;
            inEntryGroup = name == entryGroup;
            continue;
        }
        if (!seenGroup) return std::unexpected(DesktopEntryError{Kind::missingGroup, number});
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return std::unexpected(DesktopEntryError{Kind::malformedLine, number});
        const std::string_view key = trim(line.substr(0, equals));
        if (!isValidKey(key)) return std::unexpected(DesktopEntryError{Kind::malformedLine, number});
        // Lines of other groups have had their syntax checked by now, but their values are neither
        // checked for UTF-8 nor stored.
        if (!inEntryGroup) continue;
        const std::string_view value = trim(line.substr(equals + 1));
        if (!isValidUtf8(value)) return std::unexpected(DesktopEntryError{Kind::notUtf8, number});
        // emplace() does not overwrite, so when a key is repeated the first value wins.
        entry.values_.emplace(std::string(key), std::string(value));
    }
    // An empty file, or one with just comments, has no line to blame and reports 0.
    if (!seenGroup) return std::unexpected(DesktopEntryError{Kind::missingGroup, 0});
    return entry;
}

std::optional<std::string_view> DesktopEntry::raw(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // The view points into this entry's own storage and must not outlive it.
    return std::string_view(found->second);
}

std::optional<std::string> DesktopEntry::string(std::string_view key) const {
    const auto value = raw(key);
    if (!value) return std::nullopt;
    return unescapeDesktopString(*value);
}

std::optional<std::string> DesktopEntry::translation(std::string_view key, std::string_view locale) const {
    return string(std::string(key) + "[" + std::string(locale) + "]");
}

std::optional<std::string> DesktopEntry::localeString(std::string_view key, const LocaleNames& locale) const {
    for (const std::string& candidate : locale.candidates()) {
        // Tests presence, not content: a translation that is present but empty is returned and
        // hides the plain value.
        if (auto value = translation(key, candidate)) return value;
    }
    return string(key);
}

std::vector<std::string> DesktopEntry::stringList(std::string_view key) const {
    const auto value = raw(key);
    return value ? splitDesktopList(*value) : std::vector<std::string>{};
}

std::vector<std::string> DesktopEntry::localeStringList(std::string_view key, const LocaleNames& locale) const {
    for (const std::string& candidate : locale.candidates()) {
        // Splits the raw text, not translation()'s result, which is already unescaped.
        // splitDesktopList() unescapes each item itself, and a second pass would turn an escaped
        // backslash followed by "s" into a space.
        if (const auto value = raw(std::string(key) + "[" + candidate + "]")) return splitDesktopList(*value);
    }
    return stringList(key);
}

std::optional<bool> DesktopEntry::boolean(std::string_view key) const {
    const auto value = raw(key);
    // A missing key equals neither word, so it gives nullopt just like other spellings such as "1"
    // or "True".
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

std::string unescapeDesktopString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i]);
            continue;
        }
        switch (raw[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            // Unknown escapes keep their backslash, so no text is lost: "a\sb\q" becomes "a b\q".
            default: out.push_back('\\'); out.push_back(raw[i]); break;
        }
    }
    return out;
}

std::vector<std::string> splitDesktopList(std::string_view raw) {
    std::vector<std::string> items;
    std::string current;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // An escaped semicolon is resolved here because unescapeDesktopString() does not know it.
        // "one\;two;three;" gives "one;two" and "three".
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
            current.push_back(';');
            ++i;
        } else if (raw[i] == ';') {
            // Empty items are dropped, so doubled or leading semicolons add nothing.
            if (!current.empty()) items.push_back(unescapeDesktopString(current));
            current.clear();
        } else {
            current.push_back(raw[i]);
        }
    }
    // The last item needs no closing semicolon.
    if (!current.empty()) items.push_back(unescapeDesktopString(current));
    return items;
}

}  // namespace tavrin::platform
