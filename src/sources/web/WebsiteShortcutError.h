#pragma once
// Why a website shortcut was refused. `describe` gives the sentence the
// settings page shows (simplified Chinese, localised when shown); for
// `duplicateAlias` it is composed around the clashing name, whose English
// form is looked up under "“%@”已经被另一个快捷网站使用。".

#include <string>

namespace tavrin {

struct WebsiteShortcutError {
    enum class Code {
        duplicateAlias,  // carries the clashing name
        missingTitle,
        titleTooLong,
        aliasTooLong,
        tooManyAliases,
        invalidURL,
        requiresHTTPS,
        credentialsNotAllowed,
        invalidTemplate,
        placeholderMustBeQueryValue,
    };

    Code code = Code::invalidURL;
    std::string name;  // the clashing name of duplicateAlias; empty otherwise

    static WebsiteShortcutError duplicateAlias(std::string name) { return {Code::duplicateAlias, std::move(name)}; }

    bool operator==(const WebsiteShortcutError&) const = default;
};

std::string describe(const WebsiteShortcutError& error);

}  // namespace tavrin
