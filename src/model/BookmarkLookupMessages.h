#pragma once
// The one sentence that tells the user why a natural-language bookmark
// lookup failed. Pure; any thread.
//
// Also what the palette says and does about reading the imported bookmarks,
// through the library's BrowserBookmarkReadStatus when it has one (main
// thread only): why a search may have missed bookmarks, and whether the
// keyring may be asked to unlock now.

#include "ai/cloud/BookmarkLookupFailure.h"
#include "model/SearchModelState.h"

#include <optional>
#include <string>

namespace tavrin {

class AppLocalization;
class BrowserBookmarkLibrarySearching;

std::string bookmarkLookupFailureMessage(const BookmarkLookupFailure& failure);

// Localised, with the problem it tells of; none when every imported
// source could be read.
std::optional<SearchModelState::BookmarkReadFeedback> bookmarkReadFeedback(
    const BrowserBookmarkLibrarySearching& library, const AppLocalization& localization);
// False while the palette has the keyboard, true once it is dismissed.
void allowBookmarkKeyringPrompts(BrowserBookmarkLibrarySearching& library, bool allowed);

}  // namespace tavrin
