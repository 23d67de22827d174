// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that answer in the user's place and remember what they were asked.
#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ramkor::test {

class FakeDialogs : public Dialogs {
  public:
    // Answers for the file dialogs, used in order; an empty text or an empty list answers Cancel.
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList saveCroppedAnswers;
    // What the error box answers: true for OK.
    bool errorAnswer = true;
    // What the question before closing with unsaved turns answers.
    SaveChanges saveChangesAnswer = SaveChanges::Cancel;

    int openCalls = 0;
    int saveCalls = 0;
    int saveChangesQuestions = 0;
    QStringList saveChangesTexts;
    int saveCroppedCalls = 0;
    // The folders the file dialogs were started in, one a call.
    QStringList openFolders;
    QStringList saveFolders;
    QStringList saveCroppedFolders;
    // The names the save dialogs proposed, one a call ("" for none).
    QStringList saveNames;
    QStringList saveCroppedNames;
    QList<QString> messages;
    // The plain boxes of files that could not be read or written.
    QList<QString> failures;
    QList<QString> errorTitles;
    QList<QString> errors;

    std::optional<QString> openPictureFile(QWidget*, const QString& folder) override
    {
        ++openCalls;
        openFolders << folder;
        return take(openAnswers);
    }
    std::optional<QString> savePictureFile(QWidget*, const QString& folder, const QString& name) override
    {
        ++saveCalls;
        saveFolders << folder;
        saveNames << name;
        return take(saveAnswers);
    }
    SaveChanges askToSaveChanges(QWidget*, const QString& question) override
    {
        ++saveChangesQuestions;
        saveChangesTexts << question;
        return saveChangesAnswer;
    }
    std::optional<QString> saveCroppedPictureFile(QWidget*, const QString& folder, const QString& name) override
    {
        ++saveCroppedCalls;
        saveCroppedFolders << folder;
        saveCroppedNames << name;
        return take(saveCroppedAnswers);
    }
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    void showFailure(QWidget*, const QString& text) override { failures << text; }
    bool showError(const QString& title, const QString& text) override
    {
        errorTitles << title;
        errors << text;
        return errorAnswer;
    }

  private:
    static std::optional<QString> take(QStringList& answers)
    {
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
};

} // namespace ramkor::test
