#pragma once
// Why a custom search engine was refused. `describe` gives the sentence the
// settings page shows (simplified Chinese, localised when shown).

#include <string_view>

namespace tavrin {

enum class WebSearchTemplateError {
    missingTitle,
    invalidPlaceholderCount,
    invalidURL,
    requiresHTTPS,
    credentialsNotAllowed,
    fragmentNotAllowed,
    placeholderMustBeQueryValue,
};

std::string_view describe(WebSearchTemplateError error);

}  // namespace tavrin
