#pragma once
// Row identifiers: a prefix naming the source, then the source's own key.
// Activation dispatches on the prefix; persistence keys hash whole
// identifiers, so these texts are part of the stored format and never change.

#include <string_view>

namespace tavrin {

struct ResultIdPrefix {
    static constexpr std::string_view application = "app:";               // bundle id, else path
    static constexpr std::string_view systemSetting = "system-setting:";  // panel id
    static constexpr std::string_view file = "file:";                     // path (system name search)
    static constexpr std::string_view custom = "custom:";    // resource id, else path (own index)
    static constexpr std::string_view content = "content:";  // path (content search)
    static constexpr std::string_view standardDirectory =
        "standard-directory:";                                                 // folder name, e.g. "desktop"
    static constexpr std::string_view directPath = "direct-path:";             // standardised typed path
    static constexpr std::string_view websiteShortcut = "website-shortcut:";   // shortcut id
    static constexpr std::string_view webSearch = "web-search:";               // both forms below
    static constexpr std::string_view webSearchEngine = "web-search:engine:";  // engine id
    static constexpr std::string_view webSearchShortcut = "web-search:shortcut:";  // shortcut id
    static constexpr std::string_view web = "web:";                                // engine id ":" query
    static constexpr std::string_view browserBookmark = "browser-bookmark:";  // source UUID ":" bookmark UUID
    static constexpr std::string_view action = "action:";                     // action descriptor id
    static constexpr std::string_view information = "info:";                  // mode name
};

// Identifiers of command-mode entries (what follows "action:").
struct ActionDescriptorId {
    static constexpr std::string_view quickLinkPrefix = "quick-link:";      // shortcut id
    static constexpr std::string_view queryLinkPrefix = "query-link:";      // shortcut id ":" query
    static constexpr std::string_view snippetPrefix = "snippet:";           // snippet UUID
    static constexpr std::string_view menuCommandPrefix = "menu-command:";  // titles joined by "/"
    static constexpr std::string_view systemSettings = "system:settings";   // open the settings window
    static constexpr std::string_view calculationHistory = "calculation-history";
};

}  // namespace tavrin
