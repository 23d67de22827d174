// SPDX-License-Identifier: GPL-3.0-or-later
// Long picture work in the window: opening, saving and turning a large picture. The work
// runs on the window thread and tells its progress between rows (raster/progress.h);
// this observer answers with a busy cursor, and once the work has run for half a second
// with a progress dialog whose Cancel stops it. Short work shows nothing.
#pragma once

#include "raster/core/progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace ramkor {

class ProgressFeedback : public ProgressObserver {
  public:
    // Watches everything that runs on this thread until it goes; `label` names the work.
    ProgressFeedback(QWidget* window, QString label);
    ~ProgressFeedback() override;
    ProgressFeedback(const ProgressFeedback&) = delete;
    ProgressFeedback& operator=(const ProgressFeedback&) = delete;

    bool progress(std::int64_t done, std::int64_t total) noexcept override;

    // How long work runs before the dialog shows; returns the previous value. For tests.
    static int setDialogDelay(int milliseconds);

  private:
    void update(std::int64_t done, std::int64_t total);

    QPointer<QWidget> m_window;
    QString m_label;
    QElapsedTimer m_clock;
    qint64 m_lastEvents = -1'000'000;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_busyCursor = false;
    bool m_cancelled = false;
    ProgressScope m_scope{this};
};

} // namespace ramkor
