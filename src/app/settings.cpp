// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

namespace ramkor {

namespace {

// A value longer than this was never written by the program.
constexpr qsizetype maxValueLength = 4096;

} // namespace

// Appends a fixed relative path to the user's writable configuration folder; the folder need not
// exist yet, and writeSettings creates it before writing.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Ramkor/Ramkor.conf");
}

bool forgetSettings(const QString& file)
{
    // The check short-circuits, so a file that is already absent counts as forgotten and gives
    // true; only a present file that QFile::remove cannot delete gives false.
    return !QFileInfo::exists(file) || QFile::remove(file);
}

RememberedSetting rememberCheckBox(const QString& key, QCheckBox* box, std::function<void()> clicked)
{
    // The reader stores the box's state as the text "true" or "false"; the restorer accepts only
    // those two exact strings, so "1", "True" or an empty value leaves the box as it starts.
    return {key, [box] { return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false"); },
            [box, clicked = std::move(clicked)](const QString& value) {
                if (value != QLatin1String("true") && value != QLatin1String("false"))
                    return;
                const bool checked = value == QLatin1String("true");
                // A box already in the stored state runs neither setChecked nor the handler.
                // clicked() runs after setChecked so the handler sees the new state, because
                // setChecked by itself does not emit Qt's clicked signal.
                if (box->isChecked() == checked)
                    return;
                box->setChecked(checked);
                clicked();
            }};
}

RememberedSetting rememberText(const QString& key, QLineEdit* edit)
{
    // Any stored string is put back as it is, limited only by readSettings' length check.
    return {key, [edit] { return edit->text(); }, [edit](const QString& value) { edit->setText(value); }};
}

RememberedSetting rememberChoice(const QString& key, QComboBox* box, std::function<void()> chosen)
{
    return {key, [box] { return box->currentText(); },
            [box, chosen = std::move(chosen)](const QString& value) {
                // findText gives -1 for a text that is not among the entries, such as an entry
                // dropped from the list, and that value is skipped. An entry already chosen is
                // skipped too, so chosen() runs only on a real change.
                const int index = box->findText(value);
                if (index < 0 || index == box->currentIndex())
                    return;
                box->setCurrentIndex(index);
                chosen();
            }};
}

RememberedSetting rememberFolder(const QString& key, QString* folder)
{
    return {key, [folder] { return *folder; },
            [folder](const QString& value) {
                // An empty value, or a path that is no longer an existing directory, leaves
                // *folder untouched. A kept value is made absolute, so a relative stored path
                // resolves against the current working directory.
                if (!value.isEmpty() && QFileInfo(value).isDir())
                    *folder = QDir(value).absolutePath();
            }};
}

void writeSettings(const QString& file, const std::vector<RememberedSetting>& settings)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings stored(file, QSettings::IniFormat);
    stored.clear(); // keys of an older run or a broken file go
    for (const RememberedSetting& setting : settings)
        stored.setValue(setting.key, setting.read());
    // Forces the write to disk here, so the file is complete when the function returns.
    stored.sync();
}

void readSettings(const QString& file, const std::vector<RememberedSetting>& settings)
{
    if (!QFileInfo::exists(file))
        return;
    const QSettings stored(file, QSettings::IniFormat);
    // A file QSettings reports as unreadable or malformed is dropped whole, and every control
    // keeps its start-up state.
    if (stored.status() != QSettings::NoError)
        return;
    for (const RememberedSetting& setting : settings) {
        const QVariant value = stored.value(setting.key);
        // Only plain text was ever written: a list or a group under the key is not ours.
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString();
        // Text longer than maxValueLength is skipped, and that control keeps its start-up state.
        if (text.size() <= maxValueLength)
            setting.restore(text);
    }
}

} // namespace ramkor
