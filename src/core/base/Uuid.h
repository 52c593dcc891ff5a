#pragma once
// A 128-bit RFC 4122 identifier. Text form is the 36-character hyphenated
// hexadecimal form; `toString()` gives upper case as the stored records use,
// `toLowerString()` the lower case that secret-store accounts use.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class Uuid {
public:
    Uuid() = default;  // the nil identifier
    explicit Uuid(std::array<std::uint8_t, 16> bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from the system's secure random source.
    static Uuid random();
    // Parses the hyphenated 8-4-4-4-12 form, either case; anything else is nothing.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    std::string toLowerString() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNil() const;

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::Uuid> {
    std::size_t operator()(const tavrin::Uuid& id) const noexcept;
};
