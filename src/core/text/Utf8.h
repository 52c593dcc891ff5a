#pragma once
// UTF-8 helpers for names that arrive as bytes (Linux file names need not be
// valid UTF-8). Pure; any thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The position of the first byte above ASCII at or after `from` (the size of
// `bytes` when there is none). Runs of ASCII, most of any text, are passed
// eight bytes at a time.
inline std::size_t nextNonAscii(std::string_view bytes, std::size_t from) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = from;
    while (n - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t high = word & 0x8080808080808080ull;
        if (high != 0) return i + (static_cast<std::size_t>(__builtin_ctzll(high)) >> 3);
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace tavrin
