// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progress_feedback.h"

#include "app/texts.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <utility>

namespace ramkor {

namespace {

// The busy cursor comes a little before the dialog, which only pays for work that
// clearly takes a while.
int dialogDelay = 500;
constexpr int CursorDelay = 150;
// Events are handled at most this often: the work itself gets nearly all the time,
// and the window still repaints and hears the dialog's button at once to a person.
constexpr int EventInterval = 40;
constexpr int Steps = 1000;

} // namespace

int ProgressFeedback::setDialogDelay(int milliseconds)
{
    return std::exchange(dialogDelay, milliseconds);
}

ProgressFeedback::ProgressFeedback(QWidget* window, QString label) : m_window(window), m_label(std::move(label))
{
    m_clock.start();
}

ProgressFeedback::~ProgressFeedback()
{
    m_dialog.reset();
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

bool ProgressFeedback::progress(std::int64_t done, std::int64_t total) noexcept
{
    if (m_cancelled)
        return false;
    try {
        update(done, total);
    } catch (...) {
        // Nothing of the window may stop the work by accident; the error handler has
        // seen whatever an event handler raised.
    }
    return !m_cancelled;
}

void ProgressFeedback::update(std::int64_t done, std::int64_t total)
{
    const qint64 now = m_clock.elapsed();
    if (now - m_lastEvents < EventInterval)
        return;
    m_lastEvents = now;
    if (!m_busyCursor && now >= CursorDelay) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursor = true;
    }
    if (!m_dialog && now >= dialogDelay) {
        m_dialog = std::make_unique<QProgressDialog>(m_label, texts::cancel(), 0, Steps, m_window);
        // Nothing else in the program may run while its picture is half read or written.
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setWindowTitle(QApplication::applicationName());
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
        // Busy, but the dialog's button can be pressed.
        if (m_busyCursor)
            QApplication::changeOverrideCursor(Qt::BusyCursor);
    }
    if (m_dialog) {
        // Work that cannot tell its amount gets a busy bar.
        if (total <= 0) {
            m_dialog->setRange(0, 0);
        } else {
            m_dialog->setRange(0, Steps);
            m_dialog->setValue(static_cast<int>(std::clamp<std::int64_t>(done * Steps / total, 0, Steps)));
        }
    }
    // Until the dialog shows, the window only repaints: no click or key may start other
    // work on the picture while this one runs.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (m_dialog && m_dialog->wasCanceled())
        m_cancelled = true;
}

} // namespace ramkor
