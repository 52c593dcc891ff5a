#include "panel/WebEngineMenu.h"

namespace tavrin {

std::vector<WebEngineMenuEntry> webEngineMenuEntries(const WebSearchEngine& current,
                                                     const std::vector<WebSearchEngine>& builtIns,
                                                     const std::vector<WebSearchEngine>& custom) {
    std::vector<WebEngineMenuEntry> entries;
    for (const auto* list : {&builtIns, &custom}) {
        for (const WebSearchEngine& engine : *list) entries.push_back({engine.id, engine.title, engine.id == current.id});
    }
    return entries;
}

}  // namespace tavrin
