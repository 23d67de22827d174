// SPDX-License-Identifier: GPL-3.0-or-later
// The window's background: a panel that fills itself with a diamond gradient between two
// points given in percent of its width and height.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

namespace ramkor {

class GradientPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(GradientType gradientType READ gradientType WRITE setGradientType)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor)
    Q_PROPERTY(QPointF point1 READ point1 WRITE setPoint1)
    Q_PROPERTY(QPointF point2 READ point2 WRITE setPoint2)

  public:
    // Only the diamond is painted: it is the one this program shows.
    enum GradientType { gtDiamond };
    Q_ENUM(GradientType)

    explicit GradientPanel(QWidget* parent = nullptr);

    GradientType gradientType() const { return m_gradientType; }
    void setGradientType(GradientType type);
    QColor startColor() const { return m_startColor; }
    void setStartColor(const QColor& color);
    QColor endColor() const { return m_endColor; }
    void setEndColor(const QColor& color);
    // Percent of the width (x) and of the height (y).
    QPointF point1() const { return m_point1; }
    void setPoint1(const QPointF& percent);
    QPointF point2() const { return m_point2; }
    void setPoint2(const QPointF& percent);

    // The gradient for a panel of the given size, one opaque colour a pixel.
    QImage render(QSize size) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void changed();

    GradientType m_gradientType = gtDiamond;
    QColor m_startColor = Qt::white;
    QColor m_endColor = Qt::black;
    QPointF m_point1{0, 0};
    QPointF m_point2{100, 100};
    QImage m_cache;
};

} // namespace ramkor
