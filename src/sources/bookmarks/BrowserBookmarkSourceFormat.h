#pragma once
// Which parser reads a source's file. Stored and exchanged as its raw text.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class BrowserBookmarkSourceFormat {
    chromium,      // "chromium": the Chromium family's "Bookmarks" JSON
    safari,        // "safari-plist": Safari's property list
    netscapeHTML,  // "netscape-html": the Netscape bookmark HTML export
};

inline constexpr std::array<BrowserBookmarkSourceFormat, 3> allBrowserBookmarkSourceFormats{
    BrowserBookmarkSourceFormat::chromium, BrowserBookmarkSourceFormat::safari,
    BrowserBookmarkSourceFormat::netscapeHTML};

std::string_view toString(BrowserBookmarkSourceFormat format);
std::optional<BrowserBookmarkSourceFormat> browserBookmarkSourceFormatFromString(std::string_view text);

}  // namespace tavrin
