// The compiled-in pictures. They live in a static library, so whoever needs them makes
// sure they are registered first.
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

namespace ramkor {

void ensureResources();

// The picture drawn at exactly this size, so that no style scales it.
QIcon exactIcon(const QString& resource, QSize size);

} // namespace ramkor
