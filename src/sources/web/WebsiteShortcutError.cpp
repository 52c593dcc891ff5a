/*
 * Gives the one Chinese sentence for each refusal code; only `duplicateAlias` also uses the
 * error's name.
 */
#include "sources/web/WebsiteShortcutError.h"

namespace tavrin {

std::string describe(const WebsiteShortcutError& error) {
    using Code = WebsiteShortcutError::Code;
    // Without a default label the compiler can warn about a code that has no sentence.
    switch (error.code) {
    case Code::duplicateAlias: return "“" + error.name + "”已经被另一个快捷网站使用。";
    case Code::missingTitle: return "请输入网站名称。";
    // The 80 here and the 20 below repeat `maximumNameLength` and `maximumNameCount`; change them
    // together.
    case Code::titleTooLong: return "网站名称不能超过 80 个字符。";
    case Code::aliasTooLong: return "每个网站别名不能超过 80 个字符。";
    case Code::tooManyAliases: return "每个网站最多保存 20 个名称或别名。";
    case Code::invalidURL: return "请输入有效的网站地址。";
    case Code::requiresHTTPS: return "快捷网站必须使用完整的 HTTPS 地址。";
    case Code::credentialsNotAllowed: return "网站地址不能包含用户名或密码。";
    case Code::invalidTemplate: return "网址模板最多只能包含一个 {query}，且不能包含 # 片段。";
    case Code::placeholderMustBeQueryValue: return "请把 {query} 放在查询参数值中，例如 ?q={query}。";
    }
    return "请输入有效的网站地址。";
}

}  // namespace tavrin
