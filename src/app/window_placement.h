// SPDX-License-Identifier: GPL-3.0-or-later
// Windows keep their stored positions only where the screen has room for them: on a small
// or scaled screen a window is moved just enough to lie inside the screen's free area.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace ramkor {

// The top-left corner that puts `frame` inside `available`: its own when it fits, else
// moved just enough; a frame larger than the area keeps its top-left corner inside.
QPoint placedInside(const QRect& frame, const QRect& available);

// Moves a top-level window, frame included, inside the available area of its screen.
void keepOnScreen(QWidget& window);

} // namespace ramkor
