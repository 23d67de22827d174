// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form1.h"
#include "editor/files/picture_files.h"
#include "editor/files/picture_prefetch.h"
#include "picture_io/picture_file.h"

#include "app/application.h"
#include "app/dialogs.h"
#include "app/file_failures.h"
#include "app/form2.h"
#include "app/progress_feedback.h"
#include "app/resources.h"
#include "app/texts.h"
#include "app/window_placement.h"
#include "ui_form1.h"

#include "raster/core/bitmap.h"
#include "raster/core/jpeg_source.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOptionButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace ramkor {

namespace {

// Menus show their pictures 18 pixels wide instead of the style's 16.
class MenuPictureStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_SmallIconSize)
            return 18;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Whether the button shows its whole caption inside its contents (its bounds less the bevel).
bool captionFits(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QFontMetrics metrics(button.font());
    return metrics.horizontalAdvance(button.text()) <= room.width() && metrics.height() <= room.height();
}

// The buttons keep their fixed bounds; a caption too wide for them is set in a smaller font,
// half a point at a time, instead of running into the bevel.
void fitCaptions(const QList<QPushButton*>& buttons)
{
    for (QPushButton* button : buttons) {
        QFont font = button->font();
        while (!captionFits(*button) && font.pointSizeF() > 6.0) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            button->setFont(font);
        }
    }
}

// The file a drag carries: the first of its URLs, when that one is a local file.
std::optional<QString> draggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

} // namespace

Form1::Form1(Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::Form1>()), m_dialogs(dialogs),
      m_ahead(std::make_unique<PicturePrefetch>(&CropEditorCore::fitDisplayRect))
{
    ensureResources();
    m_ui->setupUi(this);
    // Both Enter keys apply the ratio; the menu shows the first, under the name "Enter".
    m_ui->MenuItem12->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Return)});
    useExactPictures();
    fitCaptions(findChildren<QPushButton*>());
    // A check box sizes itself to its caption, so that no font cuts the caption off.
    m_ui->CheckBox1->resize(std::max(m_ui->CheckBox1->width(), m_ui->CheckBox1->sizeHint().width()),
                            m_ui->CheckBox1->height());
    // A form's stored position is not applied by setupUi, which only sizes the window.
    move(518, 231);
    // Fixed size: the panel's fixed 695 x 469 plus whatever height the menu bar needs.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connectCommands();
    setToolTips();
    connect(m_ui->fa, &CropEditor::pictureSet, this, &Form1::updateSaveEnabled);
    updateSaveEnabled();
    m_ui->Edit1->installEventFilter(this);
    // PageUp and PageDown stay with the text and number fields while they have the keyboard.
    for (QWidget* field : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(field) || qobject_cast<QAbstractSpinBox*>(field))
            field->installEventFilter(this);
    m_noticeTimer.setParent(this);
    m_noticeTimer.setObjectName(QStringLiteral("noticeTimer"));
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(3000);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_labelSet = false; // the part again
        showCropPart();
    });
    updateBrowseEnabled();
    // A file dropped anywhere on the window opens. Of the children only Edit1 takes drops
    // itself (text); the others pass them on to the window.
    setAcceptDrops(true);
    connect(m_ui->fa, &CropEditor::cropChanged, this, &Form1::showCropPart);
    showCropPart();
}

Form1::~Form1() = default;

// The menu's shortcuts come before the edit box's own keys: Ctrl+Left and Ctrl+Right turn
// the picture also while the caret is in Edit1, instead of moving it by a word.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride &&
        (qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) && key->modifiers() == Qt::NoModifier) {
            event->accept(); // the field gets the key; browsing does not
            return true;
        }
    }
    if (watched == m_ui->Edit1 && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // The menu items are the window's own actions; the edit box's actions stay out.
        for (const QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
            if (action->shortcuts().contains(pressed))
                return true; // not accepted: the shortcut map hands the key to the menu item
    }
    // A file dragged over the edit box opens like one dropped elsewhere; text still goes in.
    if (watched == m_ui->Edit1 && handleFileDrop(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void Form1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!handleFileDrop(event))
        event->ignore();
}

void Form1::dragMoveEvent(QDragMoveEvent* event)
{
    if (!handleFileDrop(event))
        event->ignore();
}

void Form1::dropEvent(QDropEvent* event)
{
    if (!handleFileDrop(event))
        event->ignore();
}

bool Form1::handleFileDrop(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const std::optional<QString> file = draggedFile(drop->mimeData());
    // The file stays where it is: the only action offered to the source is a copy.
    if (!file || !(drop->possibleActions() & Qt::CopyAction))
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // The source waits for the drop to finish; the file opens after, with any error box.
    if (type == QEvent::Drop)
        openPictureLater(*file);
    return true;
}

void Form1::connectCommands()
{
    const Ui::Form1& ui = *m_ui;
    connect(ui.Button1, &QPushButton::clicked, this, guarded(this, &Form1::Button1Click));
    connect(ui.MenuItem2, &QAction::triggered, this, guarded(this, &Form1::Button1Click));
    connect(ui.Button4, &QPushButton::clicked, this, guarded(this, &Form1::Button4Click));
    connect(ui.MenuItem3, &QAction::triggered, this, guarded(this, &Form1::Button4Click));
    connect(ui.Button7, &QPushButton::clicked, this, guarded(this, &Form1::Button7Click));
    connect(ui.MenuItem15, &QAction::triggered, this, guarded(this, &Form1::Button7Click));
    connect(ui.Button2, &QPushButton::clicked, this, guarded(this, &Form1::Button2Click));
    connect(ui.MenuItem8, &QAction::triggered, this, guarded(this, &Form1::Button2Click));
    connect(ui.Button3, &QPushButton::clicked, this, guarded(this, &Form1::Button3Click));
    connect(ui.MenuItem9, &QAction::triggered, this, guarded(this, &Form1::Button3Click));
    connect(ui.Button5, &QPushButton::clicked, this, guarded(this, &Form1::Button5Click));
    connect(ui.MenuItem12, &QAction::triggered, this, guarded(this, &Form1::Button5Click));
    // Enter in the ratio field applies it, as a user expects of a field with a button beside it.
    connect(ui.Edit1, &QLineEdit::returnPressed, this, guarded(this, &Form1::Button5Click));
    connect(ui.Button6, &QPushButton::clicked, this, guarded(this, &Form1::Button6Click));
    connect(ui.MenuItem13, &QAction::triggered, this, guarded(this, &Form1::Button6Click));
    connect(ui.CheckBox1, &QCheckBox::clicked, this, guarded(this, &Form1::CheckBox1Click));
    connect(ui.LosslessCheckBox, &QCheckBox::clicked, this, guarded(this, &Form1::LosslessCheckBoxClick));
    connect(ui.MenuItem5, &QAction::triggered, this, guarded(this, &Form1::MenuItem5Click));
    connect(ui.MenuItem14, &QAction::triggered, this, guarded(this, &Form1::MenuItem14Click));
    connect(ui.MenuItem20, &QAction::triggered, this, guarded(this, &Form1::MenuItem20Click));
    connect(ui.MenuItem21, &QAction::triggered, this, guarded(this, &Form1::MenuItem21Click));
    connect(ui.MenuItem22, &QAction::triggered, this, guarded(this, &Form1::MenuItem22Click));
}

void Form1::setToolTips()
{
    const Ui::Form1& ui = *m_ui;
    ui.Button1->setToolTip(texts::tips::open());
    ui.Button4->setToolTip(texts::tips::save());
    ui.Button7->setToolTip(texts::tips::saveCropped());
    ui.Button2->setToolTip(texts::tips::turnLeft());
    ui.Button3->setToolTip(texts::tips::turnRight());
    ui.Button5->setToolTip(texts::tips::applyRatio());
    ui.Button6->setToolTip(texts::tips::takeRatio());
    ui.CheckBox1->setToolTip(texts::tips::lock());
    ui.LosslessCheckBox->setToolTip(texts::tips::lossless());
    ui.Edit1->setToolTip(texts::tips::ratioField());
}

void Form1::updateSaveEnabled()
{
    const CustomBitmap& held = m_ui->fa->bitmap();
    const bool hasPicture = held.width() > 0 && held.height() > 0;
    m_ui->Button4->setEnabled(hasPicture);
    m_ui->MenuItem3->setEnabled(hasPicture);
}

QString Form1::openFolder() const
{
    return m_lastOpenedFolder.isEmpty() ? QDir::currentPath() : m_lastOpenedFolder;
}

QString Form1::pictureFolder() const
{
    if (!m_pictureFile.isEmpty())
        return QFileInfo(m_pictureFile).absolutePath();
    return m_lastSaveFolder.isEmpty() ? QDir::currentPath() : m_lastSaveFolder;
}

bool Form1::settleUnsavedTurns(const QString& question)
{
    if (!m_unsavedTurns)
        return true;
    switch (m_dialogs.askToSaveChanges(this, question)) {
    case Dialogs::SaveChanges::Discard:
        return true;
    case Dialogs::SaveChanges::Cancel:
        return false;
    case Dialogs::SaveChanges::Save:
        return savePicture();
    }
    return false;
}

bool Form1::mayEnd()
{
    return settleUnsavedTurns(texts::unsavedChangesQuestion());
}

// Closing with unsaved turns asks first; a cancelled or failed save keeps the window.
void Form1::closeEvent(QCloseEvent* event)
{
    bool close = false;
    // The error box is shown here: an error must not leave the close event accepted.
    try {
        close = mayEnd();
    } catch (...) {
        handleUncaughtError();
    }
    if (!close) {
        event->ignore();
        return;
    }
    writeSettings();
    QMainWindow::closeEvent(event);
}

void Form1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    keepOnScreen(*this);
}

void Form1::useExactPictures()
{
    const Ui::Form1& ui = *m_ui;
    const QSize normal(18, 18);
    setWindowIcon(exactIcon(QStringLiteral(":/icons/ramkor.svg"), QSize(48, 48)));
    ui.MenuItem2->setIcon(exactIcon(QStringLiteral(":/icons/open.svg"), normal));
    ui.MenuItem3->setIcon(exactIcon(QStringLiteral(":/icons/save.svg"), normal));
    ui.MenuItem15->setIcon(exactIcon(QStringLiteral(":/icons/save_crop.svg"), normal));
    ui.MenuItem22->setIcon(exactIcon(QStringLiteral(":/icons/save_beside.svg"), normal));
    ui.MenuItem20->setIcon(exactIcon(QStringLiteral(":/icons/next.svg"), normal));
    ui.MenuItem21->setIcon(exactIcon(QStringLiteral(":/icons/previous.svg"), normal));
    ui.MenuItem5->setIcon(exactIcon(QStringLiteral(":/icons/exit.svg"), normal));
    ui.MenuItem8->setIcon(exactIcon(QStringLiteral(":/icons/turn_left.svg"), normal));
    ui.MenuItem9->setIcon(exactIcon(QStringLiteral(":/icons/turn_right.svg"), normal));
    ui.MenuItem11->setIcon(exactIcon(QStringLiteral(":/icons/frame.svg"), normal));
    ui.MenuItem12->setIcon(exactIcon(QStringLiteral(":/icons/monitor.svg"), QSize(18, 16)));
    ui.MenuItem13->setIcon(exactIcon(QStringLiteral(":/icons/flask.svg"), normal));
    ui.MenuItem14->setIcon(exactIcon(QStringLiteral(":/icons/about.svg"), QSize(16, 16)));
    auto* style = new MenuPictureStyle;
    style->setParent(this);
    for (QMenu* menu : {ui.MenuItem1, ui.MenuItem6, ui.MenuItem11, ui.MenuItem7})
        menu->setStyle(style);
}

void Form1::Button1Click()
{
    const auto fileName = m_dialogs.openPictureFile(this, openFolder());
    if (!fileName)
        return;
    openPicture(*fileName);
}

bool Form1::openPicture(const QString& fileName)
{
    // What was read ahead gives way at once: the memory is for this picture.
    dropPrefetch();
    return takePicture(fileName, 1, [&] { m_ui->fa->openFile(QFile::encodeName(fileName).toStdString()); });
}

bool Form1::takePicture(const QString& fileName, int step, const std::function<void()>& read)
{
    // The editor reads the picture and takes its pixels over; a read that fails or is
    // cancelled leaves the editor untouched.
    bool opened = false;
    try {
        const QScopedValueRollback busy(m_pictureWork, true);
        opened = doFileWork(m_dialogs, this, FileDeed::Open, fileName, [&] {
            const ProgressFeedback work(this, texts::opening(QFileInfo(fileName).fileName()));
            read();
        });
    } catch (...) {
        prefetchLater();
        throw;
    }
    if (!opened) {
        prefetchLater();
        return false;
    }
    m_unsavedTurns = false;
    m_lastOpenedFolder = QFileInfo(fileName).absolutePath();
    m_pictureFile = QFileInfo(fileName).absoluteFilePath();
    pictureOpened(fileName, step);
    return true;
}

void Form1::openPictureLater(const QString& fileName)
{
    QTimer::singleShot(0, this, [this, fileName] {
        try {
            openPicture(fileName);
        } catch (...) {
            handleUncaughtError();
        }
    });
}

void Form1::Button4Click()
{
    savePicture();
}

bool Form1::savePicture()
{
    const auto fileName = m_dialogs.savePictureFile(this, pictureFolder(), proposedSaveName());
    if (!fileName)
        return false;
    const bool saved = doFileWork(m_dialogs, this, FileDeed::Save, *fileName, [&] {
        const ProgressFeedback work(this, texts::saving());
        saveToFile(m_ui->fa->bitmap(), QFile::encodeName(*fileName).toStdString());
    });
    if (!saved)
        return false;
    m_unsavedTurns = false;
    // The held picture is now that file: the next save proposes it.
    m_pictureFile = QFileInfo(*fileName).absoluteFilePath();
    m_lastSaveFolder = QFileInfo(*fileName).absolutePath();
    confirmSaved(*fileName);
    return true;
}

void Form1::Button7Click()
{
    // Like the turns: without a picture nothing happens. A frame off the picture is
    // reported before any file name is asked for.
    if (m_ui->fa->isEmpty())
        return;
    m_ui->fa->core().cropRect();
    const auto fileName = m_dialogs.saveCroppedPictureFile(this, pictureFolder(), proposedCropName());
    if (!fileName || !writeCropped(*fileName))
        return;
    m_lastSaveFolder = QFileInfo(*fileName).absolutePath();
    confirmSaved(*fileName);
}

bool Form1::writeCropped(const QString& fileName)
{
    return doFileWork(m_dialogs, this, FileDeed::Save, fileName, [&] {
        const ProgressFeedback work(this, texts::saving());
        saveCropped(m_ui->fa->core(), QFile::encodeName(fileName).toStdString());
    });
}

void Form1::confirmSaved(const QString& fileName)
{
    m_ui->Label1->setText(texts::saved(QFileInfo(fileName).fileName()));
    m_noticeTimer.start();
}

void Form1::showCropPart()
{
    const CropEditorCore& core = m_ui->fa->core();
    const bool holding = !core.empty();
    m_ui->Button7->setEnabled(holding);
    m_ui->MenuItem15->setEnabled(holding);
    m_ui->MenuItem22->setEnabled(holding && !m_heldFile.empty());
    // Offered while the held picture is still the blocks of the JPEG it was opened from.
    m_ui->LosslessCheckBox->setEnabled(holding && jpegSourceOf(core.bitmap()).has_value());
    std::optional<CropPart> part;
    if (holding) {
        part = core.cropPart();
        // Said only while the check box asks for it: unchecked, the label is as it was.
        part->lossless = part->lossless && core.losslessCrop();
    }
    // The same part keeps the label, also while it says what was saved; another ends that.
    if (m_labelSet && part == m_shownPart)
        return;
    m_noticeTimer.stop();
    m_shownPart = part;
    m_labelSet = true;
    if (!part) {
        m_ui->Label1->clear();
    } else if (!part->valid()) {
        m_ui->Label1->setText(texts::cropOutside());
    } else {
        const Rect r = part->rect;
        m_ui->Label1->setText(part->lossless ? texts::cropPartLossless(r.width(), r.height(), r.left, r.top)
                                             : texts::cropPart(r.width(), r.height(), r.left, r.top));
    }
}

void Form1::Button2Click()
{
    const ProgressFeedback work(this, texts::turning());
    dropPrefetch(); // a turn needs the memory for a second picture
    const QScopedValueRollback busy(m_pictureWork, true);
    m_ui->fa->rotateLeft();
    m_unsavedTurns = m_unsavedTurns || m_ui->fa->bitmap().width() > 0;
    prefetchLater();
}

void Form1::Button3Click()
{
    const ProgressFeedback work(this, texts::turning());
    dropPrefetch(); // a turn needs the memory for a second picture
    const QScopedValueRollback busy(m_pictureWork, true);
    m_ui->fa->rotateRight();
    m_unsavedTurns = m_unsavedTurns || m_ui->fa->bitmap().width() > 0;
    prefetchLater();
}

void Form1::Button5Click()
{
    // Whatever goes wrong, the user gets the one message; the editor keeps its ratio.
    try {
        m_ui->fa->setAspectRatio(m_ui->Edit1->text());
    } catch (...) {
        m_dialogs.showMessage(this, texts::badRatio());
    }
}

void Form1::Button6Click()
{
    if (m_ui->fa->isEmpty())
        return;
    m_ui->Edit1->setText(m_ui->fa->aspectRatioFromPicture(m_ui->fa->bitmap()));
}

void Form1::CheckBox1Click()
{
    const bool locked = m_ui->CheckBox1->isChecked();
    m_ui->fa->setKeepAspectRatio(locked);
    m_ui->Edit1->setEnabled(locked);
    m_ui->Button6->setEnabled(locked);
}

void Form1::LosslessCheckBoxClick()
{
    // The part follows at once; the state lasts while the program runs.
    m_ui->fa->core().setLosslessCrop(m_ui->LosslessCheckBox->isChecked());
}

void Form1::MenuItem5Click()
{
    close();
}

void Form1::MenuItem14Click()
{
    if (!m_aboutBox)
        return;
    m_aboutBox->show();
    m_aboutBox->raise();
    m_aboutBox->activateWindow();
}

} // namespace ramkor
