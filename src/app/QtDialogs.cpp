#include "app/QtDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace tavrin {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void QtSaveFileChooser::chooseSaveFile(const platform::SaveFileRequest& request, Completion completion) {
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
        dialog->setDefaultSuffix(q(request.allowedExtensions.front()));
    }
    dialog->selectFile(q(request.suggestedName));
    auto answer = std::make_shared<Completion>(std::move(completion));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (!*answer) return;
        auto done = std::exchange(*answer, nullptr);
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        const QByteArray bytes = QFile::encodeName(files.front());
        done(std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    });
    dialog->open();
}

void QtTextPrompt::prompt(const platform::TextPromptRequest& request, Completion completion) {
    auto* dialog = new QDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(q(request.title));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(q(request.title), dialog);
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
        done(result == QDialog::Accepted ? std::optional<std::string>(field->text().toStdString()) : std::nullopt);
    });
    dialog->open();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace tavrin
