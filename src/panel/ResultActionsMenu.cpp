/*
 * Turns one result row into the list of entries of its actions menu. The primary entry comes
 * first, then the row's file commands, then entries added by tests on the row and on the caller's
 * options. The order of the pushes is the order of the menu. Nothing is executed or localised
 * here.
 */
#include "panel/ResultActionsMenu.h"

#include "core/results/ResultIdPrefix.h"
#include "panel/ResultRowPresentation.h"

#include <variant>

namespace tavrin {

namespace {

// The action is optional, so its presence is tested before the variant is examined.
bool isSnippet(const SearchResultItem& row) {
    return row.action && std::holds_alternative<SnippetAction>(*row.action);
}

ResultActionEntry fileEntry(ResultFileMenuAction action) {
    switch (action) {
    case ResultFileMenuAction::preview: return {ResultAction::preview, "快速预览", "eye", "Ctrl+Y"};
    case ResultFileMenuAction::details: return {ResultAction::details, "查看详情…", "info.circle", "Ctrl+I"};
    case ResultFileMenuAction::reveal: return {ResultAction::reveal, "在文件管理器中显示", "folder", ""};
    case ResultFileMenuAction::copyFile: return {ResultAction::copyFile, "复制文件", "document.on.clipboard", ""};
    case ResultFileMenuAction::copyPath: return {ResultAction::copyPath, "复制路径", "doc.on.doc", ""};
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {ResultAction::copyPath, "复制路径", "doc.on.doc", ""};
}

}  // namespace

std::string_view toString(ResultAction action) {
    switch (action) {
    case ResultAction::primary: return "primary";
    case ResultAction::preview: return "preview";
    case ResultAction::details: return "details";
    case ResultAction::reveal: return "reveal";
    case ResultAction::copyFile: return "copyFile";
    case ResultAction::copyPath: return "copyPath";
    case ResultAction::pin: return "pin";
    case ResultAction::sendToAI: return "sendToAI";
    case ResultAction::editAliases: return "editAliases";
    case ResultAction::insertSnippet: return "insertSnippet";
    }
    return "primary";
}

// Kind is tested before the id prefix, so a row of kind action gets a bolt or clipboard whatever
// its id says. The order of tests follows primaryActionTitle, so symbol and title describe the
// same action.
std::string primaryActionSymbol(const SearchResultItem& row) {
    if (row.kind == SearchResultKind::browserBookmark) return "safari";
    if (row.kind == SearchResultKind::action) return isSnippet(row) ? "doc.on.clipboard" : "bolt.fill";
    if (row.id.starts_with(ResultIdPrefix::browserBookmark) || row.id.starts_with(ResultIdPrefix::websiteShortcut)) {
        return "safari";
    }
    if (row.id.starts_with(ResultIdPrefix::directPath)) return "folder";
    if (row.id.starts_with(ResultIdPrefix::systemSetting)) return "gearshape.2";
    return "arrow.up.forward.app";
}

std::vector<ResultActionEntry> resultActionEntries(const SearchResultItem& row, ResultActionOptions options) {
    std::vector<ResultActionEntry> entries;
    entries.push_back({ResultAction::primary, primaryActionTitle(row), primaryActionSymbol(row), ""});
    // The row decides which file commands exist and in what order; a row that gives none adds
    // nothing.
    for (ResultFileMenuAction action : row.fileMenuActions()) entries.push_back(fileEntry(action));
    const bool personalizable = row.isPersonalizable();
    if (personalizable) {
        // Both states carry the same action, pin; only the title and symbol tell pinning from
        // unpinning.
        entries.push_back(row.isPinned ? ResultActionEntry{ResultAction::pin, "取消固定", "pin.slash", ""}
                                       : ResultActionEntry{ResultAction::pin, "固定结果", "pin", ""});
    }
    if (options.sendsToAI) entries.push_back({ResultAction::sendToAI, "交给 AI…", "sparkles", ""});
    if (isSnippet(row)) entries.push_back({ResultAction::insertSnippet, "插入片段", "text.insert", ""});
    // Being personalizable is not enough for aliases: the row must also be an application, file or
    // folder, and the caller must allow editing. A personalizable row of another kind can be
    // pinned but gets no alias entry.
    const bool namedThing = row.kind == SearchResultKind::application || row.kind == SearchResultKind::file ||
                            row.kind == SearchResultKind::folder;
    if (namedThing && personalizable && options.offersAliasEditing) {
        entries.push_back({ResultAction::editAliases, "设置别名…", "character.cursor.ibeam", ""});
    }
    return entries;
}

ResultActionsHeader resultActionsHeader(const SearchResultItem& row) {
    // The title is marked for translation by kind alone; unlike localisesTitle(), the id prefix is
    // not considered.
    return {row.actionSystemImage.value_or("doc"), isLocalisableKind(row.kind)};
}

}  // namespace tavrin
