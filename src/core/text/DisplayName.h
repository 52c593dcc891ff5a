#pragma once
// Names of real things (desktop entry names, file names, bookmark titles)
// come from other people's files; drawn as they are, a line feed breaks a
// row, control characters show as boxes and a right-to-left override
// reorders the text ("\u202Etxt.exe" reads "exe.txt") and what follows it.
//
// `displayName` gives the one-line form to draw: invalid UTF-8 becomes
// U+FFFD; every control character (C0, DEL, C1) and the line and paragraph
// separators become a space; the bidirectional embeddings, overrides and
// isolates (U+202A-U+202E, U+2066-U+2069) are removed; the result is
// wrapped (unless empty) in FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE, so its
// direction is its own and never reorders the text around it.
// `spokenName` is the same without the isolate marks, for screen readers
// and tooltips. Pure; any thread.

#include <string>
#include <string_view>

namespace tavrin {

std::string displayName(std::string_view name);
std::string spokenName(std::string_view name);

}  // namespace tavrin
