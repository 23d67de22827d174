// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_failures.h"

#include "app/dialogs.h"
#include "app/texts.h"

#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <QFileInfo>

namespace ramkor {

QString fileFailureText(FileDeed deed, const QString& fileName, const QString& reason)
{
    const QString name = QFileInfo(fileName).fileName();
    const QString what = deed == FileDeed::Open ? texts::cannotOpen(name) : texts::cannotSave(name);
    return reason.isEmpty() ? what : what + QStringLiteral("\n\n") + reason;
}

bool doFileWork(Dialogs& dialogs, QWidget* parent, FileDeed deed, const QString& fileName,
                const std::function<void()>& work)
{
    QString reason;
    try {
        work();
        return true;
    } catch (const Cancelled&) {
        return false; // stopped by the user: nothing to report
    } catch (const ImageError& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (const OutOfMemory& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    // Shown once the work is over, so that its progress dialog is gone.
    dialogs.showFailure(parent, fileFailureText(deed, fileName, reason));
    return false;
}

} // namespace ramkor
