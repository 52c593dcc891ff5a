#include "sources/apps/ApplicationRegistrar_p.h"

#include "core/results/ResultIdPrefix.h"
#include "core/text/PathExtension.h"
#include "core/text/Utf8.h"
#include "sources/apps/ApplicationAliasTables.h"
#include "sources/apps/ApplicationPurposeDraft.h"
#include "sources/apps/AsciiCase.h"
#include "sources/apps/DesktopIdentifierTable.h"

#include <algorithm>
#include <filesystem>

namespace tavrin {
namespace {

std::string lastComponentStem(std::string_view path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return removingPathExtension(name);
}

std::string parentFolder(std::string_view path) { return std::filesystem::path(path).parent_path().string(); }

std::string chooseTitle(const platform::ApplicationCandidate& candidate) {
    if (candidate.titleOverride) {
        std::string trimmed = trimmedText(*candidate.titleOverride);
        if (!trimmed.empty()) return trimmed;
    }
    const platform::ApplicationBundle& bundle = candidate.bundle;
    if (bundle.localizedDisplayName && !bundle.localizedDisplayName->empty()) return *bundle.localizedDisplayName;
    if (bundle.localizedName && !bundle.localizedName->empty()) return *bundle.localizedName;
    return lastComponentStem(bundle.resolvedPath);
}

std::vector<std::string> nameCandidates(const platform::ApplicationCandidate& candidate, std::string_view identifier) {
    const platform::ApplicationBundle& bundle = candidate.bundle;
    std::vector<std::string> names;
    for (const auto* name : {&bundle.localizedDisplayName, &bundle.localizedName, &bundle.displayName, &bundle.name}) {
        if (*name) names.push_back(**name);
    }
    names.push_back(lastComponentStem(bundle.path));
    names.push_back(lastComponentStem(bundle.resolvedPath));
    names.insert(names.end(), bundle.otherNames.begin(), bundle.otherNames.end());
    names.insert(names.end(), candidate.extraAliases.begin(), candidate.extraAliases.end());
    if (candidate.inputMethodIdentifier) {
        const auto inputMethod = inputMethodAliases(asciiLowercased(*candidate.inputMethodIdentifier));
        names.insert(names.end(), inputMethod.begin(), inputMethod.end());
    }
    if (!identifier.empty()) {
        const auto builtIn = builtInAliases(asciiLowercased(identifier));
        names.insert(names.end(), builtIn.begin(), builtIn.end());
    }
    return names;
}

std::vector<std::string> cleanAliases(std::vector<std::string> names, const std::string& title) {
    for (std::string& name : names) name = lossyUtf8(name);
    std::erase_if(names, [&](const std::string& name) { return name.empty() || name == title; });
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

bool ApplicationRegistrar::hasItemWithIdentifier(std::string_view identifier) const {
    const std::string wanted = asciiLowercased(std::string(ResultIdPrefix::application) + std::string(identifier));
    return std::any_of(items_.begin(), items_.end(),
                       [&](const ApplicationItem& item) { return asciiLowercased(item.indexedItem.id) == wanted; });
}

void ApplicationRegistrar::add(const platform::ApplicationCandidate& candidate) {
    const platform::ApplicationBundle& bundle = candidate.bundle;
    if (bundle.resolvedPath.empty()) return;
    if (candidate.expectedBundleIdentifier &&
        (!bundle.bundleIdentifier ||
         asciiLowercased(*bundle.bundleIdentifier) != asciiLowercased(*candidate.expectedBundleIdentifier))) {
        return;
    }
    if (candidate.requiresNewIdentifier && bundle.bundleIdentifier && hasItemWithIdentifier(*bundle.bundleIdentifier)) return;
    if (!registeredPaths_.insert(bundle.resolvedPath).second) return;

    std::string identifier;
    if (bundle.bundleIdentifier) {
        identifier = builtInIdentifierForDesktopFileId(*bundle.bundleIdentifier).value_or(*bundle.bundleIdentifier);
    }
    const std::string title = lossyUtf8(chooseTitle(candidate));
    std::vector<std::string> aliases = cleanAliases(nameCandidates(candidate, identifier), title);
    std::vector<AliasProfile> aliasProfiles;
    std::vector<std::string> ownNames;
    for (const auto* name : {&bundle.localizedDisplayName, &bundle.localizedName, &bundle.displayName, &bundle.name}) {
        if (*name) ownNames.push_back(lossyUtf8(**name));
    }
    for (const std::string& alias : aliases) {
        aliasProfiles.push_back(AliasProfile::make(alias));
        aliasProfiles.back().isOwnName = std::ranges::find(ownNames, alias) != ownNames.end();
    }
    ApplicationCategorySet categories = applicationCategories(
        bundle.bundleIdentifier ? std::optional(identifier) : std::nullopt, title, bundle.categoryType, bundle.desktopCategories);

    // The application's own identifier names it (pins, usage, the user's
    // aliases and purposes); the table's shared identifier only chooses
    // built-in profiles, categories and aliases, so that two document
    // viewers mapped to one profile stay two applications.
    const std::string& ownIdentifier = bundle.bundleIdentifier ? *bundle.bundleIdentifier : identifier;
    std::string id = std::string(ResultIdPrefix::application) + lossyUtf8(ownIdentifier.empty() ? bundle.resolvedPath : ownIdentifier);
    std::string key = persistenceKey_(id);
    std::string profileKey = asciiLowercased(lossyUtf8(identifier.empty() ? bundle.resolvedPath : identifier));
    IndexedItem indexed{.id = std::move(id),
                        .title = title,
                        .url = Url::fromFilePath(bundle.resolvedPath),
                        .kind = SearchResultKind::application,
                        .fileSize = std::nullopt,
                        .contentModificationDate = std::nullopt,
                        .finderTags = {},
                        .lastUsedDate = std::nullopt,
                        .searchProfile = SearchTextProfile::forName(title),
                        .persistenceKey = std::move(key)};
    AliasProfile titleProfile = AliasProfile::make(title);
    ApplicationItem item{std::move(indexed), std::move(aliases), std::move(categories), std::move(titleProfile), std::move(aliasProfiles),
                         bundle.resolvedPath, lossyUtf8(parentFolder(bundle.resolvedPath)), std::move(profileKey)};
    items_.push_back(std::move(item));
}

}  // namespace tavrin
