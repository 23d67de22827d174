// Dialogs that answer in the user's place and remember what they were asked.
#pragma once

#include "dialogs.h"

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
    // What the error box answers: true for OK.
    bool errorAnswer = true;

    int openCalls = 0;
    int saveCalls = 0;
    QList<QString> messages;
    QList<QString> errorTitles;
    QList<QString> errors;

    std::optional<QString> openPictureFile(QWidget*) override
    {
        ++openCalls;
        return take(openAnswers);
    }
    std::optional<QString> savePictureFile(QWidget*) override
    {
        ++saveCalls;
        return take(saveAnswers);
    }
    void showMessage(QWidget*, const QString& text) override { messages << text; }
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
