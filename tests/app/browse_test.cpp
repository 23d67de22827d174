// SPDX-License-Identifier: GPL-3.0-or-later
// The main window going through a folder: PageDown and PageUp over pictures of mixed formats
// with a broken one, the label, the question about unsaved turns, the picture read ahead
// never shown stale, the keys left to text fields, and Save beside.
#include "app/form1.h"
#include "app/texts.h"
#include "editor/files/picture_prefetch.h"
#include "editor/widget/crop_editor.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"
#include "support/named_child.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

using namespace ramkor;
using ramkor::test::FakeDialogs;

class BrowseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<Form1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_names; // in natural order

    template <class T> T* child(const char* name) const { return test::namedChild<T>(*m_form, name); }
    CropEditor* fa() const { return child<CropEditor>("fa"); }
    QString label() const { return child<QLabel>("Label20")->text(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

    void press(const QKeySequence& keys)
    {
        QTest::keySequence(m_form.get(), keys);
        QCoreApplication::processEvents();
    }
    // A picture that tells itself apart by its size and colour.
    static void writePicture(const QString& file, int w, int h, std::uint8_t shade)
    {
        saveToFile(ScreenBitmap(w, h, makePixel(shade, 100, 50)), QFile::encodeName(file).toStdString());
    }
    // Lets the window's idle time start the reading ahead and waits until it is over.
    void settlePrefetch()
    {
        QCoreApplication::processEvents();
        const PicturePrefetch& ahead = m_form->picturePrefetch();
        for (int i = 0; i < 2000 && !ahead.target().empty() && !ahead.finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void open(const QString& name)
    {
        m_form->openPicture(path(name));
        QCoreApplication::processEvents();
    }

  private slots:
    void init()
    {
        m_dialogs = std::make_unique<FakeDialogs>();
        m_form = std::make_unique<Form1>(*m_dialogs);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        static_cast<Application*>(qApp)->setDialogs(m_dialogs.get());
        // Twelve pictures in six formats and a broken file, named so that text order and
        // natural order differ; a file no reader takes is left out.
        m_dir = std::make_unique<QTemporaryDir>();
        const char* extensions[] = {"jpg", "png", "bmp", "pcx", "tif", "webp"};
        m_names.clear();
        for (int i = 1; i <= 13; ++i) {
            const QString name = QStringLiteral("IMG_%1.%2").arg(i).arg(i == 5 ? "png" : extensions[i % 6]);
            m_names << name;
            if (i == 5) {
                QFile broken(path(name));
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write("no picture");
                continue;
            }
            writePicture(path(name), 10 + i, 20 + i, static_cast<std::uint8_t>(i * 10));
        }
        QFile notes(path(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
    }
    void cleanup()
    {
        static_cast<Application*>(qApp)->setDialogs(nullptr);
        m_form.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void withoutAPictureTheCommandsWait()
    {
        QVERIFY(label().isEmpty());
        for (const char* item : {"MenuItem20", "MenuItem21", "MenuItem22"})
            QVERIFY(!child<QAction>(item)->isEnabled());
        press(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(fa()->bitmap().width(), 0);
    }

    void pageDownFromTheFirstReachesTheLastAndPageUpWalksBack()
    {
        open(m_names.first());
        QCOMPARE(label(), texts::folderPlace(1, 13, QStringLiteral("IMG_1.png")));
        QVERIFY(child<QAction>("MenuItem20")->isEnabled());
        for (int i = 2; i <= 13; ++i) {
            settlePrefetch();
            press(QKeySequence(Qt::Key_PageDown));
            if (i == 5) {
                // The broken file: the plain box, and the picture before it stays.
                QCOMPARE(m_dialogs->failures.size(), 1);
                QVERIFY(m_dialogs->failures.first().startsWith(texts::cannotOpen(m_names[4])));
                QCOMPARE(fa()->bitmap().width(), 14);
                QCOMPARE(label(), texts::folderPlace(4, 13, m_names[3]));
                continue;
            }
            QCOMPARE(fa()->bitmap().width(), 10 + i);
            QCOMPARE(fa()->bitmap().height(), 20 + i);
            QCOMPARE(label(), texts::folderPlace(i, 13, m_names[i - 1]));
        }
        // The last one: PageDown does nothing.
        press(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(fa()->bitmap().width(), 23);
        QCOMPARE(m_dialogs->failures.size(), 1);
        // Back: the broken one shows its error once more, and the walk goes on past it.
        for (int i = 12; i >= 1; --i) {
            settlePrefetch();
            press(QKeySequence(Qt::Key_PageUp));
            if (i != 5)
                QCOMPARE(fa()->bitmap().width(), 10 + i);
        }
        QCOMPARE(m_dialogs->failures.size(), 2);
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(label(), texts::folderPlace(1, 13, QStringLiteral("IMG_1.png")));
        press(QKeySequence(Qt::Key_PageUp));
        QCOMPARE(fa()->bitmap().width(), 11);
    }

    void theMenuItemsAndTheSettingsThatStay()
    {
        child<QCheckBox>("CheckBox1")->click();
        child<QLineEdit>("Edit1")->setText(QStringLiteral("2:3"));
        fa()->setAspectRatio(QStringLiteral("2:3"));
        open(QStringLiteral("IMG_2.bmp"));
        child<QAction>("MenuItem20")->trigger();
        QCOMPARE(fa()->bitmap().width(), 13);
        child<QAction>("MenuItem21")->trigger();
        QCOMPARE(fa()->bitmap().width(), 12);
        QVERIFY(fa()->keepAspectRatio());
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("2:3"));
        QCOMPARE(child<QLineEdit>("Edit1")->text(), QStringLiteral("2:3"));
        QVERIFY(child<QCheckBox>("CheckBox1")->isChecked());
    }

    void unsavedTurnsAreAskedAboutFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("moves");
        QTest::newRow("cancel") << int(Dialogs::SaveChanges::Cancel) << false;
        QTest::newRow("discard") << int(Dialogs::SaveChanges::Discard) << true;
        QTest::newRow("save") << int(Dialogs::SaveChanges::Save) << true;
    }
    void unsavedTurnsAreAskedAboutFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, moves);
        open(QStringLiteral("IMG_2.bmp"));
        press(QKeySequence(QStringLiteral("Ctrl+Left")));
        QCOMPARE(fa()->bitmap().width(), 22); // turned
        m_dialogs->saveChangesAnswer = Dialogs::SaveChanges(answer);
        m_dialogs->saveAnswers = {path(QStringLiteral("turned.png"))};
        press(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(m_dialogs->saveChangesQuestions, 1);
        QCOMPARE(m_dialogs->saveChangesTexts, QStringList{texts::unsavedChangesBeforeBrowsing()});
        QCOMPARE(fa()->bitmap().width(), moves ? 13 : 22);
        QCOMPARE(QFile::exists(path(QStringLiteral("turned.png"))), answer == int(Dialogs::SaveChanges::Save));
        // Once moved on, nothing is unsaved: the next step asks nothing.
        if (moves) {
            press(QKeySequence(Qt::Key_PageDown));
            QCOMPARE(m_dialogs->saveChangesQuestions, 1);
        }
    }

    // The file read ahead is replaced on disk before the key: the key shows the new one.
    void aPrefetchedPictureIsNeverShownStale()
    {
        open(QStringLiteral("IMG_2.bmp"));
        settlePrefetch();
        QCOMPARE(QString::fromStdString(m_form->picturePrefetch().target().filename().string()),
                 QStringLiteral("IMG_3.pcx"));
        QVERIFY(m_form->picturePrefetch().finished());
        writePicture(path(QStringLiteral("IMG_3.pcx")), 31, 17, 250);
        press(QKeySequence(Qt::Key_PageDown));
        QCOMPARE(fa()->bitmap().width(), 31);
        QCOMPARE(fa()->bitmap().getPixel(0, 0).red, 250);
        // The next one is read ahead in the direction of the move; going back drops it.
        settlePrefetch();
        QCOMPARE(QString::fromStdString(m_form->picturePrefetch().target().filename().string()), m_names[3]);
        press(QKeySequence(Qt::Key_PageUp));
        QCOMPARE(fa()->bitmap().width(), 12);
        settlePrefetch();
        QCOMPARE(QString::fromStdString(m_form->picturePrefetch().target().filename().string()),
                 QStringLiteral("IMG_1.png"));
    }

    void textFieldsKeepPageUpAndPageDown()
    {
        open(QStringLiteral("IMG_2.bmp"));
        child<QCheckBox>("CheckBox1")->click(); // the ratio field takes the keyboard only when enabled
        QLineEdit* edit = child<QLineEdit>("Edit1");
        edit->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(edit->hasFocus());
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
            QTest::keyClick(edit, key);
            QCoreApplication::processEvents();
            QCOMPARE(fa()->bitmap().width(), 12);
        }
        // Other shortcuts still reach the menu from the field.
        QTest::keySequence(edit, QKeySequence(QStringLiteral("Ctrl+Alt+S")));
        QCoreApplication::processEvents();
        QVERIFY(QFile::exists(path(QStringLiteral("IMG_2-crop.bmp"))));
        // Elsewhere the key browses.
        fa()->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(fa(), Qt::Key_PageDown);
        QCoreApplication::processEvents();
        QCOMPARE(fa()->bitmap().width(), 13);
    }

    void saveBesideWritesThePartAndSaysSo()
    {
        open(QStringLiteral("IMG_3.pcx"));
        QVERIFY(child<QAction>("MenuItem22")->isEnabled());
        const Rect part = fa()->core().cropRect();
        press(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
        press(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(m_dialogs->saveCroppedCalls, 0); // no dialog
        // The crop label says so; the browsing label keeps the picture's place.
        QCOMPARE(child<QLabel>("Label1")->text(), texts::saved(QStringLiteral("IMG_3-crop-2.pcx")));
        QCOMPARE(label(), texts::folderPlace(3, 13, QStringLiteral("IMG_3.pcx")));
        for (const char* name : {"IMG_3-crop.pcx", "IMG_3-crop-2.pcx"}) {
            ScreenBitmap saved;
            loadFromFile(saved, QFile::encodeName(path(QString::fromLatin1(name))).toStdString());
            QCOMPARE(saved.width(), part.width());
            QCOMPARE(saved.height(), part.height());
        }
        // Nothing is held after a failed first open: nothing to save beside.
        Form1 fresh(*m_dialogs);
        QVERIFY(!fresh.openPicture(path(QStringLiteral("IMG_5.png"))));
        QVERIFY(!fresh.findChild<QAction*>(QStringLiteral("MenuItem22"))->isEnabled());
        QVERIFY(fresh.findChild<QLabel*>(QStringLiteral("Label20"))->text().isEmpty());
    }
};

RAMKOR_APP_TEST_MAIN(BrowseTest)
#include "browse_test.moc"
