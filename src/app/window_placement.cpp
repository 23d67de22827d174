// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ramkor {

QPoint placedInside(const QRect& frame, const QRect& available)
{
    // Right and bottom edges first, then the top-left corner, which wins when both
    // cannot be met.
    int x = std::min(frame.x(), available.x() + available.width() - frame.width());
    int y = std::min(frame.y(), available.y() + available.height() - frame.height());
    x = std::max(x, available.x());
    y = std::max(y, available.y());
    return {x, y};
}

void keepOnScreen(QWidget& window)
{
    const QRect frame = window.frameGeometry();
    // The screen the stored position lies on, else the one the window is given.
    QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QPoint topLeft = placedInside(frame, screen->availableGeometry());
    if (topLeft != frame.topLeft())
        window.move(topLeft);
}

} // namespace ramkor
