// Every text the program's code shows (the windows' own captions live in the .ui files).
#pragma once

#include <QString>

namespace ramkor::texts {

// Any error of the apply-ratio command; the two spaces before the parenthesis belong to it.
inline QString badRatio()
{
    return QStringLiteral("Неприпустимі значення розміру  ( Приклад : \"3:4\" )");
}

inline QString saveDialogTitle()
{
    return QStringLiteral("Зберегти файл як");
}

inline QString allPictures()
{
    return QStringLiteral("Усі зображення");
}

inline QString allFiles()
{
    return QStringLiteral("Усі файли");
}

// Shown in the picture dialogs' preview when the selected file is no picture we can read.
inline QString noPreview()
{
    return QStringLiteral("Немає перегляду");
}

// The preview's size line: width × height in pixels.
inline QString pictureSize(int width, int height)
{
    return QStringLiteral("%1 × %2 пікселів").arg(width).arg(height);
}

inline QString version(const QString& number)
{
    return QStringLiteral("Версія %1").arg(number);
}

// The overwrite question of the save dialog, for when Qt's own Ukrainian catalogue is missing.
inline QString replaceQuestion()
{
    return QStringLiteral("%1 вже існує.\nЗамінити його?");
}

// The error box's two buttons keep their English names: its text tells the user to press them.
// The progress dialogs of long picture work; the file's name goes in the first.
inline QString opening(const QString& fileName)
{
    return QStringLiteral("Відкривається %1…").arg(fileName);
}

inline QString saving()
{
    return QStringLiteral("Зберігається…");
}

inline QString turning()
{
    return QStringLiteral("Повертається…");
}

inline QString cancel()
{
    return QStringLiteral("Скасувати");
}

inline QString okButton()
{
    return QStringLiteral("OK");
}

inline QString cancelButton()
{
    return QStringLiteral("Cancel");
}

} // namespace ramkor::texts
