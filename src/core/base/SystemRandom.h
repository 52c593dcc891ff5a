#pragma once
// Fills a buffer from the kernel's cryptographically secure generator
// (getrandom(2), which blocks only until the pool is first seeded at boot).
// It needs no set-up, so identifiers and temporary names made on the way to
// the first frame do not start OpenSSL's own generator. Any thread.

#include <cstdint>
#include <span>

namespace tavrin {

// False when the kernel refuses (no getrandom, or a failure other than an
// interrupted call); the buffer's content is then unspecified.
bool fillFromSystemRandom(std::span<std::uint8_t> out);

}  // namespace tavrin
