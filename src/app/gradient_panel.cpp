// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gradient_panel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ramkor {

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted: nothing behind the panel needs to be drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setGradientType(GradientType type)
{
    m_gradientType = type;
    changed();
}

void GradientPanel::setStartColor(const QColor& color)
{
    m_startColor = color;
    changed();
}

void GradientPanel::setEndColor(const QColor& color)
{
    m_endColor = color;
    changed();
}

void GradientPanel::setPoint1(const QPointF& percent)
{
    m_point1 = percent;
    changed();
}

void GradientPanel::setPoint2(const QPointF& percent)
{
    m_point2 = percent;
    changed();
}

void GradientPanel::changed()
{
    m_cache = QImage();
    update();
}

// The diamond: the axis runs from point 1 to point 2. A pixel's position t is the sum of
// its distances along the axis and across it, in axis lengths, so the lines of one colour
// are squares standing on a corner around point 1, reaching point 2 at t = 1.
QImage GradientPanel::render(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const double w = size.width();
    const double h = size.height();
    const double x1 = m_point1.x() * w / 100.0, y1 = m_point1.y() * h / 100.0;
    const double ux = m_point2.x() * w / 100.0 - x1, uy = m_point2.y() * h / 100.0 - y1;
    const double length2 = ux * ux + uy * uy;
    const int r0 = m_startColor.red(), g0 = m_startColor.green(), b0 = m_startColor.blue();
    const int dr = m_endColor.red() - r0, dg = m_endColor.green() - g0, db = m_endColor.blue() - b0;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double t = 1.0;
            if (length2 > 0) {
                // Pixel centres, so that the first row and column are not exactly on the axis.
                const double dx = x + 0.5 - x1, dy = y + 0.5 - y1;
                const double along = (dx * ux + dy * uy) / length2;
                const double across = (dx * -uy + dy * ux) / length2;
                t = std::min(1.0, std::abs(along) + std::abs(across));
            }
            row[x] = qRgb(r0 + static_cast<int>(std::lround(dr * t)), g0 + static_cast<int>(std::lround(dg * t)),
                          b0 + static_cast<int>(std::lround(db * t)));
        }
    }
    return image;
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    if (m_cache.size() != size())
        m_cache = render(size());
    QPainter painter(this);
    painter.drawImage(0, 0, m_cache);
}

} // namespace ramkor
