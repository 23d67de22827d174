// SPDX-License-Identifier: GPL-3.0-or-later
// The picture dialogs' parts: filters, preview, and Qt's dialogs speaking Ukrainian.
#include "app/dialog_file_types.h"
#include "app/dialogs.h"
#include "app/picture_preview.h"
#include "app/texts.h"
#include "app/translations.h"
#include "support/app_test_main.h"

#include "raster/core/bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

using namespace ramkor;

namespace {

// A picture of one colour saved where the dialogs and the preview find it.
bool saveFilled(const QString& path, QSize size, QRgb colour)
{
    // Format_RGB32 carries no alpha, so the fill is opaque; QImage::save picks the file format
    // from the path's suffix, and a failed write returns false, which every caller checks with
    // QVERIFY.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path);
}

} // namespace

// Each slot drives QtDialogs, PicturePreview or the filter helpers directly, with no main window.
// Where a modal dialog blocks inside its own event loop, a zero-delay timer set just before the
// call runs inside that loop, reads the dialog and then dismisses it.
class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void filters()
    {
        // The two GIF entries share one extension, so the expected list shows how a repeated
        // extension is treated.
        const std::vector<DialogFileType> formats{{"Bitmaps", {"bmp"}},
                                                  {"JPEG Image File", {"jpg", "jpeg"}},
                                                  {"Animated GIF", {"gif"}},
                                                  {"Graphics Interchange Format", {"gif"}}};
        // The combined first entry lists each extension once and in the order met, so "*.gif"
        // appears only once. Each format still keeps its own entry, even when two formats share an
        // extension, and the catch-all entry closes the list.
        const QStringList expected{"Усі зображення (*.bmp *.jpg *.jpeg *.gif)",
                                   "Bitmaps (*.bmp)",
                                   "JPEG Image File (*.jpg *.jpeg)",
                                   "Animated GIF (*.gif)",
                                   "Graphics Interchange Format (*.gif)",
                                   "Усі файли (*)"};
        QCOMPARE(buildNameFilters(formats), expected);
        // With no formats there is no combined entry at all, only the catch-all.
        QCOMPARE(buildNameFilters({}), QStringList{"Усі файли (*)"});
    }

    // The engine's own list reaches the dialogs: the open dialog offers every format the
    // program reads, the save dialog only those it writes.
    void engineFilters()
    {
        const QStringList open = openNameFilters();
        QVERIFY(open.size() > 2);
        QVERIFY(open.first().startsWith(QStringLiteral("Усі зображення (")));
        QCOMPARE(open.last(), QStringLiteral("Усі файли (*)"));
        // ".pbm" must appear among the readable extensions even though no open entry is named "PBM
        // Format", so it reaches the combined entry through another format.
        for (const char* ext : {"bmp", "png", "jpg", "jpeg", "gif", "pcx", "xpm", "pnm", "pgm", "pbm", "webp", "tif",
                                "tiff", "heic", "heif", "avif", "jxl"})
            QVERIFY2(open.first().contains(QStringLiteral("*.%1").arg(QLatin1String(ext))), ext);
        // filter() matches substrings, so a size of exactly one means the GIF reader's entry is
        // listed once and not repeated.
        QVERIFY(open.filter(QStringLiteral("Animated GIF (*.gif)")).size() == 1);
        // "PBM Format" only writes; reading .pbm is the PNM reader's.
        QVERIFY(open.filter(QStringLiteral("PBM Format")).isEmpty());

        const QStringList save = saveNameFilters();
        // The combined save entry keeps the engine's order and lists only written extensions,
        // ".pbm" included, which the open list reads through another entry.
        QCOMPARE(save.first(),
                 QStringLiteral("Усі зображення (*.bmp *.png *.pbm *.jpg *.jpeg *.pcx *.xpm *.webp *.tif *.tiff)"));
        QCOMPARE(save.last(), QStringLiteral("Усі файли (*)"));
        // Every save entry, combined, per-format or catch-all, is checked, so a read-only
        // extension cannot slip in through any of them.
        for (const QString& filter : save)
            for (const char* ext : {"gif", "pnm", "pgm", "heic", "heif", "avif", "jxl"})
                QVERIFY2(!filter.contains(QStringLiteral("*.%1").arg(QLatin1String(ext))), qPrintable(filter));
        for (const char* entry : {"BMP Format (*.bmp)", "Portable Network Graphics (*.png)", "PBM Format (*.pbm)",
                                  "JPEG Graphics (*.jpg *.jpeg)", "PCX Format (*.pcx)", "XPM Format (*.xpm)"})
            QVERIFY2(save.contains(QString::fromUtf8(entry)), entry);
    }

    // The error box carries on by every road but its Cancel button: Esc, Enter, closing it.
    void errorBoxCarriesOnUnlessCancelled_data()
    {
        // The row picks how the box is left, and carryOn is the value showError must return.
        QTest::addColumn<int>("how"); // 0 Esc, 1 Enter, 2 close, 3 OK, 4 Cancel
        QTest::addColumn<bool>("carryOn");
        QTest::newRow("Esc") << 0 << true;
        QTest::newRow("Enter") << 1 << true;
        QTest::newRow("closed") << 2 << true;
        QTest::newRow("OK") << 3 << true;
        QTest::newRow("Cancel") << 4 << false;
    }
    void errorBoxCarriesOnUnlessCancelled()
    {
        QFETCH(int, how);
        QFETCH(bool, carryOn);
        QString title, text, okText, cancelText;
        bool escapeIsOk = false;
        // showError blocks in the box's modal loop, so this zero-delay timer fires inside that
        // loop. QVERIFY in a lambda would only leave the lambda and leave the box open, so the
        // lambda records what it sees and the checks run after the call returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            okText = box->button(QMessageBox::Ok)->text();
            cancelText = box->button(QMessageBox::Cancel)->text();
            // Esc is tied to the OK button, which is why Esc carries on rather than cancels.
            escapeIsOk = box->escapeButton() == box->button(QMessageBox::Ok);
            if (how == 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == 1)
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == 2)
                box->close();
            else
                box->button(how == 3 ? QMessageBox::Ok : QMessageBox::Cancel)->click();
            // Whatever happened, the test must not hang on the box.
            if (box->isVisible())
                box->done(-1);
        });
        QtDialogs dialogs;
        // showError returns true to carry on and false only for Cancel, per the rows above.
        QCOMPARE(dialogs.showError(QStringLiteral("Ramkor"), QStringLiteral("Wrong image format.")), carryOn);
        QCOMPARE(title, QStringLiteral("Ramkor"));
        QCOMPARE(text, QStringLiteral("Wrong image format."));
        QCOMPARE(okText, QStringLiteral("OK"));
        QCOMPARE(cancelText, QStringLiteral("Cancel"));
        QVERIFY(escapeIsOk);
    }

    // The question before closing with unsaved turns: three answers; Esc and closing the
    // box stay, Enter saves.
    void saveChangesQuestion_data()
    {
        // Same key codes as the error box, plus the three buttons of this box; answer is the
        // SaveChanges value as an int.
        QTest::addColumn<int>("how"); // 0 Esc, 1 Enter, 2 close, 3 Save, 4 Discard, 5 Cancel
        QTest::addColumn<int>("answer");
        // The enum values are turned into ints so that the data column can hold them and QCOMPARE
        // can print them.
        const int save = int(Dialogs::SaveChanges::Save), discard = int(Dialogs::SaveChanges::Discard),
                  cancel = int(Dialogs::SaveChanges::Cancel);
        QTest::newRow("Esc") << 0 << cancel;
        QTest::newRow("Enter") << 1 << save;
        QTest::newRow("closed") << 2 << cancel;
        QTest::newRow("Save") << 3 << save;
        QTest::newRow("Discard") << 4 << discard;
        QTest::newRow("Cancel") << 5 << cancel;
    }
    void saveChangesQuestion()
    {
        QFETCH(int, how);
        QFETCH(int, answer);
        QString title, text;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            // A missing button is recorded as an empty caption, so the list keeps three places and
            // the comparison shows which one is absent.
            for (auto which : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel})
                buttons << (box->button(which) ? box->button(which)->text() : QString());
            if (how == 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (how == 1)
                QTest::keyClick(box, Qt::Key_Return);
            else if (how == 2)
                box->close();
            else
                box->button(how == 3   ? QMessageBox::Save
                            : how == 4 ? QMessageBox::Discard
                                       : QMessageBox::Cancel)
                    ->click();
            if (box->isVisible())
                box->done(-1);
        });
        QtDialogs dialogs;
        // With a null parent the box still becomes the active modal widget that the timer finds.
        QCOMPARE(int(dialogs.askToSaveChanges(nullptr, texts::unsavedChangesQuestion())), answer);
        QCOMPARE(title, QStringLiteral("Ramkor"));
        QCOMPARE(text, texts::unsavedChangesQuestion());
        QCOMPARE(buttons, (QStringList{"Зберегти", "Не зберігати", "Скасувати"}));
    }

    // Both file dialogs start in the folder they are given, whatever the last dialog saw,
    // and propose no file name unless given one.
    void dialogsStartInTheirFolder_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void dialogsStartInTheirFolder()
    {
        QFETCH(bool, saving);
        QTemporaryDir first, second;
        // Two folders in turn: the second dialog must start in the second folder even though the
        // first dialog was moved to the temporary folder before it was cancelled.
        for (const QTemporaryDir* dir : {&first, &second}) {
            QString folder, name, title;
            QStringList filters;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                folder = dialog->directory().absolutePath();
                filters = dialog->nameFilters();
                // The name box is looked up by its object name in Qt's widget dialog. If it is not
                // found, a placeholder is stored, so the empty-name check below fails instead of
                // passing by default.
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name = edit->text();
                else
                    name = QStringLiteral("(no name box)");
                // Wander elsewhere before cancelling: the next dialog must not start there.
                dialog->setDirectory(QDir::tempPath());
                // Rejecting makes both calls return an empty optional, checked next.
                dialog->reject();
            });
            QtDialogs dialogs;
            const auto chosen = saving ? dialogs.savePictureFile(nullptr, dir->path(), QString())
                                       : dialogs.openPictureFile(nullptr, dir->path());
            QVERIFY(!chosen);
            // Both paths are made canonical so that a symbolic link in the temporary path does not
            // make the same folder compare unequal.
            QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(dir->path()).canonicalFilePath());
            QCOMPARE(name, QString());
            QCOMPARE(filters, saving ? saveNameFilters() : openNameFilters());
        }
    }

    void toQImageKeepsRowsAndChannels()
    {
        // A new bitmap starts with every pixel zero, which the check of the untouched pixel (1, 0)
        // relies on.
        ScreenBitmap bitmap(3, 2);
        bitmap.setPixel(0, 0, Pixel{1, 2, 3, 255});
        bitmap.setPixel(2, 1, Pixel{10, 20, 30, 128});
        const QImage image = toQImage(bitmap);
        QCOMPARE(image.size(), QSize(3, 2));
        // Pixel{1, 2, 3, 255} comes out as red 3, green 2, blue 1, so the first byte of a Pixel is
        // blue and toQImage swaps the channel order without changing values.
        QCOMPARE(image.pixel(0, 0), qRgba(3, 2, 1, 255));
        // Alpha 128 comes back with the colour values unchanged, so half-transparent pixels keep
        // their channels through the conversion.
        QCOMPARE(image.pixel(2, 1), qRgba(30, 20, 10, 128));
        QCOMPARE(image.pixel(1, 0), qRgba(0, 0, 0, 0));
    }

    void preview_data()
    {
        // size is the saved picture, shown the size the preview is expected to draw it at.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("small, shown as is") << QSize(40, 30) << QSize(40, 30);
        // Both scaled rows fit the longer side to 196: 800×400 becomes 196×98, and 100×1000
        // becomes 100·196/1000 = 19.6, truncated to 19, by 196. A picture smaller than that is not
        // enlarged.
        QTest::newRow("wide, scaled to fit") << QSize(800, 400) << QSize(196, 98);
        QTest::newRow("tall, scaled to fit") << QSize(100, 1000) << QSize(19, 196);
    }
    void preview()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(saveFilled(path, size, qRgb(200, 30, 90)));
        PicturePreview preview;
        preview.show();
        preview.showFile(path);
        QVERIFY(!preview.shownPicture().isNull());
        // Fits inside the label's frame; the exact size allows the frame's width.
        const QSize actual = preview.shownPicture().size();
        // A margin of two pixels either way absorbs the frame width mentioned above, so the exact
        // fitting size need not match.
        QVERIFY2(qAbs(actual.width() - shown.width()) <= 2 && qAbs(actual.height() - shown.height()) <= 2,
                 qPrintable(QStringLiteral("%1x%2").arg(actual.width()).arg(actual.height())));
        // The centre pixel of the shown picture still has the fill colour, so scaling keeps the
        // colour.
        QCOMPARE(preview.shownPicture().pixel(actual.width() / 2, actual.height() / 2), qRgb(200, 30, 90));
        // The size text gives the file's own size, not the size drawn.
        QCOMPARE(preview.sizeText(), QStringLiteral("%1 × %2 пікселів").arg(size.width()).arg(size.height()));
    }

    // A picture that takes longer to read than the preview waits is named too big; the
    // same file within the time is shown.
    void previewOfAPictureTooLongToRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.png"));
        QVERIFY(saveFilled(path, QSize(900, 700), qRgb(20, 160, 60)));
        PicturePreview preview;
        preview.show();
        // A zero budget means no read can finish in time, so the preview must report the picture
        // as too big, show no picture and give no size.
        preview.setReadingBudget(std::chrono::milliseconds(0));
        preview.showFile(path);
        QVERIFY(preview.shownPicture().isNull());
        QCOMPARE(preview.pictureText(), QStringLiteral("Завелике для перегляду"));
        QVERIFY(preview.sizeText().isEmpty());
        // The same preview object is reused, so this also shows that a later successful read
        // clears the earlier too-big text.
        preview.setReadingBudget(std::chrono::minutes(1));
        preview.showFile(path);
        QVERIFY(!preview.shownPicture().isNull());
        QVERIFY(preview.pictureText().isEmpty());
        QCOMPARE(preview.sizeText(), QStringLiteral("900 × 700 пікселів"));
    }

    void previewOfSomethingElse()
    {
        QTemporaryDir dir;
        // The file has a picture extension but text content, so only reading it can tell that it
        // is not a picture.
        const QString junk = dir.filePath(QStringLiteral("notes.png"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        PicturePreview preview;
        preview.showFile(junk);
        QVERIFY(preview.shownPicture().isNull());
        QVERIFY(preview.sizeText().isEmpty());
        // A folder path gives no picture either.
        preview.showFile(dir.path());
        QVERIFY(preview.shownPicture().isNull());
    }

    // The real open dialog: Qt's own, with our filters and the preview that follows the
    // current file; the confirmed file is returned.
    void realOpenDialog()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shown.bmp"));
        QVERIFY(saveFilled(path, QSize(30, 20), qRgb(10, 120, 240)));
        // The lambda only records what it sees, since QVERIFY inside it would leave just the
        // lambda with the dialog still open; the checks follow the call.
        struct Seen {
            bool found = false, notNative = false, opens = false, filters = false;
            QString sizeShown;
        } seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen.found = true;
            // The test needs the widget dialog, since only then do findChild calls reach Qt's list
            // view, model and the added PicturePreview.
            seen.notNative = dialog->testOption(QFileDialog::DontUseNativeDialog);
            seen.opens = dialog->acceptMode() == QFileDialog::AcceptOpen;
            seen.filters = dialog->nameFilters() == openNameFilters();
            dialog->setDirectory(dir.path());
            dialog->selectFile(path);
            // What a click in the file list does: make the file the current one.
            auto* model = dialog->findChild<QFileSystemModel*>();
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            auto* preview = dialog->findChild<PicturePreview*>();
            // If any part is not found, sizeShown stays empty and the size comparison below fails.
            if (model && list && preview) {
                (void)QTest::qWaitFor([&] { return model->index(path).isValid(); });
                list->setCurrentIndex(model->index(path));
                (void)QTest::qWaitFor([&] { return !preview->shownPicture().isNull(); });
                seen.sizeShown = preview->sizeText();
            }
            // QFileDialog::accept is a protected override, so the call goes through the public
            // QDialog declaration. Virtual dispatch still runs the file dialog's own accept with
            // its checks.
            static_cast<QDialog*>(dialog)->accept();
        });
        QtDialogs dialogs;
        const auto chosen = dialogs.openPictureFile(nullptr, dir.path());
        QVERIFY(seen.found);
        QVERIFY(seen.notNative);
        QVERIFY(seen.opens);
        QVERIFY(seen.filters);
        QCOMPARE(seen.sizeShown, QStringLiteral("30 × 20 пікселів"));
        QVERIFY(chosen);
        QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    }

    // The open dialog keeps Qt's default file mode: a typed name that names no file is
    // handed on as it stands, and opening it reports the error.
    void realOpenDialogTakesATypedName()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.bmp"));
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Whatever the dialog might ask in between is answered, so that the test cannot hang.
            QTimer::singleShot(0, [&asked] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    box->reject();
                }
            });
            dialog->setDirectory(dir.path());
            dialog->selectFile(missing);
            static_cast<QDialog*>(dialog)->accept();
            // If accept did not close the dialog, rejecting keeps the test from hanging; chosen is
            // then empty and the check below fails.
            if (dialog->isVisible())
                dialog->reject();
        });
        QtDialogs dialogs;
        const auto chosen = dialogs.openPictureFile(nullptr, dir.path());
        QVERIFY(!asked);
        QVERIFY(chosen);
        // The file does not exist and canonicalFilePath gives an empty string for such paths, so
        // absolute paths are compared instead.
        QCOMPARE(QFileInfo(*chosen).absoluteFilePath(), QFileInfo(missing).absoluteFilePath());
    }

    // The real save dialogs, of Save and of Save cropped: their titles, the proposed name
    // with its format's filter, the preview, and a question before an existing file is
    // replaced, also on Enter with the name proposed; answering No keeps the dialog open,
    // Cancel returns nothing.
    void realSaveDialogAsksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("cropped");
        QTest::addColumn<QString>("title");
        QTest::newRow("save") << false << "Зберегти файл як";
        QTest::newRow("save cropped") << true << "Зберегти обрізане як";
    }
    void realSaveDialogAsksBeforeReplacing()
    {
        QFETCH(bool, cropped);
        QFETCH(QString, title);
        // The overwrite question is checked for Ukrainian words below, so the translations are
        // installed first.
        installUkrainianTranslations(*qApp);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("keep.png"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The known content shows afterwards that answering No left the file untouched.
        file.write("precious");
        file.close();
        struct Seen {
            bool found = false, asksBeforeReplacing = false, preview = false, openAfterNo = false;
            QString title, question, proposed, filter, suffix;
            QStringList filters;
        } seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen.found = true;
            seen.title = dialog->windowTitle();
            seen.filters = dialog->nameFilters();
            // The dialog asks before replacing only in save mode and without DontConfirmOverwrite.
            seen.asksBeforeReplacing = dialog->acceptMode() == QFileDialog::AcceptSave &&
                                       !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen.suffix = dialog->defaultSuffix();
            seen.filter = dialog->selectedNameFilter();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                seen.proposed = edit->text();
            seen.preview = dialog->findChild<PicturePreview*>() != nullptr;
            // Enter on the proposed name, which is there already.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    seen.question = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            static_cast<QDialog*>(dialog)->accept();
            // Read right after accept returns: after No the dialog must still be visible. The
            // reject that follows makes the call return an empty optional.
            seen.openAfterNo = dialog->isVisible();
            dialog->reject();
        });
        QtDialogs dialogs;
        const QString name = QStringLiteral("keep.png");
        const auto chosen = cropped ? dialogs.saveCroppedPictureFile(nullptr, dir.path(), name)
                                    : dialogs.savePictureFile(nullptr, dir.path(), name);
        QVERIFY(seen.found);
        QCOMPARE(seen.title, title);
        QCOMPARE(seen.filters, saveNameFilters());
        QVERIFY(seen.asksBeforeReplacing);
        QCOMPARE(seen.proposed, QStringLiteral("keep.png"));
        // The proposed name's ".png" selects the PNG filter, and the default suffix follows that
        // filter.
        QCOMPARE(seen.filter, QStringLiteral("Portable Network Graphics (*.png)"));
        QCOMPARE(seen.suffix, QStringLiteral("png"));
        QVERIFY(seen.preview);
        QVERIFY(seen.openAfterNo);
        QVERIFY(!chosen);
        QVERIFY2(seen.question.contains(QStringLiteral("keep.png")), qPrintable(seen.question));
        QVERIFY2(seen.question.contains(QStringLiteral("існує")), qPrintable(seen.question));
        QFile kept(existing);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("precious"));
    }

    // A name typed without an extension gets the selected filter's: the proposed name's
    // format at first, another chosen in the dialog, or (under the filters of all pictures
    // and of all files) the proposed name's extension, else PNG. A typed extension stays.
    void realSaveDialogAddsTheFilterExtension_data()
    {
        QTest::addColumn<QString>("proposed");
        // An empty filter leaves whichever filter the dialog selected for the proposed name.
        QTest::addColumn<QString>("filter"); // chosen in the dialog; "" keeps the one selected
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("JPEG proposed") << "photo.jpg"
                                       << ""
                                       << "noext"
                                       << "noext.jpg";
        // An upper-case ".JPG" still selects the JPEG filter, and the added extension is the
        // filter's own lower-case "jpg".
        QTest::newRow("upper-case JPEG proposed") << "IMG_1.JPG"
                                                  << ""
                                                  << "noext"
                                                  << "noext.jpg";
        QTest::newRow("BMP chosen") << "photo.jpg"
                                    << "BMP Format (*.bmp)"
                                    << "noext"
                                    << "noext.bmp";
        // Under the catch-all filter the extension comes from the proposed name, here "tif".
        QTest::newRow("all files chosen") << "photo.tif"
                                          << "Усі файли (*)"
                                          << "noext"
                                          << "noext.tif";
        // With nothing proposed, the combined filter stays selected, so PNG is the fallback.
        QTest::newRow("nothing proposed") << ""
                                          << ""
                                          << "noext"
                                          << "noext.png";
        QTest::newRow("typed extension stays") << "photo.jpg"
                                               << ""
                                               << "x.avif"
                                               << "x.avif";
    }
    void realSaveDialogAddsTheFilterExtension()
    {
        QFETCH(QString, proposed);
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!filter.isEmpty())
                dialog->selectNameFilter(filter);
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(typed);
            // The temporary folder is empty, so no replace question should come; any box that
            // appears is recorded as asked and rejected so that the dialog can finish.
            QTimer::singleShot(0, [&asked] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    box->reject();
                }
            });
            static_cast<QDialog*>(dialog)->accept();
            if (dialog->isVisible())
                dialog->reject();
        });
        QtDialogs dialogs;
        const auto answer = dialogs.savePictureFile(nullptr, dir.path(), proposed);
        QVERIFY(!asked);
        QVERIFY(answer);
        QCOMPARE(QFileInfo(*answer).fileName(), chosen);
        // The answer lies in the folder the dialog was given, not only under the right name.
        QCOMPARE(QFileInfo(*answer).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    }

    // The name with its added extension is what is asked about before it is replaced.
    void realSaveDialogAsksAboutTheNameWithItsExtension()
    {
        installUkrainianTranslations(*qApp);
        QTemporaryDir dir;
        // An empty "noext.jpg" is enough for the replace question, since only its existence
        // matters.
        QFile existing(dir.filePath(QStringLiteral("noext.jpg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        QString question;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QStringLiteral("noext"));
            // Answering No and then rejecting the dialog makes the call return nothing, while the
            // question text has been recorded.
            QTimer::singleShot(0, [&question] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    question = box->text();
                    box->button(QMessageBox::No)->click();
                }
            });
            static_cast<QDialog*>(dialog)->accept();
            dialog->reject();
        });
        QtDialogs dialogs;
        QVERIFY(!dialogs.savePictureFile(nullptr, dir.path(), QStringLiteral("photo.jpg")));
        QVERIFY2(question.contains(QStringLiteral("noext.jpg")), qPrintable(question));
    }

    void filterOfAName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        // For ".jpeg" and ".tiff" the added extension is the filter's first pattern, "jpg" and
        // "tif", not the name's own.
        QTest::addColumn<QString>("extension"); // what the filter adds to a bare name
        QTest::newRow("jpg") << "photo.jpg"
                             << "JPEG Graphics (*.jpg *.jpeg)"
                             << "jpg";
        // Matching ignores case and the folders before the file name.
        QTest::newRow("jpeg, upper case") << "/a/b/PHOTO.JPEG"
                                          << "JPEG Graphics (*.jpg *.jpeg)"
                                          << "jpg";
        QTest::newRow("png") << "scan.png"
                             << "Portable Network Graphics (*.png)"
                             << "png";
        QTest::newRow("tiff") << "scan.tiff"
                              << "TIFF Format (*.tif *.tiff)"
                              << "tif";
        // A format that is read but not written has no save filter, so the result is an empty
        // string.
        QTest::newRow("not written") << "photo.heic"
                                     << ""
                                     << "";
        QTest::newRow("no extension") << "noext"
                                      << ""
                                      << "";
        QTest::newRow("a dot at the end") << "noext."
                                          << ""
                                          << "";
        // A name that is only a dot and an extension counts as having none, like a hidden file.
        QTest::newRow("hidden, no extension") << ".png"
                                              << ""
                                              << "";
    }
    void filterOfAName()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, extension);
        const QStringList filters = saveNameFilters();
        // Every non-empty expected filter must be one the save dialog actually lists.
        QVERIFY(filter.isEmpty() || filters.contains(filter));
        QCOMPARE(filterForName(filters, name), filter);
        QCOMPARE(filterExtension(filter), extension);
        // The filters of all pictures and of all files add nothing of their own.
        QCOMPARE(filterExtension(filters.first()), QString());
        QCOMPARE(filterExtension(filters.last()), QString());
    }

    // The plain box of a file that failed: titled Ramkor, OK only; Esc and Enter close it.
    void failureBox_data()
    {
        // Key codes are kept as plain ints and cast back before use.
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void failureBox()
    {
        QFETCH(int, key);
        QString title, text;
        // Captions are copied because the buttons are destroyed with the box.
        QStringList buttons; // their captions: the buttons go with the box
        bool closed = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            for (const QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, Qt::Key(key));
            // keyClick delivers the key at once, so the box is already hidden if the key closed
            // it; done(-1) only stops a hang.
            closed = !box->isVisible();
            if (box->isVisible())
                box->done(-1);
        });
        QtDialogs dialogs;
        // The message's blank line is part of the text, which is compared whole below.
        const QString message = QStringLiteral("Не вдалося зберегти «turned.avif».\n\nNo picture format writes files");
        dialogs.showFailure(nullptr, message);
        QCOMPARE(title, QStringLiteral("Ramkor"));
        QCOMPARE(text, message);
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(closed);
    }

    // The save dialog asks before it replaces a file, and asks in Ukrainian.
    void overwriteQuestionInUkrainian()
    {
        installUkrainianTranslations(*qApp);
        // The context and source text are those of Qt's own file dialog, so this checks that the
        // installed translations also cover Qt's strings, not only the program's.
        const QString question =
            QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
        QVERIFY(question != QStringLiteral("%1 already exists.\nDo you want to replace it?"));
        // The translated text must keep the "%1" placeholder where the file name goes.
        QVERIFY(question.contains(QStringLiteral("%1")));
        // The character class includes the Ukrainian letters І, Ї and Є, so a Ukrainian
        // translation matches.
        QVERIFY2(question.contains(QRegularExpression(QStringLiteral("[А-Яа-яІіЇїЄє]"))), qPrintable(question));
    }
};

RAMKOR_APP_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
