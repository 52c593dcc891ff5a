#pragma once
// Whether the first bytes of a file read as text, whatever its name says:
// the one test by which the preview decides to show a file as text and the
// file-type check decides that a file named like text (a ".csv", a ".txt")
// holds text after all, so that a program or random bytes under such a name
// are not called text by either.
//
// The bytes are text when, of the first `probeBytes`:
//   - after a UTF-16 byte-order mark (either order), the 16-bit units, or
//     otherwise the bytes, hold no NUL; bytes with a NUL are text only where
//     they read as UTF-16 without its mark, as the text decoder finds it;
//   - control characters that no text holds (all below U+0020 but tab, line
//     ends, form feed, backspace and escape, and U+007F) make at most one
//     character in a hundred (characters counted as UTF-8 would count them:
//     bytes that are not continuation bytes).
// An empty head is text (an empty file). Pure; any thread.

#include <cstddef>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t textProbeBytes = 8 * 1024;

bool bytesReadAsText(std::string_view head);

}  // namespace tavrin
