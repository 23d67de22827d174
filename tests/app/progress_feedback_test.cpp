// SPDX-License-Identifier: GPL-3.0-or-later
// Long picture work in the main window: the progress dialog of opening, saving and
// turning, and what its Cancel leaves behind. The dialog is made to show at the first
// report so that small pictures stand in for large ones.
#include "app/form1.h"
#include "app/progress_feedback.h"
#include "app/texts.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"

#include "editor/widget/crop_editor.h"
#include "raster/core/bitmap.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <memory>

using namespace ramkor;
using ramkor::test::FakeDialogs;

namespace {

// Builds a test picture whose pixels follow from their position and the seed, so equal arguments
// give equal pixels and another seed gives others. The casts to uint8_t wrap each channel: for
// x=300 and seed=3, red is 303 mod 256 = 47. Alpha is always 255.
std::unique_ptr<ScreenBitmap> picture(int width, int height, int seed)
{
    auto bitmap = std::make_unique<ScreenBitmap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->scanline(y)[x] = Pixel{static_cast<std::uint8_t>(x + seed), static_cast<std::uint8_t>(y * seed),
                                           static_cast<std::uint8_t>(x ^ y), 255};
    return bitmap;
}

// Checks the size first, then compares each row byte for byte. Only width * sizeof(Pixel) bytes of
// a row are compared, so anything stored past a row's last pixel is not looked at.
bool samePixels(const CustomBitmap& a, const CustomBitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanline(y), b.scanline(y), static_cast<std::size_t>(a.width()) * sizeof(Pixel)) != 0)
            return false;
    return true;
}

// Watches for the progress dialog while the work runs (its timer fires in the events that
// the work lets through), remembers its text and presses Cancel when told to.
class DialogWatch : public QObject {
  public:
    explicit DialogWatch(bool cancel) : m_cancel(cancel)
    {
        // On each tick every top-level widget is scanned. A visible progress dialog raises the
        // count, overwrites label and modal with its current values, and is cancelled if the watch
        // was made to cancel.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                ++seen;
                label = dialog->labelText();
                modal = dialog->windowModality() == Qt::ApplicationModal;
                if (m_cancel)
                    dialog->cancel();
            }
        });
        // With interval zero the timer fires whenever events are processed, which during a command
        // happens only inside the events the work lets through, so the dialog is caught while it
        // is up.
        m_timer.start(0);
    }

    // Counts ticks that found a visible progress dialog, not distinct dialogs; tests only check it
    // against zero.
    int seen = 0;
    QString label;
    bool modal = false;

  private:
    bool m_cancel;
    QTimer m_timer;
};

} // namespace

class ProgressFeedbackTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<Form1> m_form;
    QTemporaryDir m_dir;
    int m_savedDelay = 0;

    // Looked up by object name on every call, so it follows the current form created in init.
    CropEditor* fa() const { return m_form->findChild<CropEditor*>(QStringLiteral("fa")); }
    // Through the button, as the user does: its errors take the program's road.
    void click(const char* button)
    {
        QTest::mouseClick(m_form->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    QString file(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Everything of the editor that a cancelled command must leave as it was.
    struct Snapshot {
        std::unique_ptr<CustomBitmap> bitmap;
        std::unique_ptr<CustomBitmap> screen;
        Rect frame;
    };
    // Clones are taken so later changes to the editor cannot alter what was captured.
    Snapshot snapshot() const
    {
        return {fa()->bitmap().clone(), fa()->core().virtualScreen().clone(), fa()->core().cropArea()};
    }
    void expectUnchanged(const Snapshot& before) const
    {
        QVERIFY(samePixels(fa()->bitmap(), *before.bitmap));
        QVERIFY(samePixels(fa()->core().virtualScreen(), *before.screen));
        QCOMPARE(fa()->core().cropArea(), before.frame);
    }

  private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Written once for the whole test case; tests that open it compare against picture(900,
        // 700, 3) rebuilt with the same seed.
        saveToFile(*picture(900, 700, 3), QFile::encodeName(file("big.png")).toStdString());
    }
    void init()
    {
        // A zero delay shows the dialog at its first report. The previous delay is kept so cleanup
        // and shortWorkShowsNothing can restore it.
        m_savedDelay = ProgressFeedback::setDialogDelay(0);
        m_dialogs = std::make_unique<FakeDialogs>();
        m_form = std::make_unique<Form1>(*m_dialogs);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Points the application's dialogs at the same fake, so messages raised outside the form
        // land in its lists too. Cleanup unsets this before the fake is destroyed.
        static_cast<Application*>(qApp)->setDialogs(m_dialogs.get());
        fa()->setBitmap(*picture(400, 300, 7));
    }
    void cleanup()
    {
        ProgressFeedback::setDialogDelay(m_savedDelay);
        static_cast<Application*>(qApp)->setDialogs(nullptr);
        // The form goes before the fake dialogs because it was built holding a reference to them.
        m_form.reset();
        m_dialogs.reset();
        QVERIFY(!QApplication::overrideCursor()); // the busy cursor never stays behind
    }

    void cancelledOpenLeavesTheEditorAsItWas()
    {
        const Snapshot before = snapshot();
        DialogWatch watch(true);
        // The fake answers the open dialog with this path, and the watch cancels the progress
        // dialog that follows.
        m_dialogs->openAnswers = {file("big.png")};
        click("Button1");
        QVERIFY(watch.seen > 0);
        QCOMPARE(watch.label, QStringLiteral("Відкривається big.png…"));
        QVERIFY(watch.modal);
        expectUnchanged(before);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        QVERIFY(m_dialogs->failures.isEmpty()); // stopped by the user: no failure
    }

    void openThatRunsOnShowsTheDialogAndTakesThePicture()
    {
        DialogWatch watch(false);
        m_dialogs->openAnswers = {file("big.png")};
        click("Button1");
        QVERIFY(watch.seen > 0);
        QVERIFY(samePixels(fa()->bitmap(), *picture(900, 700, 3)));
        QVERIFY(m_dialogs->errors.isEmpty());
        // Runs pending events once so the finished dialog's hiding is processed before visibility
        // is checked.
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QProgressDialog*>(w) || !w->isVisible());
    }

    void cancelledSaveLeavesTheOldFile()
    {
        const QString target = file("old.png");
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        // Hidden files are listed too, so any leftover file beside the target would make the two
        // lists differ.
        const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        DialogWatch watch(true);
        m_dialogs->saveAnswers = {target};
        click("Button4");
        QVERIFY(watch.seen > 0);
        QCOMPARE(watch.label, QStringLiteral("Зберігається…"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old file"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        QVERIFY(m_dialogs->errors.isEmpty());
        QVERIFY(m_dialogs->failures.isEmpty()); // stopped by the user: no failure
        // The status label must not report a save that was cancelled.
        QVERIFY(m_form->findChild<QLabel*>(QStringLiteral("Label1"))->text() !=
                texts::saved(QStringLiteral("old.png")));
    }

    void cancelledTurnLeavesThePictureUnturned_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("left") << false;
        QTest::newRow("right") << true;
    }
    void cancelledTurnLeavesThePictureUnturned()
    {
        QFETCH(bool, right);
        const Snapshot before = snapshot();
        DialogWatch watch(true);
        click(right ? "Button3" : "Button2");
        QVERIFY(watch.seen > 0);
        QCOMPARE(watch.label, QStringLiteral("Повертається…"));
        expectUnchanged(before);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    void shortWorkShowsNothing()
    {
        // Restores the normal delay, so neither the turn nor the open should show a dialog. The
        // watch would cancel any that did appear, and the open must still complete with width 900.
        ProgressFeedback::setDialogDelay(m_savedDelay);
        DialogWatch watch(true);
        click("Button3");
        m_dialogs->openAnswers = {file("big.png")};
        click("Button1");
        QCOMPARE(watch.seen, 0);
        QCOMPARE(fa()->bitmap().width(), 900);
    }
};

RAMKOR_APP_TEST_MAIN(ProgressFeedbackTest)
#include "progress_feedback_test.moc"
