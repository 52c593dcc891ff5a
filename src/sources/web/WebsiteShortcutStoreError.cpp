#include "sources/web/WebsiteShortcutStoreError.h"

namespace tavrin {

std::string describe(WebsiteShortcutStoreError error) {
    switch (error) {
    case WebsiteShortcutStoreError::notFound: return "这个自定义快捷网站已经不存在。";
    case WebsiteShortcutStoreError::unreadableFilePreserved: return "快捷网站读取失败，已保留原文件，没有覆盖。";
    }
    return "这个自定义快捷网站已经不存在。";
}

std::string describe(const WebsiteShortcutStoreFailure& failure) {
    // Each kind of failure describes itself (the file errors in their own namespace).
    return std::visit([](const auto& error) { return std::string(describe(error)); }, failure);
}

}  // namespace tavrin
