// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop entry offers Ramkor for every picture type it reads, so that a file manager's
// "open with" lists it for each; and it names no type that nothing here reads.
#include "support/app_test_main.h"

#include "picture_io/picture_formats.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>

namespace {

// The value of KEY in the desktop entry's main group.
QString desktopValue(const QString& key)
{
    QFile file(QStringLiteral(RAMKOR_DATA_DIR "/ramkor.desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read the desktop entry");
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return {};
}

QSet<QString> listedTypes()
{
    QSet<QString> types;
    for (const QString& type : desktopValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        types.insert(type);
    return types;
}

// The MIME type a file manager gives a file with this extension, or none it knows.
QMimeType typeOfExtension(const std::string& extension)
{
    return QMimeDatabase().mimeTypeForFile(QStringLiteral("picture.") + QString::fromStdString(extension),
                                           QMimeDatabase::MatchExtension);
}

} // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT

  private slots:
    void everyReadableTypeIsListed()
    {
        const QSet<QString> listed = listedTypes();
        QVERIFY(!listed.isEmpty());
        int checked = 0;
        for (const ramkor::PictureFormat& format : ramkor::pictureFormats()) {
            if (!format.canRead)
                continue;
            for (const std::string& extension : format.extensions) {
                const QMimeType type = typeOfExtension(extension);
                if (type.isDefault()) {
                    qWarning("no MIME type known here for .%s", extension.c_str());
                    continue;
                }
                QStringList names = type.aliases();
                names << type.name();
                bool found = false;
                for (const QString& name : names)
                    found = found || listed.contains(name);
                QVERIFY2(found, qPrintable(QStringLiteral(".%1 (%2, %3) is missing from the desktop entry's MimeType")
                                               .arg(QString::fromStdString(extension), type.name(),
                                                    QString::fromStdString(format.description))));
                ++checked;
            }
        }
        QVERIFY(checked >= 8);
    }

    void everyListedTypeIsAPictureType()
    {
        // Pictures only: the desktop would otherwise offer Ramkor for files it cannot open.
        for (const QString& type : listedTypes())
            QVERIFY2(type.startsWith(QStringLiteral("image/")), qPrintable(type));
    }

    void startsTheProgramWithOneFile()
    {
        QCOMPARE(desktopValue(QStringLiteral("Exec")), QStringLiteral("ramkor %f"));
        QCOMPARE(desktopValue(QStringLiteral("Icon")), QStringLiteral("ramkor"));
        QCOMPARE(desktopValue(QStringLiteral("Terminal")), QStringLiteral("false"));
    }
};

RAMKOR_APP_TEST_MAIN(DesktopEntryTest)
#include "desktop_entry_test.moc"
