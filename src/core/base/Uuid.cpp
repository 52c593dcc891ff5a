/*
 * Creates, parses, prints and hashes 16-byte identifiers. Both text forms share one formatter and
 * differ only in the digit table passed to it. Parsing walks the same hyphenated layout, so
 * printed text reads back to the same bytes.
 */
#include "core/base/Uuid.h"

#include "core/base/SystemRandom.h"

#include <stdexcept>

namespace tavrin {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string format(const std::array<std::uint8_t, 16>& b, const char* digits) {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Hyphens go in front of bytes 4, 6, 8 and 10: 32 digits plus 4 hyphens make the 36
        // characters reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 0xF]);
    }
    return out;
}

}  // namespace

// From the kernel's generator: the palette makes identifiers from its
// first show on (see SystemRandom.h).
Uuid Uuid::random() {
    std::array<std::uint8_t, 16> b{};
    if (!fillFromSystemRandom(b)) throw std::runtime_error("secure random source unavailable");
    // Fixes the version nibble to 4 and the top two bits of byte 8 to binary 10: 0xFF becomes 0x4F
    // here and 0xBF below. The other 122 bits stay random.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return Uuid(b);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // The fixed length keeps i + 1 in range, as the last pair starts at 34. A hyphen inside a
        // pair yields -1 and is refused.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(b);
}

std::string Uuid::toString() const { return format(bytes_, "0123456789ABCDEF"); }
std::string Uuid::toLowerString() const { return format(bytes_, "0123456789abcdef"); }

bool Uuid::isNil() const {
    for (auto v : bytes_) {
        if (v != 0) return false;
    }
    return true;
}

}  // namespace tavrin

std::size_t std::hash<tavrin::Uuid>::operator()(const tavrin::Uuid& id) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto v : id.bytes()) h = (h ^ v) * 1099511628211ull;
    return h;
}
