// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a picture from outside the window: the command line (ramkor [FILE]) and a file
// dropped on the window. Both must take exactly Open's road, errors included.
#include "app/application.h"
#include "app/command_line.h"
#include "app/file_failures.h"
#include "app/form1.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"

#include "editor/widget/crop_editor.h"
#include "raster/core/bitmap.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <exception>
#include <memory>

using namespace ramkor;
using ramkor::test::FakeDialogs;

namespace {

// Saves a width x height opaque picture as PNG and returns its name.
QString writePicture(const QTemporaryDir& dir, const QString& name, int width, int height)
{
    // Fills every pixel so the PNG is opaque and not uniform: red is x * 7 and green is y * 5,
    // each wrapped into a byte by the cast (x = 40 gives 280, stored as 24), and blue stays 90.
    ScreenBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel(x, y, Pixel{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), 90, 255});
    const QString path = dir.filePath(name);
    // QFile::encodeName turns the path into the file system's 8-bit encoding, so a name outside
    // ASCII still reaches saveToFile as a usable byte path.
    saveToFile(bitmap, QFile::encodeName(path).toStdString());
    return path;
}

// The error box's text for what reading the file raises.
QString loadErrorText(const QString& path)
{
    // Builds the expected error text by running the same load the window runs and formatting what
    // it throws as an Open failure for this path; callers check the result is non-empty, because a
    // successful load returns an empty string.
    try {
        ScreenBitmap bitmap;
        loadFromFile(bitmap, QFile::encodeName(path).toStdString());
    } catch (const std::exception& e) {
        return fileFailureText(FileDeed::Open, path, QString::fromLocal8Bit(e.what()));
    }
    return {};
}

// What a file manager drags: the URLs, and the same as plain text for text editors.
std::unique_ptr<QMimeData> files(const QStringList& urls)
{
    // Each string becomes a URL in the list, and the same strings joined by newlines become the
    // text, so a target that reads only text still sees them.
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls)
        list << QUrl(url);
    data->setUrls(list);
    data->setText(urls.join(QLatin1Char('\n')));
    return data;
}

// Text only, with no URL list, used for drops that must not be taken as files.
std::unique_ptr<QMimeData> text(const QString& words)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(words);
    return data;
}

} // namespace

// Each test slot gets a new FakeDialogs and a new, shown Form1 from init, and cleanup tears them
// down; only the temporary directory is kept across the whole run.
class OpenFromDesktopTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_form, so m_form is destroyed first and the dialogs it was handed by
    // reference outlive it.
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<Form1> m_form;

    // Looks up children by object name; a missing name yields null, and the tests then dereference
    // it.
    CropEditor* fa() const { return m_form->findChild<CropEditor*>(QStringLiteral("fa")); }
    QLineEdit* edit1() const { return m_form->findChild<QLineEdit*>(QStringLiteral("Edit1")); }
    // The size of the bitmap the editor holds, which is 0 x 0 while it is empty.
    QSize held() const { return {fa()->bitmap().width(), fa()->bitmap().height()}; }

    // Drags the data over `target` and, when the drag was taken, drops it there, as the
    // window system delivers it; returns whether the drag was taken and with which action.
    std::pair<bool, Qt::DropAction> dragAndDrop(QWidget* target, const QMimeData& data,
                                                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction |
                                                                          Qt::LinkAction)
    {
        // The drag and drop both land at the centre of the target, in its own coordinates.
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        // Clears acceptance before sending, so isAccepted afterward reports only what the target
        // decided.
        enter.ignore();
        QApplication::sendEvent(target, &enter);
        // A refused enter ends the drag with no drop, as the window system does.
        if (!enter.isAccepted())
            return {false, Qt::IgnoreAction};
        QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(target, &drop);
        // Lets work queued by the drop run before returning; tests still poll for the loaded
        // picture.
        QCoreApplication::processEvents();
        return {drop.isAccepted(), drop.dropAction()};
    }

  private slots:
    // Every test writes its pictures into this directory, so a failed creation stops the run at
    // once.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_dialogs = std::make_unique<FakeDialogs>();
        // The application is pointed at this test's fakes, so boxes it shows are recorded in
        // m_dialogs.
        static_cast<Application*>(qApp)->setDialogs(m_dialogs.get());
        m_form = std::make_unique<Form1>(*m_dialogs);
        m_form->show();
        // Waits until the window is exposed, so drag events reach a visible widget tree.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    void cleanup()
    {
        m_form.reset();
        // Unhooks the fakes after the window is gone, so no later box reaches a FakeDialogs that
        // init is about to replace.
        static_cast<Application*>(qApp)->setDialogs(nullptr);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: the window opens
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("textStart");
        // Whether --reset-settings was seen; it never stops the window from opening.
        QTest::addColumn<bool>("reset");

        const QString usage = QStringLiteral("Usage: ");
        QTest::newRow("nothing") << QStringList{} << -1 << QString() << QString() << false;
        QTest::newRow("one file") << QStringList{"photo.jpg"} << -1 << "photo.jpg" << QString() << false;
        QTest::newRow("several files: the first")
            << QStringList{"a.png", "b.png", "c.png"} << -1 << "a.png" << QString() << false;
        // "--" ends the options, so a following name that starts with a dash is the file.
        QTest::newRow("a name after --") << QStringList{"--", "-dash.png"} << -1 << "-dash.png" << QString() << false;
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QString() << usage << false;
        // Help wins even when a file is given, with exit code 0 and no file.
        QTest::newRow("-h beside a file") << QStringList{"photo.jpg", "-h"} << 0 << QString() << usage << false;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << QString()
                                   << QStringLiteral("ramkor " RAMKOR_TEST_VERSION "\n") << false;
        QTest::newRow("-v") << QStringList{"-v"} << 0 << QString() << QStringLiteral("ramkor " RAMKOR_TEST_VERSION "\n")
                            << false;
        // An unknown option gives exit code 2 with its name shown without dashes, then the usage,
        // and the file after it is dropped.
        QTest::newRow("unknown long option")
            << QStringList{"--frobnicate", "photo.jpg"} << 2 << QString()
            << QStringLiteral("ramkor: Unknown option 'frobnicate'.\nUsage: ") << false;
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << 2 << QString() << QStringLiteral("ramkor: Unknown option 'x'.\nUsage: ") << false;
        QTest::newRow("--reset-settings") << QStringList{"--reset-settings"} << -1 << QString() << QString() << true;
        QTest::newRow("--reset-settings and a file")
            << QStringList{"photo.jpg", "--reset-settings"} << -1 << "photo.jpg" << QString() << true;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, fileName);
        QFETCH(QString, textStart);
        QFETCH(bool, reset);

        // The program name is prepended as the first argument, as main receives it.
        const CommandLine line = readCommandLine(QStringList{QStringLiteral("ramkor")} + arguments);
        // An absent exit code is read as -1, meaning the window opens.
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        QCOMPARE(line.fileName, fileName);
        QCOMPARE(line.resetSettings, reset);
        QVERIFY2(line.text.startsWith(textStart), qPrintable(line.text));
        // When the window opens, nothing is printed.
        if (exitCode == -1)
            QVERIFY(line.text.isEmpty());
        // Help and every error carry the whole usage, which must name the file argument and both
        // long options.
        if (textStart == QStringLiteral("Usage: ") || exitCode == 2) {
            QVERIFY(line.text.contains(QStringLiteral("[FILE]")));
            QVERIFY(line.text.contains(QStringLiteral("--version")));
            QVERIFY(line.text.contains(QStringLiteral("--reset-settings")));
        }
    }

    void commandLineFileOpensOnceTheLoopRuns()
    {
        const QString path = writePicture(m_dir, QStringLiteral("start.png"), 40, 30);
        // Queues the open instead of running it now, so the check below sees the editor still
        // empty.
        m_form->openPictureLater(path);
        // Not yet: the window is up first, then the file opens like a command would.
        QVERIFY(fa()->isEmpty());
        // Polls until the event loop has run the queued open.
        QTRY_COMPARE(held(), QSize(40, 30));
        QVERIFY(!fa()->isEmpty());
        // The file opens with no file dialog, and no box of any kind appears.
        QCOMPARE(m_dialogs->openCalls, 0);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void commandLineMissingFileShowsThePlainBox()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing.png"));
        const QString expected = loadErrorText(path);
        QVERIFY(!expected.isEmpty());

        m_form->openPictureLater(path);
        // A missing file lands in failures, the plain box; errors must stay empty.
        QTRY_COMPARE(m_dialogs->failures.size(), 1);
        QCOMPARE(m_dialogs->failures.first(), expected);
        // The box names only the file's name, not its directory, and its first sentence is
        // followed by a blank line.
        QVERIFY(expected.startsWith(QStringLiteral("Не вдалося відкрити «missing.png».\n\n")));
        QVERIFY(m_dialogs->errors.isEmpty());
        // The window stays, empty.
        QVERIFY(m_form->isVisible());
        QVERIFY(fa()->isEmpty());
        QCOMPARE(held(), QSize(0, 0));
    }

    void dropOpensALocalFile_data()
    {
        QTest::addColumn<QString>("target"); // the child the drop lands on
        QTest::newRow("on the editor") << "fa";
        QTest::newRow("on a button") << "Button4";
        // A disabled child still lets the drop through to the window.
        QTest::newRow("on the disabled edit box") << "Edit1";
        QTest::newRow("on the window's panel") << "GradientPanel1";
    }

    void dropOpensALocalFile()
    {
        QFETCH(QString, target);
        const QString path = writePicture(m_dir, QStringLiteral("dropped.png"), 24, 36);
        auto* widget = m_form->findChild<QWidget*>(target);
        QVERIFY(widget);

        // A single local file as a file manager offers it, with Copy, Move and Link allowed.
        const auto data = files({QUrl::fromLocalFile(path).toString()});
        const auto [taken, action] = dragAndDrop(widget, *data);
        QVERIFY(taken);
        // A taken file drop is always answered with CopyAction, whichever actions were offered.
        QCOMPARE(action, Qt::CopyAction);
        QTRY_COMPARE(held(), QSize(24, 36));
        QVERIFY(m_dialogs->errors.isEmpty());
        // The 24:36 shape of the opened picture does not replace the edit box's 3:4 text.
        QCOMPARE(edit1()->text(), QStringLiteral("3:4"));
    }

    void dropOfSeveralFilesOpensTheFirst()
    {
        const QString first = writePicture(m_dir, QStringLiteral("first.png"), 10, 20);
        const QString second = writePicture(m_dir, QStringLiteral("second.png"), 30, 40);
        const auto data = files({QUrl::fromLocalFile(first).toString(), QUrl::fromLocalFile(second).toString()});
        QVERIFY(dragAndDrop(fa(), *data).first);
        QTRY_COMPARE(held(), QSize(10, 20));
        // Waits a little and checks again, so a late open of the second file would show up.
        QTest::qWait(50);
        QCOMPARE(held(), QSize(10, 20));
    }

    void dropOnTheEnabledEditBox()
    {
        // With the lock on, Edit1 takes drops of text itself; a file still opens.
        m_form->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->click();
        // Clicking CheckBox1 enables Edit1.
        QVERIFY(edit1()->isEnabled());
        const QString path = writePicture(m_dir, QStringLiteral("onedit.png"), 16, 12);
        const auto data = files({QUrl::fromLocalFile(path).toString()});
        QVERIFY(dragAndDrop(edit1(), *data).first);
        QTRY_COMPARE(held(), QSize(16, 12));
        QCOMPARE(edit1()->text(), QStringLiteral("3:4"));

        // Text dragged there is still the edit box's own business.
        const auto words = text(QStringLiteral("16:9"));
        // Only the enter is sent, because the edit box's own handling of text is not under test;
        // it must accept.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, words.get(), Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QApplication::sendEvent(edit1(), &enter);
        QVERIFY(enter.isAccepted());
    }

    void dropsThatAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("plain text") << "text";
        QTest::newRow("a path as text") << "path as text";
        QTest::newRow("a remote URL") << "remote";
        QTest::newRow("a remote URL first, then a file") << "remote first";
        QTest::newRow("a file that may only be moved") << "move only";
    }

    void dropsThatAreRefused()
    {
        QFETCH(QString, kind);
        const QString path = writePicture(m_dir, QStringLiteral("refused.png"), 8, 8);
        const QString local = QUrl::fromLocalFile(path).toString();
        std::unique_ptr<QMimeData> data;
        // Link is not offered in these cases, only Copy and Move.
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (kind == QStringLiteral("text"))
            data = text(QStringLiteral("a few words"));
        else if (kind == QStringLiteral("path as text"))
            data = text(path);
        else if (kind == QStringLiteral("remote"))
            data = files({QStringLiteral("https://example.org/picture.png")});
        else if (kind == QStringLiteral("remote first"))
            data = files({QStringLiteral("https://example.org/picture.png"), local});
        else {
            data = files({local});
            // With only MoveAction offered there is no copy to answer with, and the drop must be
            // refused.
            actions = Qt::MoveAction;
        }

        // Over the editor and the disabled edit box alike: nobody takes it, nothing opens.
        for (QWidget* target : {static_cast<QWidget*>(fa()), static_cast<QWidget*>(edit1())})
            QVERIFY(!dragAndDrop(target, *data, actions).first);
        // Gives a wrongly queued open time to run before checking that nothing was loaded.
        QTest::qWait(50);
        QVERIFY(fa()->isEmpty());
        QCOMPARE(held(), QSize(0, 0));
        QVERIFY(m_dialogs->errors.isEmpty());
        // The edit box text is unchanged too.
        QCOMPARE(edit1()->text(), QStringLiteral("3:4"));
    }

    void droppedFileThatFailsShowsThePlainBoxAndKeepsThePicture()
    {
        const QString good = writePicture(m_dir, QStringLiteral("good.png"), 20, 20);
        // Opened directly, so a 20 x 20 picture is already held before the bad drop.
        m_form->openPicture(good);
        const QString bad = m_dir.filePath(QStringLiteral("broken.png"));
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file starts with the PNG signature but the rest is not picture data, so the load
            // throws.
            file.write("\x89PNG\r\n\x1a\nnot really");
        }
        const QString expected = loadErrorText(bad);
        QVERIFY(!expected.isEmpty());

        const auto data = files({QUrl::fromLocalFile(bad).toString()});
        QVERIFY(dragAndDrop(fa(), *data).first);
        QTRY_COMPARE(m_dialogs->failures.size(), 1);
        QCOMPARE(m_dialogs->failures.first(), expected);
        QVERIFY(m_dialogs->errors.isEmpty());
        // The picture held before the failed drop is still there.
        QCOMPARE(held(), QSize(20, 20));
    }
};

RAMKOR_APP_TEST_MAIN(OpenFromDesktopTest)
#include "open_from_desktop_test.moc"
