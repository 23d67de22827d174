// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "app/dialogs.h"
#include "app/texts.h"

#include "raster/core/progress.h"

#include <cstdlib>
#include <exception>

namespace ramkor {

QString errorBoxText(const QString& message)
{
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), m_terminate([] { std::_Exit(EXIT_FAILURE); })
{
}

void handleUncaughtError()
{
    QString message = QStringLiteral("Unknown error");
    try {
        throw;
    } catch (const Cancelled&) {
        return; // the user stopped the work: nothing to report
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    if (auto* app = dynamic_cast<Application*>(QCoreApplication::instance()))
        app->handleError(message);
    else
        std::_Exit(EXIT_FAILURE);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        handleUncaughtError();
    }
    return false;
}

void Application::handleError(const QString& message)
{
    if (m_dialogs && m_dialogs->showError(texts::programName(), errorBoxText(message)))
        return;
    // Cancel: a turned picture is not lost without being asked; "Скасувати" there stays.
    if (m_dialogs && m_mayEnd) {
        bool end = true;
        try {
            end = m_mayEnd();
        } catch (...) {
            // A fault while saving on the way out: the program ends as it was told to.
        }
        if (!end)
            return;
    }
    // No clean-up, no further events; the data may be inconsistent already.
    m_terminate();
}

} // namespace ramkor
