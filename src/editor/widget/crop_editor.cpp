// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/widget/crop_editor.h"
#include "editor/files/picture_files.h"

#include "editor/core/crop_editor_present.h"
#include "raster/core/errors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

namespace ramkor {

namespace {

// Maps the core's cursor kinds to Qt shapes; crDefault and any value the switch does not list fall
// through to the arrow.
Qt::CursorShape cursorShape(Cursor cursor)
{
    switch (cursor) {
    case crCross:
        return Qt::CrossCursor;
    case crSizeNESW:
        return Qt::SizeBDiagCursor;
    case crSizeNS:
        return Qt::SizeVerCursor;
    case crSizeNWSE:
        return Qt::SizeFDiagCursor;
    case crSizeWE:
        return Qt::SizeHorCursor;
    case crSizeAll:
        return Qt::SizeAllCursor;
    case crDefault:
        break;
    }
    return Qt::ArrowCursor;
}

// Packs red into the low byte, green into the second and blue into the third, and drops alpha:
// QColor(0x12, 0x34, 0x56) gives 0x563412.
Color colorValue(const QColor& c)
{
    return static_cast<Color>(c.red()) | (static_cast<Color>(c.green()) << 8) | (static_cast<Color>(c.blue()) << 16);
}

// Only the right and middle buttons are told apart; every other Qt button, extra ones included,
// reaches the core as the left one.
MouseButton buttonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// Joins the keyboard modifiers and the buttons held during the event into one set; only Control
// gives ssCtrl here, while keyPressEvent also counts Meta.
ShiftState shiftOf(const QMouseEvent& e)
{
    ShiftState s = 0;
    const Qt::KeyboardModifiers m = e.modifiers();
    if (m & Qt::ShiftModifier)
        s |= ssShift;
    if (m & Qt::AltModifier)
        s |= ssAlt;
    if (m & Qt::ControlModifier)
        s |= ssCtrl;
    const Qt::MouseButtons b = e.buttons();
    if (b & Qt::LeftButton)
        s |= ssLeft;
    if (b & Qt::RightButton)
        s |= ssRight;
    if (b & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

} // namespace

CropEditor::CropEditor(QWidget* parent) : QWidget(parent)
{
    // m_core is still null until the next line, and event() and resizeEvent() test it before using
    // it.
    QWidget::resize(CropEditorCore::defaultWidth, CropEditorCore::defaultHeight);
    m_core = std::make_unique<CropEditorCore>(this);
    // This needs the core, so it comes after the core is made.
    followDevicePixelRatio();
    // Without tracking, mouseMoveEvent would come only while a button is held, and the core would
    // not see the pointer move over the picture.
    setMouseTracking(true);
    // Qt does not clear the background first, so paintEvent must cover all of event->rect()
    // itself, which presentBitmap is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives the editor the keys; Tab never stops here.
    setFocusPolicy(Qt::ClickFocus);
    // Single shot and restarted by each key the core takes, so endKeySeries runs
    // loupeRestMilliseconds after the last such key.
    m_keyRest.setSingleShot(true);
    m_keyRest.setInterval(loupeRestMilliseconds);
    connect(&m_keyRest, &QTimer::timeout, this, &CropEditor::endKeySeries);
}

CropEditor::~CropEditor() = default;

// The properties below are read and written straight through the core.
int CropEditor::anchorSize() const
{
    return m_core->anchorSize();
}
void CropEditor::setAnchorSize(int value)
{
    m_core->setAnchorSizeFrom(value);
}
int CropEditor::borderSize() const
{
    return m_core->borderSize();
}
void CropEditor::setBorderSize(int value)
{
    m_core->setBorderSizeFrom(value);
}
QString CropEditor::aspectRatio() const
{
    return QString::fromStdString(m_core->aspectRatio());
}
void CropEditor::setAspectRatio(const QString& value)
{
    m_core->setAspectRatio(value.toStdString());
}
bool CropEditor::keepAspectRatio() const
{
    return m_core->keepAspectRatio();
}
void CropEditor::setKeepAspectRatio(bool value)
{
    m_core->setKeepAspectRatio(value);
}
int CropEditor::minHeight() const
{
    return m_core->minHeight();
}
void CropEditor::setMinHeight(int value)
{
    m_core->setMinHeight(value);
}
int CropEditor::minWidth() const
{
    return m_core->minWidth();
}
void CropEditor::setMinWidth(int value)
{
    m_core->setMinWidth(value);
}

CustomBitmap& CropEditor::bitmap()
{
    return m_core->bitmap();
}
// Each setter hands the picture to the core first, so pictureSet's receivers already see the new
// picture.
void CropEditor::setBitmap(const CustomBitmap& value)
{
    m_core->setBitmap(value);
    emit pictureSet();
}
void CropEditor::setBitmap(std::unique_ptr<CustomBitmap> value)
{
    m_core->setBitmap(std::move(value));
    emit pictureSet();
}
void CropEditor::setBitmap(std::unique_ptr<CustomBitmap> value, std::unique_ptr<CustomBitmap> displayCopy)
{
    m_core->setBitmap(std::move(value), std::move(displayCopy));
    emit pictureSet();
}
void CropEditor::openFile(const std::string& fileName)
{
    // If this throws, the pictureSet signal below is not emitted.
    ramkor::openFile(*m_core, fileName);
    emit pictureSet();
}
bool CropEditor::isEmpty() const
{
    return m_core->empty();
}
void CropEditor::rotateLeft()
{
    m_core->rotateLeft();
}
void CropEditor::rotateRight()
{
    m_core->rotateRight();
}
QString CropEditor::aspectRatioFromPicture(const CustomBitmap& picture) const
{
    return QString::fromStdString(m_core->aspectRatioFromPicture(picture));
}

QSize CropEditor::sizeHint() const
{
    return QSize(CropEditorCore::defaultWidth, CropEditorCore::defaultHeight);
}

// update() only schedules a paint, and several calls merge into one. repaintNow() paints before it
// returns.
void CropEditor::invalidate()
{
    update();
}

void CropEditor::repaintNow()
{
    repaint();
}

void CropEditor::repaintParts(const Rect* parts, int count)
{
    // The parts come from the core as Rects and are joined into one region, so Qt paints them in a
    // single pass.
    QRegion region;
    for (int i = 0; i < count; ++i)
        region += QRect(parts[i].left, parts[i].top, parts[i].width(), parts[i].height());
    // The loupe lies over the composition where it was painted and where it goes now.
    region += m_paintedLoupe;
    region += loupeRect() | loupeCaptionRect();
    repaint(region);
}

// Hides QWidget::setCursor and takes the core's cursor kind.
void CropEditor::setCursor(Cursor cursor)
{
    QWidget::setCursor(QCursor(cursorShape(cursor)));
}

SystemColors CropEditor::systemColors() const
{
    const QPalette& p = palette();
    // The four colours are passed in the order shown: Shadow, Light, Dark, Midlight.
    return SystemColors{colorValue(p.color(QPalette::Shadow)), colorValue(p.color(QPalette::Light)),
                        colorValue(p.color(QPalette::Dark)), colorValue(p.color(QPalette::Midlight))};
}

// Core notifications become Qt signals for the window.
void CropEditor::frameChanged()
{
    emit cropChanged();
}

void CropEditor::historyChanged()
{
    emit undoStateChanged();
}

void CropEditor::endKeySeries()
{
    // The timer is stopped so that a series ended by a mouse press does not end a second time
    // later.
    m_keyRest.stop();
    // Read before the core ends the series, because that call can change what loupeRect() returns.
    // A paint is asked only when there was a loupe to clear.
    const bool shown = !loupeRect().isEmpty();
    m_core->endKeySeries();
    if (shown)
        update();
}

double CropEditor::compositionRatio() const
{
    return m_core->devicePixelRatio();
}

// For example, a ratio of 0.75 becomes 1.0, and ratios above maxDevicePixelRatio are cut to it.
void CropEditor::followDevicePixelRatio()
{
    // Below 1 the screen has fewer pixels than the logical ones: composed at 1, Qt shrinks it.
    const double ratio = std::clamp(devicePixelRatioF(), 1.0, CropEditorCore::maxDevicePixelRatio);
    m_core->setDevicePixelRatio(ratio);
}

bool CropEditor::event(QEvent* event)
{
    // Sent when the window moves to another screen, which may have another ratio.
    if (m_core && event->type() == QEvent::ScreenChangeInternal)
        followDevicePixelRatio();
    // Every event still goes on to QWidget.
    return QWidget::event(event);
}

void CropEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The native window exists only once the widget is shown. m_watchedWindow keeps the signal
    // from being connected twice to the same window.
    QWindow* window = this->window()->windowHandle();
    if (window && window != m_watchedWindow) {
        m_watchedWindow = window;
        connect(window, &QWindow::screenChanged, this, &CropEditor::followDevicePixelRatio);
    }
    // Also picks up the ratio of the screen the widget is shown on.
    followDevicePixelRatio();
}

void CropEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The core gets the new size here. Until m_core exists, resizes are skipped.
    if (m_core)
        m_core->resize(event->size().width(), event->size().height());
}

void CropEditor::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_pointer = p;
    // The keys' series ends before the mouse starts a change of its own.
    if (m_keyRest.isActive())
        endKeySeries();
    m_core->mouseDown(buttonOf(event->button()), shiftOf(*event), p.x(), p.y());
}

void CropEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click.
    const QPoint p = event->position().toPoint();
    m_pointer = p;
    m_core->mouseDown(buttonOf(event->button()), shiftOf(*event) | ssDouble, p.x(), p.y());
}

void CropEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_pointer = p;
    m_core->mouseMove(shiftOf(*event), p.x(), p.y());
}

void CropEditor::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_pointer = p;
    m_core->mouseUp(buttonOf(event->button()), shiftOf(*event), p.x(), p.y());
}

void CropEditor::keyPressEvent(QKeyEvent* event)
{
    FrameKey key{};
    // Only the arrow keys move the frame. Other keys go to QWidget, which leaves them to the
    // parent.
    switch (event->key()) {
    case Qt::Key_Left:
        key = FrameKey::left;
        break;
    case Qt::Key_Right:
        key = FrameKey::right;
        break;
    case Qt::Key_Up:
        key = FrameKey::up;
        break;
    case Qt::Key_Down:
        key = FrameKey::down;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    ShiftState shift = 0;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (m & Qt::ShiftModifier)
        shift |= ssShift;
    if (m & Qt::AltModifier)
        shift |= ssAlt;
    if (m & (Qt::ControlModifier | Qt::MetaModifier))
        shift |= ssCtrl;
    // Keys the core refuses are passed on the same way.
    if (m_core->keyDown(key, shift)) {
        m_keyRest.start(); // the loupe stays a moment after the last key
        event->accept();
    } else
        QWidget::keyPressEvent(event);
}

void CropEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only the rectangle asked for is composed. The loupe is then painted over it.
    presentBitmap(painter, m_core->screen(), event->rect(), m_core->devicePixelRatio());
    const LoupeView view = m_core->loupeView();
    // The painted loupe area is remembered, or cleared when there is no loupe, so the next
    // repaintParts also covers where the loupe was drawn.
    m_paintedLoupe = QRect();
    if (view.active) {
        paintLoupe(painter, view);
        m_paintedLoupe = loupeRect() | loupeCaptionRect();
    }
}

} // namespace ramkor
