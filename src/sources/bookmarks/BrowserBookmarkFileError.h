#pragma once
// Errors of readBookmarkFile. `describe` gives the user-facing text.

#include <string>

namespace tavrin {

enum class BrowserBookmarkFileError { unavailable, notRegularFile, changed, tooLarge, cancelled };

std::string describe(BrowserBookmarkFileError error);

}  // namespace tavrin
