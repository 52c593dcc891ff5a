#include "sources/web/WebSearchEngineStoreError.h"

namespace tavrin {

std::string describe(WebSearchEngineStoreError error) {
    switch (error) {
    case WebSearchEngineStoreError::notFound: return "这个自定义搜索模板已经不存在。";
    case WebSearchEngineStoreError::unreadableFilePreserved: return "自定义搜索引擎读取失败，已保留原文件，没有覆盖。";
    }
    return "这个自定义搜索模板已经不存在。";
}

std::string describe(const WebSearchEngineStoreFailure& failure) {
    // Each kind of failure describes itself (the file errors in their own namespace).
    return std::visit([](const auto& error) { return std::string(describe(error)); }, failure);
}

}  // namespace tavrin
