#pragma once
// What activating a result row does when it does more than open its URL.
// A closed set; the alternatives stay in this order, since the position is
// part of the hash:
//   0 OpenURLAction               open a URL (web pages in the default browser)
//   1 OpenPathAction              open a file or folder (a file URL), once it is
//                                 checked to still exist
//   2 OpenSettingsAction          open the settings window
//   3 MenuCommandAction           run a menu command of a running application
//   4 CopyTextAction              put text on the clipboard
//   5 SnippetAction               use the snippet with that identifier
//   6 ShowCalculationHistoryAction show the calculation history
// Equal when the same alternative holds equal payloads (URLs as URLs, UUIDs
// as UUIDs). Pure values; any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "core/base/Uuid.h"
#include "core/results/MenuCommandReference.h"
#include "core/url/Url.h"

namespace tavrin {

struct OpenURLAction {
    Url url;
    bool operator==(const OpenURLAction&) const = default;
};

struct OpenPathAction {
    Url url;  // a file URL
    bool operator==(const OpenPathAction&) const = default;
};

struct OpenSettingsAction {
    bool operator==(const OpenSettingsAction&) const = default;
};

struct MenuCommandAction {
    MenuCommandReference command;
    bool operator==(const MenuCommandAction&) const = default;
};

struct CopyTextAction {
    std::string text;
    bool operator==(const CopyTextAction&) const = default;
};

struct SnippetAction {
    Uuid snippetId;
    bool operator==(const SnippetAction&) const = default;
};

struct ShowCalculationHistoryAction {
    bool operator==(const ShowCalculationHistoryAction&) const = default;
};

using LocalSearchAction = std::variant<OpenURLAction, OpenPathAction, OpenSettingsAction, MenuCommandAction,
                                       CopyTextAction, SnippetAction, ShowCalculationHistoryAction>;

// The alternative's position, then its payload.
std::size_t hashValue(const LocalSearchAction& action);

}  // namespace tavrin
