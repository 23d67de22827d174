// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor: the picture tool's window program. ramkor [FILE] opens the file as Open would;
// --reset-settings forgets what earlier runs remembered.
#include "app/application.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/form1.h"
#include "app/form2.h"
#include "app/settings.h"
#include "app/translations.h"
#include "picture_io/decoding_process.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int finish(const ramkor::CommandLine& line)
{
    std::fputs(line.text.toLocal8Bit().constData(), *line.exitCode == 0 ? stdout : stderr);
    return *line.exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version are answered before the window system is reached, so that they
    // work without a display. An option unknown here may still be one of Qt's own
    // (-platform, -style ...), which only the QApplication knows and takes out.
    {
        const QCoreApplication probe(argc, argv);
        const ramkor::CommandLine line = ramkor::readCommandLine(QCoreApplication::arguments());
        if (line.exitCode == 0)
            return finish(line);
    }

    // The decoder for the first picture loads its libraries while the window comes up.
    ramkor::decoding::startAhead();
    ramkor::Application app(argc, argv);
    const ramkor::CommandLine line = ramkor::readCommandLine(QCoreApplication::arguments());
    if (line.exitCode)
        return finish(line);
    ramkor::installUkrainianTranslations(app);
    ramkor::QtDialogs dialogs;
    app.setDialogs(&dialogs);

    const QString settings = ramkor::settingsFile();
    if (line.resetSettings && !ramkor::forgetSettings(settings))
        std::fprintf(stderr, "ramkor: cannot remove %s\n", qPrintable(settings));

    ramkor::Form1 form1(dialogs);
    form1.useSettings(settings);
    app.setBeforeEnd([&form1] { return form1.mayEnd(); });
    ramkor::Form2 form2;
    form1.setAboutBox(&form2);
    form1.show();
    if (!line.fileName.isEmpty())
        form1.openPictureLater(line.fileName);
    return ramkor::Application::exec();
}
