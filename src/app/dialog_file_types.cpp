// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_file_types.h"

#include "app/texts.h"

#include "picture_io/picture_formats.h"

namespace ramkor {

namespace {

QString patterns(const QStringList& extensions)
{
    QStringList list;
    for (const QString& e : extensions)
        list << QStringLiteral("*.") + e;
    return list.join(QLatin1Char(' '));
}

} // namespace

QStringList buildNameFilters(const std::vector<DialogFileType>& formats)
{
    QStringList all;
    for (const DialogFileType& f : formats)
        for (const QString& e : f.extensions)
            if (!all.contains(e))
                all << e;
    QStringList filters;
    if (!all.isEmpty())
        filters << QStringLiteral("%1 (%2)").arg(texts::allPictures(), patterns(all));
    for (const DialogFileType& f : formats)
        filters << QStringLiteral("%1 (%2)").arg(f.description, patterns(f.extensions));
    filters << QStringLiteral("%1 (*)").arg(texts::allFiles());
    return filters;
}

namespace {

QStringList nameFilters(bool writable)
{
    std::vector<DialogFileType> formats;
    for (const PictureFormat& format : pictureFormats()) {
        if (!(writable ? format.canWrite : format.canRead))
            continue;
        DialogFileType f{QString::fromStdString(format.description), {}};
        for (const std::string& e : format.extensions)
            f.extensions << QString::fromStdString(e);
        formats.push_back(std::move(f));
    }
    return buildNameFilters(formats);
}

} // namespace

QStringList openNameFilters()
{
    return nameFilters(false);
}

QStringList saveNameFilters()
{
    return nameFilters(true);
}

} // namespace ramkor
