/*
 * Maps each crypto error to a Chinese sentence, with the internal-failure sentence also covering
 * values outside the enumerators.
 */
#include "core/crypto/CryptoError.h"

namespace tavrin {

std::string describe(CryptoError error) {
    switch (error) {
        case CryptoError::randomUnavailable: return "系统安全随机数不可用。";
        case CryptoError::invalidKey: return "密钥长度无效。";
        case CryptoError::invalidSealedBox: return "加密数据不完整。";
        case CryptoError::authenticationFailed: return "加密数据校验失败：密钥不符或数据已被改动。";
        case CryptoError::internalFailure: return "加密组件内部错误。";
    }
    return "加密组件内部错误。";
}

}  // namespace tavrin
