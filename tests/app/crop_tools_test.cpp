// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tools for cropping to the pixel: the fields X, Y, Ширина and Висота,
// the "Пропорції" drop-down with its swap button, and Undo and Redo in the Edit menu, with
// the dialogs answered by FakeDialogs.
#include "app/form1.h"
#include "app/texts.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"
#include "support/named_child.h"

#include "editor/widget/crop_editor.h"
#include "raster/core/bitmap.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <array>
#include <memory>

using namespace ramkor;
using ramkor::test::FakeDialogs;

Q_DECLARE_METATYPE(ramkor::Rect)

namespace {

// A picture whose pixels tell their place, so that a saved part shows where it came from.
std::unique_ptr<ScreenBitmap> picture(int width, int height)
{
    auto bitmap = std::make_unique<ScreenBitmap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y,
                             Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>((x >> 8) * 16 + (y >> 8)), 255});
    return bitmap;
}

QString partText(Rect r)
{
    return texts::cropPart(r.width(), r.height(), r.left, r.top);
}

// The entries of the drop-down, by their captions.
int presetIndex(const QComboBox& box, const QString& caption)
{
    const int index = box.findText(caption);
    if (index < 0)
        qFatal("no preset %s", qPrintable(caption));
    return index;
}

} // namespace

class CropToolsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<Form1> m_form;

    template <class T> T* child(const char* name) const { return test::namedChild<T>(*m_form, name); }
    CropEditor* fa() const { return child<CropEditor>("fa"); }
    CropEditorCore& core() const { return fa()->core(); }
    QLineEdit* edit1() const { return child<QLineEdit>("Edit1"); }
    QComboBox* presets() const { return child<QComboBox>("ComboBox1"); }
    QCheckBox* lockBox() const { return child<QCheckBox>("CheckBox1"); }
    // X, Y, Ширина, Висота.
    std::array<QSpinBox*, 4> fields() const
    {
        return {child<QSpinBox>("SpinEdit1"), child<QSpinBox>("SpinEdit2"), child<QSpinBox>("SpinEdit3"),
                child<QSpinBox>("SpinEdit4")};
    }
    // What the fields show, as a rectangle.
    Rect shownPart() const
    {
        const auto f = fields();
        return Rect{f[0]->value(), f[1]->value(), f[0]->value() + f[2]->value(), f[1]->value() + f[3]->value()};
    }
    bool fieldsShow(Rect r) const
    {
        for (QSpinBox* field : fields())
            if (!field->isEnabled() || !field->text().endsWith(QStringLiteral(" пікс.")))
                return false;
        return shownPart() == r;
    }

    void holdPicture(int width, int height) { fa()->setBitmap(*picture(width, height)); }
    void press(const QKeySequence& keys)
    {
        QTest::keySequence(m_form.get(), keys);
        QCoreApplication::processEvents();
    }
    // The user types into a field and enters it with Return, or by leaving it with Tab.
    void type(QSpinBox* field, int value, bool byTab = false)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::number(value));
        QTest::keyClick(field, byTab ? Qt::Key_Tab : Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    void choosePreset(const QString& caption)
    {
        const int index = presetIndex(*presets(), caption);
        presets()->setCurrentIndex(index);
        emit presets()->activated(index);
        QCoreApplication::processEvents();
    }
    void drag(QPoint from, QPoint to)
    {
        const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(at), fa()->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(fa(), &e);
        };
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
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
    }
    void cleanup()
    {
        static_cast<Application*>(qApp)->setDialogs(nullptr);
        m_form.reset();
        m_dialogs.reset();
    }

    // ---- The fields.

    // Empty and disabled without a picture or a part; with one they show the part that Save
    // cropped writes (the label's), step by step while the frame is dragged.
    void fieldsShowThePartLive()
    {
        for (QSpinBox* field : fields()) {
            QVERIFY(!field->isEnabled());
            QVERIFY(field->text().isEmpty());
            QVERIFY(!field->keyboardTracking());
        }
        holdPicture(800, 600);
        QVERIFY(fieldsShow(Rect{0, 0, 800, 600}));
        core().setCropArea(Rect{100, 50, 200, 183});
        QVERIFY(fieldsShow(core().cropRect()));
        core().setCropArea(Rect{300, 200, 400, 300}); // away from where the drag starts
        drag(QPoint(102, 52), QPoint(202, 185));
        QCOMPARE(core().cropRect(), (Rect{181, 91, 362, 332}));
        QVERIFY(fieldsShow(core().cropRect()));
        QCOMPARE(child<QLabel>("Label1")->text(), partText(core().cropRect()));
        // A turn can leave the frame off the picture: no part, so nothing to show or type.
        core().setCropArea(Rect{380, 40, 440, 120});
        press(QKeySequence("Ctrl+Right"));
        QCOMPARE(child<QLabel>("Label1")->text(), texts::cropOutside());
        for (QSpinBox* field : fields()) {
            QVERIFY(!field->isEnabled());
            QVERIFY(field->text().isEmpty());
        }
        // Back on the picture, the emptied fields show the part again.
        core().setCropArea(Rect{0, 0, 100, 100});
        QVERIFY(fieldsShow(core().cropRect()));
        // A transparent picture leaves the editor empty.
        fa()->setBitmap(ScreenBitmap(64, 48));
        for (QSpinBox* field : fields())
            QVERIFY(field->text().isEmpty() && !field->isEnabled());
    }

    // A typed value sets the part exactly, through Return or leaving the field; a value past
    // the picture is clamped and the field shows the value that holds.
    void typedValues_data()
    {
        QTest::addColumn<QString>("ratio");    // "" for the lock off
        QTest::addColumn<QList<int>>("typed"); // field, value, field, value ...
        QTest::addColumn<Rect>("part");
        // On a 2000 x 1500 picture, the part at first the whole picture.
        QTest::newRow("size, then place")
            << "" << QList<int>{2, 1080, 3, 1080, 0, 100, 1, 200} << Rect{100, 200, 1180, 1280};
        QTest::newRow("place, then size")
            << "" << QList<int>{0, 100, 1, 200, 2, 1080, 3, 1080} << Rect{100, 200, 1180, 1280};
        QTest::newRow("width past the edge") << "" << QList<int>{0, 300, 2, 99999} << Rect{300, 0, 2000, 1500};
        QTest::newRow("width past the edge from a place")
            << "" << QList<int>{2, 500, 0, 300, 2, 99999} << Rect{300, 0, 2000, 1500};
        QTest::newRow("place past the edge") << "" << QList<int>{3, 100, 1, 5000} << Rect{0, 1499, 2000, 1500};
        QTest::newRow("no size below one pixel") << "" << QList<int>{2, 0, 3, 0} << Rect{0, 0, 1, 1};
        // Under the lock the part starts as the lock's own, wherever that stands.
        QTest::newRow("4:5 width sets height") << "4:5" << QList<int>{0, 0, 1, 0, 2, 1080} << Rect{0, 0, 1080, 1350};
        QTest::newRow("4:5 height sets width")
            << "4:5" << QList<int>{0, 0, 1, 0, 3, 1000, 0, 40} << Rect{40, 0, 840, 1000};
        QTest::newRow("4:5 whole blocks") << "4:5" << QList<int>{0, 0, 1, 0, 2, 1083} << Rect{0, 0, 1084, 1355};
        QTest::newRow("4:5 size past the edge")
            << "4:5" << QList<int>{0, 0, 1, 0, 3, 1000, 1, 100, 3, 9999} << Rect{0, 100, 1120, 1500};
    }
    void typedValues()
    {
        QFETCH(QString, ratio);
        QFETCH(QList<int>, typed);
        QFETCH(Rect, part);
        holdPicture(2000, 1500);
        if (!ratio.isEmpty())
            choosePreset(ratio);
        for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
            type(fields()[static_cast<std::size_t>(typed[i])], typed[i + 1], i % 4 == 2);
        QCOMPARE(core().cropRect(), part);
        QVERIFY2(fieldsShow(part), qPrintable(QStringLiteral("fields show %1 %2 %3 %4")
                                                  .arg(shownPart().left)
                                                  .arg(shownPart().top)
                                                  .arg(shownPart().width())
                                                  .arg(shownPart().height())));
        QCOMPARE(child<QLabel>("Label1")->text(), partText(part));
        QVERIFY(core().typedPart().has_value());
    }

    // The typed part is what Save cropped writes, pixel for pixel.
    void saveCroppedWritesTheTypedPart()
    {
        QTemporaryDir dir;
        holdPicture(1500, 1400);
        choosePreset(QStringLiteral("4:5"));
        type(fields()[2], 1080);
        type(fields()[0], 100);
        type(fields()[1], 40);
        QCOMPARE(core().cropRect(), (Rect{100, 40, 1180, 1390}));
        const QString output = dir.filePath(QStringLiteral("part.png"));
        m_dialogs->saveCroppedAnswers = {output};
        press(QKeySequence("Ctrl+Shift+S"));
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        ScreenBitmap saved;
        loadFromFile(saved, QFile::encodeName(output).toStdString());
        QCOMPARE(saved.width(), 1080);
        QCOMPARE(saved.height(), 1350);
        for (int y = 0; y < 1350; y += 7)
            for (int x = 0; x < 1080; x += 3)
                QVERIFY(saved.getPixel(x, y) == fa()->bitmap().getPixel(100 + x, 40 + y));
    }

    // Arrows and Up/Down step by one pixel, or by one ratio block under the lock; PageUp and
    // PageDown by ten steps, and they stay with the field instead of browsing the folder.
    void fieldsStep()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.png"));
        saveToFile(*picture(1200, 900), QFile::encodeName(first).toStdString());
        saveToFile(*picture(10, 10), QFile::encodeName(dir.filePath(QStringLiteral("b.png"))).toStdString());
        m_dialogs->openAnswers = {first};
        press(QKeySequence("Ctrl+O"));
        QVERIFY(child<QAction>("MenuItem20")->isEnabled()); // a folder to browse
        QSpinBox* width = fields()[2];
        type(width, 600);
        width->setFocus();
        QTest::keyClick(width, Qt::Key_Up);
        QCOMPARE(core().cropRect().width(), 601);
        QTest::keyClick(width, Qt::Key_PageDown);
        QCOMPARE(core().cropRect().width(), 591);
        QCOMPARE(fa()->bitmap().width(), 1200); // still the first picture
        QCOMPARE(width->value(), 591);

        choosePreset(QStringLiteral("3:2"));
        QCOMPARE(width->singleStep(), 3);
        QCOMPARE(fields()[3]->singleStep(), 2);
        QCOMPARE(fields()[0]->singleStep(), 1);
        type(width, 600);
        QCOMPARE(core().cropRect().height(), 400);
        width->setFocus();
        QTest::keyClick(width, Qt::Key_Up);
        QCOMPARE(core().cropRect().width(), 603);
        QCOMPARE(core().cropRect().height(), 402);
        QTest::keyClick(width, Qt::Key_PageUp);
        QCOMPARE(core().cropRect().width(), 633);
        QCOMPARE(core().cropRect().height(), 422);
        QCOMPARE(fields()[3]->value(), 422);
        choosePreset(QStringLiteral("Довільні"));
        QCOMPARE(width->singleStep(), 1);
        QCOMPARE(fa()->bitmap().width(), 1200);
    }

    // ---- The presets.

    // Each preset does what the ratio field, the lock and the apply and take buttons do by
    // hand, as one step of the history.
    void presetsDoWhatTheButtonsDo_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("ratio"); // what the field holds after
        QTest::addColumn<bool>("locked");
        for (const char* ratio : {"1:1", "4:5", "3:4", "2:3", "9:16", "5:4", "4:3", "3:2", "16:9"})
            QTest::newRow(ratio) << QString::fromLatin1(ratio) << QString::fromLatin1(ratio) << true;
        QTest::newRow("the picture's") << "Як у зображення"
                                       << "25:21" << true;
        QTest::newRow("free") << "Довільні"
                              << "3:4" << false;
    }
    void presetsDoWhatTheButtonsDo()
    {
        QFETCH(QString, preset);
        QFETCH(QString, ratio);
        QFETCH(bool, locked);
        // By hand, on another window with the same picture and frame.
        FakeDialogs otherDialogs;
        Form1 byHand(otherDialogs);
        byHand.show();
        QVERIFY(QTest::qWaitForWindowExposed(&byHand));
        const auto prepare = [](Form1& form) {
            auto* editor = form.findChild<CropEditor*>(QStringLiteral("fa"));
            editor->setBitmap(*picture(1000, 840));
            editor->core().setCropArea(Rect{30, 20, 300, 250});
        };
        prepare(*m_form);
        prepare(byHand);
        if (locked) {
            byHand.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->click();
            if (preset == QStringLiteral("Як у зображення"))
                byHand.Button6Click();
            else
                byHand.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(ratio);
            byHand.Button5Click();
        }
        const CropEditorCore& expected = byHand.findChild<CropEditor*>(QStringLiteral("fa"))->core();
        const bool couldUndo = core().canUndo();

        choosePreset(preset);
        QCOMPARE(edit1()->text(), ratio);
        QCOMPARE(lockBox()->isChecked(), locked);
        QCOMPARE(edit1()->isEnabled(), locked);
        QCOMPARE(child<QPushButton>("Button6")->isEnabled(), locked);
        QCOMPARE(QString::fromStdString(core().aspectRatio()), QString::fromStdString(expected.aspectRatio()));
        QCOMPARE(core().keepAspectRatio(), expected.keepAspectRatio());
        QCOMPARE(core().cropArea(), expected.cropArea());
        QCOMPARE(core().cropRect(), expected.cropRect());
        QCOMPARE(presets()->currentText(), preset);
        QVERIFY(m_dialogs->messages.isEmpty());
        // One step undoes it all.
        if (locked || couldUndo) {
            child<QAction>("MenuItem24")->trigger();
            QVERIFY(!lockBox()->isChecked());
            QVERIFY(!edit1()->isEnabled());
            QCOMPARE(QString::fromStdString(core().aspectRatio()), QStringLiteral("3:4"));
            QCOMPARE(core().cropArea(), (Rect{30, 20, 300, 250}));
            QCOMPARE(presets()->currentText(), QStringLiteral("Довільні"));
        }
    }

    // The drop-down follows the field: the entry of the typed ratio, none for another ratio,
    // "Довільні" while the lock is off.
    void dropDownFollowsTheRatioField()
    {
        QCOMPARE(presets()->count(), 11);
        QCOMPARE(presets()->currentText(), QStringLiteral("Довільні"));
        lockBox()->click();
        QCOMPARE(presets()->currentText(), QStringLiteral("3:4"));
        edit1()->setFocus();
        edit1()->selectAll();
        QTest::keyClicks(edit1(), QStringLiteral("16:9"));
        QCOMPARE(presets()->currentText(), QStringLiteral("16:9"));
        QTest::keyClick(edit1(), Qt::Key_Backspace);
        QCOMPARE(presets()->currentIndex(), -1);
        QTest::keyClicks(edit1(), QStringLiteral("0"));
        QCOMPARE(presets()->currentIndex(), -1); // 16:90
        // Typing alone applies nothing.
        QCOMPARE(QString::fromStdString(core().aspectRatio()), QStringLiteral("3:4"));
        lockBox()->click();
        QCOMPARE(presets()->currentText(), QStringLiteral("Довільні"));
    }

    // "⇄" swaps the field's two numbers and applies them, lock or not; a text it cannot
    // read gets the apply command's message.
    void swapButton()
    {
        holdPicture(1000, 800);
        auto* swap = child<QPushButton>("Button8");
        swap->click();
        QCOMPARE(edit1()->text(), QStringLiteral("4:3"));
        QCOMPARE(QString::fromStdString(core().aspectRatio()), QStringLiteral("4:3"));
        QVERIFY(!lockBox()->isChecked());
        choosePreset(QStringLiteral("9:16"));
        const Rect tall = core().cropRect();
        QCOMPARE(tall.width() * 16, tall.height() * 9);
        swap->click();
        QCOMPARE(edit1()->text(), QStringLiteral("16:9"));
        QCOMPARE(presets()->currentText(), QStringLiteral("16:9"));
        const Rect wide = core().cropRect();
        QCOMPARE(wide.width() * 9, wide.height() * 16);
        QVERIFY(m_dialogs->messages.isEmpty());
        edit1()->setText(QStringLiteral("16/9"));
        swap->click();
        QCOMPARE(m_dialogs->messages, QList<QString>{texts::badRatio()});
        QCOMPARE(QString::fromStdString(core().aspectRatio()), QStringLiteral("16:9"));
    }

    // ---- Undo and Redo.

    // The menu items follow the history; their keys undo and redo drags, typed values, the
    // lock and the ratio, and the lock's check box and the ratio field follow the editor.
    void undoAndRedo()
    {
        auto* undo = child<QAction>("MenuItem24");
        auto* redo = child<QAction>("MenuItem25");
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        holdPicture(800, 600);
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        core().setCropArea(Rect{300, 200, 400, 300});
        const Rect first = core().cropArea();
        drag(QPoint(102, 52), QPoint(202, 185));
        const Rect drawn = core().cropArea();
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        type(fields()[2], 300);
        const Rect typed = core().cropRect();
        QCOMPARE(typed.width(), 300);
        choosePreset(QStringLiteral("16:9"));
        const Rect locked = core().cropRect();

        press(QKeySequence("Ctrl+Z"));
        QVERIFY(!lockBox()->isChecked());
        QCOMPARE(edit1()->text(), QStringLiteral("3:4"));
        QCOMPARE(core().cropRect(), typed);
        QVERIFY(fieldsShow(typed));
        QVERIFY(redo->isEnabled());
        press(QKeySequence("Ctrl+Z"));
        QCOMPARE(core().cropArea(), drawn);
        press(QKeySequence("Ctrl+Z"));
        QCOMPARE(core().cropArea(), first);
        QVERIFY(!undo->isEnabled());
        press(QKeySequence("Ctrl+Z")); // nothing left: nothing happens
        QCOMPARE(core().cropArea(), first);

        press(QKeySequence("Ctrl+Shift+Z"));
        QCOMPARE(core().cropArea(), drawn);
        press(QKeySequence("Ctrl+Y"));
        QCOMPARE(core().cropRect(), typed);
        child<QAction>("MenuItem25")->trigger();
        QCOMPARE(core().cropRect(), locked);
        QVERIFY(lockBox()->isChecked());
        QVERIFY(edit1()->isEnabled());
        QCOMPARE(edit1()->text(), QStringLiteral("16:9"));
        QVERIFY(!redo->isEnabled());
        // A new picture clears the history.
        holdPicture(40, 30);
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
    }

    // Ctrl+Z undoes the last step of the editor also while a field has the keyboard.
    void undoKeysReachTheMenuFromTheFields()
    {
        holdPicture(800, 600);
        type(fields()[2], 300);
        QCOMPARE(core().cropRect().width(), 300);
        QVERIFY(fields()[2]->hasFocus());
        QTest::keyClick(fields()[2], Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(core().cropRect().width(), 800);
        QCOMPARE(fields()[2]->value(), 800);
        lockBox()->click();
        edit1()->setFocus();
        QTest::keyClick(edit1(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!lockBox()->isChecked());
        QTest::keyClick(fields()[0], Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(lockBox()->isChecked());
    }

    // The question before closing asks about turns the saved file does not have: undoing
    // them back to the saved picture clears it, undoing a saved turn brings it.
    void closingFollowsTheHistory_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<bool>("asked");
        QTest::newRow("turned, undone") << "turn undo" << false;
        QTest::newRow("turned, undone, redone") << "turn undo redo" << true;
        QTest::newRow("turned, saved, undone") << "turn save undo" << true;
        QTest::newRow("turned, saved, undone, redone") << "turn save undo redo" << false;
        QTest::newRow("four turns") << "turn turn turn turn" << false;
        QTest::newRow("a drag, undone") << "drag undo" << false;
    }
    void closingFollowsTheHistory()
    {
        QFETCH(QString, history);
        QFETCH(bool, asked);
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.png"));
        saveToFile(*picture(50, 30), QFile::encodeName(input).toStdString());
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        for (const QString& step : history.split(QLatin1Char(' '))) {
            if (step == QLatin1String("turn")) {
                press(QKeySequence("Ctrl+Right"));
            } else if (step == QLatin1String("undo")) {
                press(QKeySequence("Ctrl+Z"));
            } else if (step == QLatin1String("redo")) {
                press(QKeySequence("Ctrl+Y"));
            } else if (step == QLatin1String("drag")) {
                drag(QPoint(40, 40), QPoint(200, 150));
            } else {
                m_dialogs->saveAnswers = {dir.filePath(QStringLiteral("saved.png"))};
                press(QKeySequence("Ctrl+S"));
            }
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        m_dialogs->saveChangesAnswer = Dialogs::SaveChanges::Discard;
        m_form->close();
        QCOMPARE(m_dialogs->saveChangesQuestions, asked ? 1 : 0);
        QVERIFY(!m_form->isVisible());
    }
};

RAMKOR_APP_TEST_MAIN(CropToolsTest)
#include "crop_tools_test.moc"
