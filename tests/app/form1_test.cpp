// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its start-up state, its commands and their shortcuts, with the
// dialogs answered by FakeDialogs.
#include "app/application.h"
#include "app/form1.h"
#include "app/form2.h"
#include "app/texts.h"
#include "picture_io/picture_file.h"
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"
#include "support/named_child.h"

#include "editor/widget/crop_editor.h"
#include "raster/core/bitmap.h"
#include "raster/core/jpeg_source.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ramkor;
using ramkor::test::FakeDialogs;

// A command with a fault nobody expected: a programming error, not a file's.
class Faulty : public QObject {
  public:
    // The thrown message, "no such index", is the text errorBoxCancelAsksFirst expects inside the
    // error box. Nothing here catches the exception, so whatever wraps the call has to.
    void raise() { throw std::logic_error("no such index"); }
};

namespace {

// A picture of width x height whose pixels are all distinct, so that a turn shows its direction.
std::unique_ptr<ScreenBitmap> picture(int width, int height)
{
    // Each pixel gets red = x and green = y cut to 8 bits, blue 200 and alpha 255. The picture is
    // therefore fully opaque and never leaves the editor empty, and a turn can be traced by where
    // a given (x, y) colour pair ends up.
    auto bitmap = std::make_unique<ScreenBitmap>(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->setPixel(x, y, Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 200, 255});
    // Ownership goes to the caller. Tests that compare against the source pixels afterwards, as
    // turns does, keep the pointer. The others pass *picture(...) as a temporary that lives to the
    // end of the call.
    return bitmap;
}

} // namespace

// Fixture for the main window. Each test slot gets a fresh FakeDialogs, Form1 and Form2 from init
// and loses them in cleanup, so queued answers, call counts, the held picture and the lock never
// carry over from one test to the next.
class Form1Test : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDialogs> m_dialogs;
    // The window is built with a reference to *m_dialogs, so the fakes must outlive it. Declaring
    // m_dialogs first, and cleanup's explicit reset order, both make the window go first.
    std::unique_ptr<Form1> m_form;
    // Owned by the fixture rather than the window. init hands it to the window, and cleanup
    // destroys it before the window.
    std::unique_ptr<Form2> m_about;

    // Every lookup of a control or action goes through the support helper by objectName. The names
    // in these tests are the form's own object names, odd as they are.
    template <class T> T* child(const char* name) const { return test::namedChild<T>(*m_form, name); }
    // Returns the window's CropEditor child. Most tests reach the editor's core through it to set
    // or read the frame and the held bitmap.
    CropEditor* fa() const { return child<CropEditor>("fa"); }
    QLineEdit* edit1() const { return child<QLineEdit>("Edit1"); }

    // Puts a picture in the editor that came from no file. Tests using it have no file name,
    // folder or JPEG source behind the picture, unlike tests that go through the open command with
    // Ctrl+O.
    void holdPicture(int width, int height) { fa()->setBitmap(*picture(width, height)); }
    void press(const QKeySequence& keys)
    {
        // Keys go to the window itself, not to the focused control, so only shortcuts that the
        // window's actions own can react.
        QTest::keySequence(m_form.get(), keys);
        // Lets events posted while the command ran be handled before the test looks at the result.
        QCoreApplication::processEvents();
    }

  private slots:
    // Builds the dialogs first because Form1 takes them by reference, then the about box so it can
    // be attached before the window is shown.
    void init()
    {
        m_dialogs = std::make_unique<FakeDialogs>();
        m_form = std::make_unique<Form1>(*m_dialogs);
        m_about = std::make_unique<Form2>();
        m_form->setAboutBox(m_about.get());
        m_form->show();
        // The window must be exposed and then active: Qt only delivers a key sequence to the
        // shortcuts of the active window, and press() depends on that.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QApplication::setActiveWindow(m_form.get());
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // The application gets the same fakes, so an error box raised from outside the window, as
        // in errorBoxCancelAsksFirst, is answered and recorded by them too.
        static_cast<Application*>(qApp)->setDialogs(m_dialogs.get());
    }
    void cleanup()
    {
        // The application is detached from the fakes before they are destroyed, so it keeps no
        // pointer to a FakeDialogs that no longer exists.
        static_cast<Application*>(qApp)->setDialogs(nullptr);
        // The about box goes before the window that was given a pointer to it, and the dialogs go
        // last because the window refers to them.
        m_about.reset();
        m_form.reset();
        m_dialogs.reset();
    }

    // Pins the state right after construction: empty editor, default ratio 3:4 unapplied to the
    // frame, lock off, ratio controls disabled and focus on the first tab stop.
    void startUpState()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Ramkor"));
        CropEditor* editor = fa();
        QVERIFY(editor->isEmpty());
        // The geometry is relative to GradientPanel1. The editor's 446 x 458 is also the size of
        // its core and of both screen buffers checked below.
        QCOMPARE(editor->geometry(), QRect(0, 5, 446, 458));
        QCOMPARE(editor->parentWidget()->objectName(), QStringLiteral("GradientPanel1"));
        QCOMPARE(editor->anchorSize(), 11);
        QCOMPARE(editor->borderSize(), 2);
        QCOMPARE(editor->aspectRatio(), QStringLiteral("3:4"));
        QVERIFY(!editor->keepAspectRatio());
        // The ratio was never changed, so its minimum frame was never computed.
        QCOMPARE(editor->minWidth(), 0);
        QCOMPARE(editor->minHeight(), 0);
        // The core works at the widget's own size, so a change to the editor's geometry has to
        // change these numbers too.
        QCOMPARE(editor->core().width(), 446);
        QCOMPARE(editor->core().height(), 458);
        // Only the background is shown.
        const CustomBitmap& screen = editor->core().virtualScreen();
        // The background is kept as its own buffer. The screen is composed on top of it, so with
        // nothing held the two must match.
        const CustomBitmap& background = editor->core().background();
        QCOMPARE(screen.width(), 446);
        QCOMPARE(screen.height(), 458);
        QCOMPARE(background.width(), 446);
        QCOMPARE(background.height(), 458);
        // memcmp compares each row of 446 Pixels as raw bytes. Any difference, alpha included,
        // fails here, whereas openTurnSave compares colours only.
        for (int y = 0; y < 458; ++y)
            QVERIFY(std::memcmp(screen.scanline(y), background.scanline(y), 446 * sizeof(Pixel)) == 0);
        // The field already shows the editor's ratio but stays disabled until the lock is switched
        // on.
        QCOMPARE(edit1()->text(), QStringLiteral("3:4"));
        QVERIFY(!edit1()->isEnabled());
        // Button6 (take the ratio from the picture) follows the lock, as the lock test shows.
        QVERIFY(!child<QPushButton>("Button6")->isEnabled());
        QVERIFY(!child<QCheckBox>("CheckBox1")->isChecked());
        // The first control in the tab order has the focus.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("Button1"));
    }

    // The window cannot be resized, and the panel fills the client area right under the menu bar.
    void windowIsFixedWithClientAreaBelowMenu()
    {
        auto* panel = child<QWidget>("GradientPanel1");
        auto* menu = child<QMenuBar>("MainMenu1");
        QCOMPARE(panel->size(), QSize(695, 469));
        // QRect::bottom() is top + height - 1, so a panel top one below the menu's bottom means no
        // gap and no overlap.
        QCOMPARE(panel->geometry().top(), menu->geometry().bottom() + 1);
        // Window height = menu bar height + 469. For example, a menu bar of 24 pixels gives a
        // 493-pixel-high window.
        QCOMPARE(m_form->size(), QSize(695, menu->height() + 469));
        // Equal minimum and maximum sizes are what make the window fixed.
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    }

    // Each row names a control, its direct parent, its exact bounds in that parent's coordinates,
    // and the text it shows at start-up.
    void componentsAndCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("caption");
        // Group box children sit 2 pixels right and 16 down of the box's client origin.
        QTest::newRow("Button1") << "Button1"
                                 << "GradientPanel1" << QRect(448, 5, 120, 29) << "Відкрити";
        // Button4 starts at 33 while Button1 ends at 5 + 29 = 34, so the two are pinned with that
        // one-pixel overlap.
        QTest::newRow("Button4") << "Button4"
                                 << "GradientPanel1" << QRect(448, 33, 120, 29) << "Зберегти";
        QTest::newRow("Button3") << "Button3"
                                 << "GradientPanel1" << QRect(448, 128, 120, 29) << ">>>";
        QTest::newRow("Button2") << "Button2"
                                 << "GradientPanel1" << QRect(448, 99, 120, 29) << "<<<";
        // The new ones stand in the column's free space: between Save and the turns, and
        // between the turns and the group box.
        QTest::newRow("Button7") << "Button7"
                                 << "GradientPanel1" << QRect(448, 66, 120, 29) << "Зберегти обрізане";
        // Label1 shows the part of the picture only while one is held, so its start-up text is
        // empty.
        QTest::newRow("Label1") << "Label1"
                                << "GradientPanel1" << QRect(448, 170, 241, 32) << "";
        // Under the label, above the group box: the part on a JPEG's block grid.
        QTest::newRow("LosslessCheckBox") << "LosslessCheckBox"
                                          << "GradientPanel1" << QRect(448, 262, 241, 20) << "Без втрат (JPEG)";
        // The group box runs from 312 to 312 + 149 = 461, inside the panel's 469-pixel height. Its
        // children below use the box's own coordinates.
        QTest::newRow("GroupBox1") << "GroupBox1"
                                   << "GradientPanel1" << QRect(448, 312, 241, 149) << "Параметри надривника";
        // Only this row is checked loosely: componentsAndCaptions lets its width grow past 90 to
        // its size hint.
        QTest::newRow("CheckBox1") << "CheckBox1"
                                   << "GroupBox1" << QRect(10, 16, 90, 19) << "Заблокувати";
        QTest::newRow("Button5") << "Button5"
                                 << "GroupBox1" << QRect(10, 73, 157, 26) << "Вказати розмір відривника";
        // For a line edit, the caption compared is its text, here the default ratio.
        QTest::newRow("Edit1") << "Edit1"
                               << "GroupBox1" << QRect(10, 41, 76, 23) << "3:4";
        QTest::newRow("Button6") << "Button6"
                                 << "GroupBox1" << QRect(104, 39, 131, 25) << "Взяти із зображення";
        // The typed part, in the free space under the label, and the presets in the group
        // box's free row under the apply button.
        QTest::newRow("Label21") << "Label21"
                                 << "GradientPanel1" << QRect(448, 205, 45, 24) << "X";
        // The typed part's row spans 448 to 689 (Label21 45, SpinEdit1 75, a 4-pixel gap, Label22
        // 44, SpinEdit2 73). That is the same right edge as Label1's 448 + 241.
        QTest::newRow("SpinEdit1") << "SpinEdit1"
                                   << "GradientPanel1" << QRect(493, 205, 75, 24) << "";
        QTest::newRow("Label22") << "Label22"
                                 << "GradientPanel1" << QRect(572, 205, 44, 24) << "Y";
        QTest::newRow("SpinEdit2") << "SpinEdit2"
                                   << "GradientPanel1" << QRect(616, 205, 73, 24) << "";
        // The second row of typed fields sits 28 pixels below the first, at 233.
        QTest::newRow("Label23") << "Label23"
                                 << "GradientPanel1" << QRect(448, 233, 45, 24) << "Ширина";
        QTest::newRow("SpinEdit3") << "SpinEdit3"
                                   << "GradientPanel1" << QRect(493, 233, 75, 24) << "";
        QTest::newRow("Label24") << "Label24"
                                 << "GradientPanel1" << QRect(572, 233, 44, 24) << "Висота";
        QTest::newRow("SpinEdit4") << "SpinEdit4"
                                   << "GradientPanel1" << QRect(616, 233, 73, 24) << "";
        // The presets row sits in the group box at y 108, below Button5's 73 + 26 = 99.
        QTest::newRow("Label25") << "Label25"
                                 << "GroupBox1" << QRect(10, 108, 62, 25) << "Пропорції";
        // For a combo box, the caption compared is the current item's text.
        QTest::newRow("ComboBox1") << "ComboBox1"
                                   << "GroupBox1" << QRect(72, 108, 123, 25) << "Довільні";
        // Button8 ends at 199 + 34 = 233, inside the group box's 241-pixel width.
        QTest::newRow("Button8") << "Button8"
                                 << "GroupBox1" << QRect(199, 108, 34, 25) << "⇄";
    }
    // Checks one row: the control exists, has the named parent, the bounds, and the caption read
    // in the way its class shows text.
    void componentsAndCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        QFETCH(QString, caption);
        // findChild searches all descendants by objectName, so a control nested in GroupBox1 is
        // found from the window as well.
        auto* widget = m_form->findChild<QWidget*>(name);
        QVERIFY(widget);
        // parentWidget() is the direct parent, so moving a control into or out of the group box
        // fails this even if it looks the same on screen.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        if (name == QLatin1String("CheckBox1")) {
            // A check box grows to fit its caption, never shrinks.
            QCOMPARE(widget->pos(), bounds.topLeft());
            // Position and height are exact for the check box. Only the width may exceed the
            // table's 90.
            QCOMPARE(widget->height(), bounds.height());
            QVERIFY(widget->width() >= bounds.width());
            QVERIFY(widget->width() >= widget->sizeHint().width());
        } else {
            QCOMPARE(widget->geometry(), bounds);
        }
        // The casts are tried in order and the first that fits supplies the text. QAbstractButton
        // covers both push buttons and check boxes. A control matching none leaves the text empty.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
            text = spin->text(); // empty without a picture
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        // Captions are compared as exact strings, so a changed Ukrainian caption must be changed
        // in the table too.
        QCOMPARE(text, caption);
    }

    // Pins two orders: the panel's children in creation (stacking) order, and the keyboard focus
    // chain through all tab stops.
    void stackingAndTabOrder()
    {
        QStringList stacked;
        // children() also returns non-widget objects. The isWidgetType filter keeps only widgets.
        // Label20 is a panel child that the caption table does not check.
        for (QObject* o : child<QWidget>("GradientPanel1")->children())
            if (o->isWidgetType())
                stacked << o->objectName();
        QCOMPARE(stacked, (QStringList{"fa", "Button1", "Button4", "Button3", "Button2", "GroupBox1", "Button7",
                                       "Label1", "LosslessCheckBox", "Label20", "Label21", "SpinEdit1", "Label22",
                                       "SpinEdit2", "Label23", "SpinEdit3", "Label24", "SpinEdit4"}));

        // Disabled controls are skipped by Tab; enable them to see their place in the chain.
        QStringList tabs;
        // The walk starts at Button1, the first stop, and follows nextInFocusChain through every
        // widget of the window.
        QWidget* w = child<QWidget>("Button1");
        // Enabling these controls changes only their enabled state, not their position in the
        // chain, so the order seen is the order they will have once enabled.
        edit1()->setEnabled(true);
        child<QPushButton>("Button6")->setEnabled(true);
        child<QPushButton>("Button7")->setEnabled(true);
        child<QCheckBox>("LosslessCheckBox")->setEnabled(true);
        for (const char* field : {"SpinEdit1", "SpinEdit2", "SpinEdit3", "SpinEdit4"})
            child<QWidget>(field)->setEnabled(true);
        // Only tab stops are counted. If the window had fewer than 16, the chain would wrap round
        // and repeat names, and the comparison below would catch that.
        while (tabs.size() < 16) {
            // A spin box's own line edit is a stop of the box itself.
            if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                tabs << w->objectName();
            w = w->nextInFocusChain();
        }
        // The new controls come last, so that the chain of the others stays as it was.
        QCOMPARE(tabs, (QStringList{"Button1", "Button4", "Button7", "Button3", "Button2", "CheckBox1", "Button5",
                                    "Edit1", "Button6", "LosslessCheckBox", "SpinEdit1", "SpinEdit2", "SpinEdit3",
                                    "SpinEdit4", "ComboBox1", "Button8"}));
        // The editor takes the keys when clicked, but Tab never stops there.
        QCOMPARE(fa()->focusPolicy(), Qt::ClickFocus);
    }

    // Each row gives an action's object name, the menu it belongs to, its caption, its first
    // shortcut and the one pixmap size its icon has.
    void menuTree_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<QSize>("picture");
        const QKeySequence none;
        // MenuItem1 is the first top-level menu, MenuItem6 the second, MenuItem7 the last;
        // MenuItem11 is a submenu inside MenuItem6, as menuOrder shows.
        QTest::newRow("MenuItem2") << "MenuItem2"
                                   << "MenuItem1"
                                   << "Відкрити" << QKeySequence("Ctrl+O") << QSize(18, 18);
        QTest::newRow("MenuItem3") << "MenuItem3"
                                   << "MenuItem1"
                                   << "Зберегти" << QKeySequence("Ctrl+S") << QSize(18, 18);
        QTest::newRow("MenuItem15") << "MenuItem15"
                                    << "MenuItem1"
                                    << "Зберегти обрізане…" << QKeySequence("Ctrl+Shift+S") << QSize(18, 18);
        QTest::newRow("MenuItem22") << "MenuItem22"
                                    << "MenuItem1"
                                    << "Зберегти обрізане поруч" << QKeySequence("Ctrl+Alt+S") << QSize(18, 18);
        QTest::newRow("MenuItem20") << "MenuItem20"
                                    << "MenuItem1"
                                    << "Наступне зображення" << QKeySequence("PgDown") << QSize(18, 18);
        QTest::newRow("MenuItem21") << "MenuItem21"
                                    << "MenuItem1"
                                    << "Попереднє зображення" << QKeySequence("PgUp") << QSize(18, 18);
        QTest::newRow("MenuItem5") << "MenuItem5"
                                   << "MenuItem1"
                                   << "Вихід" << QKeySequence("Esc") << QSize(18, 18);
        QTest::newRow("MenuItem24") << "MenuItem24"
                                    << "MenuItem6"
                                    << "Скасувати" << QKeySequence("Ctrl+Z") << QSize(18, 18);
        QTest::newRow("MenuItem25") << "MenuItem25"
                                    << "MenuItem6"
                                    << "Повторити" << QKeySequence("Ctrl+Shift+Z") << QSize(18, 18);
        QTest::newRow("MenuItem8") << "MenuItem8"
                                   << "MenuItem6"
                                   << "Повернути вліво" << QKeySequence("Ctrl+Left") << QSize(18, 18);
        QTest::newRow("MenuItem9") << "MenuItem9"
                                   << "MenuItem6"
                                   << "Повернути вправо" << QKeySequence("Ctrl+Right") << QSize(18, 18);
        // MenuItem12 alone has an 18 x 16 picture, and its first shortcut "Ctrl+Alt+Enter" parses
        // to the keypad Enter key.
        QTest::newRow("MenuItem12") << "MenuItem12"
                                    << "MenuItem11"
                                    << "Вказати розміри" << QKeySequence("Ctrl+Alt+Enter") << QSize(18, 16);
        QTest::newRow("MenuItem13") << "MenuItem13"
                                    << "MenuItem11"
                                    << "Взяти розміри із зображення" << QKeySequence("Ctrl+Alt+H") << QSize(18, 18);
        // The about item's picture is 16 x 16, the only square one that is not 18.
        QTest::newRow("MenuItem14") << "MenuItem14"
                                    << "MenuItem7"
                                    << "Про програму" << QKeySequence("F1") << QSize(16, 16);
    }
    // Checks one action: caption, first shortcut, any extra shortcuts, whether it is enabled at
    // start-up, its icon size, and which menu lists it.
    void menuTree()
    {
        QFETCH(QString, item);
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QFETCH(QSize, picture);
        // Actions are looked up by objectName among all of the window's descendants.
        auto* action = m_form->findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        // The menu shows the first shortcut; further ones only add keys that do the same.
        QCOMPARE(action->shortcut(), shortcut);
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText),
                 shortcut.toString(QKeySequence::PortableText));
        // The extra Ctrl+Alt+Return lets the main Return key do what keypad Enter does for
        // applying a ratio.
        if (item == QLatin1String("MenuItem12"))
            QVERIFY(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return)));
        // Redo also answers Ctrl+Y besides its shown Ctrl+Shift+Z.
        if (item == QLatin1String("MenuItem25"))
            QVERIFY(action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
        // Save, Save cropped, Save beside and the folder's next and previous wait for a
        // picture, Undo and Redo for a step to undo or redo; every other item is always there.
        const QStringList waiting{"MenuItem3",  "MenuItem15", "MenuItem20", "MenuItem21",
                                  "MenuItem22", "MenuItem24", "MenuItem25"};
        // At start-up no picture is held and nothing has been done, so exactly the items in this
        // list are disabled.
        QCOMPARE(action->isEnabled(), !waiting.contains(item));
        QVERIFY(action->isVisible());
        // Exactly one pixmap size is allowed: a second size added to an icon would change this
        // list.
        QCOMPARE(action->icon().availableSizes(), QList<QSize>{picture});
        auto* owner = m_form->findChild<QMenu*>(menu);
        QVERIFY(owner);
        // The action must be listed directly in that menu; a copy in another menu would not count.
        QVERIFY(owner->actions().contains(action));
    }

    // Pins the menu bar's three titles, each menu's items in order, where the separators are, and
    // the icon sizes the menus use.
    void menuOrder()
    {
        QStringList top;
        for (QAction* a : child<QMenuBar>("MainMenu1")->actions())
            top << a->text();
        QCOMPARE(top, (QStringList{"Файл", "Правка", "Довідка"}));
        auto names = [this](const char* menu) {
            QStringList list;
            for (QAction* a : child<QMenu>(menu)->actions())
                list << (a->menu() ? a->menu()->objectName() : a->objectName());
            return list;
        };
        // The File menu groups open and saves, then the folder's next and previous, then exit,
        // with MenuItem23 and MenuItem4 as the separators between them.
        QCOMPARE(names("MenuItem1"), (QStringList{"MenuItem2", "MenuItem3", "MenuItem15", "MenuItem22", "MenuItem23",
                                                  "MenuItem20", "MenuItem21", "MenuItem4", "MenuItem5"}));
        QCOMPARE(names("MenuItem6"), (QStringList{"MenuItem24", "MenuItem25", "MenuItem26", "MenuItem8", "MenuItem9",
                                                  "MenuItem10", "MenuItem11"}));
        QCOMPARE(names("MenuItem11"), (QStringList{"MenuItem12", "MenuItem13"}));
        QCOMPARE(names("MenuItem7"), (QStringList{"MenuItem14"}));
        for (const char* separator : {"MenuItem4", "MenuItem10", "MenuItem23", "MenuItem26"}) {
            QVERIFY(child<QAction>(separator)->isSeparator());
            // A separator with a text is drawn as a heading.
            QVERIFY(child<QAction>(separator)->text().isEmpty());
        }
        // Menus draw their pictures 18 pixels wide, so that none is scaled down.
        for (const char* menu : {"MenuItem1", "MenuItem6", "MenuItem11", "MenuItem7"})
            QCOMPARE(child<QMenu>(menu)->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, child<QMenu>(menu)),
                     18);
        QCOMPARE(child<QMenu>("MenuItem11")->title(), QStringLiteral("Надривник"));
        QVERIFY(!child<QMenu>("MenuItem11")->icon().isNull());
        // The window icon has just one size, 48 x 48.
        QCOMPARE(m_form->windowIcon().availableSizes(), QList<QSize>{QSize(48, 48)});
    }

    // Each row gives the typed text, the ratio the editor has afterwards, and whether the
    // bad-ratio message was shown. A refused text leaves the start-up 3:4.
    void applyRatio_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ratioAfter");
        QTest::addColumn<bool>("complains");
        QTest::newRow("same ratio") << "3:4"
                                    << "3:4" << false;
        QTest::newRow("new ratio") << "16:9"
                                   << "16:9" << false;
        // Leading zeros are accepted and the text is kept as typed, not rewritten to 3:4.
        QTest::newRow("leading zeros") << "003:004"
                                       << "003:004" << false;
        // Nothing is trimmed: spaces anywhere make the text refused.
        QTest::newRow("spaces around colon") << "3 : 4"
                                             << "3:4" << true;
        QTest::newRow("leading space") << " 3:4"
                                       << "3:4" << true;
        QTest::newRow("slash") << "3/4"
                               << "3:4" << true;
        QTest::newRow("colon at end") << "3:"
                                      << "3:4" << true;
        QTest::newRow("colon alone") << ":"
                                     << "3:4" << true;
        QTest::newRow("empty") << ""
                               << "3:4" << true;
        QTest::newRow("two colons") << "3:4:5"
                                    << "3:4" << true;
        // Only digits are taken on either side, so a sign is refused.
        QTest::newRow("sign") << "-3:4"
                              << "3:4" << true;
        // 99999999999 is above 2147483647, the largest 32-bit int, so the value is refused rather
        // than wrapped round.
        QTest::newRow("beyond 32 bits") << "3:99999999999"
                                        << "3:4" << true;
    }
    // Types into Edit1 and clicks Button5 (apply). It checks the resulting ratio and that a
    // refusal goes through showMessage, never the error box.
    void applyRatio()
    {
        QFETCH(QString, typed);
        QFETCH(QString, ratioAfter);
        QFETCH(bool, complains);
        // The lock stays off: the command works while Edit1 is disabled.
        edit1()->setText(typed);
        // The click works with Edit1 disabled because only the button's handler reads the field's
        // text.
        QTest::mouseClick(child<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(fa()->aspectRatio(), ratioAfter);
        // One click gives at most one message. A second message, or one for an accepted text,
        // fails the comparison.
        QCOMPARE(m_dialogs->messages, complains ? QList<QString>{texts::badRatio()} : QList<QString>{});
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Pins the bad-ratio message character for character, including the two spaces before the
    // bracket.
    void badRatioMessageText()
    {
        QCOMPARE(texts::badRatio(), QString::fromUtf8("Неприпустимі значення розміру  ( Приклад : \"3:4\" )"));
    }

    // Turning the lock on replaces the user's frame with the default one, a locked editor's frame.
    // Turning it off leaves the frame as it is. Edit1 and Button6 follow the lock.
    void lock()
    {
        auto* box = child<QCheckBox>("CheckBox1");
        auto* button6 = child<QPushButton>("Button6");
        holdPicture(40, 30);
        CropEditorCore& core = fa()->core();
        // After setBitmap the frame is the editor's default for the picture. A user frame is then
        // built from it.
        const Rect defaultFrame = core.cropArea();
        // A default frame with zero width would make the comparisons below meaningless, so it must
        // have some width.
        QVERIFY(defaultFrame.left != defaultFrame.right);
        // The user frame is 4 x 6 display pixels, one pixel in from the default frame's top-left,
        // so it cannot equal any default frame.
        const Rect userFrame{defaultFrame.left + 1, defaultFrame.top + 1, defaultFrame.left + 5, defaultFrame.top + 7};

        core.setCropArea(userFrame);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QVERIFY(fa()->keepAspectRatio());
        QVERIFY(edit1()->isEnabled());
        QVERIFY(button6->isEnabled());
        // Locking while a picture is held puts the default frame in place of the user's: the
        // frame a locked editor makes for a new picture.
        CropEditor locked;
        // A second editor at the same display size, locked before it gets the same picture, yields
        // the frame that locking is expected to produce.
        locked.core().resize(fa()->width(), fa()->height());
        locked.setKeepAspectRatio(true);
        locked.setBitmap(*picture(40, 30));
        // Without this guard, a locked default that happened to equal the user frame would let the
        // next check pass with no frame replaced.
        QVERIFY(locked.core().cropArea() != userFrame);
        QCOMPARE(core.cropArea(), locked.core().cropArea());

        core.setCropArea(userFrame);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        QVERIFY(!fa()->keepAspectRatio());
        QVERIFY(!edit1()->isEnabled());
        QVERIFY(!button6->isEnabled());
        // Unlocking leaves the frame the user set just before; only locking resets it.
        QCOMPARE(core.cropArea(), userFrame);
    }

    // Each size is expected as its lowest terms. 1024 x 768 divided by 256 gives 4:3, 1920 x 1080
    // divided by 120 gives 16:9, 50 x 50 gives 1:1, and 7 x 5 stays as it is.
    void takeRatio_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1024x768") << 1024 << 768 << "4:3";
        QTest::newRow("1920x1080") << 1920 << 1080 << "16:9";
        QTest::newRow("square") << 50 << 50 << "1:1";
        QTest::newRow("coprime") << 7 << 5 << "7:5";
    }
    // Ctrl+Alt+H writes the picture's ratio into Edit1 only. The editor keeps 3:4 until the ratio
    // is applied.
    void takeRatio()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, expected);
        holdPicture(width, height);
        // Ctrl+Alt+H works while Edit1 and Button6 are disabled, and only fills in the text.
        press(QKeySequence("Ctrl+Alt+H"));
        QCOMPARE(edit1()->text(), expected);
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("3:4"));
    }

    // Both rows mean no picture for the command: an empty editor, or one given only transparent
    // pixels, which the editor treats as empty.
    void takeRatioWithoutPictureChangesNothing_data()
    {
        QTest::addColumn<bool>("transparentPicture");
        QTest::newRow("no picture") << false;
        QTest::newRow("fully transparent picture") << true;
    }
    // With nothing held, Ctrl+Alt+H must leave the user's typed "5:7" alone instead of clearing it
    // or writing a ratio.
    void takeRatioWithoutPictureChangesNothing()
    {
        QFETCH(bool, transparentPicture);
        if (transparentPicture)
            fa()->setBitmap(ScreenBitmap(64, 48));
        edit1()->setText(QStringLiteral("5:7"));
        press(QKeySequence("Ctrl+Alt+H"));
        QCOMPARE(edit1()->text(), QStringLiteral("5:7"));
    }

    // Both Enter keys with Ctrl+Alt apply the field's text. The keypad row carries KeypadModifier
    // as a real keypad key does.
    void applyShortcutsWorkWhileEditIsDisabled_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Alt+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::AltModifier);
        QTest::newRow("Ctrl+Alt+keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    }
    // Applies by keys with the lock off, so Edit1 is disabled and cannot have focus; the window's
    // shortcut alone must do it.
    void applyShortcutsWorkWhileEditIsDisabled()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(!edit1()->isEnabled());
        edit1()->setText(QStringLiteral("16:9"));
        // The key goes to the window, not to Edit1, so it is the action's shortcut that has to
        // match.
        QTest::keyClick(m_form.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("16:9"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // Each turn, by button and by shortcut: a 3 x 2 picture becomes 2 x 3 with the pixels
    // where the direction puts them.
    void turns_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("clockwise");
        // An empty button name makes the test use the key sequence instead of a click.
        QTest::newRow("Button3") << "Button3" << QKeySequence() << true;
        QTest::newRow("Ctrl+Right") << "" << QKeySequence("Ctrl+Right") << true;
        QTest::newRow("Button2") << "Button2" << QKeySequence() << false;
        QTest::newRow("Ctrl+Left") << "" << QKeySequence("Ctrl+Left") << false;
    }
    void turns()
    {
        QFETCH(QString, button);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, clockwise);
        // The source is kept alive so its pixels can be compared after the editor has turned its
        // own bitmap.
        const auto original = picture(3, 2);
        fa()->setBitmap(*original);
        if (button.isEmpty())
            press(keys);
        else
            QTest::mouseClick(m_form->findChild<QPushButton*>(button), Qt::LeftButton);
        const CustomBitmap& turned = fa()->bitmap();
        // A 3 x 2 picture turned either way is 2 x 3.
        QCOMPARE(turned.width(), 2);
        QCOMPARE(turned.height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) {
                // Clockwise: new (x, y) comes from old (y, h - 1 - x); the other way from (w - 1 - y, x).
                const Pixel expected = clockwise ? original->getPixel(y, 1 - x) : original->getPixel(2 - y, x);
                QCOMPARE(turned.getPixel(x, y), expected);
            }
    }

    // Open, turn, save: the file holds the opened picture, whole, turned as the user turned
    // it, whatever the frame shows. A picture of fully transparent pixels leaves the editor
    // empty: it does not turn, and Save writes a transparent picture of the same size.
    void openTurnSave_data()
    {
        // Each row says whether the picture is fully transparent, and the turns to make, in order.
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QList<int>>("turns"); // +1 right, -1 left
        QTest::newRow("no turn") << false << QList<int>{};
        QTest::newRow("right") << false << QList<int>{1};
        QTest::newRow("left") << false << QList<int>{-1};
        QTest::newRow("right, right, left") << false << QList<int>{1, 1, -1};
        QTest::newRow("transparent, right") << true << QList<int>{1};
    }
    void openTurnSave()
    {
        QFETCH(bool, transparent);
        QFETCH(QList<int>, turns);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Written by Qt's own writer, read by ours.
        QImage image(5, 3, QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                image.setPixel(x, y, qRgba(40 * x, 80 * y, 123, transparent ? 0 : 255));
        const QString input = dir.filePath(QStringLiteral("in.png"));
        // Qt's PNG writer produces the file, so the program's own reader is tested on a file it
        // did not write.
        QVERIFY(image.save(input));
        // One queued answer: take() pops it on the first open dialog. A second dialog would get an
        // empty list and answer Cancel.
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        QCOMPARE(m_dialogs->openCalls, 1);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        // A picture of only transparent pixels counts as no picture, so the editor stays empty.
        QCOMPARE(fa()->isEmpty(), transparent);
        if (transparent) {
            // An empty editor shows only its background: no picture, shade or frame. The
            // screen is presented opaquely, so only the colours count.
            const CustomBitmap& screen = fa()->core().virtualScreen();
            const CustomBitmap& background = fa()->core().background();
            QCOMPARE(screen.width(), background.width());
            QCOMPARE(screen.height(), background.height());
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) {
                    // Only red, green and blue are compared, so any alpha the screen carries does
                    // not matter.
                    const Pixel shown = screen.getPixel(x, y), behind = background.getPixel(x, y);
                    if (shown.red != behind.red || shown.green != behind.green || shown.blue != behind.blue)
                        QFAIL(qPrintable(QStringLiteral("pixel %1, %2 is not the background's").arg(x).arg(y)));
                }
        }

        // Angles add up in the same order as the key presses. Right, right, left gives 90 + 90 -
        // 90 = 90 degrees.
        int degrees = 0;
        for (int turn : turns) {
            press(QKeySequence(turn > 0 ? "Ctrl+Right" : "Ctrl+Left"));
            // An editor without a picture (all pixels transparent) does not turn.
            if (!transparent)
                degrees += 90 * turn;
        }
        const QString output = dir.filePath(QStringLiteral("out.png"));
        m_dialogs->saveAnswers = {output};
        press(QKeySequence("Ctrl+S"));
        QCOMPARE(m_dialogs->saveCalls, 1);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        // Converting to ARGB32 gives the read file the same pixel format as the source before the
        // comparison.
        const QImage saved = QImage(output).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!saved.isNull());
        // QTransform::rotate with a positive angle turns clockwise on screen, because y points
        // down. Multiples of 90 rotate exactly with no resampling.
        QImage expected = image.transformed(QTransform().rotate(degrees));
        if (transparent)
            expected.fill(0); // fully transparent pixels are read as all zeros
        QCOMPARE(saved, expected);
    }

    // An empty answer from the open dialog is Cancel, because FakeDialogs::take turns an empty
    // string into nullopt. The held picture, frame and ratio must all stay.
    void cancelledOpenChangesNothing()
    {
        holdPicture(4, 6);
        // setAspectRatio on the editor sets the ratio directly, without Edit1 or Button5.
        fa()->setAspectRatio(QStringLiteral("16:9"));
        const Rect frame = fa()->core().cropArea();
        m_dialogs->openAnswers = {QString()};
        QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
        // The dialog was asked exactly once, so the command did reach it before the cancel.
        QCOMPARE(m_dialogs->openCalls, 1);
        QCOMPARE(fa()->bitmap().width(), 4);
        QCOMPARE(fa()->bitmap().height(), 6);
        QCOMPARE(fa()->core().cropArea(), frame);
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("16:9"));
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // Ordinary failures (a file that is no picture or is not there, an extension no writer
    // serves, a folder that is not there) get the plain box with the engine's message below:
    // the program carries on, and the picture stays held with its turns still unsaved.
    void ordinaryFailuresGetThePlainBox_data()
    {
        // Each row gives the command, the file name the dialog answers (relative to a fresh
        // folder), whether the button or the keys start it, and the exact engine reason when one
        // is pinned.
        QTest::addColumn<QString>("command"); // open, save, crop (Save cropped) or beside
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("reason"); // "" where any engine message will do
        // The file exists but holds plain text, so reading it fails on its content, not on its
        // name.
        QTest::newRow("open a text file named .jpg") << "open"
                                                     << "notes.jpg" << true << "";
        QTest::newRow("open no picture, shortcut") << "open"
                                                   << "junk.png" << false << "";
        QTest::newRow("open a missing file") << "open"
                                             << "missing.bmp" << true << "";
        // The reason is pinned in full, which also pins the "\n\n" separator built below.
        QTest::newRow("save to an extension no writer serves")
            << "save"
            << "turned.avif" << false << "No picture format writes files with the extension \".avif\"";
        QTest::newRow("save into a missing folder") << "save"
                                                    << "no/such/folder/out.png" << true << "";
        QTest::newRow("save cropped to an extension no writer serves")
            << "crop"
            << "part.gif" << false << "No picture format writes files with the extension \".gif\"";
        QTest::newRow("save cropped into a missing folder") << "crop"
                                                            << "no/part.png" << true << "";
        QTest::newRow("save beside a picture whose folder is gone") << "beside"
                                                                    << "pictures/in-crop.png" << false << "";
    }
    void ordinaryFailuresGetThePlainBox()
    {
        QFETCH(QString, command);
        QFETCH(QString, fileName);
        QFETCH(bool, byButton);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // Two non-picture files are written so that the open rows have real files that fail to
        // read.
        for (const char* name : {"junk.png", "notes.jpg"}) {
            QFile junk(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("this is no picture");
        }
        // The held picture lives in its own subfolder, so the beside row can remove that folder
        // without touching anything else.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
        const QString input = dir.filePath(QStringLiteral("pictures/in.png"));
        // saveToFile is the program's own writer. A 5 x 3 picture becomes 3 x 5 after the turn
        // below, and that turn is what makes the picture unsaved.
        saveToFile(*picture(5, 3), QFile::encodeName(input).toStdString());
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        press(QKeySequence("Ctrl+Right"));
        QCOMPARE(fa()->bitmap().width(), 3);
        const Rect frame = fa()->core().cropArea();
        // The label's text is kept so it can be shown to be unchanged after the failure.
        const QString labelBefore = child<QLabel>("Label1")->text();
        // With the folder gone, Ctrl+Alt+S has nowhere to write pictures/in-crop.png. The picture
        // is still held in memory.
        if (command == QLatin1String("beside"))
            QVERIFY(QDir(dir.filePath(QStringLiteral("pictures"))).removeRecursively());

        const QString target = dir.filePath(fileName);
        // Open and its keys are the default. The beside row runs only by keys, so its default
        // button is never clicked.
        const char* button = "Button1";
        QKeySequence keys("Ctrl+O");
        if (command == QLatin1String("open")) {
            m_dialogs->openAnswers = {target};
        } else if (command == QLatin1String("save")) {
            m_dialogs->saveAnswers = {target};
            button = "Button4";
            keys = QKeySequence("Ctrl+S");
        } else if (command == QLatin1String("crop")) {
            m_dialogs->saveCroppedAnswers = {target};
            button = "Button7";
            keys = QKeySequence("Ctrl+Shift+S");
        } else {
            keys = QKeySequence("Ctrl+Alt+S");
        }
        if (byButton)
            QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
        else
            press(keys);

        // Ordinary failures go to the plain box, recorded in failures, and never to the error box,
        // recorded in errors.
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(m_dialogs->failures.size(), 1);
        const QString text = m_dialogs->failures.first();
        // Only the file name, not its folder, goes into the heading, through QFileInfo::fileName.
        // A blank line separates it from the engine's message.
        const QString head = (command == QLatin1String("open") ? texts::cannotOpen(QFileInfo(target).fileName())
                                                               : texts::cannotSave(QFileInfo(target).fileName())) +
                             QStringLiteral("\n\n");
        // The text must have something after the heading: an empty reason fails here even in rows
        // that accept any reason.
        QVERIFY2(text.startsWith(head) && text.size() > head.size(), qPrintable(text));
        if (!reason.isEmpty())
            QCOMPARE(text, head + reason);
        QVERIFY(!text.contains(QStringLiteral("kill")));
        // Nothing held changed, nothing was written, nothing said it was.
        QCOMPARE(fa()->bitmap().width(), 3);
        QCOMPARE(fa()->bitmap().height(), 5);
        QCOMPARE(fa()->core().cropArea(), frame);
        QCOMPARE(child<QLabel>("Label1")->text(), labelBefore);
        // Failed saves write nothing, not even an empty or partial file.
        if (command != QLatin1String("open"))
            QVERIFY(!QFile::exists(target));
        // No save created the missing "no" folder on its way.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("no"))));
        QVERIFY(m_form->isVisible());
        // The turn is still unsaved: closing asks.
        m_dialogs->saveChangesAnswer = Dialogs::SaveChanges::Discard;
        m_form->close();
        QCOMPARE(m_dialogs->saveChangesQuestions, 1);
    }

    // A fault nobody expected still gets the error box; its Cancel asks about unsaved turns
    // first, and ends the program only when the answer lets it.
    void errorBoxCancelAsksFirst_data()
    {
        // Each row gives whether the picture was turned, the answer to the unsaved-changes
        // question, the save dialog's answer, whether the question was asked, and whether the
        // program ended.
        QTest::addColumn<bool>("turned");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAs"); // the save dialog's answer after Зберегти
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("ended");
        const int save = int(Dialogs::SaveChanges::Save), discard = int(Dialogs::SaveChanges::Discard),
                  cancel = int(Dialogs::SaveChanges::Cancel);
        // With nothing unsaved, the error box's Cancel ends the program without asking.
        QTest::newRow("nothing unsaved: ends") << false << cancel << "" << false << true;
        QTest::newRow("turned, Скасувати: runs on") << true << cancel << "" << true << false;
        QTest::newRow("turned, Не зберігати: ends") << true << discard << "" << true << true;
        QTest::newRow("turned, Зберегти: saves, ends") << true << save << "out.png" << true << true;
        // Save chosen but its dialog cancelled: nothing is written, and the program keeps running.
        QTest::newRow("turned, save cancelled: runs on") << true << save << "" << true << false;
        // Save to an extension no writer serves: the failure is shown in the plain box, and the
        // program keeps running.
        QTest::newRow("turned, save fails: runs on") << true << save << "out.avif" << true << false;
    }
    void errorBoxCancelAsksFirst()
    {
        QFETCH(bool, turned);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, asked);
        QFETCH(bool, ended);
        // The running application object is an Application, which owns the hooks set below.
        auto* app = static_cast<Application*>(qApp);
        int terminated = 0;
        // Termination is replaced by a counter, so the test process survives an "end" and can
        // check how many there were.
        app->setTerminate([&terminated] { ++terminated; });
        // Before ending, the application asks the window, whose mayEnd runs the unsaved-changes
        // question.
        app->setBeforeEnd([this] { return m_form->mayEnd(); });
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.png"));
        saveToFile(*picture(5, 3), QFile::encodeName(input).toStdString());
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        if (turned)
            press(QKeySequence("Ctrl+Right"));
        // false is the error box's Cancel, as FakeDialogs documents errorAnswer.
        m_dialogs->errorAnswer = false; // Cancel in the error box
        m_dialogs->saveChangesAnswer = Dialogs::SaveChanges(answer);
        // An empty name queues Cancel for the save dialog, because take() maps an empty string to
        // nullopt.
        m_dialogs->saveAnswers = {saveAs.isEmpty() ? QString() : dir.filePath(saveAs)};

        Faulty faulty;
        QPushButton trigger(QStringLiteral("fault"));
        // guarded wraps Faulty::raise, so the exception it throws ends up in the error box instead
        // of leaving the slot.
        QObject::connect(&trigger, &QPushButton::clicked, &faulty, guarded(&faulty, &Faulty::raise));
        // click() emits clicked synchronously, so everything below has already happened when the
        // checks run.
        trigger.click();

        // The error box text is built from the exception's message, and there is exactly one box.
        QCOMPARE(m_dialogs->errors, QList<QString>{errorBoxText(QStringLiteral("no such index"))});
        QCOMPARE(m_dialogs->saveChangesTexts, asked ? QStringList{texts::unsavedChangesQuestion()} : QStringList{});
        // The counter is 1 where the program would have ended and 0 where it runs on.
        QCOMPARE(terminated, ended ? 1 : 0);
        QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("out.png"))), saveAs == QLatin1String("out.png"));
        QCOMPARE(m_dialogs->failures.size(), saveAs == QLatin1String("out.avif") ? 1 : 0);
        // Running on, the window and its turned picture are there as they were.
        QVERIFY(m_form->isVisible());
        // A turned 5 x 3 picture is 3 wide. Running on must not have dropped or reloaded it.
        QCOMPARE(fa()->bitmap().width(), turned ? 3 : 5);
        // The hooks are restored before the next test. The terminate hook is reset to one that
        // leaves the process at once with a failure status.
        app->setBeforeEnd({});
        app->setTerminate([] { std::_Exit(EXIT_FAILURE); });
    }

    // The caret in Edit1 does not take the menu's keys: every shortcut runs its command.
    void shortcutsWhileEditHasFocus_data()
    {
        // Each row gives a key sequence and the one effect it should have. Every other effect
        // checked below must be absent.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("effect");
        QTest::newRow("Ctrl+Left") << QKeySequence("Ctrl+Left") << "turned";
        QTest::newRow("Ctrl+Right") << QKeySequence("Ctrl+Right") << "turned";
        QTest::newRow("Ctrl+Alt+Return") << QKeySequence("Ctrl+Alt+Return") << "applied";
        QTest::newRow("Ctrl+Alt+H") << QKeySequence("Ctrl+Alt+H") << "taken";
        QTest::newRow("Ctrl+O") << QKeySequence("Ctrl+O") << "open asked";
        QTest::newRow("Ctrl+S") << QKeySequence("Ctrl+S") << "save asked";
        QTest::newRow("Ctrl+Shift+S") << QKeySequence("Ctrl+Shift+S") << "save cropped asked";
        QTest::newRow("F1") << QKeySequence("F1") << "about shown";
        QTest::newRow("Esc") << QKeySequence("Esc") << "closed";
    }
    void shortcutsWhileEditHasFocus()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, effect);
        // The lock is switched on first, because only then is Edit1 enabled and able to take
        // focus.
        QTest::mouseClick(child<QCheckBox>("CheckBox1"), Qt::LeftButton);
        QVERIFY(edit1()->isEnabled());
        holdPicture(30, 20);
        edit1()->setText(QStringLiteral("16:9"));
        edit1()->setFocus();
        QVERIFY(edit1()->hasFocus());
        // The keys go to the focused line edit itself. QLineEdit would normally keep keys such as
        // Ctrl+Left and Ctrl+Right for moving the caret by word, and here the menu's command must
        // win.
        QTest::keySequence(edit1(), keys);
        QCoreApplication::processEvents();
        // A 30 x 20 picture turned either way is 20 wide. Every other row must leave it at 30.
        QCOMPARE(fa()->bitmap().width(), effect == QLatin1String("turned") ? 20 : 30);
        QCOMPARE(fa()->aspectRatio(),
                 effect == QLatin1String("applied") ? QStringLiteral("16:9") : QStringLiteral("3:4"));
        // Ctrl+Alt+H writes 30:20 in lowest terms, 3:2. Every other row keeps the typed "16:9".
        QCOMPARE(edit1()->text(), effect == QLatin1String("taken") ? QStringLiteral("3:2") : QStringLiteral("16:9"));
        QCOMPARE(m_dialogs->openCalls, effect == QLatin1String("open asked") ? 1 : 0);
        QCOMPARE(m_dialogs->saveCalls, effect == QLatin1String("save asked") ? 1 : 0);
        QCOMPARE(m_dialogs->saveCroppedCalls, effect == QLatin1String("save cropped asked") ? 1 : 0);
        QCOMPARE(m_about->isVisible(), effect == QLatin1String("about shown"));
        // Only Esc closes the window.
        QCOMPARE(m_form->isVisible(), effect != QLatin1String("closed"));
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    // Keys that are no menu shortcut still edit the text.
    void editKeysStillEdit()
    {
        // The lock is switched on so Edit1 is enabled and can take the editing keys.
        QTest::mouseClick(child<QCheckBox>("CheckBox1"), Qt::LeftButton);
        edit1()->setText(QStringLiteral("16:9"));
        edit1()->setFocus();
        QTest::keyClick(edit1(), Qt::Key_End);
        // End then Backspace removes the last character: "16:9" becomes "16:".
        QTest::keyClick(edit1(), Qt::Key_Backspace);
        QCOMPARE(edit1()->text(), QStringLiteral("16:"));
        // Ctrl+A selects all the text, so the typed "2:3" replaces it.
        QTest::keyClick(edit1(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit1(), QStringLiteral("2:3"));
        QCOMPARE(edit1()->text(), QStringLiteral("2:3"));
        QTest::keyClick(edit1(), Qt::Key_Home);
        // Home then Delete removes the first character: "2:3" becomes ":3".
        QTest::keyClick(edit1(), Qt::Key_Delete);
        QCOMPARE(edit1()->text(), QStringLiteral(":3"));
    }

    // Before any picture is opened there is nothing to save: Save is disabled, its keys
    // do nothing, and a file already there stays as it was.
    void saveIsDisabledBeforeAnyOpen_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Ctrl+S") << false;
        QTest::newRow("button") << true;
    }
    void saveIsDisabledBeforeAnyOpen()
    {
        QFETCH(bool, byButton);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file holds bytes that are no picture. Any write over it would change "precious" and
        // fail the check below.
        const QString existing = dir.filePath(QStringLiteral("keep.png"));
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        // A bitmap of width 0 means no picture has been held since start-up.
        QCOMPARE(fa()->bitmap().width(), 0);
        QVERIFY(!child<QPushButton>("Button4")->isEnabled());
        QVERIFY(!child<QAction>("MenuItem3")->isEnabled());
        // The answer is queued but must never be taken, because the dialog must not open.
        m_dialogs->saveAnswers = {existing};
        if (byButton)
            QTest::mouseClick(child<QPushButton>("Button4"), Qt::LeftButton);
        else
            press(QKeySequence("Ctrl+S"));
        // A disabled action and button do not run the handler, so the save dialog was never asked.
        QCOMPARE(m_dialogs->saveCalls, 0);
        QVERIFY(m_dialogs->errors.isEmpty());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious"));
        file.close();
        // The folder still holds exactly the one file; nothing else was written beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.png"});

        // A picture, even a fully transparent one, can be saved.
        fa()->setBitmap(ScreenBitmap(3, 2));
        QVERIFY(child<QPushButton>("Button4")->isEnabled());
        QVERIFY(child<QAction>("MenuItem3")->isEnabled());
        // Cancel in the dialog, so reaching it is all this step checks.
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        QCOMPARE(m_dialogs->saveCalls, 1);
    }

    // Closing asks first when the picture was turned since it was opened or last saved;
    // without such turns it closes at once. A cancelled or failed save keeps the window.
    void closingWithUnsavedTurns_data()
    {
        // history is a space-separated list of open, turn and save steps.
        QTest::addColumn<QString>("history"); // what happened before closing
        QTest::addColumn<QString>("how");     // Esc, exit (the menu item) or close (the window's button)
        QTest::addColumn<int>("answer");      // to the question
        QTest::addColumn<QString>("saveAs");  // the save dialog's answer, "" for Cancel
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        const int save = int(Dialogs::SaveChanges::Save), discard = int(Dialogs::SaveChanges::Discard),
                  cancel = int(Dialogs::SaveChanges::Cancel);
        // Just opened: nothing unsaved, so Esc closes without asking.
        QTest::newRow("opened, Esc") << "open"
                                     << "Esc" << cancel << "" << false << true << false;
        QTest::newRow("opened and saved, exit") << "open save"
                                                << "exit" << cancel << "" << false << true << false;
        QTest::newRow("turned, Discard") << "open turn"
                                         << "Esc" << discard << "" << true << true << false;
        QTest::newRow("turned, Cancel") << "open turn"
                                        << "exit" << cancel << "" << true << false << false;
        QTest::newRow("turned, Save") << "open turn"
                                      << "close" << save << "out.png" << true << true << true;
        QTest::newRow("turned, Save cancelled") << "open turn"
                                                << "Esc" << save << "" << true << false << false;
        // The folder "no/such" does not exist, so the save fails and the window stays.
        QTest::newRow("turned, Save fails") << "open turn"
                                            << "exit" << save << "no/such/out.png" << true << false << false;
        QTest::newRow("turned, then saved") << "open turn save"
                                            << "Esc" << cancel << "" << false << true << false;
        // A turn after a save makes the picture unsaved again.
        QTest::newRow("saved, then turned") << "open save turn"
                                            << "Esc" << cancel << "" << true << false << false;
        // Opening the file again replaces the turned picture, so nothing is unsaved.
        QTest::newRow("turned, opened anew") << "open turn open"
                                             << "close" << cancel << "" << false << true << false;
        // With no picture held the turn does nothing, so there is nothing to ask about.
        QTest::newRow("turned without a picture") << "turn"
                                                  << "Esc" << cancel << "" << false << true << false;
    }
    void closingWithUnsavedTurns()
    {
        QFETCH(QString, history);
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(QStringLiteral("in.png"));
        saveToFile(*picture(5, 3), QFile::encodeName(input).toStdString());
        // Any step other than open or turn is taken as a save, which writes before.png. Saving
        // clears the unsaved turns.
        for (const QString& step : history.split(QLatin1Char(' '))) {
            if (step == QLatin1String("open")) {
                m_dialogs->openAnswers = {input};
                press(QKeySequence("Ctrl+O"));
            } else if (step == QLatin1String("turn")) {
                press(QKeySequence("Ctrl+Right"));
            } else {
                m_dialogs->saveAnswers = {dir.filePath(QStringLiteral("before.png"))};
                press(QKeySequence("Ctrl+S"));
            }
        }
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        // The saves in the history are counted, so only a save started by the close question is
        // measured below.
        const int savesBefore = m_dialogs->saveCalls;
        m_dialogs->saveChangesAnswer = Dialogs::SaveChanges(answer);
        // An empty saveAs queues Cancel; otherwise the name is placed in the test folder.
        m_dialogs->saveAnswers = {saveAs.isEmpty() ? QString() : dir.filePath(saveAs)};

        // The three ways of closing (Esc, the menu's exit item and close()) must all go through
        // the same question.
        if (how == QLatin1String("Esc"))
            press(QKeySequence("Esc"));
        else if (how == QLatin1String("exit"))
            child<QAction>("MenuItem5")->trigger();
        else
            m_form->close();
        // Lets a close requested during the key or action handling take effect before the checks.
        QCoreApplication::processEvents();

        QCOMPARE(m_dialogs->saveChangesQuestions, asked ? 1 : 0);
        QCOMPARE(m_form->isVisible(), !closed);
        // The save dialog opens only when the question was asked and answered Save.
        QCOMPARE(m_dialogs->saveCalls - savesBefore, answer == int(Dialogs::SaveChanges::Save) && asked ? 1 : 0);
        QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("out.png"))), saved);
        // Only the failed save is reported, in the plain box.
        QCOMPARE(m_dialogs->failures.size(), saveAs.startsWith(QLatin1String("no/")) ? 1 : 0);
        QVERIFY(m_dialogs->errors.isEmpty());
        // The program's own reader reads the file back. A 5 x 3 picture turned once is 3 x 5, so
        // the saved file holds the turned picture.
        if (saved) {
            ScreenBitmap back;
            loadFromFile(back, QFile::encodeName(dir.filePath(QStringLiteral("out.png"))).toStdString());
            QCOMPARE(back.width(), 3); // turned
            QCOMPARE(back.height(), 5);
        }
        // A close that was refused leaves the turns unsaved, so the next close asks a second time.
        // Discard then lets it go.
        if (!closed) {
            // The user stays with the turns still unsaved: closing asks again.
            m_dialogs->saveChangesAnswer = Dialogs::SaveChanges::Discard;
            m_form->close();
            QCOMPARE(m_dialogs->saveChangesQuestions, 2);
            QVERIFY(!m_form->isVisible());
        }
    }

    // Enter in the ratio field applies its text, as the apply button does; either Enter key.
    void enterInTheRatioFieldApplies_data()
    {
        // Return with no modifier, and Enter with KeypadModifier as the keypad sends it.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void enterInTheRatioFieldApplies()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The lock makes Edit1 enabled, so it can hold focus and receive Enter.
        QTest::mouseClick(child<QCheckBox>("CheckBox1"), Qt::LeftButton);
        QVERIFY(edit1()->isEnabled());
        edit1()->setFocus();
        edit1()->setText(QStringLiteral("16:9"));
        QTest::keyClick(edit1(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("16:9"));
        QVERIFY(m_dialogs->messages.isEmpty());
        // A bad ratio gets the apply command's message, once.
        edit1()->setText(QStringLiteral("16/9"));
        // A bad text by Enter shows the bad-ratio message exactly once, and the last good ratio
        // stays in place.
        QTest::keyClick(edit1(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fa()->aspectRatio(), QStringLiteral("16:9"));
        QCOMPARE(m_dialogs->messages, QList<QString>{texts::badRatio()});
    }

    // Every button says in Ukrainian what it does and which keys do the same.
    void toolTips()
    {
        const QList<QPair<const char*, QString>> expected{
            {"Button1", QStringLiteral("Відкрити зображення (Ctrl+O)")},
            {"Button4", QStringLiteral("Зберегти зображення (Ctrl+S)")},
            {"Button7", QStringLiteral("Зберегти частину в рамці (Ctrl+Shift+S)")},
            {"Button2", QStringLiteral("Повернути вліво (Ctrl+Ліворуч)")},
            {"Button3", QStringLiteral("Повернути вправо (Ctrl+Праворуч)")},
            {"Button5", QStringLiteral("Застосувати співвідношення сторін із поля (Enter у полі або Ctrl+Alt+Enter)")},
            {"Button6", QStringLiteral("Взяти співвідношення сторін із зображення (Ctrl+Alt+H)")},
        };
        // Each pinned button must have exactly this tip, keys included.
        for (const auto& [name, tip] : expected)
            QCOMPARE(child<QPushButton>(name)->toolTip(), tip);
        // Also any button added later: a tip, with keys in parentheses.
        for (QPushButton* button : m_form->findChildren<QPushButton*>())
            QVERIFY2(button->toolTip().endsWith(QLatin1Char(')')), qPrintable(button->objectName()));
        QVERIFY(!child<QCheckBox>("CheckBox1")->toolTip().isEmpty());
        QVERIFY(!edit1()->toolTip().isEmpty());
    }

    // The open dialog starts where the last picture of this run was opened, the save
    // dialog beside the held picture; both in the working directory before any open.
    void dialogsStartInTheRightFolder()
    {
        QTemporaryDir first, second, third;
        // Writes a 4 x 3 picture with the program's writer and returns its full path.
        const auto put = [](const QTemporaryDir& dir, const char* name) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            saveToFile(*picture(4, 3), QFile::encodeName(path).toStdString());
            return path;
        };
        const QString a = put(first, "a.png");
        const QString b = put(second, "b.png");
        // Before any open, both dialogs start in the process's current directory.
        const QString cwd = QDir::currentPath();

        m_dialogs->openAnswers = {QString()};
        press(QKeySequence("Ctrl+O"));
        // A picture with no file behind it leaves the save dialog in the working directory, the
        // second entry of saveFolders.
        holdPicture(4, 3); // a picture that came from no file
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        m_dialogs->openAnswers = {a};
        press(QKeySequence("Ctrl+O"));
        m_dialogs->openAnswers = {QString()};
        press(QKeySequence("Ctrl+O"));
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        // Once saved to third, the held picture is that file, so the next save starts in third.
        // The open folder stays first.
        m_dialogs->saveAnswers = {third.filePath(QStringLiteral("saved.png"))};
        press(QKeySequence("Ctrl+S"));
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        m_dialogs->openAnswers = {QString()};
        press(QKeySequence("Ctrl+O"));
        m_dialogs->openAnswers = {b};
        press(QKeySequence("Ctrl+O"));
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        // A failed open leaves the open dialog's folder where it was (second), and gives the one
        // plain-box failure.
        m_dialogs->openAnswers = {third.filePath(QStringLiteral("missing.png"))}; // fails
        press(QKeySequence("Ctrl+O"));
        m_dialogs->openAnswers = {QString()};
        press(QKeySequence("Ctrl+O"));

        // Trace of opens: cancel (cwd), a (cwd), cancel (first), cancel (first), b (first),
        // missing (second), cancel (second). Each entry is the folder the dialog started in.
        QCOMPARE(m_dialogs->openFolders,
                 (QStringList{cwd, cwd, first.path(), first.path(), first.path(), second.path(), second.path()}));
        // Trace of saves: cwd, then first twice (beside a.png), third after saving there, then
        // second after b.png was opened.
        QCOMPARE(m_dialogs->saveFolders, (QStringList{cwd, first.path(), first.path(), third.path(), second.path()}));
        QCOMPARE(m_dialogs->failures.size(), 1); // the missing file
    }

    // Every button shows its whole caption inside its fixed bounds.
    void captionsFitTheirButtons()
    {
        for (QPushButton* button : m_form->findChildren<QPushButton*>()) {
            // The style option is filled from the button with its own text, so the content
            // rectangle is the one the style uses when it paints that button.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // SE_PushButtonContents is the room inside the frame and margins. The whole caption
            // must fit it in width and in line height.
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room.width(),
                     qPrintable(button->objectName()));
            QVERIFY2(button->fontMetrics().height() <= room.height(), qPrintable(button->objectName()));
        }
    }

    // ---- Save cropped, the part's label and the frame's keys.

    QLabel* label1() const { return child<QLabel>("Label1"); }
    // Button7 is Save cropped. MenuItem15 is its menu item, with Ctrl+Shift+S.
    QPushButton* button7() const { return child<QPushButton>("Button7"); }
    QAction* menuItem15() const { return child<QAction>("MenuItem15"); }
    // The part as the core computes it, as the label should show it.
    QString partText() const
    {
        // cropRect is in picture pixels, while cropArea is in display pixels. The label shows the
        // former.
        const Rect r = fa()->core().cropRect();
        return texts::cropPart(r.width(), r.height(), r.left, r.top);
    }
    void mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton,
               Qt::MouseButtons buttons = Qt::NoButton)
    {
        // The event goes straight to the editor with local and global positions, so the window's
        // hit testing is not involved. x and y are editor coordinates, 2 more than the display's.
        QMouseEvent e(type, QPointF(x, y), fa()->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(fa(), &e);
    }

    // Save cropped follows a non-empty editor: enabled with a picture, disabled again when the
    // editor is empty.
    void saveCroppedIsEnabledOnlyWithAPicture()
    {
        QVERIFY(!button7()->isEnabled());
        QVERIFY(!menuItem15()->isEnabled());
        QVERIFY(label1()->text().isEmpty());
        holdPicture(40, 30);
        QVERIFY(button7()->isEnabled());
        QVERIFY(menuItem15()->isEnabled());
        // A fresh 40 x 30 picture's default part is the whole picture from (0, 0).
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 40 × 30 пікс., від (0, 0)"));
        // A picture of transparent pixels leaves the editor empty.
        fa()->setBitmap(ScreenBitmap(64, 48));
        QVERIFY(fa()->isEmpty());
        QVERIFY(!button7()->isEnabled());
        QVERIFY(!menuItem15()->isEnabled());
        QVERIFY(label1()->text().isEmpty());
        // Neither the shortcut nor the handler does anything visible then.
        press(QKeySequence("Ctrl+Shift+S"));
        // The handler is called directly, so it must do nothing on an empty editor even when the
        // disabled button is bypassed.
        m_form->Button7Click();
        QCOMPARE(m_dialogs->saveCroppedCalls, 0);
        QVERIFY(m_dialogs->errors.isEmpty());
    }

    // By the button and by the shortcut: the file holds the part's pixels exactly, in the
    // format of the extension; Save goes on writing the whole picture.
    void saveCroppedWritesThePart_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<QString>("extension");
        QTest::newRow("button, png") << true << "png";
        QTest::newRow("shortcut, bmp") << false << "bmp";
        QTest::newRow("shortcut, pcx") << false << "pcx";
    }
    // Worked case: a 200 x 150 picture is shown 442 x 331. Frame 100..200 x 50..183 maps to x 100
    // * 200/442 = 45.2 to 200 * 200/442 = 90.5, and y 50 * 150/331 = 22.7 to 183 * 150/331 = 82.9,
    // rounded to {45, 23, 90, 83}.
    void saveCroppedWritesThePart()
    {
        QFETCH(bool, byButton);
        QFETCH(QString, extension);
        QTemporaryDir dir;
        holdPicture(200, 150); // displayed 442 x 331
        fa()->core().setCropArea(Rect{100, 50, 200, 183});
        const Rect r = fa()->core().cropRect();
        QCOMPARE(r, (Rect{45, 23, 90, 83}));
        const QString output = dir.filePath(QStringLiteral("part.") + extension);
        m_dialogs->saveCroppedAnswers = {output};
        if (byButton)
            QTest::mouseClick(button7(), Qt::LeftButton);
        else
            press(QKeySequence("Ctrl+Shift+S"));
        // Save cropped uses its own dialog. The whole-picture save dialog is not asked.
        QCOMPARE(m_dialogs->saveCroppedCalls, 1);
        QCOMPARE(m_dialogs->saveCalls, 0);
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        ScreenBitmap saved;
        loadFromFile(saved, QFile::encodeName(output).toStdString());
        QCOMPARE(saved.width(), 45);
        // Height = 83 - 23 = 60, width = 90 - 45 = 45.
        QCOMPARE(saved.height(), 60);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 45; ++x)
                QVERIFY(saved.getPixel(x, y) == fa()->bitmap().getPixel(45 + x, 23 + y));
        // The label says what was written, then the part again.
        QCOMPARE(label1()->text(), texts::saved(QStringLiteral("part.") + extension));
        auto* notice = m_form->findChild<QTimer*>(QStringLiteral("noticeTimer"));
        QVERIFY(notice);
        // A zero interval lets the notice end at once. QTRY_VERIFY runs the event loop until the
        // timer has fired.
        notice->start(0);
        QTRY_VERIFY(!notice->isActive());
        // start(0) changed the interval. It is set back to 3000 so a later check of the timer's
        // interval holds.
        notice->setInterval(3000);
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 45 × 60 пікс., від (45, 23)"));

        // Save still writes the whole picture.
        const QString whole = dir.filePath(QStringLiteral("whole.png"));
        m_dialogs->saveAnswers = {whole};
        press(QKeySequence("Ctrl+S"));
        ScreenBitmap all;
        loadFromFile(all, QFile::encodeName(whole).toStdString());
        QCOMPARE(all.width(), 200);
        QCOMPARE(all.height(), 150);
    }

    // A cancelled Save cropped writes nothing. An extension no writer serves gives one plain-box
    // failure and no file.
    void saveCroppedCancelledOrRefused()
    {
        QTemporaryDir dir;
        holdPicture(40, 30);
        m_dialogs->saveCroppedAnswers = {QString()};
        QTest::mouseClick(button7(), Qt::LeftButton);
        QCOMPARE(m_dialogs->saveCroppedCalls, 1);
        QVERIFY(m_dialogs->errors.isEmpty());
        // The folder stays empty: the cancel wrote nothing, not even a stub.
        QVERIFY(QDir(dir.path()).isEmpty());
        // An extension no writer serves: the plain box, and no file.
        m_dialogs->saveCroppedAnswers = {dir.filePath(QStringLiteral("part.gif"))};
        // .gif is refused before any write, so the folder is still empty afterwards.
        press(QKeySequence("Ctrl+Shift+S"));
        QVERIFY(m_dialogs->errors.isEmpty());
        QCOMPARE(m_dialogs->failures.size(), 1);
        QVERIFY2(m_dialogs->failures.first().contains(QStringLiteral("No picture format writes files")),
                 qPrintable(m_dialogs->failures.first()));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Save proposes the held picture's own name in its folder, Save cropped NAME-crop.EXT
    // beside it, each in a format that is written (the rule's every format is in the
    // picture-file tests); once saved under another name, the picture is that file.
    void savesProposeNames_data()
    {
        QTest::addColumn<QString>("file");      // the picture opened
        QTest::addColumn<QStringList>("taken"); // files already beside it
        QTest::addColumn<QString>("save");
        QTest::addColumn<QString>("crop");
        QTest::newRow("JPEG") << "photo.jpg" << QStringList{} << "photo.jpg"
                              << "photo-crop.jpg";
        QTest::newRow("upper-case extension") << "IMG_1.JPG" << QStringList{} << "IMG_1.JPG"
                                              << "IMG_1-crop.JPG";
        // With -crop and -crop-2 taken, the next free number is 3.
        QTest::newRow("crop names taken")
            << "photo.jpg" << QStringList{"photo-crop.jpg", "photo-crop-2.jpg"} << "photo.jpg"
            << "photo-crop-3.jpg";
        // A picture read from a file with no extension is proposed as .png for both saves.
        QTest::newRow("no extension: read by content, written as PNG") << "scan" << QStringList{} << "scan.png"
                                                                       << "scan-crop.png";
        QTest::newRow("no extension, PNG names taken")
            << "scan" << QStringList{"scan.png", "scan-crop.png"} << "scan.png"
            << "scan-crop-2.png";
    }
    void savesProposeNames()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, taken);
        QFETCH(QString, save);
        QFETCH(QString, crop);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        // The program's writer decides the format of "scan", a name with no extension; the test
        // relies only on reading it back.
        saveToFile(*picture(40, 30), QFile::encodeName(path).toStdString());
        for (const QString& name : taken) {
            QFile other(dir.filePath(name));
            // Opening for writing creates an empty file, enough to make the name taken.
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
        m_dialogs->openAnswers = {path};
        press(QKeySequence("Ctrl+O"));
        QVERIFY2(m_dialogs->failures.isEmpty(), qPrintable(m_dialogs->failures.value(0)));
        m_dialogs->saveAnswers = {QString()};
        press(QKeySequence("Ctrl+S"));
        m_dialogs->saveCroppedAnswers = {QString()};
        press(QKeySequence("Ctrl+Shift+S"));
        // saveNames records the name each save dialog proposed. The single cancelled save proposed
        // exactly this one.
        QCOMPARE(m_dialogs->saveNames, QStringList{save});
        QCOMPARE(m_dialogs->saveCroppedNames, QStringList{crop});
        QCOMPARE(m_dialogs->saveFolders, QStringList{dir.path()});
        QCOMPARE(m_dialogs->saveCroppedFolders, QStringList{dir.path()});

        QTemporaryDir elsewhere;
        // Two answers in a row: the first Ctrl+S saves copy.bmp elsewhere, the second sees the
        // proposal and cancels.
        m_dialogs->saveAnswers = {elsewhere.filePath(QStringLiteral("copy.bmp")), QString()};
        press(QKeySequence("Ctrl+S"));
        press(QKeySequence("Ctrl+S"));
        m_dialogs->saveCroppedAnswers = {QString()};
        press(QKeySequence("Ctrl+Shift+S"));
        // After a save under another name, the held picture is that file, so both saves now
        // propose copy.bmp's name and folder.
        QCOMPARE(m_dialogs->saveNames.last(), QStringLiteral("copy.bmp"));
        QCOMPARE(m_dialogs->saveFolders.last(), elsewhere.path());
        QCOMPARE(m_dialogs->saveCroppedNames.last(), QStringLiteral("copy-crop.bmp"));
        QCOMPARE(m_dialogs->saveCroppedFolders.last(), elsewhere.path());
    }

    // Each of the three saves says in the crop label what it wrote, for three seconds, then
    // the part again; another part ends the notice at once. The title stays.
    void savesAreConfirmedInTheCropLabel()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath(QStringLiteral("in.png"));
        saveToFile(*picture(200, 150), QFile::encodeName(input).toStdString());
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        const QString part = label1()->text();
        QVERIFY(part.startsWith(QStringLiteral("Обрізка: ")));
        auto* notice = m_form->findChild<QTimer*>(QStringLiteral("noticeTimer"));
        QVERIFY(notice);
        QVERIFY(!notice->isActive());
        // The three saves: whole, cropped, and beside. in-crop.png is the beside save's name for
        // in.png.
        const QList<QPair<QKeySequence, QString>> saves{{QKeySequence("Ctrl+S"), QStringLiteral("out.png")},
                                                        {QKeySequence("Ctrl+Shift+S"), QStringLiteral("part.bmp")},
                                                        {QKeySequence("Ctrl+Alt+S"), QStringLiteral("in-crop.png")}};
        for (const auto& [keys, name] : saves) {
            m_dialogs->saveAnswers = {dir.filePath(name)};
            // Both queues get the same name each round, so whichever dialog the command asks finds
            // it.
            m_dialogs->saveCroppedAnswers = {dir.filePath(name)};
            press(keys);
            QVERIFY(QFile::exists(dir.filePath(name)));
            QCOMPARE(label1()->text(), texts::saved(name));
            // The notice goes only to the crop label; the window title never changes.
            QCOMPARE(m_form->windowTitle(), QStringLiteral("Ramkor"));
            QVERIFY(notice->isActive());
            QVERIFY(notice->isSingleShot());
            QCOMPARE(notice->interval(), 3000);
            notice->start(0); // the three seconds, gone by at once
            QTRY_VERIFY(!notice->isActive());
            // The interval is set back so the next round can again check for 3000.
            notice->setInterval(3000);
            QCOMPARE(label1()->text(), part);
        }
        m_dialogs->saveAnswers = {dir.filePath(QStringLiteral("again.png"))};
        press(QKeySequence("Ctrl+S"));
        QCOMPARE(label1()->text(), texts::saved(QStringLiteral("again.png")));
        // A turn changes the part, so the label shows the new part at once and the notice timer
        // stops.
        press(QKeySequence("Ctrl+Right"));
        QCOMPARE(label1()->text(), partText());
        // The part differs from the one before the turn, so this does not merely restore the old
        // text.
        QVERIFY(label1()->text() != part);
        QVERIFY(!notice->isActive());
    }

    // A turn can leave the frame off the display: the label says so, and the command says
    // why in the error box before it asks for a name.
    void frameOffThePictureAfterATurn()
    {
        holdPicture(800, 600);
        // Frame x 380..440 on a display 442 wide. After the turn the display is about 600 *
        // 454/800 = 340 wide, so the frame lies to the right of it.
        fa()->core().setCropArea(Rect{380, 40, 440, 120});
        press(QKeySequence("Ctrl+Right"));
        QCOMPARE(fa()->bitmap().width(), 600);
        QCOMPARE(label1()->text(), texts::cropOutside());
        // With a picture held, Save cropped stays enabled; the refusal comes only when it runs.
        QVERIFY(button7()->isEnabled());
        QTest::mouseClick(button7(), Qt::LeftButton);
        // The error box comes before any name is asked, so the cropped save dialog is never
        // opened.
        QCOMPARE(m_dialogs->saveCroppedCalls, 0);
        QCOMPARE(m_dialogs->errors,
                 QList<QString>{errorBoxText(QStringLiteral("The crop frame lies outside the picture"))});
    }

    // Open hands the read picture over without a copy: the label and Save cropped follow
    // it as they follow a copied one.
    void labelAndSaveCroppedFollowAnOpen()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(QStringLiteral("open.png"));
        // RGB32 has no alpha, so the file is opaque whatever the uninitialized colours are, and
        // the editor holds it as a picture.
        QVERIFY(QImage(80, 60, QImage::Format_RGB32).save(input));
        QVERIFY(!button7()->isEnabled());
        QVERIFY(label1()->text().isEmpty());
        m_dialogs->openAnswers = {input};
        press(QKeySequence("Ctrl+O"));
        QVERIFY2(m_dialogs->errors.isEmpty(), qPrintable(m_dialogs->errors.value(0)));
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 80 × 60 пікс., від (0, 0)"));
        QVERIFY(button7()->isEnabled());
        QVERIFY(child<QAction>("MenuItem15")->isEnabled());
    }

    void labelFollowsADragStepByStep()
    {
        // Display origin (2, 2): mouse positions below are display positions plus 2 on each axis.
        holdPicture(800, 600); // displayed 442 x 331 from (2, 2)
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 800 × 600 пікс., від (0, 0)"));
        // Draw a new frame from display (100, 50), outside the default frame's anchors.
        fa()->core().setCropArea(Rect{300, 200, 400, 300});
        // The first move without a button lets the editor see where the pointer is before the
        // press.
        mouse(QEvent::MouseMove, 102, 52);
        mouse(QEvent::MouseButtonPress, 102, 52, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, 150, 100, Qt::NoButton, Qt::LeftButton);
        QVERIFY(fa()->core().buttonHeld());
        // Pointer (150, 100) minus the (2, 2) origin gives display corner (148, 98). The frame
        // grows from (100, 50) while the button is held.
        QCOMPARE(fa()->core().cropArea(), (Rect{100, 50, 148, 98}));
        // The label follows during the drag, not only on release.
        QCOMPARE(label1()->text(), partText());
        // Pointer (202, 185) is display point (200, 183).
        mouse(QEvent::MouseMove, 202, 185, Qt::NoButton, Qt::LeftButton);
        // 100 x 800/442 = 180.99, 200 x 800/442 = 361.99, 50 x 600/331 = 90.63, 183 x 600/331 = 331.72.
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 181 × 241 пікс., від (181, 91)"));
        mouse(QEvent::MouseButtonRelease, 202, 185, Qt::LeftButton, Qt::NoButton);
        // Release keeps the last dragged frame unchanged.
        QCOMPARE(fa()->core().cropArea(), (Rect{100, 50, 200, 183}));
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 181 × 241 пікс., від (181, 91)"));
    }

    void labelFollowsTurnsRatiosAndTheLock()
    {
        holdPicture(800, 600);
        press(QKeySequence("Ctrl+Right"));
        // The whole-display frame, carried, passes the turned display (340 x 454):
        // 331 x 800/454 = 583.26.
        QCOMPARE(label1()->text(), QStringLiteral("Обрізка: 600 × 583 пікс., від (0, 0)"));
        // Locking installs a default 3:4 frame. Its pixel part has width * 4 exactly equal to
        // height * 3.
        QTest::mouseClick(child<QCheckBox>("CheckBox1"), Qt::LeftButton);
        QCOMPARE(label1()->text(), partText());
        Rect r = fa()->core().cropRect();
        QCOMPARE(r.width() * 4, r.height() * 3);
        edit1()->setText(QStringLiteral("16:9"));
        // Applying 16:9 with the lock on reshapes the frame, and the label follows.
        QTest::mouseClick(child<QPushButton>("Button5"), Qt::LeftButton);
        QCOMPARE(label1()->text(), partText());
        r = fa()->core().cropRect();
        QCOMPARE(r.width() * 9, r.height() * 16);
        press(QKeySequence("Ctrl+Left"));
        QCOMPARE(label1()->text(), partText());
        m_dialogs->openAnswers = {QString()};
        // A new 30 x 40 picture resets the part, and the label shows it.
        holdPicture(30, 40);
        QCOMPARE(label1()->text(), partText());
    }

    // The check box is offered for a picture that still is its JPEG's blocks; checked, the
    // part starts on the block grid and the label says that the save will be lossless.
    void losslessCheckBoxMovesThePartOntoTheGrid()
    {
        auto* lossless = child<QCheckBox>("LosslessCheckBox");
        // On the box itself: a check box takes clicks on its box and caption only.
        const auto click = [&] { QTest::mouseClick(lossless, Qt::LeftButton, {}, QPoint(6, lossless->height() / 2)); };
        // With no picture, and with a picture that has no JPEG source, the box stays disabled.
        QVERIFY(!lossless->isEnabled());
        holdPicture(800, 600);
        QVERIFY(!lossless->isEnabled());

        auto jpeg = picture(800, 600);
        // The JPEG source is built by hand: one byte of data, stored size 800 x 600, 16 x 16 MCU
        // blocks, no transform, and the whole picture as its region. Only these fields decide
        // whether the box is offered.
        auto file = std::make_shared<JpegFile>();
        file->bytes = std::shared_ptr<const std::uint8_t[]>(new std::uint8_t[1]{0});
        file->byteCount = 1;
        file->stored = Size{800, 600};
        file->mcu = Size{16, 16};
        auto metadata = std::make_shared<PictureMetadata>();
        metadata->jpeg = JpegSource{file, BlockTransform::none, Rect{0, 0, 800, 600}};
        jpeg->setMetadata(metadata);
        fa()->setBitmap(*jpeg);
        QVERIFY(lossless->isEnabled());
        QVERIFY(!lossless->isChecked());
        // The part becomes {181, 91, 362, 332}, as in labelFollowsADragStepByStep.
        fa()->core().setCropArea(Rect{100, 50, 200, 183});
        const Rect today = fa()->core().cropRect();
        // 181 mod 16 = 5, so the part starts off the grid and the move below can be seen.
        QVERIFY(today.left % 16 != 0);
        QCOMPARE(label1()->text(), partText());

        click();
        const Rect r = fa()->core().cropRect();
        // Left and top move down to multiples of 16, while the right edge stays.
        QCOMPARE(r.left % 16, 0);
        QCOMPARE(r.top % 16, 0);
        QCOMPARE(r.right, today.right);
        QCOMPARE(label1()->text(), texts::cropPartLossless(r.width(), r.height(), r.left, r.top));
        QVERIFY(label1()->text().endsWith(QStringLiteral(", без втрат")));

        click();
        // Unchecking gives back exactly the part from before the move.
        QCOMPARE(fa()->core().cropRect(), today);
        QCOMPARE(label1()->text(), partText());

        // The state stays for the run; a picture without a JPEG source cannot use it.
        click();
        holdPicture(800, 600);
        QVERIFY(!lossless->isEnabled());
        // A picture without a JPEG source disables the box but keeps it checked, and its label
        // shows the plain part.
        QVERIFY(lossless->isChecked());
        QCOMPARE(label1()->text(), partText());
    }

    // Clicked, the editor takes the keys: arrows move the frame, Shift by ten, Alt moves the
    // east and south anchors; Ctrl+arrows still turn.
    void keysWorkTheFrameOnceClicked()
    {
        holdPicture(800, 600);
        fa()->core().setCropArea(Rect{100, 50, 200, 183});
        QVERIFY(!fa()->hasFocus());
        // The click lands at display (150, 100), inside the frame, so focus moves to the editor
        // without changing the frame.
        QTest::mouseClick(fa(), Qt::LeftButton, {}, QPoint(152, 102));
        QVERIFY(fa()->hasFocus());
        QCOMPARE(fa()->core().cropArea(), (Rect{100, 50, 200, 183}));
        QTest::keyClick(fa(), Qt::Key_Right);
        // An arrow moves the whole frame by 1 display pixel.
        QCOMPARE(fa()->core().cropArea(), (Rect{101, 50, 201, 183}));
        QTest::keyClick(fa(), Qt::Key_Down, Qt::ShiftModifier);
        // Shift moves by 10: top 50 to 60, bottom 183 to 193.
        QCOMPARE(fa()->core().cropArea(), (Rect{101, 60, 201, 193}));
        QTest::keyClick(fa(), Qt::Key_Right, Qt::AltModifier);
        // Alt+Right moves only the right (east) edge.
        QCOMPARE(fa()->core().cropArea(), (Rect{101, 60, 202, 193}));
        QTest::keyClick(fa(), Qt::Key_Up, Qt::AltModifier);
        // Alt+Up moves only the bottom (south) edge, up by 1.
        QCOMPARE(fa()->core().cropArea(), (Rect{101, 60, 202, 192}));
        QCOMPARE(label1()->text(), partText());
        QTest::keyClick(fa(), Qt::Key_Left, Qt::ShiftModifier);
        QTest::keyClick(fa(), Qt::Key_Up);
        // Shift+Left moves x by -10 (101 to 91, 202 to 192), then Up moves y by -1 (60 to 59, 192
        // to 191).
        QCOMPARE(fa()->core().cropArea(), (Rect{91, 59, 192, 191}));
        QCOMPARE(label1()->text(), partText());
        // The menu's keys still reach the menu.
        press(QKeySequence("Ctrl+Right"));
        QCOMPARE(fa()->bitmap().width(), 600);
        QCOMPARE(label1()->text(), partText());
    }

    void keysKeepTheLock()
    {
        QTest::mouseClick(child<QCheckBox>("CheckBox1"), Qt::LeftButton);
        holdPicture(800, 600);
        // A 120 x 160 display frame, already 3:4.
        fa()->core().setCropArea(Rect{100, 50, 220, 210});
        fa()->setFocus();
        // Twelve presses alternate, starting with Alt+Down: six move the bottom down, six move the
        // right edge left.
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(fa(), i % 2 ? Qt::Key_Left : Qt::Key_Down, Qt::AltModifier);
        const Rect f = fa()->core().cropArea();
        QVERIFY(f.width() < 120);
        // In display pixels the ratio may be off by rounding, up to 4 in height * 3 versus width *
        // 4.
        QVERIFY(std::abs(f.height() * 3 - f.width() * 4) <= 4);
        const Rect r = fa()->core().cropRect();
        // In picture pixels the part is exactly 3:4.
        QCOMPARE(r.width() * 4, r.height() * 3);
        QCOMPARE(label1()->text(), partText());
    }

    void escClosesTheWindow()
    {
        // With nothing held, Esc closes at once.
        press(QKeySequence("Esc"));
        QVERIFY(!m_form->isVisible());
        QVERIFY(m_dialogs->messages.isEmpty());
        // No unsaved-changes question when nothing is held.
        QCOMPARE(m_dialogs->saveChangesQuestions, 0);
    }

    void aboutBox()
    {
        QVERIFY(!m_about->isVisible());
        press(QKeySequence("F1"));
        QVERIFY(m_about->isVisible());
        QCOMPARE(m_about->windowTitle(), QStringLiteral("Про програму"));
        // Again while it is open: it stays up.
        child<QAction>("MenuItem14")->trigger();
        QVERIFY(m_about->isVisible());
        m_about->close();
        QVERIFY(!m_about->isVisible());
        // After a close, the item opens the same box again.
        child<QAction>("MenuItem14")->trigger();
        QVERIFY(m_about->isVisible());
        // The main window stays usable: the about box is not modal.
        QVERIFY(!m_about->isModal());
        QVERIFY(m_form->isEnabled());
    }
};

// The casts to Application in init and cleanup rely on the running application object being an
// Application.
RAMKOR_APP_TEST_MAIN(Form1Test)
#include "form1_test.moc"
