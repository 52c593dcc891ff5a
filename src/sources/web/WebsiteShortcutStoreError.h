#pragma once
// Failures of the user's website shortcut store. `describe` gives the
// sentence shown to the user (simplified Chinese, localised when shown).

#include "core/files/FileError.h"
#include "sources/web/WebsiteShortcutError.h"

#include <string>
#include <variant>

namespace tavrin {

enum class WebsiteShortcutStoreError {
    notFound,                 // the shortcut to update is gone
    unreadableFilePreserved,  // the file could not be read at launch and is kept as it is
};

// What an add, update, delete or save may fail with.
using WebsiteShortcutStoreFailure = std::variant<WebsiteShortcutError, WebsiteShortcutStoreError, platform::FileError>;

std::string describe(WebsiteShortcutStoreError error);
std::string describe(const WebsiteShortcutStoreFailure& failure);

}  // namespace tavrin
