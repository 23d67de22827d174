// SPDX-License-Identifier: GPL-3.0-or-later
// The next picture of a folder read before it is asked for: one file at a time is read on
// a worker thread, with its display copy, so that going to it only hands the pixels over.
// Whatever the user does next never waits for the worker: giving a reading up only tells
// it to stop, and it is joined once it has.
#pragma once

#include "raster/core/bitmap.h"
#include "raster/core/geometry.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ramkor {

// What tells a file changed on disk since it was read.
struct FileStamp {
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modified = 0; // nanoseconds
    std::int64_t changed = 0;  // nanoseconds, the inode's change time

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the file cannot be looked at.
std::optional<FileStamp> stampOf(const std::filesystem::path& file);

// The picture read ahead and its display copy (null when the display was not made).
struct PrefetchedPicture {
    std::unique_ptr<CustomBitmap> picture;
    std::unique_ptr<CustomBitmap> display;
};

class PicturePrefetch {
  public:
    // How the display copy is fitted: the editor's work area, as in computeDisplayRect.
    using Fit = Rect (*)(Rect workArea, std::int64_t width, std::int64_t height);

    explicit PicturePrefetch(Fit fit);
    // Tells every reading to stop and waits for them: only when the window goes.
    ~PicturePrefetch();
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;

    // Starts reading `file` unless it is already being read or was read. A picture of more
    // than `budgetBytes` pixel bytes is given up as soon as its size is known.
    void start(const std::filesystem::path& file, Rect workArea, std::int64_t budgetBytes);
    // Gives up whatever was read or is being read, at once.
    void drop();
    // The file being read or read, empty when none.
    std::filesystem::path target() const;
    // Whether the reading of target() is over (successfully or not).
    bool finished() const;

    // The picture of `file`, when it was read whole, fits the budget and the file is still
    // as it was read; then nothing is held any more. Otherwise nothing, and whatever was
    // read for another file or a changed one is dropped. While `file` is still being read,
    // waits for it, telling the calling thread's progress observer how far it has come
    // (its Cancel gives the reading up and raises Cancelled).
    std::optional<PrefetchedPicture> take(const std::filesystem::path& file);

    // The budget for reading ahead while a picture of `heldBytes` is held: an eighth of the
    // machine's memory, and never more than the held picture's size plus 256 MB.
    static std::int64_t budgetFor(std::int64_t heldBytes);

  private:
    struct Job;
    static void work(const std::shared_ptr<Job>& job, Fit fit);
    // Joins the workers given up earlier that have ended since; never waits.
    void reap();

    Fit m_fit;
    std::shared_ptr<Job> m_job;
    std::vector<std::shared_ptr<Job>> m_retired;
};

} // namespace ramkor
