#include "app/resources.h"

#include <QGuiApplication>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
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

QIcon exactIcon(const QString& resource, QSize size)
{
    // One drawing for each usual screen scale and for each screen's own, so that a menu
    // or a window frame at 150 % or 200 % gets one at its device size.
    QList<qreal> ratios{1, 1.25, 1.5, 1.75, 2, 2.5, 3};
    if (const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        ratios.append(app->devicePixelRatio());
        for (const QScreen* screen : QGuiApplication::screens())
            ratios.append(screen->devicePixelRatio());
    }
    std::sort(ratios.begin(), ratios.end());
    ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());
    QIcon icon;
    for (const qreal ratio : ratios)
        if (ratio >= 1)
            icon.addPixmap(exactPixmap(resource, size, ratio));
    return icon;
}

} // namespace ramkor
