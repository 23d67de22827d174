// SPDX-License-Identifier: GPL-3.0-or-later
// The picture dialogs' filters, built from the engine's list of picture formats.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace ramkor {

struct DialogFileType {
    QString description;
    QStringList extensions; // without the dot, lower case
};

// First every picture extension together, then one entry a format in the list's order,
// then all files.
QStringList buildNameFilters(const std::vector<DialogFileType>& formats);

// buildNameFilters over the formats the engine reads (for opening) or writes (for saving).
QStringList openNameFilters();
QStringList saveNameFilters();

// The filter of one format that names the file's extension; "" when none does.
QString filterForName(const QStringList& filters, const QString& fileName);

// What a name typed without an extension gets under `filter`: the first extension of a
// filter of one format; "" under the filters of all pictures and of all files.
QString filterExtension(const QString& filter);

} // namespace ramkor
