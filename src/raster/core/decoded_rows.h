// SPDX-License-Identifier: GPL-3.0-or-later
// A picture's rows as a reader writes them, for work that need not wait for the whole
// picture: the editor shrinks a large photo for display on another core while the
// decoder is still going.
//
// A observer is installed on the reading thread for the length of one read. A reader
// that writes its rows top to bottom, each once and in the picture's final block, tells
// it when it starts and as rows are done; loadFromFile tells it when the reading is
// over, before anything else may touch the pixels. Every call concerns one picture and
// comes from the reading thread; an observer ignores calls about pictures it did not see
// start.
#pragma once

#include <cstdint>

namespace ramkor {

class CustomBitmap;

class DecodedRowsObserver {
  public:
    virtual ~DecodedRowsObserver() = default;
    // `picture` has its final size and block; its rows are about to be written.
    virtual void started(const CustomBitmap& picture) noexcept = 0;
    // Rows 0 .. count - 1 of `picture` are written and will not change until stopped();
    // the reader does not read them again.
    virtual void rowsDone(const CustomBitmap& picture, std::int32_t count) noexcept = 0;
    // The reading of `picture` is over. Once this returns its pixels may change (colours
    // under alpha 0 are cleared, a turn upright moves them) or be freed, so nothing may
    // read them any more. `asRead`: the reading succeeded and the pixels stay as the
    // rows were written, up to colours under alpha 0.
    virtual void stopped(const CustomBitmap& picture, bool asRead) noexcept = 0;
};

namespace detail {
inline thread_local DecodedRowsObserver* currentDecodedRowsObserver = nullptr;
}

// Installs an observer on this thread for the life of the scope.
class DecodedRowsScope {
  public:
    explicit DecodedRowsScope(DecodedRowsObserver* observer) noexcept : m_previous(detail::currentDecodedRowsObserver)
    {
        detail::currentDecodedRowsObserver = observer;
    }
    ~DecodedRowsScope() { detail::currentDecodedRowsObserver = m_previous; }
    DecodedRowsScope(const DecodedRowsScope&) = delete;
    DecodedRowsScope& operator=(const DecodedRowsScope&) = delete;

  private:
    DecodedRowsObserver* m_previous;
};

namespace rows {

inline void started(const CustomBitmap& picture) noexcept
{
    if (DecodedRowsObserver* observer = detail::currentDecodedRowsObserver)
        observer->started(picture);
}

inline void done(const CustomBitmap& picture, std::int32_t count) noexcept
{
    if (DecodedRowsObserver* observer = detail::currentDecodedRowsObserver)
        observer->rowsDone(picture, count);
}

inline void stopped(const CustomBitmap& picture, bool asRead) noexcept
{
    if (DecodedRowsObserver* observer = detail::currentDecodedRowsObserver)
        observer->stopped(picture, asRead);
}

} // namespace rows

} // namespace ramkor
