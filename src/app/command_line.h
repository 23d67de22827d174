// SPDX-License-Identifier: GPL-3.0-or-later
// What the window program makes of its command line:
// ramkor [--help | --version] [--reset-settings] [FILE].
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ramkor {

struct CommandLine {
    // Set when the program ends at once, without a window: 0 after --help or --version,
    // whose text goes to standard output; 2 for wrong arguments, with the usage for
    // standard error.
    std::optional<int> exitCode;
    QString text;
    // The picture to open once the window is up: the first argument; empty for none.
    QString fileName;
    // --reset-settings: the remembered settings are forgotten before the window comes up.
    bool resetSettings = false;
};

// Reads the arguments as QCoreApplication::arguments() gives them (the program first).
// Needs the application object, whose executable name the usage shows.
CommandLine readCommandLine(const QStringList& arguments);

} // namespace ramkor
