// SPDX-License-Identifier: GPL-3.0-or-later
// main() for the widget tests: the program's own application object, on the offscreen
// platform unless told otherwise, so that errors take the same road as in the program.
#pragma once

#include "app/application.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#define RAMKOR_APP_TEST_MAIN(TestClass)                                                                                \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                            \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                                   \
        /* Settings go to a folder of the test's own, never to the user's. */                                          \
        const QTemporaryDir config;                                                                                    \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));                                                  \
        ramkor::Application app(argc, argv);                                                                           \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
