/*
 * Turns a fixed table of three standard folders into scope root values, in table order, leaving
 * out a folder the provider cannot locate, so the result may be shorter than the table or empty.
 */
#include "sources/files/LocalSearchScopeRoot.h"

#include "sources/files/StandardDirectoryProvider.h"
#include "sources/files/StandardizedPath.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace tavrin {
namespace {

struct BuiltinRow {
    StandardDirectory directory;
    std::string_view id;
    std::string_view displayName;
    // The views and the list own nothing; they stay valid because the rows are namespace-scope
    // constants made from literals.
    std::initializer_list<std::string_view> aliases;  // the display name first
};

const std::array<BuiltinRow, 3> kBuiltinRows = {{
    {StandardDirectory::desktop, "builtin:desktop", "桌面", {"桌面", "Desktop"}},
    {StandardDirectory::downloads, "builtin:downloads", "下载", {"下载", "下载项", "Downloads"}},
    {StandardDirectory::documents, "builtin:documents", "文稿", {"文稿", "文档", "Documents"}},
}};

}  // namespace

std::vector<LocalSearchScopeRoot> LocalSearchScopeRoot::builtinRoots(const StandardDirectoryProvider& provider) {
    std::vector<LocalSearchScopeRoot> roots;
    for (const auto& row : kBuiltinRows) {
        const auto location = provider.location(row.directory);
        if (!location) continue;
        // Without a standardised path the provider's own URL is used, so a folder it knows is not
        // lost.
        const auto path = standardizedFilePath(*location);
        roots.push_back({.id = std::string(row.id),
                         .displayName = std::string(row.displayName),
                         .url = path ? Url::fromFilePath(*path) : *location,
                         .aliases = {row.aliases.begin(), row.aliases.end()}});
    }
    return roots;
}

}  // namespace tavrin
