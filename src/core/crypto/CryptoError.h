#pragma once
// Failures of the cryptographic primitives.

#include <string>

namespace tavrin {

enum class CryptoError {
    randomUnavailable,     // the system's secure random source failed
    invalidKey,            // a key of the wrong length
    invalidSealedBox,      // sealed data shorter than nonce plus tag
    authenticationFailed,  // the tag does not match: wrong key, wrong data or tampering
    internalFailure,       // OpenSSL refused an operation it should not refuse
};

// The user-facing simplified-Chinese description, localised when shown.
std::string describe(CryptoError error);

}  // namespace tavrin
