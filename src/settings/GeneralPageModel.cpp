/*
 * Combines several stores into the General page: each store's own properties go to QML through a
 * bridge, while `build` makes the JSON for what needs wording, such as status lines, conflicts and
 * sentences that name keys. A change in a hot key store refreshes that JSON. The page's actions go
 * straight to the stores or to the optional callbacks in `Parts`, and two of them act only while
 * their conflict still holds.
 */
#include "settings/GeneralPageModel.h"

#include "core/config/HotKeyDesktopText.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "settings/HotKeySettingsStore.h"
#include "settings/LaunchAtLoginStore.h"
#include "settings/SettingsPages.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <initializer_list>
#include <vector>

namespace tavrin::settings {

namespace {

using nlohmann::json;

// Select All in other programs, and the palette's own quit key.
constexpr const char* kGeneralSelectAllKey = "Ctrl+A";
constexpr const char* kGeneralQuitKey = "Ctrl+Q";

// No status becomes JSON null. A composed text already has values filled in and needs
// `localizedComposite`; a fixed one is looked up as it stands.
json generalStatusJson(const std::optional<StatusLine>& line, AppLocalization& l10n) {
    if (!line) return nullptr;
    return {{"text", line->composed ? l10n.localizedComposite(line->text) : l10n.localized(line->text)},
            {"tint", line->tint}};
}

// The page's sentences that name keys, in the names of this desktop and
// with the keys the user set.
json keyTextsJson(const HotKeyConfiguration& palette, const HotKeyConfiguration& screenshot,
                  GeneralPageModel::ScreenshotFlow flow, AppLocalization& l10n) {
    // Localises first and fills the keys in afterwards: the lookup needs the sentence with its %@
    // still in place, since the filled one differs for each key.
    const auto filled = [&l10n](const char* text, std::initializer_list<std::string> keys) {
        return formatPlaceholders(l10n.localized(text), std::vector<std::string>(keys));
    };
    const std::string screenshotKey = hotKeyDesktopText(screenshot);
    using Flow = GeneralPageModel::ScreenshotFlow;
    // All three variants take two keys in the same order, the screenshot key and then the Select
    // All key, because one call below fills whichever was chosen.
    const char* help =
        flow == Flow::desktopDialog
            ? "按 %@ 打开桌面自己的截图窗口，选好区域后图片复制到剪贴板；这个桌面不能滚动截图。"
              "可以在下面改成别的组合；不要用 %@，那是全选。"
        : flow == Flow::overlayThenScreenShare
            ? "按 %@ 开始截图。画出区域并松开后，点「滚动截图」，桌面会先问要共享哪个屏幕：选这个屏幕并允许共享，"
              "再滚动页面或滚动条，最后点「完成」。点「只截这一张」只复制当前画面。可以在下面改成别的组合；不要用 %@，那是全选。"
            : "按 %@ 开始截图。画出区域并松开后，点「滚动截图」，再滚动页面或滚动条，最后点「完成」。"
              "点「只截这一张」只复制当前画面。可以在下面改成别的组合；不要用 %@，那是全选。";
    const std::string screenshotHelp = filled(help, {screenshotKey, kGeneralSelectAllKey});
    return {{"paletteConflict", filled("%@ 常被输入法或桌面用作切换键，和岚衡会互相抢占。", {hotKeyDesktopText(palette)})},
            {"usePaletteDefault", filled("改为 %@", {hotKeyDesktopText(HotKeyConfiguration::paletteDefault())})},
            {"screenshotHelp", screenshotHelp},
            {"screenshotConflict", filled("当前截图快捷键是 %@，它会和其他应用里的「全选」冲突。", {screenshotKey})},
            {"useScreenshotDefault", filled("改为 %@", {hotKeyDesktopText(HotKeyConfiguration::screenshotDefault())})},
            {"quit", filled("退出后全局快捷键不再响应。也可以在搜索窗里按 %@。", {kGeneralQuitKey})}};
}

}  // namespace

// The bridges are built from `parts_`, not from the moved `parts`, so `parts_` has to stay
// declared before them in the class.
GeneralPageModel::GeneralPageModel(Parts parts)
    : SettingsPageModel(parts.localization),
      parts_(std::move(parts)),
      paletteBridge_(std::make_unique<PropertyMapBridge>(parts_.paletteKey.properties())),
      screenshotBridge_(std::make_unique<PropertyMapBridge>(parts_.screenshotKey.properties())),
      launchBridge_(std::make_unique<PropertyMapBridge>(parts_.launchAtLogin.properties())) {
    // Status, conflicts and key sentences all depend on the hot key stores, so any property change
    // rebuilds the view. `launchAtLogin` needs no such subscription: `build` reads nothing from
    // it, and QML follows its bridge.
    keep(parts_.paletteKey.properties().onChanged([this](const std::string&) { refresh(); }));
    keep(parts_.screenshotKey.properties().onChanged([this](const std::string&) { refresh(); }));
    // Without this store the bridge stays empty, `selectionAIKey` returns null and the status in
    // `build` is null.
    if (HotKeySettingsStore* key = parts_.selectionAIKey) {
        selectionAIBridge_ = std::make_unique<PropertyMapBridge>(key->properties());
        keep(key->properties().onChanged([this](const std::string&) { refresh(); }));
    }
    if (parts_.desktopShortcut) desktopShortcutBridge_ = std::make_unique<PropertyMapBridge>(*parts_.desktopShortcut);
    refresh();
}

// Defined here because the header only forward-declares `PropertyMapBridge`, and destroying the
// unique_ptr members needs the complete type.
GeneralPageModel::~GeneralPageModel() = default;

// The page keeps ownership of the bridges behind these pointers. They are not replaced after
// construction, which the CONSTANT properties rely on.
QObject* GeneralPageModel::paletteKey() const { return paletteBridge_.get(); }
QObject* GeneralPageModel::screenshotKey() const { return screenshotBridge_.get(); }
QObject* GeneralPageModel::selectionAIKey() const { return selectionAIBridge_.get(); }
QObject* GeneralPageModel::launch() const { return launchBridge_.get(); }
QObject* GeneralPageModel::desktopShortcut() const { return desktopShortcutBridge_.get(); }

json GeneralPageModel::build() {
    const HotKeySettingsStore& palette = parts_.paletteKey;
    const HotKeySettingsStore& screenshot = parts_.screenshotKey;
    return {
        {"language", std::string(toString(l10n_.language()))},
        {"paletteStatus",
         generalStatusJson(hotKeyStatusLine(palette.statusMessage(), palette.hasRegistrationError(), true), l10n_)},
        {"screenshotStatus",
         generalStatusJson(hotKeyStatusLine(screenshot.statusMessage(), screenshot.hasRegistrationError(), false), l10n_)},
        {"spotlightConflict", palette.isSpotlightConflict()},
        {"selectAllConflict", screenshot.isSelectAllConflict()},
        {"selectionAIStatus",
         parts_.selectionAIKey ? generalStatusJson(hotKeyStatusLine(parts_.selectionAIKey->statusMessage(),
                                                                    parts_.selectionAIKey->hasRegistrationError(), false),
                                                   l10n_)
                               : json(nullptr)},
        {"keyTexts", keyTextsJson(palette.configuration(), screenshot.configuration(), parts_.screenshotFlow, l10n_)},
    };
}

// A text that names no known language leaves the current one in place.
void GeneralPageModel::setLanguage(const QString& raw) {
    if (auto language = appLanguageFromString(raw.toStdString())) l10n_.setLanguage(*language);
}

void GeneralPageModel::setLaunchAtLogin(bool enabled) { parts_.launchAtLogin.setEnabled(enabled); }

// The conflict is checked again at the moment of the call, so a late click cannot overwrite a key
// the user has changed in the meantime.
void GeneralPageModel::useOptionSpace() {
    if (!parts_.paletteKey.isSpotlightConflict()) return;
    parts_.paletteKey.apply(HotKeyConfiguration::paletteDefault());
}

// Applies the store's own default, while the button's sentence names
// `HotKeyConfiguration::screenshotDefault()`. The store must be created with that same key for the
// two to agree.
void GeneralPageModel::useDefaultScreenshotKey() {
    if (!parts_.screenshotKey.isSelectAllConflict()) return;
    parts_.screenshotKey.apply(parts_.screenshotKey.defaultConfiguration());
}

void GeneralPageModel::turnOffSelectionAIKey() {
    if (parts_.selectionAIKey) parts_.selectionAIKey->turnOff();
}

// Calling an empty std::function throws, so a page built without this callback, or without `quit`
// below, ignores the request.
void GeneralPageModel::showOnboarding() {
    if (parts_.showOnboarding) parts_.showOnboarding();
}

void GeneralPageModel::quit() {
    if (parts_.quit) parts_.quit();
}

}  // namespace tavrin::settings
