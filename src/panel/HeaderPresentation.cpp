/*
 * Maps each search mode to its placeholder, symbol and title; a value outside the four cases gets
 * three empty strings.
 */
#include "panel/HeaderPresentation.h"

namespace tavrin {

ModeTabText modeTabText(SearchMode mode) {
    switch (mode) {
    case SearchMode::local: return {"搜索名称、路径，或说「用百度搜索…」", "macbook", "本机"};
    case SearchMode::content: return {"搜索文稿正文", "doc.text.magnifyingglass", "内容"};
    case SearchMode::web: return {"输入关键词，回车后用浏览器搜索", "globe", "网页"};
    case SearchMode::ai: return {"向 AI 提问", "sparkles", "AI"};
    }
    return {};
}

}  // namespace tavrin
