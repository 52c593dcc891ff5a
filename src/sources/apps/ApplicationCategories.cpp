/*
 * Looks an application up in four tables by exact key, trying one kind of evidence after another,
 * so a spelling that a table lacks counts as unknown there.
 */
#include "sources/apps/ApplicationCategories.h"

#include "sources/apps/ApplicationCategoryTables.h"
#include "sources/apps/AsciiCase.h"

namespace tavrin {

ApplicationCategorySet applicationCategories(const std::optional<std::string>& bundleIdentifier, std::string_view title,
                                             const std::optional<std::string>& categoryType,
                                             const std::vector<std::string>& desktopCategories) {
    using namespace application_tables;
    // An identifier missing from the table does not end the lookup; the title is tried next.
    if (bundleIdentifier) {
        const auto& table = categoriesByBundleIdentifier();
        if (const auto found = table.find(asciiLowercased(*bundleIdentifier)); found != table.end()) return found->second;
    }
    const auto& names = categoryByApplicationName();
    if (const auto found = names.find(lowercased(title)); found != names.end()) return {found->second};
    // A declared type ends the lookup even when its table lacks it: the result is then empty and
    // desktopCategories is not read.
    if (categoryType) {
        const auto& declared = categoryByDeclaredType();
        const auto found = declared.find(lowercased(*categoryType));
        return found == declared.end() ? ApplicationCategorySet{} : ApplicationCategorySet{found->second};
    }
    ApplicationCategorySet fromDesktop;
    // Case is kept here, unknown names add nothing, and the set absorbs repeats:
    // "InstantMessaging" and "Chat" give one messaging entry.
    for (const std::string& category : desktopCategories) {
        const auto& table = categoryByDesktopCategory();
        if (const auto found = table.find(category); found != table.end()) fromDesktop.insert(found->second);
    }
    return fromDesktop;
}

}  // namespace tavrin
