// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tools for cropping to the pixel: the fields X, Y, Ширина and Висота
// that show and take the part in picture pixels, the drop-down of ratio presets with its
// swap button, and Undo and Redo in the Edit menu. The editor core does the work; these
// handlers only read the controls and keep them in step with it.
#include "app/application.h"
#include "app/form1.h"
#include "app/progress_feedback.h"
#include "app/texts.h"
#include "editor/core/frame_ratio.h"
#include "editor/core/ratio_presets.h"
#include "ui_form1.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>

#include <array>

namespace ramkor {

namespace {

// Everything a window command changes at once is one step of the history.
class HistoryGroup {
  public:
    explicit HistoryGroup(CropEditorCore& core) : m_core(core) { m_core.beginGroup(); }
    ~HistoryGroup() { m_core.endGroup(); }
    HistoryGroup(const HistoryGroup&) = delete;
    HistoryGroup& operator=(const HistoryGroup&) = delete;

  private:
    CropEditorCore& m_core;
};

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void Form1::connectPartCommands()
{
    const Ui::Form1& ui = *m_ui;
    // The fields do not track the keyboard: a value counts once it is entered (Enter, or
    // the field left) or stepped by the arrows, the wheel, Up, Down, PageUp and PageDown.
    connect(ui.SpinEdit1, &QSpinBox::valueChanged, this, guarded(this, &Form1::SpinEdit1Change));
    connect(ui.SpinEdit2, &QSpinBox::valueChanged, this, guarded(this, &Form1::SpinEdit2Change));
    connect(ui.SpinEdit3, &QSpinBox::valueChanged, this, guarded(this, &Form1::SpinEdit3Change));
    connect(ui.SpinEdit4, &QSpinBox::valueChanged, this, guarded(this, &Form1::SpinEdit4Change));
    connect(ui.ComboBox1, &QComboBox::activated, this, guarded(this, &Form1::ComboBox1Select));
    connect(ui.Button8, &QPushButton::clicked, this, guarded(this, &Form1::Button8Click));
    connect(ui.MenuItem24, &QAction::triggered, this, guarded(this, &Form1::MenuItem24Click));
    connect(ui.MenuItem25, &QAction::triggered, this, guarded(this, &Form1::MenuItem25Click));
    // Either redo key: Ctrl+Shift+Z beside Ctrl+Z, Ctrl+Y where other programs have it.
    ui.MenuItem25->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(ui.Edit1, &QLineEdit::textChanged, this, [this] {
        if (!m_choosingPreset)
            showPresetOfField();
    });
}

void Form1::SpinEdit1Change()
{
    typePartField(PartField::x, *m_ui->SpinEdit1);
}

void Form1::SpinEdit2Change()
{
    typePartField(PartField::y, *m_ui->SpinEdit2);
}

void Form1::SpinEdit3Change()
{
    typePartField(PartField::width, *m_ui->SpinEdit3);
}

void Form1::SpinEdit4Change()
{
    typePartField(PartField::height, *m_ui->SpinEdit4);
}

void Form1::typePartField(PartField field, const QSpinBox& box)
{
    if (m_ui->fa->isEmpty())
        return;
    m_ui->fa->core().typePartField(field, box.value());
    // Also when the part stays as it was (a value past the edge, clamped back): the field
    // shows the value that holds.
    showCropPart();
}

void Form1::showPartFields(const std::optional<CropPart>& part)
{
    const Ui::Form1& ui = *m_ui;
    const CropEditorCore& core = m_ui->fa->core();
    const std::array<QSpinBox*, 4> fields{ui.SpinEdit1, ui.SpinEdit2, ui.SpinEdit3, ui.SpinEdit4};
    const std::array<PartField, 4> names{PartField::x, PartField::y, PartField::width, PartField::height};
    const bool shown = part && part->valid();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QSpinBox& field = *fields[i];
        const QSignalBlocker quiet(field); // showing a value is not typing it
        field.setEnabled(shown);
        if (!shown) {
            if (!field.suffix().isEmpty() || !field.text().isEmpty()) {
                field.setSuffix(QString());
                field.clear();
            }
            continue;
        }
        const Rect r = part->rect;
        const std::array<std::int32_t, 4> values{r.left, r.top, r.width(), r.height()};
        field.setSingleStep(core.partFieldStep(names[i]));
        if (field.suffix().isEmpty())
            field.setSuffix(m_fieldSuffix);
        // A cleared field shows nothing until it is given a value, even the one it had.
        if (field.value() != values[i] || field.text().isEmpty())
            field.setValue(values[i]);
    }
}

void Form1::fillPresets()
{
    for (const RatioPreset& preset : ratioPresets())
        m_ui->ComboBox1->addItem(fromUtf8(preset.caption));
    showPresetOfField();
}

void Form1::showPresetOfField()
{
    int index = -1;
    const auto presets = ratioPresets();
    if (!m_ui->CheckBox1->isChecked()) {
        for (std::size_t i = 0; i < presets.size(); ++i)
            if (presets[i].kind == RatioPreset::Kind::free)
                index = static_cast<int>(i);
    } else if (const auto found = presetForRatio(m_ui->Edit1->text().toStdString())) {
        index = static_cast<int>(*found);
    }
    m_ui->ComboBox1->setCurrentIndex(index);
}

void Form1::setLock(bool locked)
{
    if (m_ui->CheckBox1->isChecked() == locked)
        return;
    m_ui->CheckBox1->setChecked(locked);
    CheckBox1Click();
}

// A preset does what the user would do by hand with the ratio field, the lock and the
// apply and take buttons, in that order, and is one step of the history.
void Form1::ComboBox1Select()
{
    const int index = m_ui->ComboBox1->currentIndex();
    const auto presets = ratioPresets();
    if (index < 0 || static_cast<std::size_t>(index) >= presets.size())
        return;
    const RatioPreset& preset = presets[static_cast<std::size_t>(index)];
    {
        const QScopedValueRollback choosing(m_choosingPreset, true);
        const HistoryGroup step(m_ui->fa->core());
        switch (preset.kind) {
        case RatioPreset::Kind::free:
            setLock(false);
            break;
        case RatioPreset::Kind::picture:
            Button6Click();
            setLock(true);
            Button5Click();
            break;
        case RatioPreset::Kind::fixed:
            m_ui->Edit1->setText(fromUtf8(preset.ratio));
            setLock(true);
            Button5Click();
            break;
        }
    }
    // The chosen entry stays, also "Як у зображення" over the ratio it filled in.
    m_ui->ComboBox1->setCurrentIndex(index);
}

void Form1::Button8Click()
{
    m_ui->Edit1->setText(QString::fromStdString(swappedRatioText(m_ui->Edit1->text().toStdString())));
    Button5Click();
}

void Form1::MenuItem24Click()
{
    stepHistory(true);
}

void Form1::MenuItem25Click()
{
    stepHistory(false);
}

void Form1::stepHistory(bool back)
{
    CropEditorCore& core = m_ui->fa->core();
    if (!(back ? core.canUndo() : core.canRedo()))
        return;
    const std::string ratioBefore = core.aspectRatio();
    {
        // A step may be a turn, undone or made again: as long as a turn, and shown alike.
        const ProgressFeedback work(this, texts::turning());
        const QScopedValueRollback busy(m_pictureWork, true);
        if (back)
            core.undo();
        else
            core.redo();
    }
    showHistoryState(ratioBefore);
}

void Form1::showHistoryState(const std::string& ratioBefore)
{
    const CropEditorCore& core = m_ui->fa->core();
    const bool locked = core.keepAspectRatio();
    m_ui->CheckBox1->setChecked(locked);
    m_ui->Edit1->setEnabled(locked);
    m_ui->Button6->setEnabled(locked);
    // The field keeps what the user typed unless the step gave the editor another ratio.
    if (core.aspectRatio() != ratioBefore)
        m_ui->Edit1->setText(QString::fromStdString(core.aspectRatio()));
    showPresetOfField();
    showCropPart();
    prefetchLater();
}

void Form1::updateHistoryEnabled()
{
    const CropEditorCore& core = m_ui->fa->core();
    m_ui->MenuItem24->setEnabled(core.canUndo());
    m_ui->MenuItem25->setEnabled(core.canRedo());
}

} // namespace ramkor
