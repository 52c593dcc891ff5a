/*
 * Turns the entries built by MenuBarMenu into a live tray menu and routes clicks back through
 * MenuBarActions::perform. The constructor sets the icon, builds the menu and only then shows the
 * tray. Afterwards two subscriptions keep it current: a hot key change edits one title in place,
 * while a language change replaces the whole menu. Both rely on openItem_, which makeMenu points
 * at the newest menu's first action.
 */
#include "app/MenuBarController.h"

#include "core/i18n/ResourceDirectory.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tavrin {

MenuBarController::MenuBarController(MenuBarActions actions, HotKeySettingsStore& hotKeyStore,
                                     AppLocalization& localization)
    : actions_(std::move(actions)),
      hotKeyStore_(hotKeyStore),
      localization_(localization),
      tray_(std::make_unique<QSystemTrayIcon>()) {
    configureStatusButton();
    menu_ = makeMenu();
    tray_->setContextMenu(menu_.get());
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) actions_.perform(MenuAction::openSearch, 0);
    });
    // The title is formatted afresh from the stored configuration, so it also uses the current
    // language.
    hotKeySubscription_ = hotKeyStore_.configurationObservable().onDidChange([this] {
        if (openItem_) {
            openItem_->setText(QString::fromStdString(MenuBarMenu::openItemTitle(localization_, hotKeyStore_.configuration())));
        }
    });
    languageSubscription_ = localization_.onLanguageChange([this] {
        configureStatusButton();
        // The tray gets the new menu before the assignment to menu_ destroys the old one, so it is
        // not left showing a deleted menu.
        auto rebuilt = makeMenu();
        tray_->setContextMenu(rebuilt.get());
        menu_ = std::move(rebuilt);
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, and unique_ptr
// needs the complete types to delete them.
MenuBarController::~MenuBarController() = default;

bool MenuBarController::isTrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MenuBarController::configureStatusButton() {
    QIcon icon = QIcon::fromTheme("system-search");
    const auto symbol = resourceDirectory() / "panel" / "symbols" / "magnifyingglass.svg";
    if (std::filesystem::exists(symbol)) icon = QIcon(QString::fromStdString(symbol.string()));
    icon.setIsMask(true);
    tray_->setIcon(icon);
    tray_->setToolTip(QString::fromStdString(localization_.localized("岚衡")));
}

std::unique_ptr<QMenu> MenuBarController::makeMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(MenuBarMenu::kStatusItemName);
    addEntries(*menu, MenuBarMenu::make(localization_, hotKeyStore_.configuration()));
    // Relies on MenuBarMenu::make putting the open entry first; value(0) gives null for an empty
    // menu.
    openItem_ = menu->actions().value(0);
    return menu;
}

void MenuBarController::addEntries(QMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::submenu:
            addEntries(*menu.addMenu(QString::fromStdString(entry.title)), entry.children);
            break;
        case MenuEntry::Kind::item: {
            QAction* action = menu.addAction(QString::fromStdString(entry.title));
            if (!entry.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
            // Action and tag are captured by value because the entries are a temporary in
            // makeMenu, gone long before a click.
            connect(action, &QAction::triggered, this,
                    [this, what = entry.action, tag = entry.tag] { actions_.perform(what, tag); });
            break;
        }
        }
    }
}

}  // namespace tavrin
