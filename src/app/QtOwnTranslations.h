#pragma once
// Qt's own texts in the interface language: the labels and buttons of Qt's
// file dialogs ("Look in:", "File name:", "Cancel"), the standard buttons
// and the edit fields' menus, from the translations of Qt that the system
// installs (Debian's qt6-translations-l10n, in Qt's translations folder).
//
// Nothing is read at start, so the palette's first frame never waits for
// it: the program's Qt dialogs call `prepareForDialog()` before they build
// their widgets, which loads the catalogue of the interface language then,
// once. A change of the interface language takes effect at the next dialog.
// An English interface (or a catalogue that is missing or unreadable) shows
// Qt's built-in English.
//
// At most one instance is live at a time (the program's); `prepareForDialog`
// without one does nothing. Main thread only; needs a QCoreApplication.

#include <QString>
#include <QTranslator>

#include <memory>

namespace tavrin {

class AppLocalization;

class QtOwnTranslations {
public:
    // `folder`: where Qt's catalogues are; empty for Qt's translations folder.
    explicit QtOwnTranslations(const AppLocalization& localization, QString folder = {});
    ~QtOwnTranslations();
    QtOwnTranslations(const QtOwnTranslations&) = delete;
    QtOwnTranslations& operator=(const QtOwnTranslations&) = delete;

    // Installs the catalogue of the current interface language unless it is
    // the one installed (and removes it for English).
    void prepare();
    // `prepare()` of the live instance, if there is one.
    static void prepareForDialog();

    // The Qt locale name of the installed catalogue ("zh_CN"); empty when
    // none is installed.
    const QString& installedLocale() const { return installedLocale_; }

private:
    void remove();

    const AppLocalization& localization_;
    QString folder_;
    std::unique_ptr<QTranslator> translator_;
    QString installedLocale_;
};

}  // namespace tavrin
