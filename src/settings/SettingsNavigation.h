#pragma once
// The settings window's sidebar: which sections have a page today, which
// page a section shows (its own, or the nearest built one until its own
// exists), and the rows the sidebar draws. Texts are the Chinese sources,
// localised when drawn. Pure; main thread by use.

#include "model/shell/SettingsSection.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin::settings {

struct SidebarRow {
    SettingsSection section = SettingsSection::general;
    std::string title;
    std::string symbol;
    bool selected = false;

    bool operator==(const SidebarRow&) const = default;
};

// "通用", "搜索", ... and "gearshape", "magnifyingglass", ...
std::string sectionTitle(SettingsSection section);
std::string sectionSymbol(SettingsSection section);
std::optional<SettingsSection> sectionFromString(std::string_view name);

// The sections with a page of their own, in sidebar order; the two AI
// pages are there when the application has an AI settings store (`hasAI`).
std::vector<SettingsSection> builtSections(bool hasAI = true);
// The page `section` shows: its own when built; otherwise the AI sections
// without an AI store show the General page.
SettingsSection shownSection(SettingsSection section, bool hasAI = true);
// One row per built section; the row of the shown page is selected.
std::vector<SidebarRow> sidebarRows(SettingsSection selected, bool hasAI = true);

}  // namespace tavrin::settings
