// SPDX-License-Identifier: GPL-3.0-or-later
// How far long picture work (reading, writing, turning) has come, and a way to stop it.
// The host installs an observer for the length of one command; the readers, writers and
// turns report rows done of their total, and stop when the observer says so.
//
// Stopping surfaces as Cancelled. Code that calls into a C library (libjpeg, libpng, ...)
// must not let it pass through the library's frames: it asks report(), leaves the
// library through the library's own error path, and throws Cancelled once it is out.
#pragma once

#include "raster/core/errors.h"

#include <cstdint>

namespace ramkor {

// The work stopped because the user asked it to. It is no failure: the file layer lets
// it through unchanged (no "Error while reading stream"), a half-written file is removed,
// and the window shows no message for it.
class Cancelled : public Error {
  public:
    Cancelled() : Error("Cancelled") {}
};

class ProgressObserver {
  public:
    virtual ~ProgressObserver() = default;
    // `done` of `total` steps of the current piece of work; a total of 0 means that the
    // amount is not known. Called often (as often as once a row), so it must be cheap
    // most of the time. Returns false when the work should stop. Never throws.
    virtual bool progress(std::int64_t done, std::int64_t total) noexcept = 0;
};

namespace detail {
inline thread_local ProgressObserver* currentProgressObserver = nullptr;
}

// Installs an observer on this thread for the life of the scope; the one installed
// before comes back after. A null observer hides the outer one.
class ProgressScope {
  public:
    explicit ProgressScope(ProgressObserver* observer) noexcept : m_previous(detail::currentProgressObserver)
    {
        detail::currentProgressObserver = observer;
    }
    ~ProgressScope() { detail::currentProgressObserver = m_previous; }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    ProgressObserver* m_previous;
};

namespace progress {

// For code that may not throw (library callbacks): false when the work should stop.
inline bool report(std::int64_t done, std::int64_t total) noexcept
{
    ProgressObserver* observer = detail::currentProgressObserver;
    return !observer || observer->progress(done, total);
}

// For the program's own loops: raises Cancelled when the work should stop.
inline void step(std::int64_t done, std::int64_t total)
{
    if (!report(done, total))
        throw Cancelled();
}

// Whether anyone is watching, so that a caller can skip counting work nobody sees.
inline bool watched() noexcept
{
    return detail::currentProgressObserver != nullptr;
}

} // namespace progress

} // namespace ramkor
