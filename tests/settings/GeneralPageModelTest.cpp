// The General page's screenshot help says what the screenshot key shows on
// this desktop, in both languages.

#include "settings/GeneralPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "settings/HotKeySettingsStore.h"
#include "settings/LaunchAtLoginStore.h"
#include "settings/LoginItemService.h"
#include "support/FakePreferences.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace tavrin::settings {
namespace {

// Stands in for the login item service, so the test changes nothing in the real session: the
// status stays notRegistered, and registering or unregistering reports success without doing
// anything.
class NoLoginItems final : public LoginItemService {
public:
    Status status() const override { return Status::notRegistered; }
    std::expected<void, std::string> registerItem() override { return {}; }
    std::expected<void, std::string> unregisterItem() override { return {}; }
};

TEST(GeneralPageModel, TheScreenshotHelpSaysWhatTheKeyShowsOnThisDesktop) {
    using Flow = GeneralPageModel::ScreenshotFlow;
    struct Case {
        Flow flow;
        const char* chinese;  // a part the help must hold
        const char* english;
    };
    const Case cases[] = {
        {Flow::overlay, "点「滚动截图」，再滚动页面或滚动条", "choose “Scrolling Screenshot”, scroll the page"},
        {Flow::overlayThenScreenShare, "桌面会先问要共享哪个屏幕", "the desktop first asks which screen to share"},
        {Flow::desktopDialog, "这个桌面不能滚动截图", "This desktop can't take scrolling screenshots."},
    };
    for (const auto& c : cases) {
        // Each case starts from empty preferences, so no key or language carries over. The page is
        // declared last and so destroyed before the stores it was given.
        testing::FakePreferences defaults;
        AppLocalization localization(defaults);
        HotKeySettingsStore palette(defaults, HotKeySettingsStore::kPaletteDefaultsKey,
                                    HotKeyConfiguration::paletteDefault());
        HotKeySettingsStore screenshot(defaults, HotKeySettingsStore::kScreenshotDefaultsKey,
                                       HotKeyConfiguration::screenshotDefault());
        NoLoginItems loginItems;
        LaunchAtLoginStore launch(loginItems);
        GeneralPageModel page({.localization = localization, .paletteKey = palette, .screenshotKey = screenshot,
                               .launchAtLogin = launch, .showOnboarding = {}, .quit = {}, .screenshotFlow = c.flow});
        // Builds the view anew on each call, so the same lambda gives the Chinese text first and
        // the English one after the language changes. A missing map entry would read as an empty
        // string and fail the searches below.
        const auto help = [&] {
            return page.view().toMap()["keyTexts"].toMap()["screenshotHelp"].toString().toStdString();
        };
        localization.setLanguage(AppLanguage::zhHans);
        EXPECT_NE(help().find(c.chinese), std::string::npos) << help();
        // The help opens with the key itself in each flow. Nothing is stored here, so this is the
        // default screenshot key.
        EXPECT_TRUE(help().starts_with("按 Super+Shift+S ")) << help();
        localization.setLanguage(AppLanguage::en);
        EXPECT_NE(help().find(c.english), std::string::npos) << help();
    }
}

}  // namespace
}  // namespace tavrin::settings
