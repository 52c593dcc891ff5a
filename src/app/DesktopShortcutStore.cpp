/*
 * Keeps a switch, a status sentence and the palette key's own store in step with one shortcut
 * entry in the desktop's settings. A change from the view or a new palette key goes through
 * write() or a removal, and refresh() then reads the real state back. The cached flag therefore
 * follows the desktop, not the request.
 */
#include "app/DesktopShortcutStore.h"

#include "core/config/HotKeyDesktopText.h"
#include "core/i18n/PlaceholderFormat.h"

namespace tavrin {

DesktopShortcutStore::DesktopShortcutStore(platform::DesktopCommandShortcut& desktop, HotKeySettingsStore& paletteKey,
                                           const AppLocalization& localization, std::vector<std::string> command)
    : desktop_(desktop), paletteKey_(paletteKey), localization_(localization), command_(std::move(command)) {
    // Writing "isEnabled" from the view adds or removes the entry.
    properties_.add(
        "isEnabled", [this] { return toPropertyValue(isEnabled()); },
        [this](const PropertyValue& value) {
            const auto enabled = fromPropertyValue<bool>(value);
            // A value that is not a bool changes nothing and is answered with false.
            if (enabled) setEnabled(*enabled);
            return enabled.has_value();
        });
    properties_.bind("statusMessage", statusMessage_);
    // The property is computed by a getter, so changes of the observable must be passed on by
    // hand; this is connected before the first refresh().
    isEnabledChanges_ = isEnabled_.onDidChange([this] { properties_.notifyChanged("isEnabled"); });
    refresh();
    keyChanges_ = paletteKey_.configurationObservable().onDidChange([this] {
        // Asks the desktop itself, not the cached flag, so an entry the user deleted meanwhile is
        // not created again by a key change. When write() fails, failed() has already set the
        // sentence.
        if (desktop_.isInstalled() && write()) {
            const std::string key[] = {hotKeyDesktopText(paletteKey_.configuration())};
            statusMessage_.set(formatPlaceholders(kAdded, key));
        }
        refresh();
    });
}

bool DesktopShortcutStore::write() {
    auto written = desktop_.install({.name = localization_.localized("岚衡"),
                                     .key = paletteKey_.configuration(),
                                     .command = command_});
    if (!written) failed(written.error());
    return written.has_value();
}

void DesktopShortcutStore::failed(const std::string& error) {
    const std::string reason[] = {error};
    statusMessage_.set(formatPlaceholders(kFailed, reason));
}

void DesktopShortcutStore::setEnabled(bool enabled) {
    if (enabled) {
        if (write()) {
            const std::string key[] = {hotKeyDesktopText(paletteKey_.configuration())};
            statusMessage_.set(formatPlaceholders(kAdded, key));
        }
    } else if (auto removed = desktop_.remove(); removed) {
        statusMessage_.set(kRemoved);
    } else {
        failed(removed.error());
    }
    // After a failed install or removal this shows what is really there, and the branch below
    // follows it: a removal that failed with the entry still present leaves the key marked as in
    // use.
    refresh();
    // The palette key is in use exactly while the entry is there: its store,
    // and so the settings and the palette's footer, say so.
    if (isEnabled()) {
        paletteKey_.recordRegistrationResult({});
        paletteKey_.setStatus(std::nullopt, false);
    } else {
        paletteKey_.recordRegistrationResult(std::unexpected(
            platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kNoShortcutService}));
    }
}

}  // namespace tavrin
