/*
 * Chooses a user-visible message by failure kind first, then by status code.
 */
#include "core/secrets/KeychainStoreError.h"

#include "core/secrets/SecretStatus.h"

namespace tavrin::platform {

std::string describe(const KeychainStoreError& error) {
    // Comes first because `status` is just 0 for this kind and would otherwise reach the default
    // message.
    if (error.kind == KeychainStoreError::Kind::invalidData) return "密钥环中的密钥数据无法读取。";
    switch (error.status) {
        case secret_status::kAuthFailed:
            return "系统密钥环认证失败；未读取密钥环内容。请确认密钥环已解锁并重试。";
        case secret_status::kWritePermission:
            return "系统密钥环不允许修改这项内容；请在密钥环管理工具中检查条目权限后重试。";
        case secret_status::kUserCanceled:
            return "已取消或拒绝密钥环授权；未读取密钥环内容。需要时请重试并按系统提示处理。";
        case secret_status::kInteractionNotAllowed:
            return "密钥环已锁定，未读取密钥环内容；请解锁密钥环后重试。";
        case secret_status::kNotAvailable:
            return "无法连接系统密钥环服务；请确认密钥环服务正在运行后重试。";
        // Codes without their own text show the number: kDecode ends up here as -26275.
        default:
            return "密钥环操作失败（系统状态 " + std::to_string(error.status) + "）。";
    }
}

}  // namespace tavrin::platform
