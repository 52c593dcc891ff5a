#pragma once
// The tray icon of Lomantis and its menu (MenuBarMenu). The icon is the
// "magnifyingglass" symbol, its tooltip "岚衡". The first entry is re-titled
// whenever the palette hot key changes; the whole menu is rebuilt when the
// interface language changes. Without a system tray on the desktop, nothing
// is shown and the palette stays reachable through its hot key and a second
// start of the program. Main thread only.

#include "settings/HotKeySettingsStore.h"
#include "app/MenuBarMenu.h"
#include "core/observation/Subscription.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tavrin {

class MenuBarController final : public QObject {
    Q_OBJECT
public:
    MenuBarController(MenuBarActions actions, HotKeySettingsStore& hotKeyStore, AppLocalization& localization);
    ~MenuBarController() override;

    QMenu* menu() const { return menu_.get(); }
    bool isTrayAvailable() const;

private:
    void configureStatusButton();
    std::unique_ptr<QMenu> makeMenu();
    void addEntries(QMenu& menu, const std::vector<MenuEntry>& entries);

    MenuBarActions actions_;
    HotKeySettingsStore& hotKeyStore_;
    AppLocalization& localization_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QAction> openItem_;
    Subscription hotKeySubscription_;
    Subscription languageSubscription_;
};

}  // namespace tavrin
