// SPDX-License-Identifier: GPL-3.0-or-later
// The window's components by their object names, as the window tests reach them.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace ramkor::test {

// The child of `parent` called `name`; a missing one ends the test, since every later
// step would fail for a reason the test does not name.
template <class T> T* namedChild(const QObject& parent, const char* name)
{
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace ramkor::test
