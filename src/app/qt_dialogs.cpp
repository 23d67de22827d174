#include "dialogs.h"

#include "picture_filters.h"
#include "picture_preview.h"
#include "texts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace ramkor {

namespace {

// Qt's own dialog (not the desktop's), so that the preview can stand beside the file list.
void preparePictureDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(pictureNameFilters());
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

} // namespace

std::optional<QString> QtDialogs::openPictureFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    // Qt's default file mode: a typed name is taken as it stands; a file that is not
    // there is reported when it is read.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    preparePictureDialog(dialog);
    return run(dialog);
}

std::optional<QString> QtDialogs::savePictureFile(QWidget* parent)
{
    // No default suffix: the name is used as typed, and its extension picks the format.
    // Qt asks before an existing file is replaced.
    QFileDialog dialog(parent, texts::saveDialogTitle());
    dialog.setObjectName(QStringLiteral("SavePictureDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    preparePictureDialog(dialog);
    return run(dialog);
}

void QtDialogs::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::showError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Ok)->setText(texts::okButton());
    box.button(QMessageBox::Cancel)->setText(texts::cancelButton());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace ramkor
