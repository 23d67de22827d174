// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled-in pictures. They live in a static library, so whoever needs them makes
// sure they are registered first.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace ramkor {

void ensureResources();

// The picture drawn at exactly this size, so that no style scales it; on a screen with
// more device pixels it is drawn at the device size.
QIcon exactIcon(const QString& resource, QSize size);

// The picture drawn at `size` logical pixels on a screen with `ratio` device pixels to one.
QPixmap exactPixmap(const QString& resource, QSize size, qreal ratio);

} // namespace ramkor
