/*
 * Turns the failures of an understanding request into the Chinese sentence shown to the user. The
 * overload for `CloudSemanticFailure` dispatches on the alternative it holds, answers cancellation
 * itself and passes the rest to the `describe` overload of that type.
 */
#include "ai/cloud/CloudSemanticClientError.h"

namespace tavrin {

std::string describe(const CloudSemanticClientError& error) {
    using K = CloudSemanticClientError::Kind;
    switch (error.kind) {
    case K::server:
        return "模型服务返回错误（" + std::to_string(error.status) + "），请稍后重试或检查服务兼容性。";
    // The text stored by `networkError` follows the prefix as a complete sentence; with no text,
    // the prefix stands alone.
    case K::network: return "模型服务网络连接失败：" + error.message.value_or("");
    case K::rejectedSemanticResponse:
        return "模型服务已连接，但结构化语义输出未通过岚衡的安全协议校验（" + std::string(userMessage(error.reason)) +
               "）。请检查模型兼容性。";
    case K::invalidResponse: return "模型服务返回了无法识别的响应。";
    case K::responseTooLarge: return "模型返回内容超过安全上限，已停止接收。";
    case K::unauthorized: return "API Key 无效或已失效，请检查后重试。";
    case K::forbidden: return "当前 API Key 没有访问该模型的权限。";
    case K::modelNotFound: return "找不到接口或模型，请检查接口地址和模型名称。";
    case K::rateLimited: return "模型请求过于频繁或额度不足，请稍后重试并检查账户余额。";
    case K::serviceUnavailable: return "模型服务暂时不可用，请稍后重试。";
    case K::redirected:
        return "模型服务返回了重定向；为避免把内容或凭据发送到其他地址，已停止请求。请检查接口地址。";
    }
    // Reached only when `kind` holds a value outside the enumeration, because each enumerator
    // returns above. Leaving out a `default` lets compilers warn about an enumerator that has no
    // case.
    return "模型服务返回了无法识别的响应。";
}

std::string describe(const CloudSemanticRequestError& error) {
    if (error.kind == CloudSemanticRequestError::Kind::missingAPIKey) return describe(AIClientError::of(AIClientError::Kind::missingAPIKey));
    return "无法生成联网语义请求，未发送任何内容。";
}

std::string describe(const CloudSemanticFailure& failure) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // `Cancelled` needs its own branch because it has no `describe` overload.
            if constexpr (std::is_same_v<T, CloudSemanticFailure::Cancelled>) {
                return "请求已取消。";
            } else {
                return describe(value);
            }
        },
        failure.value);
}

}  // namespace tavrin
