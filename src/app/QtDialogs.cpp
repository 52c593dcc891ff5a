/*
 * Builds three Qt dialogs, for opening a file, saving one and entering a line of text, and turns
 * each outcome into one call of the caller's completion. A dialog is created on the heap without a
 * parent and deletes itself on closing. Control returns to the caller once the dialog is open; the
 * answer comes later, from its finished signal. Paths cross between Qt and std::filesystem through
 * Qt's file name encoding in both directions. Qt's own labels are brought up to date before the
 * widgets are built.
 */
#include "app/QtDialogs.h"

#include "app/QtOwnTranslations.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tavrin {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The inverse of decodeName() in startDirectory: both use Qt's file name encoding, so a start
// folder and a file chosen in it are spelled with the same bytes.
std::filesystem::path localPath(const QString& file) {
    const QByteArray bytes = QFile::encodeName(file);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The requested folder, else the home folder: never the program's own
// working folder.
QString startDirectory(const std::filesystem::path& requested) {
    return requested.empty() ? QDir::homePath() : QFile::decodeName(requested.c_str());
}

// Opens the dialog window-modal; its completion runs once, with the first
// chosen path or nothing when the user cancelled.
void openAnsweringOnce(QFileDialog* dialog, std::function<void(std::optional<std::filesystem::path>)> completion) {
    // Held through a shared pointer because the slot's captures are const, while answering has to
    // empty the function.
    auto answer = std::make_shared<decltype(completion)>(std::move(completion));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (!*answer) return;
        // Emptied before the call, so a finished signal that arrives while the completion runs
        // finds nothing left to call.
        auto done = std::exchange(*answer, nullptr);
        const QStringList files = dialog->selectedFiles();
        // An accepted dialog with an empty selection counts as a cancel, which keeps front() away
        // from an empty list.
        if (result != QDialog::Accepted || files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(localPath(files.front()));
    });
    dialog->open();
}

// Qt's open dialog, where "Open" with a folder selected may choose it.
class OpenDialog final : public QFileDialog {
public:
    OpenDialog(const QString& caption, bool foldersChoosable)
        : QFileDialog(nullptr, caption), foldersChoosable_(foldersChoosable) {}

    // With folders allowed, one selected folder ends the dialog directly through
    // QDialog::accept(), because QFileDialog::accept() in ExistingFile mode would enter the folder
    // instead. The finished signal still carries Accepted, and openAnsweringOnce reads the folder
    // from selectedFiles(). Other selections go through Qt's normal checks.
    void accept() override {
        const QStringList files = selectedFiles();
        if (foldersChoosable_ && files.size() == 1 && QFileInfo(files.front()).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    bool foldersChoosable_;
};

}  // namespace

void QtFileChooser::chooseFile(const platform::FileChooserRequest& request, Completion completion) {
    QtOwnTranslations::prepareForDialog();
    auto* dialog = new OpenDialog(q(request.message), request.allowsFolders);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (request.allowsFolders) dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setLabelText(QFileDialog::Accept, q(request.buttonTitle));
    dialog->setDirectory(startDirectory(request.startFolder));
    QStringList patterns;
    if (request.applicationsOnly) patterns << "*.desktop";
    for (const auto& extension : request.allowedExtensions) patterns << "*." + q(extension);
    // The extensions json and txt give "(*.json *.txt)"; applicationsOnly puts *.desktop in front.
    // Without a pattern no filter is set.
    if (!patterns.isEmpty()) dialog->setNameFilter(QString("(%1)").arg(patterns.join(' ')));
    openAnsweringOnce(dialog, std::move(completion));
}

void QtSaveFileChooser::chooseSaveFile(const platform::SaveFileRequest& request, Completion completion) {
    QtOwnTranslations::prepareForDialog();
    auto* dialog = new QFileDialog(nullptr, q(request.message));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setLabelText(QFileDialog::Accept, q(request.buttonTitle));
    if (!request.allowedExtensions.empty()) {
        QStringList patterns;
        for (const auto& extension : request.allowedExtensions) patterns << "*." + q(extension);
        dialog->setNameFilter(QString("JSON (%1)").arg(patterns.join(' ')));
        // A name typed without a suffix gets the first allowed extension: with json first,
        // "report" is returned as "report.json".
        dialog->setDefaultSuffix(q(request.allowedExtensions.front()));
    }
    dialog->setDirectory(startDirectory(request.startFolder));
    dialog->selectFile(q(request.suggestedName));
    openAnsweringOnce(dialog, std::move(completion));
}

void QtTextPrompt::prompt(const platform::TextPromptRequest& request, Completion completion) {
    QtOwnTranslations::prepareForDialog();
    auto* dialog = new QDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(q(request.title));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(q(request.title), dialog);
    // Plain text, so angle brackets in a request are shown as they are instead of being read as
    // markup.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* message = new QLabel(q(request.message), dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* field = new QLineEdit(q(request.text), dialog);
    field->setPlaceholderText(q(request.placeholder));
    field->setFixedSize(360, 24);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* confirm = buttons->addButton(q(request.confirmTitle), QDialogButtonBox::AcceptRole);
    buttons->addButton(q(request.cancelTitle), QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto answer = std::make_shared<Completion>(std::move(completion));
    QObject::connect(dialog, &QDialog::finished, dialog, [field, answer](int result) {
        if (!*answer) return;
        auto done = std::exchange(*answer, nullptr);
        // An accepted empty field answers with an empty string, which the caller can tell from a
        // cancel's nullopt. The field is still alive here, as a child of the dialog that sends the
        // signal.
        done(result == QDialog::Accepted ? std::optional<std::string>(field->text().toStdString()) : std::nullopt);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace tavrin
