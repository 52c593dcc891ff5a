/*
 * Writes text, concealed text or URLs to the desktop clipboard by filling one QMimeData object and
 * handing it to publish(). The formats of one write travel together in that object, because each
 * setMimeData() call replaces what the clipboard held.
 */
#include "app/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace tavrin {

void QtPasteboard::clearContents() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear();
}

bool QtPasteboard::writeString(std::string_view text) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return publish(data);
}

// KDE's clipboard reads the password-manager hint; other clipboard managers
// read the two marker types of the pasteboard convention.
bool QtPasteboard::writeConcealedString(std::string_view text) {
    auto* data = new QMimeData;
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    data->setData(QString::fromLatin1(passwordManagerHintType), QByteArrayLiteral("secret"));
    data->setData(QString::fromLatin1(transientType), QByteArray());
    data->setData(QString::fromLatin1(concealedType), QByteArray());
    return publish(data);
}

bool QtPasteboard::writeFileURLs(const std::vector<Url>& urls) {
    // An empty list, or one invalid URL among several, fails before any data object is made, so
    // the clipboard keeps its contents.
    if (urls.empty()) return false;
    QList<QUrl> list;
    QStringList paths;
    for (const Url& url : urls) {
        const QByteArray encoded = QByteArray::fromStdString(url.text());
        list.append(QUrl::fromEncoded(encoded, QUrl::StrictMode));
        if (!list.back().isValid()) return false;
        // Both lists grow together, so the text has one line per URL: the path for a file, the
        // encoded URL otherwise.
        paths.append(url.isFileURL() ? QString::fromStdString(url.path()) : QString::fromUtf8(encoded));
    }
    auto* data = new QMimeData;
    data->setUrls(list);
    data->setText(paths.join(QLatin1Char('\n')));
    return publish(data);
}

// Takes ownership of the data in both outcomes; callers must not touch it afterwards.
bool QtPasteboard::publish(QMimeData* data) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return false;
    }
    clipboard->setMimeData(data);  // the clipboard owns it from here
    return true;
}

}  // namespace tavrin
