#pragma once
// The web engine control of web mode: its face shows the engine in use, its
// menu lists every engine (built-in ones first, then the user's own) with a
// check mark on the one in use (compared by id, so an engine in use that is
// no longer listed marks nothing), then a divider and "管理自定义搜索…".
//
// A built-in engine is named in the interface language, a user's engine by
// the title it was stored with. Main thread (the localisation's).

#include "core/websearch/WebSearchEngine.h"

#include <string>
#include <vector>

namespace tavrin {

class AppLocalization;

struct WebEngineMenuEntry {
    std::string id;
    std::string title;
    bool isChecked = false;

    bool operator==(const WebEngineMenuEntry&) const = default;
};

std::vector<WebEngineMenuEntry> webEngineMenuEntries(const WebSearchEngine& current,
                                                     const std::vector<WebSearchEngine>& builtIns,
                                                     const std::vector<WebSearchEngine>& custom,
                                                     const AppLocalization& localization);

inline constexpr const char* manageCustomEnginesTitle = "管理自定义搜索…";
inline constexpr const char* webEngineAccessibleFormat = "搜索引擎，当前为%@";

}  // namespace tavrin
