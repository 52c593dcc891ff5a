#pragma once
// Our own substitution of text arguments into a message format. No printf is
// involved, and nothing depends on the process locale.
//
// Placeholders: "%@" takes the next argument in order; "%n$@" takes argument
// n (from 1) wherever it stands, so a translation may reorder its pieces;
// "%d", "%ld", "%lld", "%i", "%u", "%lu" and their "%n$" forms insert the
// argument the same way (arguments are always text; numbers are turned into
// text first with `numberText`). "%%" is one "%". Anything else after "%" is
// kept literally. An inserted argument is never scanned again, so an argument
// holding "%@" shows it as typed. A placeholder without an argument (too few
// arguments, index 0 or out of range) stays in the result as written, so the
// mistake is visible instead of silently dropping text. Pure.

#include <charconv>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace tavrin {

std::string formatPlaceholders(std::string_view format, std::span<const std::string> arguments);

// How many arguments the format consumes: the larger of its number of
// in-order placeholders and its highest positional index.
std::size_t requiredArgumentCount(std::string_view format);

// Locale-independent number text: no grouping, "." as the decimal point,
// the shortest form that reads back as the same value ("2.5", "60").
template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, bool>)
std::string numberText(Number value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

}  // namespace tavrin
