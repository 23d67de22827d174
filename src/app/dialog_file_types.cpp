// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialog_file_types.h"

#include "app/texts.h"

#include "picture_io/picture_formats.h"

namespace ramkor {

namespace {

// Joins extensions into a space-separated pattern list: {"jpg", "png"} gives "*.jpg *.png"; an
// empty list gives "".
QString patterns(const QStringList& extensions)
{
    QStringList list;
    for (const QString& e : extensions)
        list << QStringLiteral("*.") + e;
    return list.join(QLatin1Char(' '));
}

} // namespace

// The all-pictures entry keeps each extension once, in first-seen order, so two formats sharing
// "tif" list it once. With no extensions at all that entry is left out.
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
        // Saving keeps writable formats, opening keeps readable ones, in the engine's order.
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

namespace {

// The extensions of a filter "Description (*.a *.b)", without their "*.", in its order.
QStringList filterExtensions(const QString& filter)
{
    // The combined entries list extensions too, but they are not the filter of one format, so they
    // are recognised by their leading text and give nothing.
    if (filter.startsWith(texts::allPictures()) || filter.startsWith(texts::allFiles()))
        return {};
    // The last parentheses are taken, so a description holding parentheses still works: "Foo (x)
    // (*.a)" gives "a".
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    QStringList extensions;
    for (const QString& pattern : filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (pattern.startsWith(QLatin1String("*.")))
            extensions << pattern.mid(2);
    return extensions;
}

} // namespace

QString filterForName(const QStringList& filters, const QString& fileName)
{
    const QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, only a leading dot (".png") or a trailing dot means no extension, so nothing
    // matches.
    if (dot <= 0 || dot + 1 == name.size())
        return {};
    // Lower-cased because filters hold lower-case extensions: "A.JPG" finds the filter listing
    // jpg.
    const QString extension = name.mid(dot + 1).toLower();
    for (const QString& filter : filters)
        if (filterExtensions(filter).contains(extension))
            return filter;
    return {};
}

QString filterExtension(const QString& filter)
{
    // value(0) gives "" when the filter lists no extension.
    return filterExtensions(filter).value(0);
}

} // namespace ramkor
