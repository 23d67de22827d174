// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace ramkor {

CommandLine readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Ramkor: a picture tool with a crop frame."));
    // Our own help option: Qt's adds --help-all, which would list Qt's options only after the
    // window system is up.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption reset(QStringLiteral("reset-settings"),
                                   QStringLiteral("Forgets the remembered settings (ratio, lock, folders) and starts "
                                                  "as on the first run."));
    parser.addOption(reset);
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The picture to open."),
                                 QStringLiteral("[FILE]"));

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.exitCode = 2;
        line.text = QStringLiteral("ramkor: %1\n%2").arg(parser.errorText(), parser.helpText());
        return line;
    }
    if (parser.isSet(help)) {
        line.exitCode = 0;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.exitCode = 0;
        line.text = QStringLiteral("ramkor %1\n").arg(QStringLiteral(RAMKOR_VERSION));
        return line;
    }
    line.resetSettings = parser.isSet(reset);
    // Like a file manager's "open with", one file: any further ones are left alone.
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        line.fileName = files.first();
    return line;
}

} // namespace ramkor
