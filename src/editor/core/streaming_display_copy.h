// SPDX-License-Identifier: GPL-3.0-or-later
// The display copy of a large picture, shrunk on another core while the picture is still
// being decoded: the shrinking follows the decoder row by row, so an Open ends about when
// the reading does instead of walking the whole picture once more after it.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/geometry.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ramkor {

class StreamingDisplayCopy final : public DecodedRowsObserver {
  public:
    // Pictures with fewer pixels are shrunk after their reading, as before: the thread
    // would cost more than it gains.
    static constexpr std::int64_t DefaultMinimumPixels = 2'000'000;

    // `displaySize` gives the display copy's size for a picture (the editor's fit).
    explicit StreamingDisplayCopy(std::function<Rect(const CustomBitmap&)> displaySize,
                                  std::int64_t minimumPixels = DefaultMinimumPixels);
    // Gives up any shrinking still running and waits for it.
    ~StreamingDisplayCopy() override;
    StreamingDisplayCopy(const StreamingDisplayCopy&) = delete;
    StreamingDisplayCopy& operator=(const StreamingDisplayCopy&) = delete;

    void started(const CustomBitmap& picture) noexcept override;
    void rowsDone(const CustomBitmap& picture, std::int32_t count) noexcept override;
    void stopped(const CustomBitmap& picture, bool asRead) noexcept override;

    // The shrunk copy of `picture`, when one was made from all of exactly its pixels as
    // read; null otherwise (nothing was started, the reading failed or turned it, the
    // shrinking failed). Taken once.
    std::unique_ptr<CustomBitmap> take(const CustomBitmap& picture);

  private:
    // Called by the shrinking thread: returns once `count` rows are there, throws when
    // the reading ended without them.
    void awaitRows(std::int32_t count);
    void finish(bool keep) noexcept;

    std::function<Rect(const CustomBitmap&)> m_displaySize;
    std::int64_t m_minimumPixels;
    // What was started on: the picture, and its block and size then.
    const CustomBitmap* m_picture = nullptr;
    const Pixel* m_block = nullptr;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::thread m_worker;
    std::unique_ptr<CustomBitmap> m_result; // written by the worker, read after joining
    bool m_kept = false;                    // stopped() found the reading whole and as read

    std::mutex m_mutex;
    std::condition_variable m_rowsChanged;
    std::int32_t m_rowsDone = 0; // guarded by m_mutex
    bool m_over = false;         // the reading ended; guarded by m_mutex
    bool m_givenUp = false;      // the copy will not be used; guarded by m_mutex
    std::int32_t m_awaited = 0;  // the rows the shrinking waits for, 0 when it runs; guarded
};

} // namespace ramkor
