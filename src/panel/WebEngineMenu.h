#pragma once
// The web engine control of web mode: its face shows the engine in use, its
// menu lists every engine (built-in ones first, then the user's own) with a
// check mark on the one in use (compared by id, so an engine in use that is
// no longer listed marks nothing), then a divider and "管理自定义搜索…".
//
// Engine titles are names, shown as stored. Pure; any thread.

#include "core/websearch/WebSearchEngine.h"

#include <string>
#include <vector>

namespace tavrin {

struct WebEngineMenuEntry {
    std::string id;
    std::string title;
    bool isChecked = false;

    bool operator==(const WebEngineMenuEntry&) const = default;
};

std::vector<WebEngineMenuEntry> webEngineMenuEntries(const WebSearchEngine& current,
                                                     const std::vector<WebSearchEngine>& builtIns,
                                                     const std::vector<WebSearchEngine>& custom);

inline constexpr const char* manageCustomEnginesTitle = "管理自定义搜索…";
inline constexpr const char* webEngineAccessibleFormat = "搜索引擎，当前为%@";

}  // namespace tavrin
