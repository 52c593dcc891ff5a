/*
 * Accepts or refuses an AI configuration, looking at the endpoint first and the model name second,
 * so one that is wrong in both reports only the address. Both are judged after trimming, while the
 * configuration itself stays as it was.
 */
#include "ai/chat/AIConfigurationValidation.h"

#include "core/text/Graphemes.h"
#include "core/url/Url.h"
#include "core/websearch/WhitespaceTrimming.h"

namespace tavrin {

namespace {

constexpr std::size_t maximumModelNameLength = 256;

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// Credentials or a fragment rule an address out under either scheme. Http needs the Ollama
// provider and a loopback host together, so http to localhost fails for another provider.
bool isValidEndpoint(const AIConfiguration& configuration) {
    const auto url = Url::parse(trimmingWhitespaceAndNewlines(configuration.endpoint));
    if (!url || !url->host() || url->host()->empty()) return false;
    if (url->user() || url->password() || url->fragment()) return false;
    if (url->scheme() == "https") return true;
    // Plain http only reaches a model served on this machine.
    return url->scheme() == "http" && configuration.provider == AIProviderKind::ollama && isLoopbackHost(*url->host());
}

}  // namespace

std::expected<void, std::string> validate(const AIConfiguration& configuration) {
    if (!isValidEndpoint(configuration)) return std::unexpected(std::string("服务地址无效，请填写 HTTPS 地址。"));
    const std::string_view model = trimmingWhitespaceAndNewlines(configuration.model);
    if (model.empty()) return std::unexpected(std::string("请填写模型名称。"));
    // Counted in graphemes, not bytes: 256 Chinese characters pass, 257 do not.
    if (graphemeCount(model) > maximumModelNameLength) {
        return std::unexpected(std::string("模型名称过长，请控制在 256 个字符以内。"));
    }
    return {};
}

}  // namespace tavrin
