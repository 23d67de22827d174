// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs: a list of settings, each a key in the file and
// the way to read and give back one control's state, so that a control more is a line more.
#pragma once

#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ramkor {

// Where the settings are kept: Ramkor/Ramkor.conf in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config).
QString settingsFile();

// Forgets the settings: the next start is a first start. False when a file that is
// there could not be removed.
bool forgetSettings(const QString& file);

struct RememberedSetting {
    QString key;
    std::function<QString()> read;
    // Gives a stored value back; one the control does not take is passed over, so that
    // the control keeps its start-up state.
    std::function<void(const QString&)> restore;
};

// A check box, with the handler its click runs.
RememberedSetting rememberCheckBox(const QString& key, QCheckBox* box, std::function<void()> clicked);
// The text of an edit box, whatever it is.
RememberedSetting rememberText(const QString& key, QLineEdit* edit);
// The chosen entry of a drop-down, by its text, with the handler its choice runs.
RememberedSetting rememberChoice(const QString& key, QComboBox* box, std::function<void()> chosen);
// A folder, given back only while it is there.
RememberedSetting rememberFolder(const QString& key, QString* folder);

void writeSettings(const QString& file, const std::vector<RememberedSetting>& settings);
// A missing file, or one that cannot be read as settings, changes nothing.
void readSettings(const QString& file, const std::vector<RememberedSetting>& settings);

} // namespace ramkor
