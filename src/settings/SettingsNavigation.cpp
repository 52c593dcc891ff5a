/*
 * Maps settings sections to their titles, symbols and sidebar rows, and decides which page stands
 * in when there is no AI store. sidebarRows() combines the rest: it resolves the selection with
 * shownSection(), then walks builtSections() in order. The two must agree, since a shown section
 * missing from the list would leave no row selected.
 */
#include "settings/SettingsNavigation.h"

#include <algorithm>
#include <array>

namespace tavrin::settings {

namespace {

// The names sectionFromString() can recognise; a section left out here would never be found by
// name.
constexpr std::array kAllSections = {SettingsSection::general,     SettingsSection::search,  SettingsSection::shortcuts,
                                     SettingsSection::diagnostics, SettingsSection::web,     SettingsSection::ai,
                                     SettingsSection::aiUnderstanding, SettingsSection::privacy, SettingsSection::about};

}  // namespace

std::string sectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::general: return "通用";
    case SettingsSection::search: return "搜索";
    case SettingsSection::shortcuts: return "快捷功能";
    case SettingsSection::diagnostics: return "诊断";
    case SettingsSection::web: return "网页";
    case SettingsSection::ai: return "AI 连接";
    case SettingsSection::aiUnderstanding: return "AI 理解";
    case SettingsSection::privacy: return "隐私";
    case SettingsSection::about: return "关于";
    }
    // Reached only by a value outside the listed sections; it falls back to the General title, as
    // sectionSymbol() does to its symbol.
    return "通用";
}

std::string sectionSymbol(SettingsSection section) {
    switch (section) {
    case SettingsSection::general: return "gearshape";
    case SettingsSection::search: return "magnifyingglass";
    case SettingsSection::shortcuts: return "bolt.fill";
    case SettingsSection::diagnostics: return "stethoscope";
    case SettingsSection::web: return "globe";
    case SettingsSection::ai: return "bolt.horizontal.circle";
    case SettingsSection::aiUnderstanding: return "sparkles";
    case SettingsSection::privacy: return "hand.raised";
    case SettingsSection::about: return "info.circle";
    }
    return "gearshape";
}

// Exact, case-sensitive match against toString(). The AI sections are recognised even when there
// is no AI store; shownSection() redirects them later.
std::optional<SettingsSection> sectionFromString(std::string_view name) {
    for (SettingsSection section : kAllSections) {
        if (toString(section) == name) return section;
    }
    return std::nullopt;
}

std::vector<SettingsSection> builtSections(bool hasAI) {
    // Seven sections without an AI store, nine with one; the order here is the order of the rows.
    if (!hasAI) {
        return {SettingsSection::general, SettingsSection::search,  SettingsSection::shortcuts,
                SettingsSection::diagnostics, SettingsSection::web, SettingsSection::privacy,
                SettingsSection::about};
    }
    return {SettingsSection::general,     SettingsSection::search, SettingsSection::shortcuts,
            SettingsSection::diagnostics, SettingsSection::web,    SettingsSection::ai,
            SettingsSection::aiUnderstanding, SettingsSection::privacy, SettingsSection::about};
}

SettingsSection shownSection(SettingsSection section, bool hasAI) {
    switch (section) {
    case SettingsSection::ai:
    case SettingsSection::aiUnderstanding: return hasAI ? section : SettingsSection::general;
    default: return section;
    }
}

std::vector<SidebarRow> sidebarRows(SettingsSection selected, bool hasAI) {
    const SettingsSection shown = shownSection(selected, hasAI);
    std::vector<SidebarRow> rows;
    for (SettingsSection section : builtSections(hasAI)) {
        // Compared with the shown section, not the requested one: with ai selected and hasAI
        // false, the General row is marked.
        rows.push_back({section, sectionTitle(section), sectionSymbol(section), section == shown});
    }
    return rows;
}

}  // namespace tavrin::settings
