#include "core/crypto/Digest.h"

// The one-shot functions go through EVP; the repeated digest keeps plain
// SHA-256 states, which copy as values (the EVP ones are provider objects
// whose copy allocates).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tavrin {
namespace {

[[noreturn]] void brokenCrypto(const char* what) {
    std::fprintf(stderr, "OpenSSL failed in %s\n", what);
    std::abort();
}

// Fetched once: OpenSSL 3 otherwise looks the algorithm up on every call,
// which cost about two thirds of a short HMAC (1.4 us -> well under 1 us).
const EVP_MD* sha256Algorithm() {
    static EVP_MD* algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (algorithm == nullptr) brokenCrypto("SHA-256 fetch");
    return algorithm;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// SHA-256 over two consecutive pieces.
Digest256 sha256Of(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    Digest256 out{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), sha256Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), first.data(), first.size()) != 1 ||
        EVP_DigestUpdate(context.get(), second.data(), second.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1 || length != out.size()) {
        brokenCrypto("SHA-256");
    }
    return out;
}

}  // namespace

Digest256 sha256(std::span<const std::uint8_t> data) { return sha256Of(data, {}); }

// HMAC (RFC 2104) over SHA-256: H((K ^ opad) | H((K ^ ipad) | data)), with
// keys longer than the 64-byte block hashed first.
Digest256 hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
    constexpr std::size_t kBlock = 64;
    std::array<std::uint8_t, kBlock> inner{};
    std::array<std::uint8_t, kBlock> outer{};
    Digest256 hashedKey{};
    if (key.size() > kBlock) {
        hashedKey = sha256(key);
        key = hashedKey;
    }
    for (std::size_t i = 0; i < kBlock; ++i) {
        const std::uint8_t k = i < key.size() ? key[i] : 0;
        inner[i] = k ^ 0x36;
        outer[i] = k ^ 0x5c;
    }
    const Digest256 innerHash = sha256Of(inner, data);
    const Digest256 result = sha256Of(outer, innerHash);
    OPENSSL_cleanse(inner.data(), inner.size());
    OPENSSL_cleanse(outer.data(), outer.size());
    OPENSSL_cleanse(hashedKey.data(), hashedKey.size());
    return result;
}

struct RepeatedDigest256::States {
    bool keyed = false;
    SHA256_CTX inner{};  // after the key ^ ipad block (or fresh, without a key)
    SHA256_CTX outer{};  // after the key ^ opad block
};

RepeatedDigest256::RepeatedDigest256(std::optional<std::span<const std::uint8_t>> hmacKey)
    : states_(std::make_unique<States>()) {
    if (SHA256_Init(&states_->inner) != 1) brokenCrypto("SHA-256");
    if (!hmacKey) return;
    constexpr std::size_t kBlock = 64;
    std::span<const std::uint8_t> key = *hmacKey;
    Digest256 hashedKey{};
    if (key.size() > kBlock) {
        hashedKey = sha256(key);
        key = hashedKey;
    }
    std::array<std::uint8_t, kBlock> inner{};
    std::array<std::uint8_t, kBlock> outer{};
    for (std::size_t i = 0; i < kBlock; ++i) {
        const std::uint8_t k = i < key.size() ? key[i] : 0;
        inner[i] = k ^ 0x36;
        outer[i] = k ^ 0x5c;
    }
    states_->keyed = true;
    if (SHA256_Update(&states_->inner, inner.data(), inner.size()) != 1 || SHA256_Init(&states_->outer) != 1 ||
        SHA256_Update(&states_->outer, outer.data(), outer.size()) != 1) {
        brokenCrypto("HMAC-SHA256");
    }
    OPENSSL_cleanse(inner.data(), inner.size());
    OPENSSL_cleanse(outer.data(), outer.size());
    OPENSSL_cleanse(hashedKey.data(), hashedKey.size());
}

RepeatedDigest256::~RepeatedDigest256() { OPENSSL_cleanse(states_.get(), sizeof(States)); }

Digest256 RepeatedDigest256::operator()(std::span<const std::uint8_t> data) const {
    SHA256_CTX context = states_->inner;
    Digest256 out{};
    if (SHA256_Update(&context, data.data(), data.size()) != 1 || SHA256_Final(out.data(), &context) != 1) {
        brokenCrypto("SHA-256");
    }
    if (states_->keyed) {
        context = states_->outer;
        if (SHA256_Update(&context, out.data(), out.size()) != 1 || SHA256_Final(out.data(), &context) != 1) {
            brokenCrypto("HMAC-SHA256");
        }
    }
    OPENSSL_cleanse(&context, sizeof context);
    return out;
}

}  // namespace tavrin
