#pragma once
// Search folding: the one comparison form of names and queries, insensitive
// to case, diacritics and character width (rules of the zh_Hans_CN locale,
// which has no special case mappings).
//
// Steps, all ICU:
//   1. width: every character with a <wide> or <narrow> compatibility
//      decomposition takes that decomposition ("ＡＢＣ１" -> "ABC1",
//      U+3000 -> " ", "ｶﾞ" -> "ガ")
//   2. canonical decomposition (NFD)
//   3. combining marks that are diacritics go ("é" -> "e", "ガ" -> "カ");
//      marks that are not diacritics (e.g. Indic vowel signs) stay
//   4. full case folding ("Straße" -> "strasse")
//   5. canonical composition (NFC)
// Pure ASCII skips ICU and is only lower-cased; a text whose characters
// each fold the same alone as beside any other (most accented Latin, Greek,
// Cyrillic, kana, full-width forms) is folded from a table of those
// characters' folds, made once per character (see SearchFolding.cpp).
//
// Does not trim and does not remove spaces. Pure; any thread. Input that is
// not valid UTF-8 is read lossily (U+FFFD), never rejected.

#include <string>
#include <string_view>

namespace tavrin {

std::string searchFold(std::string_view text);

// The same fold, always through the rules of all five steps over the whole
// text (what the character table must agree with; tests).
std::string searchFoldByRules(std::string_view text);

// True when folding `text` only lower-cases its ASCII letters, byte for
// byte (ASCII and CJK unified ideographs): the fold of a prefix of `text`
// is then the same prefix of its fold.
bool foldsByteForByte(std::string_view text);

}  // namespace tavrin
