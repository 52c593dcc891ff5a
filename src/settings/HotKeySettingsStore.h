#pragma once
// The observable store of one global hot key: the combination in use, the
// last status sentence about it and whether the last attempt to use it
// failed. The combination is kept in the user defaults under the store's own
// key as the data value of the JSON object {"keyCode", "modifierFlagsRawValue",
// "keyLabel"}.
//
// The store never grabs keys itself: `onApply`, installed by the shell at
// launch, registers a combination on the store's GlobalHotKeyManager and
// answers the outcome.
//   apply(c)   no onApply: "快捷键服务尚未就绪。", error, nothing saved, false.
//              refused: c is saved anyway (it is registered at the next
//              launch), the refusal sentence of its cause (taken by
//              another program, not bound by the desktop, or a desktop
//              without a shortcut service), error, true.
//              accepted: "快捷键已更新为 <c>。", no error, saved, true.
//   recordRegistrationResult(r)  the launch-time registration's outcome;
//              success only clears the error flag.
// Loading never fails: nothing stored, undecodable data or a value of another
// type gives the default combination, silently, and the stored value stays
// as it is until the next save.
//
// A key the user may leave unset (asking the AI about the selection) has
// no default: it is off until a combination is applied, and turnOff()
// sets it off again by removing the stored value, so stored files of any
// version read the same way (nothing stored is off). Off, `configuration()`
// is the empty combination (no label), which no recording or stored value
// can produce, and "configuration" is "". The palette and screenshot keys
// cannot be off.
//
// Status sentences are simplified Chinese, not yet localised; views pass them
// through AppLocalization::localizedComposite. Main thread only.

#include "core/config/HotKeyConfiguration.h"
#include "core/observation/Observable.h"
#include "core/observation/PropertyRegistry.h"
#include "model/shell/HotKeySettingsStoring.h"
#include "platform/hotkeys/HotKeyRegistrationError.h"
#include "core/preferences/Preferences.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tavrin {

class HotKeySettingsStore final : public HotKeySettingsStoring {
public:
    using RegistrationResult = std::expected<void, platform::HotKeyRegistrationError>;
    using ApplyHandler = std::function<RegistrationResult(const HotKeyConfiguration&)>;

    static constexpr const char* kPaletteDefaultsKey = "globalHotKey.v1";
    static constexpr const char* kScreenshotDefaultsKey = "screenshotHotKey.v1";
    static constexpr const char* kSelectionAIDefaultsKey = "selectionAIHotKey.v1";

    // `defaults` must outlive the store.
    HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey,
                        HotKeyConfiguration defaultConfiguration);
    // A key that is off until the user sets one.
    struct OffByDefault {};
    HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey, OffByDefault);

    HotKeyConfiguration configuration() const override { return configuration_.get(); }
    std::optional<std::string> statusMessage() const override { return statusMessage_.get(); }
    bool hasRegistrationError() const override { return hasRegistrationError_.get(); }
    // The refusal behind the last failed registration (a change or the
    // launch's); none once one succeeds. A rejected recording sets no cause.
    std::optional<platform::HotKeyRegistrationError> registrationError() const override {
        return registrationError_.get();
    }
    const HotKeyConfiguration& defaultConfiguration() const { return defaultConfiguration_; }
    const std::string& defaultsKey() const { return defaultsKey_; }

    void setOnApply(ApplyHandler onApply) { onApply_ = std::move(onApply); }
    // Installed by the shell with onApply: releases the registered key.
    void setOnTurnOff(std::function<void()> onTurnOff) { onTurnOff_ = std::move(onTurnOff); }
    bool canBeOff() const { return canBeOff_; }
    bool isOn() const { return !configuration_.get().keyLabel.empty(); }
    // Only a key that can be off: "快捷键已关闭。", nothing stored.
    void turnOff();
    bool apply(const HotKeyConfiguration& configuration);
    void recordRegistrationResult(const RegistrationResult& result);
    void save(const HotKeyConfiguration& configuration);
    // For owners that report a rejected key press (the onboarding recorder).
    void setStatus(std::optional<std::string> message, bool isError);

    // ⌘Space as the desktop's own search would use it (Shift not looked at).
    bool isSpotlightConflict() const;
    // Exactly ⌘A.
    bool isSelectAllConflict() const;

    Observable<HotKeyConfiguration>& configurationObservable() { return configuration_; }
    // "configuration" (display text), "statusMessage", "hasRegistrationError",
    // "isSpotlightConflict", "isSelectAllConflict", "isOn".
    PropertyRegistry& properties() { return properties_; }

private:
    HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey,
                        HotKeyConfiguration defaultConfiguration, bool canBeOff);
    static HotKeyConfiguration load(const platform::Preferences& defaults, const std::string& key,
                                    const HotKeyConfiguration& fallback);

    platform::Preferences& defaults_;
    std::string defaultsKey_;
    HotKeyConfiguration defaultConfiguration_;
    bool canBeOff_ = false;
    ApplyHandler onApply_;
    std::function<void()> onTurnOff_;
    Observable<HotKeyConfiguration> configuration_;
    Observable<std::optional<std::string>> statusMessage_;
    Observable<bool> hasRegistrationError_{false};
    Observable<std::optional<platform::HotKeyRegistrationError>> registrationError_;
    PropertyRegistry properties_;
};

}  // namespace tavrin
