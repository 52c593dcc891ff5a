/*
 * Checks a configuration rule by rule and stops at the first one broken, returning an error whose
 * text names that rule. `validate` runs `validatedEndpointURL` first and passes its error on
 * unchanged, so a complaint about the model appears only once the endpoint is accepted. Trimmed,
 * lower-cased and slash-stripped copies serve the comparisons only; the caller gets the URL as
 * parsed from the trimmed text.
 */
#include "ai/config/AIConfigurationValidation.h"

#include "core/text/Graphemes.h"
#include "core/text/WhitespaceTrimming.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavrin {

namespace {

constexpr std::size_t maximumModelNameLength = 256;
constexpr std::string_view generalMessage = "接口地址必须完整，且不能包含账号、密码、查询参数或片段。";
constexpr std::array<std::string_view, 7> secretWords{"api_key", "apikey", "api-key", "token",
                                                      "secret",  "password", "credential"};

std::string lowerASCII(std::string text) {
    // Shifts only A to Z (65 + 32 = 97, 'a'), whatever the locale; UTF-8 bytes above 127 stay as
    // they are.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The path as a URL type reports it: decoded, without a trailing slash
// (the root path stays "/").
std::string reportedPath(const Url& url) {
    std::string path = url.path();
    if (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

bool isLoopbackHost(std::string host) {
    host = lowerASCII(std::move(host));
    // The size test comes first because `front()` on an empty string is undefined and `size() - 2`
    // would wrap. "[::1]" has 5 characters, so 3 are kept: "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

AIClientError invalid(std::string_view text) { return AIClientError::invalidConfiguration(std::string(text)); }

}  // namespace

std::expected<Url, AIClientError> validatedEndpointURL(const AIConfiguration& configuration) {
    const auto url = Url::parse(trimmingWhitespaceAndNewlines(configuration.endpoint));
    if (!url || url->scheme().empty()) return std::unexpected(invalid(generalMessage));
    if (!url->host() || url->host()->empty()) return std::unexpected(invalid(generalMessage));
    if (url->user() || url->password() || url->fragment()) return std::unexpected(invalid(generalMessage));
    if (url->percentEncodedQuery()) return std::unexpected(invalid(generalMessage));

    // With one trailing slash dropped, "/v1/chat/completions/" passes the ending check below; with
    // two it fails.
    const std::string path = reportedPath(*url);
    const std::string loweredPath = lowerASCII(path);
    for (std::string_view word : secretWords) {
        // Matches anywhere in the path, not just whole segments: "/v1/tokenizer/chat/completions"
        // is refused because it contains "token".
        if (loweredPath.find(word) != std::string::npos) {
            return std::unexpected(invalid("接口地址路径不能包含密钥或令牌字段；请把 API Key 保存在系统密钥环。"));
        }
    }
    const std::string scheme = lowerASCII(url->scheme());
    if (configuration.provider == AIProviderKind::ollama) {
        if ((scheme != "http" && scheme != "https") || !isLoopbackHost(*url->host())) {
            return std::unexpected(invalid("Ollama 只允许连接本机地址 localhost、127.0.0.1 或 ::1。"));
        }
    } else if (scheme != "https") {
        return std::unexpected(invalid("远程模型服务必须使用完整的 HTTPS 地址。"));
    }
    if (!path.ends_with("/chat/completions")) return std::unexpected(invalid("接口地址应以 /chat/completions 结尾。"));
    return *url;
}

std::expected<void, AIClientError> validate(const AIConfiguration& configuration) {
    if (auto endpoint = validatedEndpointURL(configuration); !endpoint) return std::unexpected(endpoint.error());
    const std::string_view model = trimmingWhitespaceAndNewlines(configuration.model);
    if (model.empty()) return std::unexpected(invalid("请填写模型名称。"));
    // Counts graphemes rather than bytes: 256 Chinese characters of three bytes each make 768
    // bytes and still pass.
    if (graphemeCount(model) > maximumModelNameLength) {
        return std::unexpected(invalid("模型名称过长，请控制在 256 个字符以内。"));
    }
    return {};
}

}  // namespace tavrin
