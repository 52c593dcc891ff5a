/*
 * Maps each reason for refusing a search template to one fixed Chinese sentence; the returned
 * views point at string literals, so they stay valid for the whole run.
 */
#include "core/websearch/WebSearchTemplateError.h"

namespace tavrin {

std::string_view describe(WebSearchTemplateError error) {
    switch (error) {
    case WebSearchTemplateError::missingTitle: return "请输入搜索引擎名称。";
    case WebSearchTemplateError::invalidPlaceholderCount: return "网址模板必须且只能包含一个 {query}。";
    case WebSearchTemplateError::invalidURL: return "请输入包含有效域名的网址模板。";
    case WebSearchTemplateError::requiresHTTPS: return "自定义搜索只能使用 HTTPS 地址。";
    case WebSearchTemplateError::credentialsNotAllowed: return "网址模板不能包含用户名或密码。";
    case WebSearchTemplateError::fragmentNotAllowed: return "网址模板不能包含 # 后面的片段。";
    case WebSearchTemplateError::placeholderMustBeQueryValue: return "请把 {query} 放在查询参数值中，例如 ?q={query}。";
    }
    // Reached only by a value outside the enumerators, which then reads like invalidURL.
    return "请输入包含有效域名的网址模板。";
}

}  // namespace tavrin
