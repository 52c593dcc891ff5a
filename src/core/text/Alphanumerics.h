#pragma once
// "Alphanumeric" as names are split into words: a code point of the general
// categories letter (L*), mark (M*) or number (N*). Everything else
// (spaces, punctuation, symbols, controls, unassigned) separates words.

namespace tavrin {

bool isAlphanumeric(char32_t codePoint);

}  // namespace tavrin
