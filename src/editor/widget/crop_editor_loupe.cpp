// SPDX-License-Identifier: GPL-3.0-or-later
// The loupe: while the frame is drawn, dragged or moved, or worked by its keys, the full
// picture around the point being moved is shown enlarged in the editor's corner farthest
// from the pointer, with the point's picture coordinates beside it. The core says what to
// show and renders it; the widget only places it and paints it over the composition, which
// stays as it is.
#include "editor/widget/crop_editor.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>

namespace ramkor {

namespace {

// How far the loupe keeps from the editor's outer edge, in logical pixels, and the room
// around its caption's text.
constexpr int loupeMargin = 6;
constexpr int captionPadding = 3;

QString loupeCaption(const LoupeView& view)
{
    return QStringLiteral("%1, %2").arg(view.point.x).arg(view.point.y);
}

} // namespace

QPointF CropEditor::loupeAvoids(const LoupeView& view) const
{
    if (m_core->buttonHeld())
        return QPointF(m_pointer);
    // The keys: the picture point as the display shows it.
    const CustomBitmap& picture = m_core->bitmap();
    const Rect display = m_core->displayRect();
    const Rect work = m_core->computeWorkArea();
    if (picture.width() <= 0 || picture.height() <= 0)
        return QPointF(m_pointer);
    return QPointF(work.left + static_cast<double>(view.point.x) * display.width() / picture.width(),
                   work.top + static_cast<double>(view.point.y) * display.height() / picture.height());
}

QRect CropEditor::loupeRect() const
{
    const LoupeView view = m_core->loupeView();
    if (!view.active)
        return QRect();
    const int side = static_cast<int>(std::ceil(loupeDeviceSize / m_core->devicePixelRatio()));
    const int inset = m_core->borderSize() + loupeMargin;
    const int left = inset;
    const int top = inset;
    const int right = width() - inset - side;
    const int bottom = height() - inset - side;
    const std::array<QPoint, 4> corners{QPoint(left, top), QPoint(right, top), QPoint(left, bottom),
                                        QPoint(right, bottom)};
    // The corner whose loupe centre lies farthest from the point avoided; the first on a tie.
    const QPointF avoid = loupeAvoids(view);
    QPoint best = corners[0];
    double farthest = -1;
    for (const QPoint& corner : corners) {
        const QPointF centre = QPointF(corner) + QPointF(side / 2.0, side / 2.0);
        const QPointF d = centre - avoid;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance > farthest) {
            farthest = distance;
            best = corner;
        }
    }
    return QRect(best, QSize(side, side));
}

QRect CropEditor::loupeCaptionRect() const
{
    const QRect loupe = loupeRect();
    if (loupe.isEmpty())
        return QRect();
    const QFontMetrics metrics(font());
    const QSize size(metrics.horizontalAdvance(loupeCaption(m_core->loupeView())) + 2 * captionPadding,
                     metrics.height() + 2 * captionPadding);
    // Beside the loupe towards the editor's middle: under a loupe at the top, above one at
    // the bottom, flush with its outer side.
    const bool top = loupe.center().y() < height() / 2;
    const bool leftSide = loupe.center().x() < width() / 2;
    const int x = leftSide ? loupe.left() : loupe.right() + 1 - size.width();
    const int y = top ? loupe.bottom() + 2 : loupe.top() - 2 - size.height();
    return QRect(QPoint(x, y), size);
}

void CropEditor::paintLoupe(QPainter& painter, const LoupeView& view)
{
    const QRect place = loupeRect();
    if (place.isEmpty())
        return;
    if (!m_loupe)
        m_loupe = std::make_unique<ScreenBitmap>();
    m_core->renderLoupe(*m_loupe, loupeDeviceSize);
    const CustomBitmap& pixels = *m_loupe;
    if (pixels.width() <= 0 || pixels.height() <= 0 || pixels.pixels() == nullptr)
        return;
    QImage image(reinterpret_cast<const uchar*>(pixels.pixels()), pixels.width(), pixels.height(),
                 qsizetype{pixels.width()} * 4, QImage::Format_RGB32);
    if (pixels.lineOrder() == riloBottomToTop)
        image = image.mirrored(false, true);
    image.setDevicePixelRatio(m_core->devicePixelRatio());

    painter.save();
    // A dark line around it parts the loupe from the picture beneath.
    painter.fillRect(place.adjusted(-1, -1, 1, 1), QColor(40, 40, 40));
    painter.drawImage(place.topLeft(), image);

    const QRect caption = loupeCaptionRect();
    painter.fillRect(caption, QColor(40, 40, 40, 200));
    painter.setPen(Qt::white);
    painter.drawText(caption, Qt::AlignCenter, loupeCaption(view));
    painter.restore();
}

} // namespace ramkor
