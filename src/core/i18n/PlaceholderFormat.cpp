/*
 * Walks a message format once and splits it into literal text and placeholders. The same scanner
 * serves both public functions: one appends the literals and substituted arguments to a result,
 * the other ignores the literals and counts. Sharing it means that what is counted as a
 * placeholder is exactly what will be substituted. No state outlives a call.
 */
#include "core/i18n/PlaceholderFormat.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tavrin {
namespace {

// One recognised placeholder: `length` bytes of the format, taking argument
// `position` (from 1) or, when `position` is 0, the next one in order.
struct Placeholder {
    std::size_t length = 0;
    std::size_t position = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads "%[n$][l|ll](@|d|i|u)" at the start of `text` (text[0] == '%').
std::optional<Placeholder> parsePlaceholder(std::string_view text) {
    std::size_t i = 1;
    Placeholder placeholder;
    // At most six digits are read, so the number cannot overflow. Digits count only when "$"
    // follows; otherwise `i` stays at 1 and a width such as "%5d" is not recognised.
    std::size_t digitsEnd = i;
    while (digitsEnd < text.size() && isDigit(text[digitsEnd]) && digitsEnd - i < 6) ++digitsEnd;
    if (digitsEnd > i && digitsEnd < text.size() && text[digitsEnd] == '$') {
        std::from_chars(text.data() + i, text.data() + digitsEnd, placeholder.position);
        if (placeholder.position == 0) return std::nullopt;
        i = digitsEnd + 1;
    }
    if (i < text.size() && text[i] == '@') {
        placeholder.length = i + 1;
        return placeholder;
    }
    // "@" has been handled already, so length modifiers lead only to d, i or u: "%lld" gives
    // length 4, while "%l@" and "%llld" are refused.
    std::size_t lengthModifiers = 0;
    while (i < text.size() && text[i] == 'l' && lengthModifiers < 2) {
        ++i;
        ++lengthModifiers;
    }
    if (i < text.size() && (text[i] == 'd' || text[i] == 'i' || text[i] == 'u')) {
        placeholder.length = i + 1;
        return placeholder;
    }
    return std::nullopt;
}

// Calls `onLiteral(text)` and `onPlaceholder(placeholder, source)` in order.
template <typename Literal, typename Found>
void scanFormat(std::string_view format, Literal onLiteral, Found onPlaceholder) {
    std::size_t start = 0;
    std::size_t i = 0;
    while ((i = format.find('%', i)) != std::string_view::npos) {
        onLiteral(format.substr(start, i - start));
        const std::string_view rest = format.substr(i);
        if (rest.size() >= 2 && rest[1] == '%') {
            onLiteral("%");
            i += 2;
        } else if (auto placeholder = parsePlaceholder(rest)) {
            onPlaceholder(*placeholder, rest.substr(0, placeholder->length));
            i += placeholder->length;
        } else {
            // Only the "%" is consumed here. What follows becomes part of the next literal, so a
            // placeholder directly after a stray "%" is still found.
            onLiteral("%");
            i += 1;
        }
        start = i;
    }
    onLiteral(format.substr(start));
}

}  // namespace

std::string formatPlaceholders(std::string_view format, std::span<const std::string> arguments) {
    std::string result;
    result.reserve(format.size() + 16);
    std::size_t nextInOrder = 0;
    scanFormat(
        format, [&](std::string_view literal) { result += literal; },
        [&](const Placeholder& placeholder, std::string_view source) {
            // Positional placeholders do not advance the in-order counter: with arguments a and b,
            // "%2$@ %@ %@" gives "b a b".
            const std::size_t index = placeholder.position == 0 ? nextInOrder++ : placeholder.position - 1;
            if (index < arguments.size()) {
                result += arguments[index];
            } else {
                result += source;
            }
        });
    return result;
}

std::size_t requiredArgumentCount(std::string_view format) {
    std::size_t inOrder = 0;
    std::size_t highestPosition = 0;
    scanFormat(
        format, [](std::string_view) {},
        [&](const Placeholder& placeholder, std::string_view) {
            if (placeholder.position == 0) {
                ++inOrder;
            } else {
                highestPosition = std::max(highestPosition, placeholder.position);
            }
        });
    // Both kinds draw on the same arguments, so the counts are not added: "%@ %3$@" needs 3, not
    // 4.
    return std::max(inOrder, highestPosition);
}

}  // namespace tavrin
