// The default error handler: the box's text, and what OK and Cancel do with an exception
// that escapes an event handler.
#include "app_test_main.h"
#include "fake_dialogs.h"

#include "raster/errors.h"

#include <QPushButton>

using namespace ramkor;
using ramkor::test::FakeDialogs;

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

    void uncaughtErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("ok");
        QTest::newRow("engine error, OK") << 0 << "Unable to open file" << true;
        QTest::newRow("engine error, Cancel") << 0 << "Unable to open file" << false;
        QTest::newRow("standard exception, OK") << 1 << "vector too long" << true;
        QTest::newRow("anything else, Cancel") << 2 << "Unknown error" << false;
    }
    void uncaughtErrors()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, ok);
        FakeDialogs dialogs;
        dialogs.errorAnswer = ok;
        int terminated = 0;
        app()->setDialogs(&dialogs);
        app()->setTerminate([&] { ++terminated; });

        QPushButton button(QStringLiteral("throw"));
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&] {
            ++clicks;
            if (kind == 0)
                throw ImageError(message.toStdString());
            if (kind == 1)
                throw std::length_error(message.toStdString());
            throw 42;
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);

        // The error did not leave the event loop: the second click was delivered as well.
        QCOMPARE(clicks, 2);
        QCOMPARE(dialogs.errors, QList<QString>(2, ramkor::errorBoxText(message)));
        QCOMPARE(dialogs.errorTitles.value(0), QCoreApplication::applicationName());
        QCOMPARE(terminated, ok ? 0 : 2);
        app()->setDialogs(nullptr);
    }
};

RAMKOR_APP_TEST_MAIN(ApplicationTest)
#include "application_test.moc"
