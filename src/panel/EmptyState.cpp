/*
 * Chooses the symbol, title and hint shown when nothing is listed, and the line shown while a
 * search runs. Each text has its own chain of checks on the same panel state, from the most
 * specific case to the general one. The chains are separate, so a new case has to be placed in
 * each of them.
 */
#include "panel/EmptyState.h"

namespace tavrin {

namespace {

bool isFiltering(const PanelViewState& state) { return state.mode == SearchMode::local && state.canFilterLocalResults; }
bool isBookmarkScoped(const PanelViewState& state) { return state.mode == SearchMode::local && state.isBookmarkScopedQuery; }

std::string symbolFor(const PanelViewState& state) {
    // Bookmark scope comes before the filter, so such a query shows the outlined bookmark whatever
    // type is selected. An action search has no symbol of its own and takes that of its filter or
    // mode.
    if (isBookmarkScoped(state)) return "bookmark";
    if (isFiltering(state)) {
        switch (state.localResultFilter) {
        case LocalResultFilter::all: return "square.grid.2x2";
        case LocalResultFilter::applications: return "app.fill";
        case LocalResultFilter::files: return "doc.fill";
        case LocalResultFilter::folders: return "folder.fill";
        case LocalResultFilter::bookmarks: return "bookmark.fill";
        }
    }
    switch (state.mode) {
    case SearchMode::content: return "doc.text.magnifyingglass";
    case SearchMode::web: return "globe";
    default: return "magnifyingglass";
    }
}

std::optional<std::string> filteredTitle(LocalResultFilter filter) {
    switch (filter) {
    case LocalResultFilter::applications: return "没有找到匹配的应用";
    case LocalResultFilter::files: return "没有找到匹配的文件";
    case LocalResultFilter::folders: return "没有找到匹配的文件夹";
    case LocalResultFilter::bookmarks: return "没有找到匹配的书签";
    // The unfiltered list has no title of its own; nullopt sends titleFor on to the titles chosen
    // by mode.
    case LocalResultFilter::all: break;
    }
    return std::nullopt;
}

std::string titleFor(const PanelViewState& state) {
    if (isBookmarkScoped(state)) return "没有找到匹配的书签";
    if (state.isActionSearch()) return "没有找到这样的动作";
    if (isFiltering(state)) {
        if (auto title = filteredTitle(state.localResultFilter)) return *title;
    }
    switch (state.mode) {
    case SearchMode::content: return "输入文稿中的关键词";
    case SearchMode::web: return "输入要在网页中搜索的内容";
    // Local mode arrives here when no earlier check matched. An interpretation filters by
    // conditions, so its title speaks of conditions instead of names.
    default: return state.localSearchInterpretation ? "没有找到符合条件的文件" : "没有找到名称匹配的项目";
    }
}

void fillHint(const PanelViewState& state, EmptyState& out) {
    if (isBookmarkScoped(state)) {
        out.hint = "可以换成书签标题、域名或文件夹名再试。也可以先去「网页」设置，看看已导入的来源。";
    } else if (state.isActionSearch()) {
        // Tested before the filter, so an action search gets this hint even with a type selected.
        out.hint = "菜单命令、文本片段和带关键词的网页搜索才用 >。打开下载、桌面、文稿、应用程序或网站首页时，去掉 > 直接搜索。";
    } else if (isFiltering(state) && state.localResultFilter != LocalResultFilter::all) {
        // The all filter is left out because this hint advises switching to it; it goes on to the
        // later hints.
        out.hint = "当前类型没有结果，可切回“全部”查看其他匹配。";
    } else if (state.mode == SearchMode::content) {
        // The placeholder stays in the key so that the lookup finds it; the format list travels
        // separately in hintArgument.
        out.hint = "当前候选格式：%@。只使用系统已建立的正文索引。";
        out.hintArgument = "TXT、Markdown、RTF、DOCX、文本型 PDF";
    } else if (state.mode == SearchMode::web) {
        out.hint = "按下回车才会打开浏览器。";
    } else if (state.localSearchInterpretation) {
        out.hint = "这个范围内没有符合条件。只看了文件名和大小这类基础信息，没读文件内容。";
    } else if (state.isSingleIdeographQuery) {
        out.hint = "关键词较短，已避免展开低可信拼音。继续输入会更准确。";
    } else {
        out.hint = "默认只按名称、拼音和别名找。想找文稿里的一句话，按 Ctrl+2 切到内容模式。";
    }
}

}  // namespace

EmptyState emptyState(const PanelViewState& state) {
    EmptyState out;
    out.symbol = symbolFor(state);
    out.title = titleFor(state);
    fillHint(state, out);
    // Content mode offers the check under any filter. Local mode needs the all filter and no
    // interpretation: with files selected, for example, the result is false, since the filter
    // itself may be hiding the match.
    out.offersDiagnosis = state.mode == SearchMode::content ||
                          (state.mode == SearchMode::local && !state.localSearchInterpretation &&
                           state.localResultFilter == LocalResultFilter::all);
    return out;
}

std::string searchingStatusText(const PanelViewState& state) {
    if (state.mode == SearchMode::content) return "正在搜文稿正文…";
    // Follows the content check safely in either order, because isBookmarkScoped holds in local
    // mode only.
    if (isBookmarkScoped(state)) return "正在搜索本机书签…";
    if (state.localSearchInterpretation) return "正在筛选本机文件…";
    return "正在搜索本机名称…";
}

}  // namespace tavrin
