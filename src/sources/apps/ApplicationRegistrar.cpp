/*
 * Turns one platform candidate at a time into an ApplicationItem. add first decides whether the
 * candidate is admitted, then derives the title, the aliases with their matcher profiles, the
 * categories and the keys, and appends the item to the pending batch. The sets of registered paths
 * and lower-cased ids outlive each batch, so duplicates are still recognised after earlier items
 * have been handed over. Candidates are judged against those added before them, so the order of
 * the calls affects which ones are kept.
 */
#include "sources/apps/ApplicationRegistrar_p.h"

#include "core/results/ResultIdPrefix.h"
#include "core/text/NaturalOrder.h"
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

// An override of white space only counts as absent and falls through. The bundle's names are
// tested for emptiness but not trimmed.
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

// Collects freely: the result may hold empty texts, repeats and the title itself, which
// cleanAliases removes afterwards. Identifiers are lower-cased before each alias table lookup.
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
    // Conversion comes first because the title has already been converted; comparing raw bytes
    // with it could miss an equal name. It can also make two different byte strings equal, which
    // the later unique step then merges.
    for (std::string& name : names) name = lossyUtf8(name);
    std::erase_if(names, [&](const std::string& name) { return name.empty() || name == title; });
    // std::unique drops only neighbouring repeats, so it depends on this sort.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

bool ApplicationRegistrar::hasItemWithIdentifier(std::string_view identifier) const {
    return lowercasedIds_.contains(asciiLowercased(std::string(ResultIdPrefix::application) + std::string(identifier)));
}

std::shared_ptr<const std::string> ApplicationRegistrar::sharedFolder(std::string folder) {
    // Only the previous folder is remembered. Consecutive applications from one folder share a
    // single string, while the folder sequence A, B, A allocates three.
    if (!lastFolder_ || *lastFolder_ != folder) lastFolder_ = std::make_shared<const std::string>(std::move(folder));
    return lastFolder_;
}

void ApplicationRegistrar::add(const platform::ApplicationCandidate& candidate) {
    const platform::ApplicationBundle& bundle = candidate.bundle;
    if (bundle.resolvedPath.empty()) return;
    // A bundle without an identifier fails an expected identifier, yet passes the new-identifier
    // test below, since it has nothing to collide with.
    if (candidate.expectedBundleIdentifier &&
        (!bundle.bundleIdentifier ||
         asciiLowercased(*bundle.bundleIdentifier) != asciiLowercased(*candidate.expectedBundleIdentifier))) {
        return;
    }
    if (candidate.requiresNewIdentifier && bundle.bundleIdentifier && hasItemWithIdentifier(*bundle.bundleIdentifier)) return;
    // The path is claimed only after the identifier tests, so a candidate they turn away does not
    // stop a later one with the same path from being registered.
    if (!registeredPaths_.insert(bundle.resolvedPath).second) return;

    std::string identifier;
    if (bundle.bundleIdentifier) {
        identifier = builtInIdentifierForDesktopFileId(*bundle.bundleIdentifier).value_or(*bundle.bundleIdentifier);
    }
    const std::string title = lossyUtf8(chooseTitle(candidate));
    std::vector<std::string> aliases = cleanAliases(nameCandidates(candidate, identifier), title);
    std::vector<AliasProfile> aliasProfiles;
    aliasProfiles.reserve(aliases.size());
    std::vector<std::string> ownNames;
    for (const auto* name : {&bundle.localizedDisplayName, &bundle.localizedName, &bundle.displayName, &bundle.name}) {
        // Converted the same way as the aliases, so that the equality test below compares like
        // with like.
        if (*name) ownNames.push_back(lossyUtf8(**name));
    }
    for (std::string& alias : aliases) {
        // Must be worked out before the alias is moved from. With the title "日历" and the bundle
        // name "Calendar", the alias "Calendar" is marked as an own name, so matching it reads as
        // a name match.
        const bool own = std::ranges::find(ownNames, alias) != ownNames.end();
        aliasProfiles.push_back(AliasProfile::make(std::move(alias)));
        aliasProfiles.back().isOwnName = own;
    }
    ApplicationCategorySet categories = applicationCategories(
        bundle.bundleIdentifier ? std::optional(identifier) : std::nullopt, title, bundle.categoryType, bundle.desktopCategories);

    // The application's own identifier names it (pins, usage, the user's
    // aliases and purposes); the table's shared identifier only chooses
    // built-in profiles, categories and aliases, so that two document
    // viewers mapped to one profile stay two applications.
    const std::string& ownIdentifier = bundle.bundleIdentifier ? *bundle.bundleIdentifier : identifier;
    // Without an identifier, or with an empty one, the path takes its place: "/opt/demo/tool"
    // gives "app:/opt/demo/tool".
    std::string id = std::string(ResultIdPrefix::application) + lossyUtf8(ownIdentifier.empty() ? bundle.resolvedPath : ownIdentifier);
    std::string key = persistenceKey_(id);
    // Built from the mapped identifier, unlike the id, so two applications mapped to the same
    // built-in identifier get equal profile keys but separate ids.
    std::string profileKey = asciiLowercased(lossyUtf8(identifier.empty() ? bundle.resolvedPath : identifier));
    // Recorded before the id is moved into the item below. hasItemWithIdentifier looks here rather
    // than in the item list, which takeBatch empties.
    lowercasedIds_.insert(asciiLowercased(id));
    // The title's profile is built once, for the matcher; the indexed item
    // keeps only its text.
    IndexedItem indexed{.id = std::move(id),
                        .title = title,
                        .url = Url::fromFilePath(bundle.resolvedPath),
                        .kind = SearchResultKind::application,
                        .fileSize = std::nullopt,
                        .contentModificationDate = std::nullopt,
                        .finderTags = {},
                        .lastUsedDate = std::nullopt,
                        .searchProfile = {},
                        .persistenceKey = std::move(key)};
    // The text is left empty because the indexed item already holds the title.
    AliasProfile titleProfile = AliasProfile::make(std::string(), SearchTextProfile::forName(title));
    // Has to be computed before the next statement moves the indexed item away.
    std::string sortKey = NaturalCollation(applicationSortLocale).sortKey(NaturalCollation::Text::wellFormed(indexed.title));
    items_.push_back(ApplicationItem{std::move(indexed), std::move(categories), std::move(titleProfile), std::move(aliasProfiles),
                                     sharedFolder(lossyUtf8(parentFolder(bundle.resolvedPath))), std::move(sortKey),
                                     std::move(profileKey)});
}

}  // namespace tavrin
