#pragma once
// One folder the user included in the search scope, as the file-query
// parser names it ("下载", "项目"). A plain value.

#include "core/url/Url.h"

#include <string>
#include <vector>

namespace tavrin {

class StandardDirectoryProvider;

struct LocalSearchScopeRoot {
    std::string id;
    std::string displayName;
    Url url;
    std::vector<std::string> aliases;

    bool operator==(const LocalSearchScopeRoot&) const = default;

    // The built-in locations, in this order, each present when the provider
    // knows its folder (the URL standardised):
    //   "builtin:desktop"    "桌面"  aliases 桌面, Desktop
    //   "builtin:downloads"  "下载"  aliases 下载, 下载项, Downloads
    //   "builtin:documents"  "文稿"  aliases 文稿, 文档, Documents
    // Asks the provider only; main thread, like the provider.
    static std::vector<LocalSearchScopeRoot> builtinRoots(const StandardDirectoryProvider& provider);
};

}  // namespace tavrin
