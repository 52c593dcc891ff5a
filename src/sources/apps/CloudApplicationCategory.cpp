/*
 * Translates categories to their stored and displayed names and back, by way of one table indexed
 * with the enum value.
 */
#include "sources/apps/CloudApplicationCategory.h"

namespace tavrin {
namespace {

struct Names {
    std::string_view caseName;
    std::string_view display;
};

// Rows must follow the order of the enum, since the value is the index: notes has value 7 and
// reads the eighth row. A new category needs a row here and an entry in
// allCloudApplicationCategories.
constexpr std::array<Names, 16> names = {{
    {"codeEditor", "代码编辑"},
    {"spreadsheet", "电子表格"},
    {"wordProcessor", "文稿编辑"},
    {"presentation", "演示文稿"},
    {"webBrowser", "网页浏览"},
    {"email", "电子邮件"},
    {"messaging", "聊天通信"},
    {"notes", "笔记"},
    {"calendar", "日历"},
    {"calculator", "计算器"},
    {"terminal", "命令行"},
    {"fileManager", "文件管理"},
    {"imageEditor", "图片编辑"},
    {"videoEditor", "视频编辑"},
    {"music", "音乐"},
    {"systemSettings", "系统设置"},
}};

}  // namespace

std::string_view toString(CloudApplicationCategory category) { return names[static_cast<std::size_t>(category)].caseName; }

std::string_view displayName(CloudApplicationCategory category) { return names[static_cast<std::size_t>(category)].display; }

// Walks the list of categories, so one left out of it could not be read back.
std::optional<CloudApplicationCategory> cloudApplicationCategoryFromString(std::string_view text) {
    for (const CloudApplicationCategory category : allCloudApplicationCategories) {
        if (toString(category) == text) return category;
    }
    return std::nullopt;
}

}  // namespace tavrin
