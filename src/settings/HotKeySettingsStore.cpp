/*
 * Keeps one hot key, its saved JSON and the outcome of registering it, and publishes them as
 * properties. A change goes through `apply`, which hands the key to the `onApply_` handler and
 * saves it even when registration is refused. The result at launch arrives through
 * `recordRegistrationResult`, which saves nothing. An empty `keyLabel` stands for a key that is
 * off.
 */
#include "settings/HotKeySettingsStore.h"

#include "core/config/HotKeyDesktopText.h"

#include <nlohmann/json.hpp>

namespace tavrin {

namespace {
constexpr const char* kNotReady = "快捷键服务尚未就绪。";
constexpr const char* kTurnedOff = "快捷键已关闭。";
constexpr const char* kSavedButTaken = "快捷键已保存，但当前被系统或其他应用占用；本次仍使用原快捷键。";
// The launch texts start with a space because the key's name is put in front: a key shown as
// Ctrl+A gives "Ctrl+A 已保存…". The texts for a change are whole sentences.
constexpr const char* kTakenAtLaunch = " 已保存，但当前被系统或其他应用占用；本次无法注册。";
constexpr const char* kSavedNotBound = "快捷键已保存，但桌面没有绑定它（它可能已分配给桌面的其他功能）；可在桌面的快捷键设置里为岚衡另设按键。";
constexpr const char* kNotBoundAtLaunch = " 已保存，但桌面没有绑定它；可在桌面的快捷键设置里为岚衡另设按键。";
constexpr const char* kSavedNoService = "快捷键已保存，但此桌面未提供全局快捷键服务，需在桌面的键盘设置里绑定它。";
constexpr const char* kNoServiceAtLaunch = " 已保存，但此桌面未提供全局快捷键服务，需在桌面的键盘设置里绑定它。";

// One sentence per cause, for a change and for the launch: a desktop that
// did not bind the key, a desktop that binds none for programs, and a key
// held by another client (every other status).
struct RefusalSentences {
    const char* onApply;
    const char* atLaunchSuffix;
};

RefusalSentences refusalSentences(const platform::HotKeyRegistrationError& error) {
    switch (error.systemStatus) {
    case platform::HotKeyRegistrationError::kNotBound: return {kSavedNotBound, kNotBoundAtLaunch};
    case platform::HotKeyRegistrationError::kNoShortcutService: return {kSavedNoService, kNoServiceAtLaunch};
    default: return {kSavedButTaken, kTakenAtLaunch};
    }
}
}  // namespace

HotKeySettingsStore::HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey,
                                         HotKeyConfiguration defaultConfiguration)
    : HotKeySettingsStore(defaults, std::move(defaultsKey), std::move(defaultConfiguration), false) {}

// The empty configuration is also the fallback in `load`, so a store of this kind is off until a
// key is saved. Only this constructor allows `turnOff`.
HotKeySettingsStore::HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey, OffByDefault)
    : HotKeySettingsStore(defaults, std::move(defaultsKey), HotKeyConfiguration{}, true) {}

HotKeySettingsStore::HotKeySettingsStore(platform::Preferences& defaults, std::string defaultsKey,
                                         HotKeyConfiguration defaultConfiguration, bool canBeOff)
    : defaults_(defaults),
      defaultsKey_(std::move(defaultsKey)),
      defaultConfiguration_(std::move(defaultConfiguration)),
      canBeOff_(canBeOff),
      configuration_(load(defaults_, defaultsKey_, defaultConfiguration_)) {
    properties_.bind("configuration", configuration_, [](const HotKeyConfiguration& c) {
        return toPropertyValue(c.keyLabel.empty() ? std::string() : hotKeyDesktopText(c));
    });
    properties_.bind("isOn", configuration_, [](const HotKeyConfiguration& c) { return toPropertyValue(!c.keyLabel.empty()); });
    properties_.bind("statusMessage", statusMessage_);
    properties_.bind("hasRegistrationError", hasRegistrationError_);
    // The two conflicts are computed and have no observable of their own. Whoever sets
    // `configuration_` must therefore announce them, as `save` and `turnOff` do.
    properties_.add("isSpotlightConflict", [this] { return toPropertyValue(isSpotlightConflict()); });
    properties_.add("isSelectAllConflict", [this] { return toPropertyValue(isSelectAllConflict()); });
}

// A missing or unreadable value gives the fallback, and nothing is written back.
HotKeyConfiguration HotKeySettingsStore::load(const platform::Preferences& defaults, const std::string& key,
                                              const HotKeyConfiguration& fallback) {
    auto data = defaults.data(key);
    if (!data) return fallback;
    auto decoded = HotKeyConfiguration::fromJsonText(std::string_view(reinterpret_cast<const char*>(data->data()),
                                                                      data->size()));
    return decoded ? *decoded : fallback;
}

// Returns false only when no handler is set, and then nothing is saved. A refused registration
// still returns true, because the key has been stored; the error shows in the status.
bool HotKeySettingsStore::apply(const HotKeyConfiguration& configuration) {
    if (!onApply_) {
        setStatus(kNotReady, true);
        return false;
    }
    auto result = onApply_(configuration);
    if (!result) {
        save(configuration);
        registrationError_.set(result.error());
        setStatus(refusalSentences(result.error()).onApply, true);
        return true;
    }
    registrationError_.set(std::nullopt);
    setStatus("快捷键已更新为 " + hotKeyDesktopText(configuration) + "。", false);
    save(configuration);
    return true;
}

// Reports on the key already held, so neither configuration nor preferences change. Success clears
// the error but leaves the message as it was.
void HotKeySettingsStore::recordRegistrationResult(const RegistrationResult& result) {
    if (result) {
        registrationError_.set(std::nullopt);
        hasRegistrationError_.set(false);
        return;
    }
    registrationError_.set(result.error());
    hasRegistrationError_.set(true);
    statusMessage_.set(hotKeyDesktopText(configuration_.get()) + refusalSentences(result.error()).atLaunchSuffix);
}

void HotKeySettingsStore::save(const HotKeyConfiguration& configuration) {
    // Set before the notifications, since both conflict checks read `configuration_`.
    configuration_.set(configuration);
    properties_.notifyChanged("isSpotlightConflict");
    properties_.notifyChanged("isSelectAllConflict");
    const std::string text = configuration.toJson().dump();
    defaults_.setData(defaultsKey_, Bytes(text.begin(), text.end()));
}

void HotKeySettingsStore::turnOff() {
    if (!canBeOff_ || !isOn()) return;
    if (onTurnOff_) onTurnOff_();
    configuration_.set(HotKeyConfiguration{});
    properties_.notifyChanged("isSpotlightConflict");
    properties_.notifyChanged("isSelectAllConflict");
    // With the entry removed, the next `load` falls back to the empty configuration, so the key
    // stays off after a restart.
    defaults_.remove(defaultsKey_);
    setStatus(kTurnedOff, false);
}

void HotKeySettingsStore::setStatus(std::optional<std::string> message, bool isError) {
    statusMessage_.set(std::move(message));
    hasRegistrationError_.set(isError);
}

// Command+Space conflicts; adding option or control ends the conflict. Other modifiers are not
// looked at, so command+shift+Space still counts.
bool HotKeySettingsStore::isSpotlightConflict() const {
    const auto& c = configuration_.get();
    const auto flags = c.modifierFlagsRawValue;
    return c.keyLabel == "Space" && (flags & HotKeyConfiguration::commandFlag) &&
           !(flags & HotKeyConfiguration::optionFlag) && !(flags & HotKeyConfiguration::controlFlag);
}

// Stricter than the Space check: within the mask, command must be the only modifier held. Bits
// outside the mask are dropped first so they cannot spoil the comparison.
bool HotKeySettingsStore::isSelectAllConflict() const {
    const auto& c = configuration_.get();
    const auto held = c.modifierFlagsRawValue & HotKeyConfiguration::recordedFlagsMask;
    return held == HotKeyConfiguration::commandFlag && c.keyLabel == "A";
}

}  // namespace tavrin
