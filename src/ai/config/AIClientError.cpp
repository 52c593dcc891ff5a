#include "ai/config/AIClientError.h"

namespace tavrin {

std::string describe(const AIClientError& error) {
    using Kind = AIClientError::Kind;
    switch (error.kind) {
    case Kind::invalidConfiguration: return error.message.value_or("");
    case Kind::server:
        return "模型服务返回错误（" + std::to_string(error.status) + "），请稍后重试或检查服务兼容性。";
    case Kind::network: return "网络请求失败：" + error.message.value_or("");
    case Kind::missingAPIKey: return "尚未保存 API Key，请先在设置中配置。";
    case Kind::invalidResponse: return "模型服务返回了无法识别的响应。";
    case Kind::unauthorized: return "API Key 无效或已失效，请检查后重试。";
    case Kind::forbidden: return "当前 API Key 没有访问该模型的权限。";
    case Kind::modelNotFound: return "找不到接口或模型，请检查接口地址和模型名称。";
    case Kind::rateLimited: return "请求过于频繁或额度不足，请稍后重试并检查账户额度。";
    case Kind::serviceUnavailable: return "模型服务暂时不可用，请稍后重试。";
    case Kind::redirected:
        return "模型服务返回了重定向；为避免把内容或凭据发送到其他地址，已停止请求。请检查接口地址。";
    case Kind::emptyResponse: return "模型没有返回文字，请检查模型名称或服务兼容性。";
    case Kind::responseTooLarge: return "模型返回内容超过安全上限，已停止接收。";
    }
    return "模型服务返回了无法识别的响应。";
}

}  // namespace tavrin
