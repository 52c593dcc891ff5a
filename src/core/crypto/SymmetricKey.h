#pragma once
// A 256-bit symmetric key. The bytes are wiped when the key is destroyed or
// overwritten; copies are independent. A value type; any thread.

#include "core/base/Bytes.h"
#include "core/crypto/CryptoError.h"

#include <array>
#include <expected>
#include <optional>

namespace tavrin {

class SymmetricKey {
public:
    static constexpr std::size_t kSize = 32;

    // A new key from the secure random source.
    static std::expected<SymmetricKey, CryptoError> random();
    // Exactly 32 bytes, else nothing.
    static std::optional<SymmetricKey> fromBytes(std::span<const std::uint8_t> bytes);

    SymmetricKey(const SymmetricKey&) = default;
    SymmetricKey& operator=(const SymmetricKey& other);
    ~SymmetricKey();

    std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
    bool operator==(const SymmetricKey& other) const;

private:
    SymmetricKey() = default;
    std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace tavrin
