// SPDX-License-Identifier: GPL-3.0-or-later
// The default error handler: the box's text, and what OK and Cancel do with an exception
// that escapes an event handler.
#include "support/app_test_main.h"
#include "support/fake_dialogs.h"

#include "raster/core/errors.h"

#include <QPushButton>

using namespace ramkor;
using ramkor::test::FakeDialogs;

// Raises an error from its event handler and from its one command.
class Thrower : public QObject {
  public:
    Thrower(int kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    int calls = 0;

    void raise()
    {
        ++calls;
        if (m_kind == 0)
            throw ImageError(m_message.toStdString());
        if (m_kind == 1)
            throw std::length_error(m_message.toStdString());
        throw 42;
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            raise();
        return QObject::event(event);
    }

  private:
    int m_kind;
    QString m_message;
};

class ApplicationTest : public QObject {
    Q_OBJECT

    Application* app() const { return static_cast<Application*>(qApp); }

  private slots:
    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const QString tail = QStringLiteral("Press OK to ignore and risk data corruption.\n"
                                            "Press Cancel to kill the program.");
        QTest::newRow("full stop added") << "Wrong image format"
                                         << "Wrong image format.\n\n" + tail;
        QTest::newRow("full stop kept") << "Stream read error."
                                        << "Stream read error.\n\n" + tail;
        QTest::newRow("other ending") << "\"4:5\" is an invalid integer"
                                      << "\"4:5\" is an invalid integer.\n\n" + tail;
        QTest::newRow("empty") << ""
                               << ".\n\n" + tail;
        QTest::newRow("Ukrainian") << "Файл не знайдено"
                                   << "Файл не знайдено.\n\n" + tail;
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(ramkor::errorBoxText(message), text);
    }

    // Errors by both roads: out of an event handler (the application object's own catch),
    // and out of a command connected through guarded().
    void uncaughtErrors_data()
    {
        QTest::addColumn<bool>("fromEventHandler");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QTest::newRow("event handler, engine error, OK") << true << 0 << "Unable to open file" << true;
        QTest::newRow("event handler, engine error, Cancel") << true << 0 << "Unable to open file" << false;
        QTest::newRow("event handler, anything else, OK") << true << 2 << "Unknown error" << true;
        QTest::newRow("command, engine error, OK") << false << 0 << "Wrong image format" << true;
        QTest::newRow("command, standard exception, Cancel") << false << 1 << "vector too long" << false;
        QTest::newRow("command, anything else, OK") << false << 2 << "Unknown error" << true;
    }
    void uncaughtErrors()
    {
        QFETCH(bool, fromEventHandler);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        FakeDialogs dialogs;
        dialogs.errorAnswer = ok;
        int terminated = 0;
        app()->setDialogs(&dialogs);
        app()->setTerminate([&] { ++terminated; });

        Thrower thrower(kind, message);
        QPushButton button(QStringLiteral("throw"));
        QObject::connect(&button, &QPushButton::clicked, &thrower, guarded(&thrower, &Thrower::raise));
        for (int i = 0; i < 2; ++i) {
            if (fromEventHandler) {
                QEvent event(QEvent::User);
                QCoreApplication::sendEvent(&thrower, &event);
            } else {
                button.click();
            }
        }

        // The error did not end anything: the second call got through as well.
        QCOMPARE(thrower.calls, 2);
        QCOMPARE(dialogs.errors, QList<QString>(2, ramkor::errorBoxText(message)));
        QCOMPARE(dialogs.errorTitles.value(0), QStringLiteral("Ramkor"));
        QCOMPARE(terminated, ok ? 0 : 2);
        app()->setDialogs(nullptr);
    }

    // After Cancel in the error box the program asks before it ends (the window asks about
    // unsaved turns); a "stay" keeps it running, and so does OK without asking. A fault in
    // the asking ends it as told.
    void cancelAsksBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("answer"); // 0 stay, 1 end, 2 the question itself fails
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("terminated");
        QTest::newRow("OK: not asked") << true << 0 << 0 << 0;
        QTest::newRow("Cancel, stay") << false << 0 << 1 << 0;
        QTest::newRow("Cancel, end") << false << 1 << 1 << 1;
        QTest::newRow("Cancel, the question fails") << false << 2 << 1 << 1;
    }
    void cancelAsksBeforeTheEnd()
    {
        QFETCH(bool, ok);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(int, terminated);
        FakeDialogs dialogs;
        dialogs.errorAnswer = ok;
        int ends = 0, questions = 0;
        app()->setDialogs(&dialogs);
        app()->setTerminate([&] { ++ends; });
        app()->setBeforeEnd([&] {
            ++questions;
            if (answer == 2)
                throw std::runtime_error("the disk went away");
            return answer == 1;
        });
        Thrower thrower(1, QStringLiteral("index out of range"));
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(questions, asked);
        QCOMPARE(ends, terminated);
        QCOMPARE(dialogs.errors.size(), 1);
        app()->setBeforeEnd({});
        app()->setDialogs(nullptr);
    }
};

RAMKOR_APP_TEST_MAIN(ApplicationTest)
#include "application_test.moc"
