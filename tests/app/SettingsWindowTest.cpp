// The settings window on the virtual display: its QML loads cleanly in both
// languages and schemes, the palette opens it at a page, the keyboard walks
// every page, and a key recorded for the palette reaches the tray menu.
// With LOMANTIS_SETTINGS_SCREENSHOTS set to a folder, every page is saved
// there as "<language>-<scheme>-<page>.png".

#include "settings/AIPageModel.h"
#include "settings/AIUnderstandingPageModel.h"
#include "settings/AboutPageModel.h"
#include "settings/DiagnosticsPageModel.h"
#include "settings/GeneralPageModel.h"
#include "settings/HotKeySettingsStore.h"
#include "settings/PrivacyPageModel.h"
#include "settings/SearchPageModel.h"
#include "settings/ShortcutsPageModel.h"
#include "settings/WebPageModel.h"
#include "settings/LaunchAtLoginStore.h"
#include "settings/LoginItemService.h"
#include "app/AboutInformation.h"
#include "app/MenuBarController.h"
#include "app/QtDialogs.h"
#include "app/QtPasteboard.h"
#include "app/SettingsWindowController.h"
#include "ai/config/AIConfigurationStore.h"
#include "core/async/ThreadPool.h"
#include "support/secrets/FakeSecretStore.h"
#include "sources/bookmarks/BookmarkTestFiles.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/files/SearchScopeStore.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"
#include "sources/web/WebSearchEngineStore.h"
#include "support/model/ModelHarness.h"
#include "support/workspace/FakeWorkspace.h"
#include "support/QmlWarnings.h"
#include "support/QuickLayoutFaults.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QQuickItem>
#include <QQuickView>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <cstdlib>
#include <thread>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using testing::collectLayoutFaults;

// Every test here fails on a warning of the window's QML.
using SettingsWindowTest = testing::FailOnQmlWarnings;

class StubLoginItems final : public LoginItemService {
public:
    Status status() const override { return status_; }
    std::expected<void, std::string> registerItem() override {
        status_ = Status::enabled;
        return {};
    }
    std::expected<void, std::string> unregisterItem() override {
        status_ = Status::notRegistered;
        return {};
    }

private:
    Status status_ = Status::notRegistered;
};

// Runs the model's executor and Qt's events until `done` holds (20 s at most).
bool settleUntil(testing::ModelHarness& h, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        QCoreApplication::processEvents();
        if (h.main.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    QCoreApplication::processEvents();
    return true;
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void press(QQuickItem* item, int key, quint32 keysym = 0, quint32 state = 0) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, 0, keysym, state);
    QCoreApplication::sendEvent(item, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, 0, keysym, state);
    QCoreApplication::sendEvent(item, &up);
    settle();
}

struct Window {
    testing::ModelHarness h;
    StubLoginItems loginItems;
    LaunchAtLoginStore launch{loginItems};
    HotKeySettingsStore paletteKey{h.preferences, HotKeySettingsStore::kPaletteDefaultsKey,
                                   HotKeyConfiguration::paletteDefault()};
    HotKeySettingsStore screenshotKey{h.preferences, HotKeySettingsStore::kScreenshotDefaultsKey,
                                      HotKeyConfiguration::screenshotDefault()};
    HotKeySettingsStore selectionAIKey{h.preferences, HotKeySettingsStore::kSelectionAIDefaultsKey,
                                       HotKeySettingsStore::OffByDefault{}};
    SearchScopeStore scopes{h.preferences, SearchScopeStore::Options{.localization = h.localization.get()}};
    QtPasteboard pasteboard;
    ThreadPool keyring{2, "test-keyring"};
    std::shared_ptr<testing::FakeSecretStore> secrets = std::make_shared<testing::FakeSecretStore>();
    std::shared_ptr<testing::FakeChatClient> chat = std::make_shared<testing::FakeChatClient>();
    AIConfigurationStore ai{AIConfigurationStore::Dependencies{
        .mainExecutor = h.main, .keychainExecutor = keyring, .defaults = h.preferences, .secrets = secrets,
        .client = chat, .semanticProbe = {}}};
    // The bookmark library over a home of its own under the harness's
    // folder, with the keyring faked; the open dialog is the test's.
    std::filesystem::path home = h.folder / "home";
    std::shared_ptr<testing::FakeSecretStore> bookmarkKeys = std::make_shared<testing::FakeSecretStore>();
    BrowserBookmarkSystemScope bookmarkScope;
    BrowserBookmarkLibraryStore bookmarks{BrowserBookmarkLibraryStore::Services{
        .vault = std::make_shared<BrowserBookmarkVault>(
            std::make_shared<BrowserBookmarkVaultFiles>(home / ".local/share/Tavrin/browser-bookmarks-v1"), bookmarkKeys,
            h.main),
        .access = std::make_shared<BrowserBookmarkFileAccess>(bookmarkScope, h.main),
        .main = h.main,
        .searchExecutor = h.main,
        .discoveryExecutor = h.main,
        .discovery = BrowserBookmarkDiscovery(home, home / ".config")}};
    testing::FakeFileChooser fileChooser;
    // The two encrypted histories, in the harness's folder.
    std::shared_ptr<testing::FakeSecretStore> historyKeys = std::make_shared<testing::FakeSecretStore>();
    LocalSearchHistoryStore localHistory{h.main, h.folder / "history", h.preferences, historyKeys,
                                         [] { return std::chrono::system_clock::now(); },
                                         LocalSearchHistoryStore::defaultTimeout, &h.main};
    CalculationHistoryStore calculations{h.main, h.folder / "history", h.preferences, historyKeys,
                                         CalculationHistoryStore::defaultNow, &h.main};
    std::unique_ptr<SettingsWindowController> controller;
    int presentations = 0;
    int connectionTestStops = 0;

    explicit Window(std::string copyright = "© 2026 Kordel") {
        paletteKey.setOnApply([](const HotKeyConfiguration&) { return HotKeySettingsStore::RegistrationResult{}; });
        controller = std::make_unique<SettingsWindowController>(SettingsWindowController::Parts{
            .model = h.model(),
            .scopes = scopes,
            .paletteKey = paletteKey,
            .screenshotKey = screenshotKey,
            .launchAtLogin = launch,
            .localization = *h.localization,
            .pasteboard = pasteboard,
            .version = "1.2.0",
            .build = "42",
            .copyright = copyright,
            .stopConnectionTest = [this] { ++connectionTestStops; },
            .ai = &ai,
            .mainExecutor = &h.main,
            .bookmarks = &bookmarks,
            .fileChooser = &fileChooser,
            .localHistory = &localHistory,
            .calculationHistory = &calculations,
            .selectionAIKey = &selectionAIKey,
        });
        h.state().onRequestSettings.set([this] {
            ++presentations;
            controller->present();
        });
    }
    ~Window() {
        controller.reset();
        settleUntil(h, [this] {
            return !ai.isCredentialOperationBusy().get() && !ai.isCheckingStoredKey().get() &&
                   bookmarks.phase.get() == BrowserBookmarkLibraryPhase::idle &&
                   localHistory.pendingOperationCount() == 0 && calculations.pendingOperationCount() == 0;
        });
        // The software renderer keeps drawn shapes in Qt's pixmap cache.
        QPixmapCache::clear();
    }
    QQuickItem* root() { return controller->window().rootObject(); }
    template <class T = QQuickItem>
    T* find(const char* name) {
        return root() ? root()->findChild<T*>(name) : nullptr;
    }
    int pageIndex() { return find<QObject>("pages")->property("currentIndex").toInt(); }
};

TEST_F(SettingsWindowTest, OpensFromThePaletteAndWalksEveryPageWithTheKeyboard) {
    {
        Window w;
        w.h.localization->setLanguage(AppLanguage::zhHans);
        ASSERT_EQ(w.controller->window().status(), QQuickView::Ready);
        w.h.model().openSettings(SettingsSection::diagnostics);
        settle();
        EXPECT_EQ(w.presentations, 1);
        EXPECT_TRUE(w.controller->window().isVisible());
        EXPECT_EQ(w.controller->window().title(), "岚衡设置");
        EXPECT_EQ(w.pageIndex(), 3);

        // A second request raises the same window on the page it shows.
        w.h.model().openSettings();
        EXPECT_EQ(w.presentations, 2);
        EXPECT_EQ(w.pageIndex(), 3);

        QQuickItem* sidebar = w.find("sidebar");
        ASSERT_NE(sidebar, nullptr);
        for (int i = 0; i < 5; ++i) press(sidebar, Qt::Key_Up);
        EXPECT_EQ(w.h.state().settingsSection.get(), SettingsSection::general);
        const std::vector<SettingsSection> order = {SettingsSection::general, SettingsSection::search,
                                                    SettingsSection::shortcuts,
                                                    SettingsSection::diagnostics, SettingsSection::web,
                                                    SettingsSection::ai,
                                                    SettingsSection::aiUnderstanding, SettingsSection::privacy,
                                                    SettingsSection::about};
        const char* dir = std::getenv("LOMANTIS_SETTINGS_SCREENSHOTS");
        for (const std::string language : {"zh", "en"}) {
            w.h.localization->setLanguage(language == "zh" ? AppLanguage::zhHans : AppLanguage::en);
            for (const bool dark : {false, true}) {
                w.controller->setDarkAppearance(dark);
                for (std::size_t i = 0; i < order.size(); ++i) {
                    if (i > 0) press(sidebar, Qt::Key_Down);
                    EXPECT_EQ(w.h.state().settingsSection.get(), order[i]);
                    EXPECT_EQ(w.pageIndex(), static_cast<int>(i));
                    if (dir) {
                        QDir().mkpath(dir);
                        const QString name = QString("%1/%2-%3-%4.png")
                                                 .arg(dir, QString::fromStdString(language), dark ? "dark" : "light",
                                                      QString::fromStdString(std::string(toString(order[i]))));
                        w.controller->window().grabWindow().save(name);
                    }
                }
                for (std::size_t i = 1; i < order.size(); ++i) press(sidebar, Qt::Key_Up);
            }
        }
        EXPECT_EQ(w.controller->window().title(), "Lomantis Settings");
        w.controller->close();
        EXPECT_FALSE(w.controller->window().isVisible());
    }
}

// A click on a sidebar row shows its page and gives the sidebar the
// keyboard, so Up and Down go on from there.
TEST_F(SettingsWindowTest, AClickOnTheSidebarTakesTheKeyboardThere) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::en);
    w.h.model().openSettings(SettingsSection::about);
    settle();
    QQuickItem* sidebar = w.find("sidebar");
    ASSERT_NE(sidebar, nullptr);
    // Clicks reach the rows once the window is on the screen.
    ASSERT_TRUE(settleUntil(w.h, [&] { return w.controller->window().isExposed(); }));
    sidebar->setFocus(false);
    w.root()->forceActiveFocus();
    settle();
    ASSERT_FALSE(sidebar->hasActiveFocus());
    // The second row (Search), as the rows are laid out: 30 px apart by 32.
    const QPointF row = sidebar->mapToScene(QPointF(60, 12 + 32 + 15));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, row, row, w.controller->window().mapToGlobal(row), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w.controller->window(), &event);
        settle();
    }
    EXPECT_EQ(w.h.state().settingsSection.get(), SettingsSection::search);
    EXPECT_TRUE(sidebar->hasActiveFocus());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.controller->window(), &down);
    settle();
    EXPECT_EQ(w.h.state().settingsSection.get(), SettingsSection::shortcuts);
}

// ">计算历史" in the palette opens the calculation history's sheet over the
// privacy page, not the page alone.
TEST_F(SettingsWindowTest, TheCalculationHistoryCommandOpensItsSheet) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    SearchResultItem row;
    row.id = "action:calculation-history";
    row.kind = SearchResultKind::action;
    row.action = ShowCalculationHistoryAction{};
    w.h.model().performAction(row);
    settle();
    EXPECT_TRUE(w.controller->window().isVisible());
    EXPECT_EQ(w.h.state().settingsSection.get(), SettingsSection::privacy);
    auto* sheet = w.find<QObject>("calculationSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("visible").toBool());
    EXPECT_FALSE(w.h.state().isCalculationHistoryRequested.get());
    QMetaObject::invokeMethod(sheet, "close");
    settle();
}

// The diagnostic report's save dialog starts in the home folder, or where
// it was told, never in the program's working folder.
TEST_F(SettingsWindowTest, TheReportSaveDialogStartsAtHomeOrWhereTheLastReportWent) {
    testing::ModelHarness h;
    const QString elsewhere = QString::fromStdString((h.folder / "导出").string());
    QDir().mkpath(elsewhere);
    QtSaveFileChooser chooser;
    for (const QString& expected : {QDir::homePath(), elsewhere}) {
        std::optional<std::optional<std::filesystem::path>> answer;
        chooser.chooseSaveFile({.buttonTitle = "导出",
                                .message = "报告",
                                .suggestedName = "Tavrin-Diagnostics.json",
                                .startFolder = expected == elsewhere ? std::filesystem::path(elsewhere.toStdString())
                                                                     : std::filesystem::path(),
                                .allowedExtensions = {"json"}},
                               [&](std::optional<std::filesystem::path> chosen) { answer = chosen; });
        settle();
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(expected).canonicalPath());
        dialog->reject();
        settle();
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->has_value());
    }
}

// The General page names keys as this desktop does, and the screenshot
// key it names is the one the user set.
TEST_F(SettingsWindowTest, TheGeneralPageNamesTheKeysTheUserSet) {
    Window w;
    w.screenshotKey.setOnApply([](const HotKeyConfiguration&) { return HotKeySettingsStore::RegistrationResult{}; });
    w.h.localization->setLanguage(AppLanguage::zhHans);
    w.h.model().openSettings(SettingsSection::general);
    settle();
    const auto text = [&](const char* name) {
        auto* item = w.find<QObject>(name);
        return item ? item->property("text").toString().toStdString() : std::string("(missing)");
    };
    EXPECT_TRUE(text("screenshotHelp").starts_with("按 Super+Shift+S 开始截图。")) << text("screenshotHelp");
    EXPECT_NE(text("screenshotHelp").find("不要用 Ctrl+A，那是全选。"), std::string::npos);
    EXPECT_EQ(text("quitHelp"), "退出后全局快捷键不再响应。也可以在搜索窗里按 Ctrl+Q。");

    auto* recorder = w.find("screenshotRecorder");
    ASSERT_NE(recorder, nullptr);
    QMetaObject::invokeMethod(recorder, "startRecording");
    settle();
    press(recorder, Qt::Key_K, 0x6b, 0x4 | 0x8);  // Ctrl+Alt+K
    w.h.localization->setLanguage(AppLanguage::en);
    settle();
    EXPECT_TRUE(text("screenshotHelp").starts_with("Press Ctrl+Alt+K to take a screenshot.")) << text("screenshotHelp");
    EXPECT_EQ(text("quitHelp"), "After quitting, the global shortcuts stop working. You can also press Ctrl+Q in the "
                                "search window.");
}

// Waits until the window has laid out what changed: layouts (and the page
// stack) arrange their items when the window next polishes, which comes
// sooner or later after the change depending on the build.
void waitForLayout(Window& w) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(QQuickTest::qWaitForPolish(&w.controller->window(), 10000)) << "the window never laid itself out";
}

// The sheets and dialogs that a page holds: popups declared inside it.
std::vector<QObject*> popupsOf(QQuickItem* page) {
    std::vector<QObject*> popups;
    for (QObject* child : page->findChildren<QObject*>()) {
        if (child->inherits("QQuickPopup")) popups.push_back(child);
    }
    return popups;
}

// The item a popup draws in (its background, content, header and footer).
QQuickItem* popupItem(QObject* popup) {
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
}

void reportFaults(QQuickItem* item, const std::string& where) {
    std::vector<std::string> faults;
    collectLayoutFaults(item, faults, {}, {.cutOff = true, .overlaps = true});
    for (const auto& fault : faults) ADD_FAILURE() << where << ": " << fault;
}

// Han characters: the unified ideographs, their extension A, the
// compatibility block, and the extensions past the basic plane (a
// surrogate pair). Punctuation around the user's Chinese text may stay.
bool holdsChinese(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xD840 && u <= 0xD87F)) return true;
    }
    return false;
}

QString withoutPieces(QString text, const std::vector<QString>& pieces) {
    for (const QString& piece : pieces) text.remove(piece);
    return text;
}

// Every text an English window shows, drawn or spoken, is English but for
// the user's own data: the items shown under `item` and the page's model
// (which also holds the entries of lists not open yet).
void reportChinese(QQuickItem* item, const std::string& where, const std::vector<QString>& userData) {
    if (!item || !item->isVisible()) return;
    for (const char* property : {"text", "placeholderText", "displayText", "title"}) {
        const QVariant value = item->property(property);
        if (value.typeId() != QMetaType::QString) continue;
        if (holdsChinese(withoutPieces(value.toString(), userData))) {
            ADD_FAILURE() << where << ", " << item->metaObject()->className() << " " << item->objectName().toStdString()
                          << "." << property << ": " << value.toString().toStdString();
        }
    }
    if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item)) {
        const QString spoken = accessible->text(QAccessible::Name);
        if (holdsChinese(withoutPieces(spoken, userData))) {
            ADD_FAILURE() << where << ", " << item->metaObject()->className() << " " << item->objectName().toStdString()
                          << " spoken: " << spoken.toStdString();
        }
    }
    for (QQuickItem* child : item->childItems()) reportChinese(child, where, userData);
}

void reportChineseInModel(const QVariant& value, const std::string& where, const std::vector<QString>& userData) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            reportChineseInModel(it.value(), where + "." + it.key().toStdString(), userData);
        }
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) reportChineseInModel(list[i], where + "[" + std::to_string(i) + "]", userData);
        break;
    }
    case QMetaType::QString:
        if (holdsChinese(withoutPieces(value.toString(), userData))) {
            ADD_FAILURE() << where << ": " << value.toString().toStdString();
        }
        break;
    default: break;
    }
}

// Every page, sheet and dialog in both languages: no text is elided, drawn
// past the box that holds it (across or up and down), or drawn over
// another, measured once the window has laid itself out; in English no text
// of the program's own is Chinese (the user's data may be). The purpose
// table shows a built-in purpose, a saved one and a draft under review with
// its caption; the AI profiles are the two the program named, the active one
// a local Ollama; the web engine is a built-in one, and the application's
// information names no copyright holder.
TEST_F(SettingsWindowTest, EveryPageSheetAndDialogHoldsItsTextsInBothLanguages) {
    Window w(AboutInformation::kNeutralCopyright);
    w.h.applicationLocator->add("org.example.cutter", "剪辑器");
    w.h.applicationLocator->add("org.example.sheets", "表格");
    w.h.applicationLocator->add("org.mozilla.thunderbird", "Thunderbird");  // a purpose the program knows
    settings::AIPageModel& ai = *w.controller->pages().ai;
    ai.addAIProfile();  // next to the first one, both named by the program
    ai.setAIProvider("ollama");
    w.h.pump();
    w.h.model().setWebEngine(WebSearchEngine::builtIns()[0]);
    const auto draftFor = [&](const char* id, const char* reply) {
        ai.selectPurposeRow(id);
        w.h.chat->outcome = {};
        w.h.chat->pieces = {reply};
        ai.requestPurposeDraft();
        w.h.pump();
    };
    // Under review: the longest draft the model may give, which wraps.
    const char* longestDraft = "{\"title\":\"整理表格数据、核对账目并生成月度统计报告\",\"phrases\":[\"做月度报表和预算表格\","
                               "\"核对发票和报销单据明细\",\"统计库存与销售数据\",\"画图表看趋势和占比变化\"]}";
    ai.openPurposeTable();
    w.h.pump();
    draftFor("app:org.example.sheets", "{\"title\":\"整理表格\",\"phrases\":[\"做表\",\"算账\"]}");
    ai.savePurposeDraft();
    w.h.pump();
    ai.closePurposeTable();
    // What the user named and what the model answered, and Chinese named in
    // Chinese among the languages to choose from. The AI profiles' names are
    // the program's own, made and stored while the interface was Chinese.
    const std::vector<QString> userData = {"简体中文", "剪辑器", "整理表格数据、核对账目并生成月度统计报告", "做月度报表和预算表格",
                                           "核对发票和报销单据明细", "统计库存与销售数据", "画图表看趋势和占比变化",
                                           "整理表格", "做表", "算账", "表格"};
    const SettingsWindowController::Pages& pages = w.controller->pages();
    const std::map<std::string, const settings::SettingsPageModel*> pageModels = {
        {"general", pages.general.get()}, {"search", pages.search.get()},   {"shortcuts", pages.shortcuts.get()},
        {"diagnostics", pages.diagnostics.get()}, {"web", pages.web.get()}, {"ai", pages.ai.get()},
        {"aiUnderstanding", pages.understanding.get()}, {"privacy", pages.privacy.get()}, {"about", pages.about.get()}};

    w.h.model().openSettings(SettingsSection::general);
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
        const std::string tongue = language == AppLanguage::en ? "en " : "zh ";
        w.h.localization->setLanguage(language);
        for (const char* section : {"general", "search", "shortcuts", "diagnostics", "web", "ai", "aiUnderstanding",
                                    "privacy", "about"}) {
            w.controller->selectSection(section);
            waitForLayout(w);
            reportFaults(w.root(), tongue + section);
            if (language == AppLanguage::en) {
                reportChinese(w.root(), tongue + section, userData);
                reportChineseInModel(pageModels.at(section)->view(), tongue + section + " model", userData);
                reportChineseInModel(w.controller->view(), tongue + section + " window", userData);
            }
            auto* page = w.find<QQuickItem>((std::string(section) + "Page").c_str());
            ASSERT_NE(page, nullptr) << section;
            for (QObject* popup : popupsOf(page)) {
                const std::string where = tongue + section + " " + popup->objectName().toStdString();
                const bool purposes = popup->objectName() == "purposeTableSheet";
                if (purposes) {
                    ai.openPurposeTable();
                    w.h.pump();
                    draftFor("app:org.example.cutter", longestDraft);
                    const QVariantMap detail = ai.view().toMap()["purposes"].toMap()["detail"].toMap();
                    ASSERT_FALSE(detail["draft"].toString().isEmpty() || detail["status"].toString().isEmpty());
                } else {
                    QMetaObject::invokeMethod(popup, "open");
                }
                waitForLayout(w);
                ASSERT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool()) << where;
                reportFaults(popupItem(popup), where);
                if (language == AppLanguage::en) {
                    reportChinese(popupItem(popup), where, userData);
                    reportChineseInModel(pageModels.at(section)->view(), where + " model", userData);
                }
                if (purposes) {
                    ai.closePurposeTable();
                } else {
                    QMetaObject::invokeMethod(popup, "close");
                }
                waitForLayout(w);
            }
        }
    }
}

TEST_F(SettingsWindowTest, ARecordedPaletteKeyRetitlesTheTrayMenu) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    MenuBarController tray({}, w.paletteKey, *w.h.localization);
    QAction* open = tray.menu()->actions().value(0);
    EXPECT_EQ(open->text(), "打开岚衡（Alt+Space）");
    w.h.model().openSettings(SettingsSection::general);
    settle();
    auto* recorder = w.find("paletteRecorder");
    ASSERT_NE(recorder, nullptr);
    QMetaObject::invokeMethod(recorder, "startRecording");
    settle();
    // Ctrl+Alt+K as the X server reports it: keysym "k", Control and Mod1.
    press(recorder, Qt::Key_K, 0x6b, 0x4 | 0x8);
    EXPECT_EQ(w.paletteKey.configuration().keyLabel, "K");
    EXPECT_EQ(open->text(), "打开岚衡（Ctrl+Alt+K）");
    const QVariantMap view = w.controller->pages().general->view().toMap();
    EXPECT_EQ(view["paletteStatus"].toMap()["tint"].toString(), "green");
}

// Each page rebuilds its view only when a store it shows changes: the
// palette's results reach the shortcuts page alone, the scope store the
// search page alone, a hot key's status the general page alone; the
// window's own view (the section and the sidebar) is rebuilt by none of them.
TEST_F(SettingsWindowTest, AStoreChangeRefreshesOnlyThePageThatShowsIt) {
    Window w;
    settle();
    const auto& pages = w.controller->pages();
    const std::pair<const char*, settings::SettingsPageModel*> objects[] = {
        {"general", pages.general.get()},   {"search", pages.search.get()},
        {"shortcuts", pages.shortcuts.get()}, {"diagnostics", pages.diagnostics.get()},
        {"web", pages.web.get()},           {"ai", pages.ai.get()},
        {"understanding", pages.understanding.get()}, {"privacy", pages.privacy.get()},
        {"about", pages.about.get()}};
    std::map<std::string, int> refreshes;
    for (const auto& [name, page] : objects) {
        QObject::connect(page, &settings::SettingsPageModel::viewChanged, [&refreshes, name] { ++refreshes[name]; });
    }
    QObject::connect(w.controller.get(), &SettingsWindowController::viewChanged, [&refreshes] { ++refreshes["window"]; });
    SearchResultItem row;
    row.id = "application:/usr/share/applications/org.example.Notes.desktop";
    row.title = "Notes";
    row.kind = SearchResultKind::application;
    struct Change {
        const char* what;
        std::function<void()> make;
        const char* refreshed;
    };
    const Change changes[] = {
        {"the palette's results", [&] { w.h.state().results.set({row}); }, "shortcuts"},
        {"the scope store", [&] { w.scopes.setIncludeRecentlyUsedItems(!w.scopes.includeRecentlyUsedItems()); }, "search"},
        {"the palette key's status", [&] { w.paletteKey.setStatus("快捷键已更新为 Alt+Space。", false); }, "general"},
    };
    for (const Change& change : changes) {
        refreshes.clear();
        change.make();
        EXPECT_GE(refreshes[change.refreshed], 1) << change.what;
        for (const auto& [name, count] : refreshes) {
            if (name != change.refreshed) {
                EXPECT_EQ(count, 0) << change.what << " rebuilt " << name;
            }
        }
    }
}

TEST_F(SettingsWindowTest, TheSearchPageFollowsTheScopeStore) {
    Window w;
    const auto folder = w.h.folder / "外接盘";
    std::filesystem::create_directories(folder);
    w.scopes.add(Url::fromFilePath(folder.string()), false);
    w.scopes.setIncludeRecentlyUsedItems(true);
    const QVariantMap search = w.controller->pages().search->view().toMap();
    ASSERT_EQ(search["included"].toList().size(), 1);
    EXPECT_EQ(search["included"].toList()[0].toMap()["name"].toString(), "外接盘");
    EXPECT_TRUE(search["recentlyUsed"].toBool());
    EXPECT_EQ(search["status"].toString(), "已开启最近使用的项目。");
    w.controller->pages().search->removeFolder(search["included"].toList()[0].toMap()["id"].toString(), false);
    EXPECT_TRUE(w.controller->pages().search->view().toMap()["included"].toList().isEmpty());
}

// Closing or minimising the window stops a running connection test; a
// page switch or a second presentation does not.
TEST_F(SettingsWindowTest, ClosingOrMinimisingStopsTheConnectionTest) {
    Window w;
    w.h.model().openSettings(SettingsSection::general);
    settle();
    w.h.model().openSettings(SettingsSection::about);
    settle();
    EXPECT_EQ(w.connectionTestStops, 0);
    w.controller->window().close();
    settle();
    EXPECT_EQ(w.connectionTestStops, 1);
    w.h.model().openSettings();
    settle();
    w.controller->window().setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_EQ(w.connectionTestStops, 2);
    w.h.model().openSettings();
    settle();
    EXPECT_TRUE(w.controller->window().isVisible());
}

// The AI page over a real store: a provider fills its address and model, a
// typed key is saved into the keyring and the field forgets it, the local
// service needs no key, and leaving the page stops a running test.
TEST_F(SettingsWindowTest, TheAIPageEditsAndSavesAProfile) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    ASSERT_TRUE(settleUntil(w.h, [&] { return !w.ai.isCheckingStoredKey().get(); }));
    w.h.model().openSettings(SettingsSection::ai);
    settle();
    EXPECT_EQ(w.pageIndex(), 5);
    const auto ai = [&] { return w.controller->pages().ai->view().toMap(); };
    EXPECT_EQ(ai()["keyStateText"].toString(), "当前配置尚未保存密钥");

    w.controller->pages().ai->setAIProvider("deepSeek");
    EXPECT_EQ(ai()["endpoint"].toString().toStdString(), defaultEndpoint(AIProviderKind::deepSeek));
    EXPECT_EQ(ai()["model"].toString().toStdString(), defaultModel(AIProviderKind::deepSeek));
    w.controller->pages().ai->setAIProfileName("工作");
    w.controller->pages().ai->setAPIKeyInput("sk-settings-page");
    EXPECT_TRUE(ai()["keyTyped"].toBool());
    w.controller->pages().ai->saveAIProfile();
    ASSERT_TRUE(settleUntil(w.h, [&] { return w.ai.hasStoredKey().get() && !w.ai.isCredentialOperationBusy().get(); }));
    EXPECT_FALSE(ai()["keyTyped"].toBool());
    EXPECT_EQ(ai()["keyStateText"].toString(), "当前配置的密钥已保存在系统密钥环");
    EXPECT_TRUE(ai()["showsDeleteKey"].toBool());
    EXPECT_EQ(ai()["profiles"].toList()[ai()["activeIndex"].toInt()].toMap()["name"].toString(), "工作");
    const auto stored = w.secrets->read(AIConfigurationStore::keychainService,
                                        AIConfigurationStore::profileAccount(w.ai.activeProfile().get()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, std::optional<std::string>("sk-settings-page"));

    // AI understanding opens after a passed test, names its target and
    // reads off once the model changes.
    const auto understanding = [&] { return w.controller->pages().understanding->view().toMap(); };
    EXPECT_EQ(understanding()["line"].toString(), "testFirst");
    EXPECT_FALSE(understanding()["toggleEnabled"].toBool());
    w.chat->pieces = {"可以"};
    w.chat->outcome = {};
    w.controller->pages().ai->startAIConnectionTest();
    ASSERT_TRUE(settleUntil(w.h, [&] { return !w.ai.isConnectionTestBusy().get(); }));
    EXPECT_EQ(ai()["statusTint"].toString(), "green");
    EXPECT_EQ(understanding()["line"].toString(), "none");
    EXPECT_TRUE(understanding()["toggleEnabled"].toBool());
    w.controller->pages().understanding->setCloudSemanticEnabled(true);
    EXPECT_TRUE(understanding()["on"].toBool());
    EXPECT_EQ(understanding()["bound"].toString().toStdString(),
              "已绑定：工作 · DeepSeek · " + std::string(defaultModel(AIProviderKind::deepSeek)));
    w.controller->pages().ai->setAIModel("another-model");
    EXPECT_FALSE(understanding()["on"].toBool());
    EXPECT_FALSE(understanding()["toggleEnabled"].toBool());

    w.controller->pages().ai->setAIProvider("ollama");
    EXPECT_TRUE(ai()["isLocal"].toBool());
    EXPECT_FALSE(ai()["showsDeleteKey"].toBool());

    // The purpose table's sheet lists the installed applications.
    w.h.applicationLocator->add("org.example.cutter", "剪辑器");
    w.controller->pages().ai->openPurposeTable();
    w.h.pump();
    settle();
    const auto purposes = [&] { return w.controller->pages().ai->view().toMap()["purposes"].toMap(); };
    EXPECT_TRUE(purposes()["open"].toBool());
    auto* sheet = w.find<QObject>("purposeTableSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("visible").toBool());
    const QVariantList rows = purposes()["rows"].toList();
    ASSERT_FALSE(rows.isEmpty());
    w.controller->pages().ai->selectPurposeRow(rows[0].toMap()["id"].toString());
    EXPECT_EQ(purposes()["detail"].toMap()["nameToSend"].toString(), "将发送的名称：" + rows[0].toMap()["title"].toString());
    w.controller->pages().ai->closePurposeTable();
    settle();
    EXPECT_FALSE(purposes()["open"].toBool());
    EXPECT_FALSE(sheet->property("visible").toBool());

    const int stops = w.connectionTestStops;
    w.controller->selectSection("general");
    EXPECT_EQ(w.connectionTestStops, stops + 1);
    w.controller->selectSection("search");
    EXPECT_EQ(w.connectionTestStops, stops + 1);
}

std::filesystem::path placeBookmarks(const std::filesystem::path& file, const char* fixture = "chromium-Bookmarks.json") {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(testing::bookmarkFixture(fixture), file,
                               std::filesystem::copy_options::overwrite_existing);
    return file;
}

// The web page end to end: the real Chromium bookmark file of two browser
// profiles in a temporary home is found, previewed and imported as a batch;
// a file chosen by hand is previewed, confirmed and chosen again; reading
// is stopped; one source is revoked and the rest cleared through the
// page's confirmations. Leaving the page cancels a read; a custom engine is
// added and selected.
void screenshot(Window& w, const char* name) {
    if (const char* dir = std::getenv("LOMANTIS_SETTINGS_SCREENSHOTS")) {
        QDir().mkpath(dir);
        settle();
        w.controller->window().grabWindow().save(QString("%1/%2.png").arg(dir, name));
    }
}

TEST_F(SettingsWindowTest, TheWebPageImportsBookmarksAndAddsAnEngine) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    placeBookmarks(w.home / ".config/google-chrome/Default/Bookmarks");
    placeBookmarks(w.home / ".config/BraveSoftware/Brave-Browser/Default/Bookmarks");
    const auto chosen = placeBookmarks(w.home / "Downloads/Bookmarks");
    const auto idle = [&] { return w.bookmarks.phase.get() == BrowserBookmarkLibraryPhase::idle; };
    const auto view = [&] { return w.controller->pages().web->view().toMap()["bookmarks"].toMap(); };
    const auto visible = [&](const char* name) {
        settle();
        auto* item = w.find(name);
        return item && item->isVisible();
    };

    w.h.model().openSettings(SettingsSection::web);
    settle();
    EXPECT_EQ(w.pageIndex(), 4);
    ASSERT_TRUE(settleUntil(w.h, [&] { return w.bookmarks.hasLoaded.get(); }));
    EXPECT_TRUE(visible("bookmarkSections"));
    EXPECT_FALSE(visible("importedBookmarkSources"));

    // Discovery lists both profiles; both are previewed and imported.
    w.controller->pages().web->findBookmarkSources();
    ASSERT_TRUE(settleUntil(w.h, idle));
    QVariantList candidates = view()["candidates"].toList();
    ASSERT_EQ(candidates.size(), 2) << view()["status"].toString().toStdString();
    EXPECT_EQ(view()["previewSelectedTitle"].toString(), "预览所选来源（0）");
    w.controller->pages().web->selectAllBookmarkSources();
    EXPECT_EQ(view()["previewSelectedTitle"].toString(), "预览所选来源（2）");
    w.controller->pages().web->previewSelectedBookmarkSources();
    ASSERT_TRUE(settleUntil(w.h, idle));
    const QVariantList batch = view()["batch"].toList();
    ASSERT_EQ(batch.size(), 2) << view()["status"].toString().toStdString();
    EXPECT_EQ(batch[0].toMap()["count"].toString(), "18 条");
    EXPECT_TRUE(visible("bookmarkBatch"));
    EXPECT_FALSE(view()["findEnabled"].toBool());
    screenshot(w, "zh-light-web-batch");
    w.controller->pages().web->confirmBookmarkBatch();
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_EQ(view()["status"].toString(), "已加密保存 2 个来源；0 个来源未更新。");
    EXPECT_EQ(view()["entries"].toList().size(), 2);
    EXPECT_FALSE(visible("bookmarkBatch"));
    EXPECT_TRUE(visible("importedBookmarkSources"));

    // A file chosen by hand, under the browser and profile typed.
    w.controller->pages().web->setBookmarkBrowser("Chromium");
    w.controller->pages().web->setBookmarkProfile("工作");
    w.controller->pages().web->chooseBookmarkFile("");
    ASSERT_EQ(w.fileChooser.requests.size(), 1u);
    EXPECT_EQ(w.fileChooser.requests[0].buttonTitle, "只读预览");
    w.fileChooser.answer(chosen);
    ASSERT_TRUE(settleUntil(w.h, idle));
    QVariantMap pending = view()["pending"].toMap();
    ASSERT_FALSE(pending.isEmpty()) << view()["status"].toString().toStdString();
    EXPECT_EQ(pending["source"].toString(), "Chromium · 工作");
    EXPECT_EQ(pending["count"].toString(), "18 条");
    EXPECT_EQ(pending["sample"].toList().size(), 5);
    EXPECT_TRUE(pending["replacement"].isNull());
    EXPECT_TRUE(visible("pendingBookmarks"));
    screenshot(w, "zh-light-web-pending");
    w.controller->pages().web->confirmPendingBookmarks();
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_FALSE(visible("pendingBookmarks"));
    QVariantList entries = view()["entries"].toList();
    ASSERT_EQ(entries.size(), 3) << view()["status"].toString().toStdString();
    const auto entryNamed = [&](const QString& name) {
        for (const auto& entry : view()["entries"].toList()) {
            if (entry.toMap()["name"].toString() == name) return entry.toMap();
        }
        return QVariantMap{};
    };
    const QString manualID = entryNamed("Chromium · 工作")["id"].toString();
    ASSERT_FALSE(manualID.isEmpty());
    if (auto* page = w.find<QQuickItem>("webPage")) {
        page->setProperty("contentY", 500);
        screenshot(w, "zh-light-web-sources");
        page->setProperty("contentY", 0);
    }

    // Choosing its file again previews a replacement of the stored source.
    w.controller->pages().web->chooseBookmarkFile(manualID);
    ASSERT_EQ(w.fileChooser.requests.size(), 2u);
    w.fileChooser.answer(chosen);
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_EQ(view()["pending"].toMap()["replacement"].toString(),
              "当前来源已有 18 条；确认后将整体替换为本次预览，取消则保留旧索引。");
    // Leaving the page discards the waiting preview.
    w.controller->selectSection("general");
    EXPECT_TRUE(view()["pending"].isNull());
    EXPECT_EQ(view()["status"].toString(), "已取消，现有索引没有更新。");
    w.controller->selectSection("web");
    settle();

    // Reading stopped: the refresh is off until reading is resumed.
    w.controller->pages().web->setBookmarkReadingEnabled(manualID, false);
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_EQ(entryNamed("Chromium · 工作")["form"].toString(), "stopped");
    EXPECT_FALSE(entryNamed("Chromium · 工作")["refreshEnabled"].toBool());

    // Revoking through the confirmation; a cancelled one revokes nothing.
    auto* revoke = w.find<QObject>("revokeBookmarkDialog");
    ASSERT_NE(revoke, nullptr);
    w.controller->pages().web->requestBookmarkRevoke(manualID);
    QMetaObject::invokeMethod(revoke, "reject");
    settle();
    w.controller->pages().web->confirmBookmarkRevoke();
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_EQ(view()["entries"].toList().size(), 3);
    w.controller->pages().web->requestBookmarkRevoke(manualID);
    QMetaObject::invokeMethod(revoke, "accept");
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_EQ(view()["entries"].toList().size(), 2);
    EXPECT_EQ(view()["status"].toString(), "该来源的索引和访问授权已清除，浏览器原书签不变。");

    // Clearing everything empties the library and hides the section.
    auto* clear = w.find<QObject>("clearBookmarksDialog");
    ASSERT_NE(clear, nullptr);
    QMetaObject::invokeMethod(clear, "accept");
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_TRUE(view()["entries"].toList().isEmpty());
    EXPECT_EQ(view()["status"].toString(), "已清除岚衡保存的全部书签索引和授权，浏览器原书签不变。");
    EXPECT_FALSE(visible("importedBookmarkSources"));
    EXPECT_TRUE(w.bookmarks.entries.get().empty());

    // A custom engine: a refused template keeps the fields, a good one is
    // added and selected.
    const auto web = [&] { return w.controller->pages().web->view().toMap(); };
    w.controller->pages().web->setWebEngineDraftTitle("GitHub");
    w.controller->pages().web->setWebEngineDraftTemplate("http://github.com/search?q={query}");
    w.controller->pages().web->saveWebEngine();
    EXPECT_EQ(web()["editor"].toMap()["message"].toString(), "自定义搜索只能使用 HTTPS 地址。");
    EXPECT_EQ(web()["editor"].toMap()["title"].toString(), "GitHub");
    w.controller->pages().web->setWebEngineDraftTemplate("https://github.com/search?q={query}");
    w.controller->pages().web->saveWebEngine();
    EXPECT_TRUE(web()["editor"].toMap()["message"].isNull());
    EXPECT_EQ(web()["editor"].toMap()["title"].toString(), "");
    const QVariantList rows = web()["rows"].toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].toMap()["inUse"].toBool());
    EXPECT_EQ(web()["engines"].toList()[web()["selectedIndex"].toInt()].toMap()["title"].toString(), "GitHub");
    EXPECT_EQ(w.h.state().webEngine.get().title, "GitHub");
    w.controller->pages().web->selectWebEngine("bing");
    EXPECT_EQ(w.h.state().webEngine.get().id, "bing");
    EXPECT_FALSE(web()["rows"].toList()[0].toMap()["inUse"].toBool());
    w.controller->pages().web->openShortcutSettings();
    EXPECT_EQ(w.h.state().settingsSection.get(), SettingsSection::shortcuts);
    settle();
}

// "选择书签文件…" end to end with files that are not Chromium's: Safari's
// property list (binary, as Safari writes it) and a Netscape HTML export,
// both chosen by hand with the picker left at Chrome, are read by their
// content, previewed, confirmed and listed as sources; a text file is
// refused naming the formats read.
TEST_F(SettingsWindowTest, BookmarkFilesChosenByHandAreReadByTheirContent) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    std::filesystem::create_directories(w.home / "Downloads");
    const auto plist = w.home / "Downloads/Bookmarks.plist";
    testing::writeBytes(plist, testing::safariBookmarksPlist(true));
    const auto html = placeBookmarks(w.home / "Downloads/bookmarks.html", "firefox-bookmarks.html");
    const auto notes = w.home / "Downloads/notes.txt";
    testing::writeBytes(notes, "not bookmarks\n");
    const auto idle = [&] { return w.bookmarks.phase.get() == BrowserBookmarkLibraryPhase::idle; };
    const auto view = [&] { return w.controller->pages().web->view().toMap()["bookmarks"].toMap(); };
    w.h.model().openSettings(SettingsSection::web);
    settle();
    ASSERT_TRUE(settleUntil(w.h, [&] { return w.bookmarks.hasLoaded.get(); }));

    const struct {
        std::filesystem::path file;
        QString source;
        int entries;
    } chosen[] = {{plist, "Safari", 1}, {html, "Chrome", 2}};
    for (const auto& row : chosen) {
        w.controller->pages().web->setBookmarkBrowser("Chrome");
        w.controller->pages().web->chooseBookmarkFile("");
        w.fileChooser.answer(row.file);
        ASSERT_TRUE(settleUntil(w.h, idle));
        const QVariantMap pending = view()["pending"].toMap();
        ASSERT_FALSE(pending.isEmpty()) << view()["status"].toString().toStdString();
        EXPECT_EQ(pending["source"].toString(), row.source);
        w.controller->pages().web->confirmPendingBookmarks();
        ASSERT_TRUE(settleUntil(w.h, idle));
        EXPECT_EQ(view()["entries"].toList().size(), row.entries) << view()["status"].toString().toStdString();
    }
    std::set<BrowserBookmarkSourceFormat> formats;
    for (const auto& entry : w.bookmarks.entries.get()) {
        ASSERT_TRUE(entry.snapshot);
        formats.insert(entry.snapshot->source.format);
        if (entry.snapshot->source.format == BrowserBookmarkSourceFormat::safari) {
            EXPECT_EQ(entry.snapshot->bookmarks.size(), 3u);
        }
    }
    EXPECT_EQ(formats, (std::set{BrowserBookmarkSourceFormat::safari, BrowserBookmarkSourceFormat::netscapeHTML}));

    w.controller->pages().web->chooseBookmarkFile("");
    w.fileChooser.answer(notes);
    ASSERT_TRUE(settleUntil(w.h, idle));
    EXPECT_TRUE(view()["pending"].isNull());
    EXPECT_TRUE(view()["status"].toString().startsWith("无法识别这个文件的书签格式。"))
        << view()["status"].toString().toStdString();
}

// The privacy page: counts follow the stores, every reset is asked first
// and reaches its store, both histories are listed in their sheets, a
// failed erase of the calculation history shows on the page and in its
// sheet, switching that history off asks first, and the outcome of the AI
// reset shows where it was asked for.
TEST_F(SettingsWindowTest, ThePrivacyPageShowsAndResetsWhatLomantisKeeps) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    const auto privacy = [&] { return w.controller->pages().privacy->view().toMap(); };
    const auto section = [&](const char* name) { return privacy()[name].toMap(); };
    const auto confirm = [&](const char* dialog) {
        auto* item = w.find<QObject>(dialog);
        ASSERT_NE(item, nullptr) << dialog;
        QMetaObject::invokeMethod(item, "accept");
        settle();
    };
    const auto settled = [&] {
        return settleUntil(w.h, [&] {
            return w.localHistory.pendingOperationCount() == 0 && w.calculations.pendingOperationCount() == 0 &&
                   !w.ai.isCredentialOperationBusy().get();
        });
    };
    ASSERT_TRUE(settled());
    w.h.model().openSettings(SettingsSection::privacy);
    settle();

    // Nothing kept yet: every reset of kept data is off, the others on.
    EXPECT_EQ(privacy()["usageCount"].toString(), "0 项");
    EXPECT_FALSE(privacy()["usageClearEnabled"].toBool());
    EXPECT_FALSE(privacy()["pinsClearEnabled"].toBool());
    EXPECT_FALSE(privacy()["aliasClearEnabled"].toBool());
    EXPECT_FALSE(section("history")["buttonsEnabled"].toBool());
    EXPECT_FALSE(section("calculation")["buttonsEnabled"].toBool());
    EXPECT_EQ(privacy()["aiSummary"].toString(), "1 个 · 默认配置");

    // The search history is switched on after its confirmation.
    w.controller->pages().privacy->setLocalHistoryEnabled(true);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(section("history")["enabled"].toBool());
    EXPECT_EQ(section("history")["status"].toString(), "本机名称搜索历史已开启。");
    w.localHistory.recordQuery("季度报告");
    w.localHistory.recordQuery("发票");
    w.calculations.setEnabled(true);
    w.calculations.recordCalculation("1+1", {"1 + 1", "2", "="});
    ASSERT_TRUE(settled());
    EXPECT_EQ(section("history")["count"].toString(), "2 条");
    EXPECT_TRUE(section("history")["buttonsEnabled"].toBool());
    const QVariantList rows = privacy()["historyRows"].toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["query"].toString(), "发票");
    const QVariantList calculationRows = privacy()["calculationRows"].toList();
    ASSERT_EQ(calculationRows.size(), 1);
    EXPECT_EQ(calculationRows[0].toMap()["detail"].toString(), "1 + 1 = 2");

    // The sheets list the entries; a deleted one leaves at once.
    auto* sheet = w.find<QObject>("historySheet");
    ASSERT_NE(sheet, nullptr);
    QMetaObject::invokeMethod(sheet, "open");
    settle();
    EXPECT_TRUE(sheet->property("visible").toBool());
    w.controller->pages().privacy->deleteLocalHistoryEntry(rows[0].toMap()["id"].toString());
    ASSERT_TRUE(settled());
    EXPECT_EQ(sheet->property("rows").toList().size(), 1);
    QMetaObject::invokeMethod(sheet, "close");
    settle();
    // Switching it off keeps the entries.
    w.controller->pages().privacy->setLocalHistoryEnabled(false);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(section("history")["enabled"].toBool());
    EXPECT_TRUE(section("history")["buttonsEnabled"].toBool());
    confirm("clearHistoryDialog");
    ASSERT_TRUE(settled());
    EXPECT_EQ(section("history")["count"].toString(), "0 条");
    EXPECT_EQ(section("history")["status"].toString(), "本机搜索历史已全部清除。");

    // A calculation chosen in its sheet goes back into the search field.
    auto* calculationSheet = w.find<QObject>("calculationSheet");
    ASSERT_NE(calculationSheet, nullptr);
    QMetaObject::invokeMethod(calculationSheet, "open");
    settle();
    QMetaObject::invokeMethod(calculationSheet, "chooseRow", Q_ARG(QString, "1+1"));
    settle();
    EXPECT_EQ(w.h.state().pendingRestoredLocalQuery.get(), std::optional<std::string>("1+1"));
    EXPECT_FALSE(calculationSheet->property("visible").toBool());

    // A failed erase of the calculation history is shown, on the page and
    // in its sheet, instead of passing for a success.
    w.historyKeys->failNext(testing::FakeSecretStore::Operation::remove,
                            platform::SecretStoreError(platform::KeychainStoreError::unexpectedStatus(-1)), 3);
    confirm("clearCalculationDialog");
    ASSERT_TRUE(settled());
    EXPECT_EQ(section("calculation")["status"].toString(), "计算历史清除不完整，请重试。");
    EXPECT_EQ(calculationSheet->property("status").toString(), "计算历史清除不完整，请重试。");
    w.calculations.recordCalculation("2*3", {"2 × 3", "6", "="});
    ASSERT_TRUE(settled());
    // Switching the calculation history off asks first: the switch alone
    // erases nothing.
    auto* calculationSwitch = w.find<QObject>("calculationSwitch");
    ASSERT_NE(calculationSwitch, nullptr);
    QMetaObject::invokeMethod(calculationSwitch, "toggle");
    QMetaObject::invokeMethod(calculationSwitch, "toggled");
    settle();
    EXPECT_TRUE(w.calculations.isEnabled().get());
    EXPECT_TRUE(calculationSwitch->property("checked").toBool());
    EXPECT_TRUE(w.find<QObject>("disableCalculationDialog")->property("visible").toBool());
    confirm("disableCalculationDialog");
    ASSERT_TRUE(settled());
    EXPECT_FALSE(w.calculations.isEnabled().get());
    EXPECT_TRUE(w.calculations.entries().get().empty());

    // Aliases, pins and the web engine.
    w.h.model().services().aliasStore->setAliases({"记事"}, "org.example.notes");
    EXPECT_EQ(privacy()["aliasCount"].toString(), "1 个");
    confirm("aliasDialog");
    EXPECT_EQ(privacy()["aliasCount"].toString(), "0 个");
    EXPECT_FALSE(w.h.preferences.value(AliasStore::defaultsKey));
    w.h.model().services().pinnedResultStore->togglePin("sha256:notes");
    EXPECT_EQ(privacy()["pinnedCount"].toString(), "1 项");
    confirm("pinsDialog");
    EXPECT_EQ(privacy()["pinnedCount"].toString(), "0 项");
    EXPECT_EQ(w.h.state().notice.get(), std::optional<std::string>("固定结果已清除"));
    w.h.model().setWebEngine(*WebSearchEngine::builtIns().rbegin());
    EXPECT_TRUE(w.h.preferences.value("webSearchEngine"));
    confirm("webDialog");
    EXPECT_EQ(w.h.state().webEngine.get(), WebSearchEngine::defaultEngine());
    EXPECT_FALSE(w.h.preferences.value("webSearchEngine"));
    EXPECT_EQ(w.h.state().notice.get(), std::optional<std::string>("网页搜索引擎偏好已恢复为系统语言推荐值"));

    // The AI reset's outcome shows on this page.
    EXPECT_TRUE(privacy()["aiStatus"].isNull());
    confirm("aiDialog");
    ASSERT_TRUE(settleUntil(w.h, [&] { return privacy()["aiStatus"].toString().endsWith("已清除。"); }))
        << privacy()["aiStatus"].toString().toStdString();
    EXPECT_EQ(privacy()["aiSummary"].toString(), "1 个 · 默认配置");
    w.controller->selectSection("about");
    w.controller->selectSection("privacy");
    EXPECT_TRUE(privacy()["aiStatus"].isNull());
    settle();
}

// The shortcuts page: a website shortcut is added (a refused one keeps
// its fields), edited and deleted after the confirmation; a snippet is
// added, and one whose file cannot be written stays in the editor with the
// store's failure instead of showing in the list.
TEST_F(SettingsWindowTest, TheShortcutsPageEditsWebsiteShortcutsAndSnippets) {
    Window w;
    w.h.localization->setLanguage(AppLanguage::zhHans);
    w.h.model().openSettings(SettingsSection::shortcuts);
    settle();
    EXPECT_EQ(w.pageIndex(), 2);
    const auto page = [&] { return w.controller->pages().shortcuts->view().toMap(); };
    const auto site = [&] { return page()["shortcutEditor"].toMap(); };
    const auto snippet = [&] { return page()["snippetEditor"].toMap(); };
    EXPECT_TRUE(page()["aliasResults"].toList().isEmpty());

    w.controller->pages().shortcuts->setShortcutField("aliases", "youku");
    w.controller->pages().shortcuts->setShortcutField("url", "https://so.youku.com/search?q={query}");
    w.controller->pages().shortcuts->saveWebsiteShortcut();
    EXPECT_EQ(site()["message"].toString(), "请输入网站名称。");
    EXPECT_EQ(site()["url"].toString(), "https://so.youku.com/search?q={query}");
    w.controller->pages().shortcuts->setShortcutField("title", "优酷");
    w.controller->pages().shortcuts->saveWebsiteShortcut();
    EXPECT_TRUE(site()["message"].isNull());
    EXPECT_EQ(site()["url"].toString(), "");
    EXPECT_EQ(w.h.state().notice.get(), std::optional<std::string>("已添加快捷网站"));
    QVariantList shortcuts = page()["websiteShortcuts"].toList();
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0].toMap()["names"].toString(), "名称与别名：youku、优酷");
    const QString id = shortcuts[0].toMap()["id"].toString();

    w.controller->pages().shortcuts->editWebsiteShortcut(id);
    EXPECT_TRUE(site()["editing"].toBool());
    EXPECT_EQ(site()["aliases"].toString(), "youku");
    EXPECT_EQ(site()["url"].toString(), "https://so.youku.com/search?q={query}");
    w.controller->pages().shortcuts->setShortcutField("title", "优酷视频");
    w.controller->pages().shortcuts->saveWebsiteShortcut();
    EXPECT_EQ(w.h.state().notice.get(), std::optional<std::string>("已更新快捷网站"));
    EXPECT_EQ(page()["websiteShortcuts"].toList()[0].toMap()["title"].toString(), "优酷视频");
    w.controller->pages().shortcuts->editWebsiteShortcut(id);
    w.controller->pages().shortcuts->requestShortcutDeletion(id);
    auto* dialog = w.find<QObject>("shortcutDialog");
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "accept");
    settle();
    EXPECT_TRUE(page()["websiteShortcuts"].toList().isEmpty());
    EXPECT_FALSE(site()["editing"].toBool());
    EXPECT_EQ(w.h.state().notice.get(), std::optional<std::string>("已删除快捷网站"));

    w.controller->pages().shortcuts->setSnippetField("title", "地址");
    w.controller->pages().shortcuts->setSnippetField("aliases", "住址，邮寄");
    w.controller->pages().shortcuts->setSnippetField("body", "北京市海淀区");
    w.controller->pages().shortcuts->saveSnippet();
    EXPECT_TRUE(snippet()["message"].isNull());
    EXPECT_EQ(snippet()["title"].toString(), "");
    ASSERT_EQ(page()["snippets"].toList().size(), 1);
    EXPECT_EQ(page()["snippets"].toList()[0].toMap()["aliases"].toString(), "住址、地址、邮寄");

    // The snippet file cannot be written: the editor keeps the snippet.
    std::filesystem::remove_all(w.h.folder / "snippets");
    testing::writeBytes(w.h.folder / "snippets", "not a folder");
    w.controller->pages().shortcuts->setSnippetField("title", "签名");
    w.controller->pages().shortcuts->setSnippetField("body", "此致");
    w.controller->pages().shortcuts->saveSnippet();
    EXPECT_FALSE(snippet()["message"].toString().isEmpty());
    EXPECT_EQ(snippet()["title"].toString(), "签名");
    EXPECT_EQ(snippet()["body"].toString(), "此致");
    EXPECT_EQ(page()["snippets"].toList().size(), 1);
    settle();
}

}  // namespace
}  // namespace tavrin
