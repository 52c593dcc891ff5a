// The shell's Qt windows on the virtual display: the onboarding QML loads
// cleanly and follows its flow, the tray menu re-titles and rebuilds, and
// the open dialog answers with what the user chose, and Qt's dialogs speak
// the interface language and open at home.
#include "app/MenuBarController.h"
#include "app/QtDialogs.h"
#include "app/QtFolderChooser.h"
#include "app/QtOwnTranslations.h"
#include "app/OnboardingWindowController.h"
#include "support/FakePreferences.h"
#include "support/QmlWarnings.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QQuickItem>
#include <QQuickView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// The shell's windows fail their tests on any warning of their QML.
using ShellWindowsTest = testing::FailOnQmlWarnings;

// Drives the shell's windows, tray menu and file dialogs inside the test process and checks their
// texts, counters and answers. A window test builds fake preferences, then the localization, then
// the hot key store, and last the controller under test, each from the ones before it. The
// language is then switched on live objects, whose texts must follow without being built again by
// the test. The dialog tests find the open dialog among the application's top-level widgets,
// answer it as a user would and process events before reading the result. This table gives the
// English for the Chinese keys, with %@ holding the place of the hot key.
std::shared_ptr<const StringTable> english() {
    return std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
        {"欢迎使用 Lomantis 岚衡", "Welcome to Lomantis"}, {"打开岚衡（%@）", "Open Lomantis (%@)"},
        {"退出岚衡", "Quit Lomantis"}});
}

TEST_F(ShellWindowsTest, OnboardingLoadsWithoutQmlErrorsAndWalksItsSteps) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults, english());
    localization.setLanguage(AppLanguage::zhHans);
    HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    int completions = 0;
    {
        // Other windows may already exist in the process, so the count is compared with this one
        // instead of with zero.
        const auto windowsBefore = QGuiApplication::allWindows().size();
        OnboardingWindowController controller(store, localization, defaults, [&] { ++completions; });
        // Nothing is loaded on the way to the palette: the window comes when first asked for.
        EXPECT_EQ(QGuiApplication::allWindows().size(), windowsBefore);
        // Asking for the window is what loads the QML, so the count above must come first. Ready
        // also means there is a root object for the lookup below.
        ASSERT_EQ(controller.window().status(), QQuickView::Ready);
        controller.present();
        QCoreApplication::processEvents();
        EXPECT_EQ(controller.window().title(), "欢迎使用 Lomantis 岚衡");
        // findChild matches the objectName set in the QML, so renaming the item there breaks this
        // lookup.
        auto* recorder = controller.window().rootObject()->findChild<QQuickItem*>("hotKeyRecorder");
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(recorder->property("title").toString(), "Alt+Space");

        localization.setLanguage(AppLanguage::en);
        EXPECT_EQ(controller.window().title(), "Welcome to Lomantis");
        // From step 0 two calls reach step 2; the third shows that next() stays on the last step.
        for (int step = 0; step < 3; ++step) controller.next();
        EXPECT_EQ(controller.flow().step(), 2);
        QCoreApplication::processEvents();
        controller.complete();
        EXPECT_FALSE(controller.window().isVisible());
    }
    // Read after the controller is gone, so a second completion reported by its destructor would
    // be caught too.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(defaults.boolean("hasCompletedOnboarding"), true);
}

TEST_F(ShellWindowsTest, TrayMenuRetitlesOnKeyChangesAndRebuildsOnLanguageChanges) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults, english());
    localization.setLanguage(AppLanguage::zhHans);
    HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    int quits = 0;
    MenuBarController controller({.quit = [&] { ++quits; }}, store, localization);

    QMenu* menu = controller.menu();
    ASSERT_NE(menu, nullptr);
    // value(0) gives null for an empty menu. The pointer is kept to show below that the same
    // action is re-titled in place.
    QAction* open = menu->actions().value(0);
    EXPECT_EQ(open->text(), "打开岚衡（Alt+Space）");
    // Saving to the store is all that happens here; the menu must follow by itself. controlFlag is
    // expected to read as Super and optionFlag as Alt.
    store.save({40, HotKeyConfiguration::controlFlag | HotKeyConfiguration::optionFlag, "K"});
    EXPECT_EQ(controller.menu(), menu);  // not rebuilt
    EXPECT_EQ(open->text(), "打开岚衡（Super+Alt+K）");

    localization.setLanguage(AppLanguage::en);
    // The menu is fetched anew because a rebuild may have deleted the old one; menu and open are
    // not used from here on. The key saved before must survive the rebuild.
    ASSERT_NE(controller.menu(), nullptr);
    EXPECT_EQ(controller.menu()->actions().value(0)->text(), "Open Lomantis (Super+Alt+K)");
    QAction* quit = controller.menu()->actions().last();
    EXPECT_EQ(quit->text(), "Quit Lomantis");
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    quit->trigger();
    EXPECT_EQ(quits, 1);
}

// Returns the first visible file dialog, or null. Hidden ones are passed over, since a closed
// dialog can linger until its deletion runs. The order of top-level widgets is not fixed, so tests
// keep one dialog open at a time.
QFileDialog* openDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

TEST(QtFileChooserTest, AnswersWithTheChosenFileOrAnAllowedFolder) {
    // mkdtemp writes the real name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tavrin-chooser-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    std::filesystem::create_directory(root / "Projects");
    std::ofstream(root / "notes.txt") << "x";
    QtFileChooser chooser;
    // The outer optional tells whether the callback ran, the inner one whether something was
    // chosen. A cancelled dialog therefore gives a filled outer optional around an empty inner
    // one.
    std::optional<std::optional<std::filesystem::path>> answer;
    auto record = [&](std::optional<std::filesystem::path> chosen) { answer = std::move(chosen); };

    // A diagnosis may ask about a folder: "Open" on a selected folder chooses it.
    chooser.chooseFile({.buttonTitle = "诊断", .message = "选择一个文件或文件夹", .startFolder = root,
                        .allowsFolders = true},
                       record);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString((root / "Projects").string()));
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();  // the "Open" button
    QCoreApplication::processEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, root / "Projects");

    // Elsewhere only files are chosen; cancelling answers nothing.
    answer.reset();
    chooser.chooseFile({.buttonTitle = "打开", .message = "选择一个文件", .startFolder = root,
                        .allowedExtensions = {"txt"}},
                       record);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString((root / "notes.txt").string()));
    static_cast<QDialog*>(dialog)->accept();  // the "Open" button
    QCoreApplication::processEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, root / "notes.txt");

    // Without the reset, the answer of the dialog before would pass for this one.
    answer.reset();
    chooser.chooseFile({.buttonTitle = "打开", .message = "选择一个文件", .startFolder = root}, record);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    QCoreApplication::processEvents();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
    std::filesystem::remove_all(root);
}

// Looks for one UTF-16 unit in the main block of Chinese characters, such as U+6587. Latin text,
// Chinese punctuation and an empty string give false.
bool hasCjk(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    }
    return false;
}

// Each of Qt's dialogs the program opens speaks the interface language in
// its own labels and buttons, also after the language changes, and starts
// at the home folder when it is given no folder, never in the program's
// working folder.
TEST(QtDialogsTest, SpeakTheInterfaceLanguageAndOpenAtHome) {
    char pattern[] = "/tmp/tavrin-home-XXXXXX";
    const std::filesystem::path home = ::mkdtemp(pattern);
    // HOME belongs to the whole process, so it is kept here and put back at the end.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QByteArray(home.c_str()));
    // If both folders were the same, the check below could not tell home from the working folder.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());

    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    QtOwnTranslations translations(localization);
    EXPECT_TRUE(translations.installedLocale().isEmpty()) << "nothing is read before a dialog";
    QtFileChooser files;
    QtFolderChooser folders;
    QtSaveFileChooser saves;
    struct Chooser {
        const char* name;
        std::function<void()> open;
    };
    // No entry passes a start folder, which is the case under test. The lambdas refer to the
    // choosers above, which outlive this array.
    const Chooser choosers[] = {
        {"bookmark file", [&] { files.chooseFile({.buttonTitle = "只读预览", .message = "选书签文件"}, [](auto) {}); }},
        {"folder", [&] { folders.chooseFolders({.buttonTitle = "添加", .message = "选择文件夹"}, [](auto) {}); }},
        {"save", [&] {
             saves.chooseSaveFile({.buttonTitle = "存储", .message = "导出", .suggestedName = "report.json"}, [](auto) {});
         }},
    };
    // Chinese comes twice to show that the switch also works on the way back.
    for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en, AppLanguage::zhHans}) {
        localization.setLanguage(language);
        const bool chinese = language == AppLanguage::zhHans;
        for (const Chooser& chooser : choosers) {
            SCOPED_TRACE(std::string(chooser.name) + (chinese ? ", Chinese" : ", English"));
            chooser.open();
            QFileDialog* dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            // Both sides are made canonical, so a symbolic link in the temporary path makes no
            // difference.
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
            // lookInLabel and buttonBox are object names inside Qt's own widget dialog; a native
            // dialog would not have them.
            auto* lookIn = dialog->findChild<QLabel*>("lookInLabel");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            ASSERT_NE(lookIn, nullptr);
            ASSERT_NE(buttons, nullptr);
            ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
            const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
            if (chinese) {
                EXPECT_TRUE(hasCjk(lookIn->text())) << lookIn->text().toStdString();
                EXPECT_TRUE(hasCjk(cancel)) << cancel.toStdString();
            } else {
                EXPECT_EQ(lookIn->text(), "Look in:");
                // The & marks the shortcut letter in a button's text, so "&Cancel" is compared as
                // "Cancel".
                EXPECT_EQ(QString(cancel).remove(QLatin1Char('&')), "Cancel");
            }
            dialog->reject();
            QCoreApplication::processEvents();
            // processEvents() does not carry out deleteLater(), so deferred deletions are run by
            // hand before the next dialog opens.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_EQ(translations.installedLocale(), "zh_CN");
    qputenv("HOME", oldHome);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tavrin

// The tests need a QApplication that outlives them, hence a main of their own. The environment is
// set first because Qt picks its platform plugin while the application is constructed.
int main(int argc, char** argv) {
    // Qt Quick's software renderer: no GL driver is loaded (and unloaded)
    // behind the leak checker's back.
    qputenv("QT_QUICK_BACKEND", "software");
    // Listing the tests at build time happens without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
