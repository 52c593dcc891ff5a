/*
 * Builds the About view from fixed lists and the texts handed in at construction, localising them
 * on each build so that a refresh follows the interface language. Its two actions use the
 * pasteboard and the URL callback from the same parts.
 */
#include "settings/AboutPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "platform/workspace/Pasteboard.h"
#include "settings/SettingsPages.h"

#include <array>

namespace tavrin::settings {

// The base is initialised first and reads the localization reference before parts is moved into
// parts_.
AboutPageModel::AboutPageModel(Parts parts) : SettingsPageModel(parts.localization), parts_(std::move(parts)) {
    refresh();
}

nlohmann::json AboutPageModel::build() {
    using nlohmann::json;
    json notes = json::array();
    for (const auto& note : aboutNotes()) {
        notes.push_back({{"symbol", note.symbol}, {"title", l10n_.localized(note.title)}, {"detail", l10n_.localized(note.detail)}});
    }
    json promises = json::array();
    for (const auto& promise : aboutPromises()) promises.push_back(l10n_.localized(promise));
    json components = json::array();
    for (const auto& component : thirdPartyComponents()) {
        components.push_back({{"name", component.name}, {"licence", component.licence}});
    }
    // The application's own lines, or the fallbacks for missing ones ("未知",
    // "保留所有权利。"), which read in the interface language.
    const std::array versionAndBuild{l10n_.localized(parts_.version), l10n_.localized(parts_.build)};
    // Version "1.2" with build "34" reads "版本 1.2（34）" in Chinese.
    return {{"versionLine", formatPlaceholders(l10n_.localized("版本 %@（%@）"), versionAndBuild)},
            {"copyright", l10n_.localized(parts_.copyright)},
            {"notes", std::move(notes)},
            {"promises", std::move(promises)},
            {"components", std::move(components)},
            {"feedback", std::string(kFeedbackEmailAddress)}};
}

// Copies from the raw version and build, not from the localised pair shown on the page.
void AboutPageModel::copyVersionInformation() {
    parts_.pasteboard.writeString(aboutCopyText(parts_.version, parts_.build));
}

// openURL may be unset, and calling an empty std::function throws, hence the check.
void AboutPageModel::sendFeedback() {
    if (parts_.openURL) parts_.openURL("mailto:" + std::string(kFeedbackEmailAddress));
}

}  // namespace tavrin::settings
