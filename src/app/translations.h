// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own dialog texts (file dialogs, message box buttons, the overwrite question) in
// Ukrainian.
#pragma once

class QCoreApplication;

namespace ramkor {

// Installs Qt's Ukrainian catalogue when the system has it, and otherwise our own
// translation of the one question that guards against replacing a file. Returns true
// when Qt's catalogue was found.
bool installUkrainianTranslations(QCoreApplication& app);

} // namespace ramkor
