#include "app/resources.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtGlobal>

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

QIcon exactIcon(const QString& resource, QSize size)
{
    ensureResources();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(resource).render(&painter);
    painter.end();
    return QIcon(pixmap);
}

} // namespace ramkor
