// SPDX-License-Identifier: GPL-3.0-or-later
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

inline QString saveCroppedDialogTitle()
{
    return QStringLiteral("Зберегти обрізане як");
}

// The label under the turn buttons: the part of the picture that Save cropped writes.
inline QString cropPart(int width, int height, int left, int top)
{
    return QStringLiteral("Обрізка: %1 × %2 пікс., від (%3, %4)").arg(width).arg(height).arg(left).arg(top);
}

// The same when Save cropped will move the JPEG's blocks instead of encoding them again.
inline QString cropPartLossless(int width, int height, int left, int top)
{
    return QStringLiteral("Обрізка: %1 × %2 пікс., від (%3, %4), без втрат").arg(width).arg(height).arg(left).arg(top);
}

// The same label while the frame lies wholly off the picture (after a turn).
inline QString cropOutside()
{
    return QStringLiteral("Обрізка: рамка поза зображенням");
}

// The browsing label: the held picture's place in its folder and its name.
inline QString folderPlace(qsizetype index, qsizetype count, const QString& fileName)
{
    return QStringLiteral("%1 з %2 · %3").arg(index).arg(count).arg(fileName);
}

// The crop label for a moment after Save, Save cropped or Save beside wrote a file.
inline QString saved(const QString& fileName)
{
    return QStringLiteral("Збережено: %1").arg(fileName);
}

// The plain box of a picture file that could not be read or written; the engine's own
// message follows below as the reason.
inline QString cannotOpen(const QString& fileName)
{
    return QStringLiteral("Не вдалося відкрити «%1».").arg(fileName);
}

inline QString cannotSave(const QString& fileName)
{
    return QStringLiteral("Не вдалося зберегти «%1».").arg(fileName);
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

// Shown in the preview instead of a picture that takes too long to read.
inline QString tooBigForPreview()
{
    return QStringLiteral("Завелике для перегляду");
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

// The caption of the program's message boxes, the error box among them.
inline QString programName()
{
    return QStringLiteral("Ramkor");
}

// Closing with turns that were never saved.
inline QString unsavedChangesQuestion()
{
    return QStringLiteral("Зображення повернуто, а зміни не збережено.\nЗберегти їх перед виходом?");
}

// Going to another picture of the folder with turns that were never saved.
inline QString unsavedChangesBeforeBrowsing()
{
    return QStringLiteral(
        "Зображення повернуто, а зміни не збережено.\nЗберегти їх перед переходом до іншого зображення?");
}

inline QString saveButton()
{
    return QStringLiteral("Зберегти");
}

inline QString discardButton()
{
    return QStringLiteral("Не зберігати");
}

inline QString cancelCloseButton()
{
    return QStringLiteral("Скасувати");
}

// Tooltips: what the control does, and its keys, the arrow keys named in Ukrainian
// ("Ліворуч", "Праворуч").
namespace tips {
inline QString open()
{
    return QStringLiteral("Відкрити зображення (Ctrl+O)");
}
inline QString save()
{
    return QStringLiteral("Зберегти зображення (Ctrl+S)");
}
inline QString saveCropped()
{
    return QStringLiteral("Зберегти частину в рамці (Ctrl+Shift+S)");
}
inline QString saveBeside()
{
    return QStringLiteral("Зберегти частину в рамці поруч із файлом зображення (Ctrl+Alt+S)");
}
inline QString turnLeft()
{
    return QStringLiteral("Повернути вліво (Ctrl+Ліворуч)");
}
inline QString turnRight()
{
    return QStringLiteral("Повернути вправо (Ctrl+Праворуч)");
}
inline QString applyRatio()
{
    return QStringLiteral("Застосувати співвідношення сторін із поля (Enter у полі або Ctrl+Alt+Enter)");
}
inline QString takeRatio()
{
    return QStringLiteral("Взяти співвідношення сторін із зображення (Ctrl+Alt+H)");
}
inline QString lock()
{
    return QStringLiteral("Тримати рамку у вказаному співвідношенні сторін");
}
inline QString lossless()
{
    return QStringLiteral("Ставити рамку на блоки JPEG, щоб зберегти обрізане без перестискання");
}
inline QString ratioField()
{
    return QStringLiteral("Співвідношення сторін, наприклад 3:4 (Enter — застосувати)");
}
} // namespace tips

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
