// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/resources.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIconEngine>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QtGlobal>
#include <QtMath>

#include <algorithm>

// Q_INIT_RESOURCE has to be used outside every namespace.
static void registerRamkorResources()
{
    Q_INIT_RESOURCE(ramkor);
}

namespace ramkor {

void ensureResources()
{
    static const bool registered = (registerRamkorResources(), true);
    (void)registered;
}

QPixmap exactPixmap(const QString& resource, QSize size, qreal ratio)
{
    ensureResources();
    QPixmap pixmap(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(resource).render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

namespace {

// Draws the SVG afresh at whatever size is asked for (a menu at 200 % asks for twice
// the logical size), so that no style scales a drawing made for another size.
class ExactSvgEngine : public QIconEngine {
  public:
    ExactSvgEngine(const QString& resource, QSize size) : m_resource(resource), m_size(size) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }

    // As a single drawing of the icon's size would answer: smaller sizes keep the shape.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size.width() >= m_size.width() && size.height() >= m_size.height()
                   ? m_size
                   : m_size.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize logical = m_size.scaled(size / std::max<qreal>(scale, 1), Qt::KeepAspectRatio);
        QPixmap drawn = exactPixmap(m_resource, logical.expandedTo(QSize(1, 1)), std::max<qreal>(scale, 1));
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
        }
        return drawn;
    }

    // The icon's own size, and that size on each screen that has more device pixels:
    // the window system takes a window's icon in these sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes{m_size};
        for (const QScreen* screen : QGuiApplication::screens()) {
            const qreal ratio = screen->devicePixelRatio();
            const QSize device(qCeil(m_size.width() * ratio), qCeil(m_size.height() * ratio));
            if (ratio > 1 && !sizes.contains(device))
                sizes.append(device);
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("ramkor-exact-svg"); }
    QIconEngine* clone() const override { return new ExactSvgEngine(*this); }

  private:
    QString m_resource;
    QSize m_size;
};

} // namespace

QIcon exactIcon(const QString& resource, QSize size)
{
    ensureResources();
    return QIcon(new ExactSvgEngine(resource, size));
}

} // namespace ramkor
