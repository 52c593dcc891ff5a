#pragma once
// The desktop clipboard. Every write first clears the clipboard, then puts
// exactly one item on it: a plain-text string, or a list of file URLs (a
// copied file or folder). Each write answers whether the clipboard took it.
// Main thread only; never blocks for long.

#include "core/url/Url.h"

#include <string_view>
#include <vector>

namespace tavrin::platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void clearContents() = 0;
    // True when the text is now on the clipboard.
    virtual bool writeString(std::string_view text) = 0;
    // The same text marked as concealed and transient, so clipboard
    // managers neither keep nor show it (a snippet on its way into another
    // program). True when the text is now on the clipboard.
    virtual bool writeConcealedString(std::string_view text) = 0;
    // True when the URLs are now on the clipboard.
    virtual bool writeFileURLs(const std::vector<Url>& urls) = 0;
};

}  // namespace tavrin::platform
