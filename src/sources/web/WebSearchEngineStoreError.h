#pragma once
// Failures of the custom search engine store. `describe` gives the sentence
// shown to the user (simplified Chinese, localised when shown).

#include "core/websearch/WebSearchTemplateError.h"
#include "core/files/FileError.h"

#include <string>
#include <variant>

namespace tavrin {

enum class WebSearchEngineStoreError {
    notFound,                 // the engine to update is gone
    unreadableFilePreserved,  // the file could not be read at launch and is kept as it is
};

// What an add, update, delete or save may fail with.
using WebSearchEngineStoreFailure = std::variant<WebSearchTemplateError, WebSearchEngineStoreError, platform::FileError>;

std::string describe(WebSearchEngineStoreError error);
std::string describe(const WebSearchEngineStoreFailure& failure);

}  // namespace tavrin
