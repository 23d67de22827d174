// A picture's rows as a reader writes them, for work that need not wait for the whole
// picture: the editor shrinks a large photo for display on another core while the
// decoder is still going.
//
// A watcher is installed on the reading thread for the length of one read. A reader
// that writes its rows top to bottom, each once and in the picture's final block, tells
// it when it starts and as rows are done; loadFromFile tells it when the reading is
// over, before anything else may touch the pixels. Every call concerns one picture and
// comes from the reading thread; a watcher ignores calls about pictures it did not see
// start.
#pragma once

#include <cstdint>

namespace ramkor {

class CustomBitmap;

class RowsWatcher {
  public:
    virtual ~RowsWatcher() = default;
    // `picture` has its final size and block; its rows are about to be written.
    virtual void started(const CustomBitmap& picture) noexcept = 0;
    // Rows 0 .. count - 1 of `picture` are written and will not change until stopped().
    virtual void rowsDone(const CustomBitmap& picture, std::int32_t count) noexcept = 0;
    // The reading of `picture` is over. Once this returns its pixels may change (colours
    // under alpha 0 are cleared, a turn upright moves them) or be freed, so nothing may
    // read them any more. `asRead`: the reading succeeded and the pixels stay as the
    // rows were written, up to colours under alpha 0.
    virtual void stopped(const CustomBitmap& picture, bool asRead) noexcept = 0;
};

namespace detail {
inline thread_local RowsWatcher* currentRowsWatcher = nullptr;
}

// Installs a watcher on this thread for the life of the scope.
class RowsWatchScope {
  public:
    explicit RowsWatchScope(RowsWatcher* watcher) noexcept : m_previous(detail::currentRowsWatcher)
    {
        detail::currentRowsWatcher = watcher;
    }
    ~RowsWatchScope() { detail::currentRowsWatcher = m_previous; }
    RowsWatchScope(const RowsWatchScope&) = delete;
    RowsWatchScope& operator=(const RowsWatchScope&) = delete;

  private:
    RowsWatcher* m_previous;
};

namespace rows {

inline void started(const CustomBitmap& picture) noexcept
{
    if (RowsWatcher* watcher = detail::currentRowsWatcher)
        watcher->started(picture);
}

inline void done(const CustomBitmap& picture, std::int32_t count) noexcept
{
    if (RowsWatcher* watcher = detail::currentRowsWatcher)
        watcher->rowsDone(picture, count);
}

inline void stopped(const CustomBitmap& picture, bool asRead) noexcept
{
    if (RowsWatcher* watcher = detail::currentRowsWatcher)
        watcher->stopped(picture, asRead);
}

} // namespace rows

} // namespace ramkor
