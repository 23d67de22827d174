// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/translations.h"

#include "app/texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ramkor {

namespace {

// Knows only the save dialog's overwrite question.
class OverwriteQuestionTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    // Only this exact context and source pair gets a replacement; the empty string returned for
    // everything else makes Qt keep its own English text.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QFileDialog") == 0 &&
            qstrcmp(sourceText, "%1 already exists.\nDo you want to replace it?") == 0)
            return texts::replaceQuestion();
        return {};
    }
    // A base QTranslator with nothing loaded reports itself empty; this one loads nothing, so it
    // overrides that answer.
    bool isEmpty() const override { return false; }
};

} // namespace

bool installUkrainianTranslations(QCoreApplication& app)
{
    // Parented to the application, so a translator that stays installed is freed with it.
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_uk"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        return true;
    }
    // A catalogue that failed to load is discarded, and the one-question fallback is installed in
    // its place.
    delete qt;
    QCoreApplication::installTranslator(new OverwriteQuestionTranslator(&app));
    return false;
}

} // namespace ramkor
