/*
 * Turns the failures of a bounded store into user-visible text, with the time-out written in
 * seconds.
 */
#include "core/secrets/BoundedSecretStoreError.h"

#include <cmath>
#include <cstdio>

namespace tavrin::platform {

std::string formatTimeoutSeconds(double seconds) {
    const double whole = std::round(seconds);  // halves away from zero
    // 1.9995 is 0.0005 from 2 and gives "2"; 2.5 rounds to 3, is 0.5 away and gives "2.5"; 59.98
    // misses the tolerance and gives "60.0".
    if (std::abs(seconds - whole) <= 0.001) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", whole);
        return text;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

std::string describe(const BoundedSecretStoreError& error) {
    switch (error.kind) {
        case BoundedSecretStoreError::Kind::readTimedOut:
            return "系统密钥读取超过 " + formatTimeoutSeconds(error.timeout) +
                   " 秒，已停止等待；系统调用可能仍在结束，请按系统提示处理后重试。";
        case BoundedSecretStoreError::Kind::containsTimedOut:
            return "密钥环状态检查超过 " + formatTimeoutSeconds(error.timeout) +
                   " 秒，暂时无法确认密钥是否存在；本机搜索仍可使用。";
        case BoundedSecretStoreError::Kind::operationPending:
            return "上一项系统密钥操作尚未真正结束，请按系统提示处理后再重试。";
    }
    // Covers a `kind` value outside the enumeration; the switch has no default.
    return "上一项系统密钥操作尚未真正结束，请按系统提示处理后再重试。";
}

}  // namespace tavrin::platform
