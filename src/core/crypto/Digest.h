#pragma once
// SHA-256 and HMAC-SHA256 (OpenSSL 3). Pure functions, any thread, no
// allocation beyond OpenSSL's own. They cannot fail on valid arguments; an
// OpenSSL failure here means a broken installation and aborts the process.

#include "core/base/Bytes.h"

#include <array>
#include <memory>
#include <optional>

namespace tavrin {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 sha256(std::span<const std::uint8_t> data);
Digest256 hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

// HMAC-SHA256 under one key (or plain SHA-256 without one) for many short
// messages, e.g. one per name of a directory scan: the key's padded blocks
// are hashed once when it is made, so a message costs its own compressions
// and the outer one, with no allocation and no algorithm look-up (a
// 30-byte message: two compressions instead of four, and none of the two
// contexts hmacSha256 makes). Calls may run at once on any threads: each
// copies the prepared states to its own stack.
class RepeatedDigest256 {
public:
    explicit RepeatedDigest256(std::optional<std::span<const std::uint8_t>> hmacKey);
    ~RepeatedDigest256();
    RepeatedDigest256(const RepeatedDigest256&) = delete;
    RepeatedDigest256& operator=(const RepeatedDigest256&) = delete;

    // hmacSha256(key, data) with a key, sha256(data) without.
    Digest256 operator()(std::span<const std::uint8_t> data) const;

private:
    struct States;
    std::unique_ptr<States> states_;
};

}  // namespace tavrin
