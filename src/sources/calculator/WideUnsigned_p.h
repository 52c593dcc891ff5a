#pragma once
// A 256-bit unsigned integer with only the operations exact decimal
// arithmetic needs: the full product of two 38-digit mantissas, a 77-digit
// dividend divided by a 38-digit divisor, and division by powers of ten.
// Private to the calculator library.

#include <array>
#include <cstdint>

namespace tavrin::detail {

using u128 = unsigned __int128;

struct WideUnsigned {
    std::array<std::uint64_t, 4> limb{};  // little-endian

    static constexpr WideUnsigned from(u128 value) {
        WideUnsigned w;
        w.limb[0] = static_cast<std::uint64_t>(value);
        w.limb[1] = static_cast<std::uint64_t>(value >> 64);
        return w;
    }
    constexpr bool isZero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
    constexpr bool fitsU128() const { return (limb[2] | limb[3]) == 0; }
    constexpr u128 low128() const { return (static_cast<u128>(limb[1]) << 64) | limb[0]; }
    constexpr bool bit(int i) const { return (limb[i / 64] >> (i % 64)) & 1U; }
    constexpr void setBit(int i) { limb[i / 64] |= std::uint64_t{1} << (i % 64); }
    constexpr int bitLength() const {
        for (int i = 3; i >= 0; --i) {
            if (limb[i] != 0) return i * 64 + 64 - __builtin_clzll(limb[i]);
        }
        return 0;
    }
    friend constexpr bool operator==(const WideUnsigned&, const WideUnsigned&) = default;
    friend constexpr int compare(const WideUnsigned& a, const WideUnsigned& b) {
        for (int i = 3; i >= 0; --i) {
            if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
        }
        return 0;
    }
};

// a + b and a - b (a >= b); callers guarantee there is no overflow.
constexpr WideUnsigned add(const WideUnsigned& a, const WideUnsigned& b) {
    WideUnsigned r;
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 s = static_cast<u128>(a.limb[i]) + b.limb[i] + carry;
        r.limb[i] = static_cast<std::uint64_t>(s);
        carry = s >> 64;
    }
    return r;
}

constexpr WideUnsigned subtract(const WideUnsigned& a, const WideUnsigned& b) {
    WideUnsigned r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t d = a.limb[i] - b.limb[i] - borrow;
        borrow = (a.limb[i] < b.limb[i] || (a.limb[i] == b.limb[i] && borrow)) ? 1 : 0;
        r.limb[i] = d;
    }
    return r;
}

// The product truncated to 256 bits; callers guarantee it fits.
constexpr WideUnsigned multiply(const WideUnsigned& a, const WideUnsigned& b) {
    WideUnsigned r;
    for (int i = 0; i < 4; ++i) {
        if (a.limb[i] == 0) continue;
        u128 carry = 0;
        for (int j = 0; i + j < 4; ++j) {
            const u128 p = static_cast<u128>(a.limb[i]) * b.limb[j] + r.limb[i + j] + carry;
            r.limb[i + j] = static_cast<std::uint64_t>(p);
            carry = p >> 64;
        }
    }
    return r;
}

// Divides in place by a 64-bit divisor and returns the remainder.
constexpr std::uint64_t divideSmall(WideUnsigned& a, std::uint64_t divisor) {
    u128 rest = 0;
    for (int i = 3; i >= 0; --i) {
        const u128 cur = (rest << 64) | a.limb[i];
        a.limb[i] = static_cast<std::uint64_t>(cur / divisor);
        rest = cur % divisor;
    }
    return static_cast<std::uint64_t>(rest);
}

// Schoolbook binary long division by a 128-bit divisor (at most 256 steps).
constexpr WideUnsigned divide(const WideUnsigned& a, u128 divisor, u128& remainder) {
    WideUnsigned q;
    u128 rest = 0;
    for (int i = a.bitLength() - 1; i >= 0; --i) {
        const bool carry = (rest >> 127) != 0;
        rest = (rest << 1) | (a.bit(i) ? 1U : 0U);
        if (carry || rest >= divisor) {
            rest -= divisor;  // wraps back into range when carry was set
            q.setBit(i);
        }
    }
    remainder = rest;
    return q;
}

// Powers of ten that fit in 256 bits: 10^0 ... 10^77.
inline constexpr int kMaxPowerOfTen = 77;

constexpr std::array<WideUnsigned, kMaxPowerOfTen + 1> makePowersOfTen() {
    std::array<WideUnsigned, kMaxPowerOfTen + 1> table{};
    table[0] = WideUnsigned::from(1);
    for (int i = 1; i <= kMaxPowerOfTen; ++i) table[i] = multiply(table[i - 1], WideUnsigned::from(10));
    return table;
}

inline constexpr auto kPowersOfTen = makePowersOfTen();

// Number of decimal digits; zero has none.
constexpr int decimalDigits(const WideUnsigned& a) {
    int lo = 0;
    int hi = kMaxPowerOfTen + 1;  // a < 10^hi always holds for hi = 78 (2^256 < 10^78)
    while (lo < hi) {             // smallest k with a < 10^k
        const int mid = (lo + hi) / 2;
        if (mid <= kMaxPowerOfTen && compare(a, kPowersOfTen[mid]) >= 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace tavrin::detail
