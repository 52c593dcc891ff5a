#pragma once
// Why a snippet edit was refused. `describe` gives the user-facing
// simplified-Chinese sentence, localised when shown.

#include <string>

namespace tavrin {

enum class SnippetStoreError {
    missingTitle,
    titleTooLong,
    missingBody,
    bodyTooLong,
    aliasTooLong,
    tooManyAliases,
    tooManySnippets,
    duplicateAlias,
    notFound,
};

std::string describe(SnippetStoreError error);

}  // namespace tavrin
