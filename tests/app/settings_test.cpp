// SPDX-License-Identifier: GPL-3.0-or-later
// The settings the window remembers between runs: written when it closes, read back by
// the next window, forgotten on request, and passed over when the file is no good.
#include "app/form1.h"
#include "app/settings.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"

#include "editor/widget/crop_editor.h"
#include "raster/core/bitmap.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using namespace ramkor;
using ramkor::test::FakeDialogs;

class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<FakeDialogs> m_fake;

    QString settings() const { return m_dir.filePath(QStringLiteral("config/Ramkor/Ramkor.conf")); }

    FakeDialogs& dialogs() { return *m_fake; }
    std::unique_ptr<Form1> window()
    {
        auto form = std::make_unique<Form1>(*m_fake);
        form->useSettings(settings());
        form->show();
        return form;
    }
    template <class T> static T* child(const Form1& form, const char* name)
    {
        auto* found = form.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
    static CropEditor* fa(const Form1& form) { return child<CropEditor>(form, "fa"); }
    // The folder the open dialog starts in.
    QString openFolder(Form1& form)
    {
        dialogs().openAnswers = {QString()};
        form.Button1Click();
        return dialogs().openFolders.value(dialogs().openFolders.size() - 1);
    }
    // The start-up state, as on a first run.
    void expectFirstRun(Form1& form)
    {
        CropEditor* editor = fa(form);
        QCOMPARE(editor->aspectRatio(), QStringLiteral("3:4"));
        QVERIFY(!editor->keepAspectRatio());
        QCOMPARE(editor->minWidth(), 0);
        QCOMPARE(editor->minHeight(), 0);
        QVERIFY(!editor->core().losslessCrop());
        QCOMPARE(child<QLineEdit>(form, "Edit1")->text(), QStringLiteral("3:4"));
        QVERIFY(!child<QLineEdit>(form, "Edit1")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "Button6")->isEnabled());
        QVERIFY(!child<QCheckBox>(form, "CheckBox1")->isChecked());
        QVERIFY(!child<QCheckBox>(form, "LosslessCheckBox")->isChecked());
        QCOMPARE(openFolder(form), QDir::currentPath());
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(dialogs().errors.isEmpty());
    }
    void writeFile(const QByteArray& bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(settings()).absolutePath()));
        QFile file(settings());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

  private slots:
    void init()
    {
        QFile::remove(settings());
        m_fake = std::make_unique<FakeDialogs>();
    }

    void theFileIsInTheUsersConfigurationFolder()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        QCOMPARE(settingsFile(), settings());
        qputenv("XDG_CONFIG_HOME", saved);
    }

    // What one run leaves is what the next starts with; the ratio in effect and the text
    // in the field each as they were.
    void writtenAndReadBack()
    {
        QTemporaryDir pictures, saves;
        const QString photo = pictures.filePath(QStringLiteral("photo.jpg"));
        saveToFile(ScreenBitmap(64, 48, makePixel(10, 120, 200)), QFile::encodeName(photo).toStdString());
        {
            auto form = window();
            expectFirstRun(*form);
            dialogs().openAnswers = {photo};
            form->Button1Click();
            QVERIFY2(dialogs().failures.isEmpty(), qPrintable(dialogs().failures.value(0)));
            child<QCheckBox>(*form, "CheckBox1")->click();
            child<QCheckBox>(*form, "LosslessCheckBox")->click();
            child<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("16:9"));
            child<QPushButton>(*form, "Button5")->click();
            child<QLineEdit>(*form, "Edit1")->setText(QStringLiteral("2:3")); // typed, not applied
            dialogs().saveAnswers = {saves.filePath(QStringLiteral("copy.png"))};
            form->Button4Click();
            QVERIFY(form->close());
        }
        QVERIFY(QFile::exists(settings()));

        auto form = window();
        CropEditor* editor = fa(*form);
        QCOMPARE(editor->aspectRatio(), QStringLiteral("16:9"));
        QVERIFY(editor->keepAspectRatio());
        QVERIFY(editor->minWidth() > 0);
        QVERIFY(editor->core().losslessCrop());
        QCOMPARE(child<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("2:3"));
        QVERIFY(child<QLineEdit>(*form, "Edit1")->isEnabled());
        QVERIFY(child<QPushButton>(*form, "Button6")->isEnabled());
        QVERIFY(child<QCheckBox>(*form, "CheckBox1")->isChecked());
        QVERIFY(child<QCheckBox>(*form, "LosslessCheckBox")->isChecked());
        QCOMPARE(openFolder(*form), pictures.path());
        // A picture that came from no file: the save dialog starts where the last save went.
        editor->setBitmap(ScreenBitmap(4, 3, makePixel(1, 2, 3)));
        dialogs().saveAnswers = {QString()};
        form->Button4Click();
        QCOMPARE(dialogs().saveFolders.value(dialogs().saveFolders.size() - 1), saves.path());
        QVERIFY(dialogs().messages.isEmpty());
        QVERIFY(form->close());

        // Forgotten: the next run is a first run.
        QVERIFY(forgetSettings(settings()));
        QVERIFY(!QFile::exists(settings()));
        QVERIFY(forgetSettings(settings())); // nothing to forget is no failure
        auto fresh = window();
        expectFirstRun(*fresh);
    }

    // A window that does not close (the user stays with unsaved turns) writes nothing.
    void nothingIsWrittenWhileTheWindowStays()
    {
        QTemporaryDir pictures;
        const QString photo = pictures.filePath(QStringLiteral("photo.png"));
        saveToFile(ScreenBitmap(6, 4, makePixel(1, 2, 3)), QFile::encodeName(photo).toStdString());
        auto form = window();
        dialogs().openAnswers = {photo};
        form->Button1Click();
        form->Button3Click();
        child<QCheckBox>(*form, "CheckBox1")->click();
        dialogs().saveChangesAnswer = Dialogs::SaveChanges::Cancel;
        QVERIFY(!form->close());
        QVERIFY(!QFile::exists(settings()));
    }

    // A file that is no good, or values the controls do not take, leave the start-up state;
    // the good values of a file are taken one by one.
    void aBadFileIsPassedOver_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("locked"); // the one good value of the last row
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\x01=\x02\n\x80\x81", 10) << false;
        QTest::newRow("bad values") << QByteArray("[frame]\nratio=1:0\nlock=banana\nlossless=2\nratioText=a, b, c\n"
                                                  "[folders]\nopen=/no/such/folder/at/all\n")
                                    << false;
        QTest::newRow("a ratio too big, a good lock")
            << QByteArray("[frame]\nratio=99999999999:1\nlock=true\n[folders]\nopen=\n") << true;
    }
    void aBadFileIsPassedOver()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, locked);
        writeFile(contents);
        auto form = window();
        if (!locked) {
            expectFirstRun(*form);
            return;
        }
        QVERIFY(fa(*form)->keepAspectRatio());
        QVERIFY(child<QLineEdit>(*form, "Edit1")->isEnabled());
        QCOMPARE(fa(*form)->aspectRatio(), QStringLiteral("3:4"));
        QCOMPARE(child<QLineEdit>(*form, "Edit1")->text(), QStringLiteral("3:4"));
        QCOMPARE(openFolder(*form), QDir::currentPath());
    }

    // A folder where the file should be cannot be read or written: the window starts as on
    // a first run and closes all the same.
    void anUnreadableFileIsPassedOver()
    {
        QVERIFY(QDir().mkpath(settings()));
        {
            auto form = window();
            expectFirstRun(*form);
            child<QCheckBox>(*form, "CheckBox1")->click();
            QVERIFY(form->close());
        }
        QVERIFY(QFileInfo(settings()).isDir());
        QVERIFY(QDir(settings()).removeRecursively());
    }
};

RAMKOR_APP_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
