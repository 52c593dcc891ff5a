#pragma once
// UTF-8 helpers for names that arrive as bytes (Linux file names need not be
// valid UTF-8). Pure; any thread.

#include <string>
#include <string_view>

namespace tavrin {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// A well-formed copy: each maximal invalid subsequence becomes U+FFFD.
// Valid input is returned unchanged. Keep the original bytes for opening the
// file; use this copy only for display and matching.
std::string lossyUtf8(std::string_view bytes);

// True when every byte is below 128.
bool isAsciiBytes(std::string_view bytes);

}  // namespace tavrin
