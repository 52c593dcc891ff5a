/*
 * Keeps at most one Qt translator installed and matches it to the interface language just before a
 * dialog is built. The constructor registers the object in a file-wide pointer, through which the
 * static prepareForDialog() reaches it. prepare() compares the wanted locale with the installed
 * one and swaps translators when they differ.
 */
#include "app/QtOwnTranslations.h"

#include "core/i18n/AppLocalization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace tavrin {

namespace {

QtOwnTranslations* liveTranslations = nullptr;

// Qt's catalogue of the widgets, dialogs and standard buttons.
constexpr const char* qtCatalogue = "qtbase";

// The Qt locale whose catalogue serves the interface language; empty for
// Qt's built-in English.
QString qtLocaleFor(const std::string& interfaceLocale) {
    return interfaceLocale == "zh-Hans" ? QStringLiteral("zh_CN") : QString();
}

}  // namespace

QtOwnTranslations::QtOwnTranslations(const AppLocalization& localization, QString folder)
    : localization_(localization),
      folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder)) {
    liveTranslations = this;
}

QtOwnTranslations::~QtOwnTranslations() {
    remove();
    // A later instance that has taken over the pointer keeps it.
    if (liveTranslations == this) liveTranslations = nullptr;
}

void QtOwnTranslations::prepareForDialog() {
    if (liveTranslations) liveTranslations->prepare();
}

void QtOwnTranslations::prepare() {
    const QString wanted = qtLocaleFor(localization_.resolvedLocale());
    if (wanted == installedLocale_) return;
    remove();
    if (wanted.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    // For zh_CN this looks for qtbase_zh_CN in the folder. On failure installedLocale_ stays
    // empty, so the next dialog tries again.
    if (!translator->load(QLocale(wanted), QString::fromLatin1(qtCatalogue), QStringLiteral("_"), folder_)) return;
    if (!QCoreApplication::installTranslator(translator.get())) return;
    translator_ = std::move(translator);
    installedLocale_ = wanted;
}

void QtOwnTranslations::remove() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    installedLocale_.clear();
}

}  // namespace tavrin
