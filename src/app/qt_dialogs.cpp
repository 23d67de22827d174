// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs.h"

#include "app/dialog_file_types.h"
#include "app/picture_preview.h"
#include "app/texts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace ramkor {

namespace {

// Qt's own dialog (not the desktop's), so that the preview can stand beside the file list.
void preparePictureDialog(QFileDialog& dialog, const QStringList& filters, const QString& folder)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    // Not the folder Qt remembers from the last dialog, and no proposed name.
    dialog.setDirectory(folder);
    dialog.selectFile(QString());
    auto* preview = new PicturePreview(&dialog);
    preview->setObjectName(QStringLiteral("preview"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::showFile);
    // A name typed or completed in the name box selects the file without making it current.
    if (auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")); list && list->selectionModel())
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, preview,
                         [&dialog, preview] { preview->showFile(dialog.selectedFiles().value(0)); });
}

std::optional<QString> run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// The save dialog adds an extension to a name typed without one: the selected filter's,
// as it is when the name is confirmed (Qt adds it before it asks whether an existing file
// may be replaced); under the filters of all pictures and of all files, `fallback`.
class PictureSaveDialog : public QFileDialog {
  public:
    PictureSaveDialog(QWidget* parent, const QString& title, QString fallback)
        : QFileDialog(parent, title), m_fallback(std::move(fallback))
    {
    }

    void accept() override
    {
        useFilter(selectedNameFilter());
        QFileDialog::accept();
    }

    void useFilter(const QString& filter)
    {
        const QString extension = filterExtension(filter);
        setDefaultSuffix(extension.isEmpty() ? m_fallback : extension);
    }

  private:
    QString m_fallback;
};

// The proposed name comes with its format's filter selected, so that a name typed without
// an extension is written in the format the user saw chosen (failing a filter of one
// format, in the proposed name's, else PNG).
std::optional<QString> runSaveDialog(QWidget* parent, const QString& title, const QString& objectName,
                                     const QString& folder, const QString& name)
{
    const QString proposedExtension = QFileInfo(name).suffix();
    PictureSaveDialog dialog(parent, title, proposedExtension.isEmpty() ? QStringLiteral("png") : proposedExtension);
    dialog.setObjectName(objectName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = saveNameFilters();
    preparePictureDialog(dialog, filters, folder);
    const QString proposedFilter = filterForName(filters, name);
    if (!proposedFilter.isEmpty())
        dialog.selectNameFilter(proposedFilter);
    dialog.useFilter(dialog.selectedNameFilter());
    if (!name.isEmpty())
        dialog.selectFile(QFileInfo(name).fileName());
    return run(dialog);
}

} // namespace

std::optional<QString> QtDialogs::openPictureFile(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    // Qt's default file mode: a typed name is taken as it stands; a file that is not
    // there is reported when it is read.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    preparePictureDialog(dialog, openNameFilters(), folder);
    return run(dialog);
}

std::optional<QString> QtDialogs::savePictureFile(QWidget* parent, const QString& folder, const QString& name)
{
    return runSaveDialog(parent, texts::saveDialogTitle(), QStringLiteral("SavePictureDialog1"), folder, name);
}

std::optional<QString> QtDialogs::saveCroppedPictureFile(QWidget* parent, const QString& folder, const QString& name)
{
    return runSaveDialog(parent, texts::saveCroppedDialogTitle(), QStringLiteral("SaveCroppedPictureDialog"), folder,
                         name);
}

void QtDialogs::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, texts::programName(), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogs::showFailure(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, texts::programName(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::showError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(texts::okButton());
    box.button(QMessageBox::Cancel)->setText(texts::cancelButton());
    // Enter, Esc and closing the box all carry on: only a deliberate Cancel ends the
    // program and loses the user's picture.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() != box.button(QMessageBox::Cancel);
}

Dialogs::SaveChanges QtDialogs::askToSaveChanges(QWidget* parent, const QString& question)
{
    QMessageBox box(QMessageBox::Question, texts::programName(), question,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Save)->setText(texts::saveButton());
    box.button(QMessageBox::Discard)->setText(texts::discardButton());
    box.button(QMessageBox::Cancel)->setText(texts::cancelCloseButton());
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Save))
        return SaveChanges::Save;
    if (clicked == box.button(QMessageBox::Discard))
        return SaveChanges::Discard;
    return SaveChanges::Cancel;
}

} // namespace ramkor
