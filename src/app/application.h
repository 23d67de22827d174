// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: QApplication with the default error handler. Every exception
// that escapes an event handler ends here and is shown in the error box instead of
// crossing Qt's event loop.
#pragma once

#include <QApplication>

#include <functional>

namespace ramkor {

class Dialogs;

// The error box's text for an error message.
QString errorBoxText(const QString& message);

// Hands the exception being handled to the default error handler. Call it only inside a
// catch block. Commands call it at their connection, so that their errors do not unwind
// through Qt's own frames, which are not built for exceptions.
void handleUncaughtError();

// A slot wrapper for connect(): runs the handler and gives any error it raises to the
// default error handler.
template <class Object, class Handler> auto guarded(Object* object, Handler handler)
{
    return [object, handler] {
        try {
            (object->*handler)();
        } catch (...) {
            handleUncaughtError();
        }
    };
}

class Application : public QApplication {
  public:
    Application(int& argc, char** argv);

    // Where the error box is shown. Without one, errors end the program.
    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }
    // What Cancel in the error box does; ends the process at once unless replaced.
    void setTerminate(std::function<void()> terminate) { m_terminate = std::move(terminate); }
    // Asked after Cancel in the error box, before the program ends: false keeps it running
    // (the user's answer to the question about unsaved work).
    void setBeforeEnd(std::function<bool()> mayEnd) { m_mayEnd = std::move(mayEnd); }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the error box for the message; ends the program when the user cancels and
    // the question about unsaved work lets it.
    void handleError(const QString& message);

  private:
    Dialogs* m_dialogs = nullptr;
    std::function<void()> m_terminate;
    std::function<bool()> m_mayEnd;
};

} // namespace ramkor
