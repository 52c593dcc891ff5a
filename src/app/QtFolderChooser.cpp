/*
 * Shows a folder dialog and answers once, with the chosen folders or with nullopt when it closes
 * without a choice. Two signals lead to the one completion: filesSelected delivers the folders and
 * finished covers the cancel. They share a flag, since finished also follows an accepted choice.
 */
#include "app/QtFolderChooser.h"

#include "app/QtOwnTranslations.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QString>

#include <memory>

namespace tavrin {

void QtFolderChooser::chooseFolders(const platform::FolderChooserRequest& request, Completion completion) {
    QtOwnTranslations::prepareForDialog();
    auto* dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowTitle(QString::fromStdString(request.message));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.buttonTitle));
    // The requested folder, else home: never the program's working folder.
    dialog->setDirectory(request.startFolder.empty() ? QDir::homePath() : QFile::decodeName(request.startFolder.c_str()));
    auto shared = std::make_shared<Completion>(std::move(completion));
    // This relies on filesSelected coming before finished when the user confirms; the finished
    // slot then sees true and stays silent.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [shared, answered](const QStringList& files) {
        std::vector<std::filesystem::path> chosen;
        for (const QString& file : files) chosen.emplace_back(file.toLocal8Bit().toStdString());
        *answered = true;
        (*shared)(std::move(chosen));
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [shared, answered](int) {
        if (!*answered) {
            *answered = true;
            (*shared)(std::nullopt);
        }
    });
    dialog->open();
}

}  // namespace tavrin
