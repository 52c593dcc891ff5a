#pragma once
// Errors of snapshot validation, the vault, its files and the index build.
// `describe` gives the user-facing simplified-Chinese text, localised when shown.

#include <string>

namespace tavrin {

enum class BrowserBookmarkVaultError {
    invalidSnapshot,
    keyUnavailable,
    keyAccessPending,
    unreadable,
    saveFailed,
    cleanupIncomplete,
    pendingRemoval,
    limitExceeded,
};

std::string describe(BrowserBookmarkVaultError error);

}  // namespace tavrin
