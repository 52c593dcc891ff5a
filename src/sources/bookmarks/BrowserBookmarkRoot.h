#pragma once
// The Chromium root a bookmark was found under. Safari and Netscape imports
// always use `other`. Stored and exchanged as its raw text.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class BrowserBookmarkRoot { bookmarkBar, other, synced };

inline constexpr std::array<BrowserBookmarkRoot, 3> allBrowserBookmarkRoots{
    BrowserBookmarkRoot::bookmarkBar, BrowserBookmarkRoot::other, BrowserBookmarkRoot::synced};

// "bookmark_bar", "other", "synced".
std::string_view toString(BrowserBookmarkRoot root);
std::optional<BrowserBookmarkRoot> browserBookmarkRootFromString(std::string_view text);

}  // namespace tavrin
