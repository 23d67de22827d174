// SPDX-License-Identifier: GPL-3.0-or-later
// A picture file that cannot be read or written is an ordinary failure: the user is told
// in a plain box, in Ukrainian, with the engine's message below as the reason, and the
// program carries on with what it held. Only faults nobody expected reach the error box.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace ramkor {

class Dialogs;

enum class FileDeed { Open, Save };

// The plain box's text: what could not be done to which file (its name only), then why.
QString fileFailureText(FileDeed deed, const QString& fileName, const QString& reason);

// Runs `work` on the file; true when it was done. A failure of the file itself (the
// picture layer's ImageError and OutOfMemory) is shown in the plain box and gives false,
// as does work the user stopped. Any other exception goes on to the caller.
bool doFileWork(Dialogs& dialogs, QWidget* parent, FileDeed deed, const QString& fileName,
                const std::function<void()>& work);

} // namespace ramkor
