/*
 * Flattens the two engine lists into one list of menu rows, keeping the order within each list.
 */
#include "panel/WebEngineMenu.h"

#include "core/i18n/AppLocalization.h"

namespace tavrin {

std::vector<WebEngineMenuEntry> webEngineMenuEntries(const WebSearchEngine& current,
                                                     const std::vector<WebSearchEngine>& builtIns,
                                                     const std::vector<WebSearchEngine>& custom,
                                                     const AppLocalization& localization) {
    std::vector<WebEngineMenuEntry> entries;
    // Iterating over pointers avoids copying either list; two empty lists give an empty menu, and
    // engines sharing the current id are all checked.
    for (const auto* list : {&builtIns, &custom}) {
        for (const WebSearchEngine& engine : *list) {
            entries.push_back({engine.id, engine.displayTitle(localization), engine.id == current.id});
        }
    }
    return entries;
}

}  // namespace tavrin
