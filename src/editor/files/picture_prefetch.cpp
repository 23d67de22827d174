// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/files/picture_prefetch.h"

#include "picture_io/picture_file.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace ramkor {

namespace fs = std::filesystem;

namespace {

std::int64_t nanoseconds(const timespec& t)
{
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A picture that refuses a size beyond the budget before its block is allocated or taken
// over from the decoding process, whichever reader sizes it.
class BudgetBitmap final : public ScreenBitmap {
  public:
    explicit BudgetBitmap(std::int64_t budgetBytes) : m_budget(budgetBytes) {}

  protected:
    void vetSize(std::int32_t width, std::int32_t height) override
    {
        if (std::int64_t{width} * height * std::int64_t{sizeof(Pixel)} > m_budget)
            throw OutOfMemory("Too large to read ahead");
    }

  private:
    std::int64_t m_budget;
};

} // namespace

std::optional<FileStamp> stampOf(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                     static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

struct PicturePrefetch::Job final : ProgressObserver {
    fs::path file;
    Rect workArea;
    std::int64_t budget = 0;
    std::thread thread;

    std::atomic<bool> givenUp{false};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};

    std::mutex mutex;
    std::condition_variable over;
    bool finished = false; // guarded by mutex, and so are the three below
    bool ended = false;    // the thread has nothing more to do and can be joined at once
    PrefetchedPicture result;
    std::optional<FileStamp> stamp; // the file as it was read

    // On the worker: how far the reading has come, and whether it is still wanted.
    bool progress(std::int64_t doneSteps, std::int64_t totalSteps) noexcept override
    {
        done.store(doneSteps, std::memory_order_relaxed);
        total.store(totalSteps, std::memory_order_relaxed);
        return !givenUp.load(std::memory_order_relaxed);
    }
};

PicturePrefetch::PicturePrefetch(Fit fit) : m_fit(fit) {}

PicturePrefetch::~PicturePrefetch()
{
    drop();
    for (const std::shared_ptr<Job>& job : m_retired)
        if (job->thread.joinable())
            job->thread.join();
}

void PicturePrefetch::work(const std::shared_ptr<Job>& job, Fit fit)
{
    const ProgressScope scope(job.get());
    PrefetchedPicture read;
    std::optional<FileStamp> stamp;
    try {
        // A file replaced while it is read is not kept: either stamp would be wrong.
        const std::optional<FileStamp> before = stampOf(job->file);
        auto picture = std::make_unique<BudgetBitmap>(job->budget);
        loadFromFile(*picture, job->file.string());
        const Rect display = fit(job->workArea, picture->width(), picture->height());
        if (display.width() > 0 && display.height() > 0)
            read.display = picture->resample(display.width(), display.height(), rmFineResample);
        read.picture = std::move(picture);
        if (before && stampOf(job->file) == before)
            stamp = before;
    } catch (...) {
        read = PrefetchedPicture{}; // unreadable, too large, given up: the key opens the file as usual
    }
    if (!stamp)
        read = PrefetchedPicture{};
    {
        const std::lock_guard lock(job->mutex);
        // A reading given up meanwhile keeps nothing: drop() has already emptied the result.
        if (!job->givenUp.load(std::memory_order_relaxed))
            job->result = std::move(read);
        job->stamp = stamp;
        job->finished = true;
    }
    job->over.notify_all();
    // What was not taken goes with the job; the thread can be joined from here on.
    const std::lock_guard lock(job->mutex);
    job->ended = true;
}

void PicturePrefetch::start(const fs::path& file, Rect workArea, std::int64_t budgetBytes)
{
    reap();
    if (m_job && m_job->file == file)
        return;
    drop();
    auto job = std::make_shared<Job>();
    job->file = file;
    job->workArea = workArea;
    job->budget = budgetBytes;
    try {
        job->thread = std::thread([job, fit = m_fit] { work(job, fit); });
    } catch (...) {
        return; // no thread to be had: the key reads the file itself
    }
    m_job = std::move(job);
}

void PicturePrefetch::drop()
{
    if (!m_job)
        return;
    m_job->givenUp.store(true, std::memory_order_relaxed);
    {
        // The pixels read so far are freed here, not when the thread is joined.
        const std::lock_guard lock(m_job->mutex);
        m_job->result = PrefetchedPicture{};
    }
    m_retired.push_back(std::move(m_job));
    m_job.reset();
    reap();
}

void PicturePrefetch::reap()
{
    std::erase_if(m_retired, [](const std::shared_ptr<Job>& job) {
        bool ended = false;
        {
            const std::lock_guard lock(job->mutex);
            ended = job->ended;
        }
        if (!ended)
            return false;
        job->thread.join();
        return true;
    });
}

fs::path PicturePrefetch::target() const
{
    return m_job ? m_job->file : fs::path();
}

bool PicturePrefetch::finished() const
{
    if (!m_job)
        return false;
    const std::lock_guard lock(m_job->mutex);
    return m_job->finished;
}

std::optional<PrefetchedPicture> PicturePrefetch::take(const fs::path& file)
{
    reap();
    if (!m_job || m_job->file != file) {
        drop();
        return std::nullopt;
    }
    // Kept alive here whatever the progress observer's event handling does meanwhile.
    const std::shared_ptr<Job> held = m_job;
    Job& job = *held;
    {
        std::unique_lock lock(job.mutex);
        while (!job.finished) {
            // The reading is on its way: waiting for it beats starting over, and the user
            // still sees its progress and can stop it.
            job.over.wait_for(lock, std::chrono::milliseconds(20));
            if (job.finished)
                break;
            lock.unlock();
            if (!progress::report(job.done.load(std::memory_order_relaxed),
                                  job.total.load(std::memory_order_relaxed))) {
                drop();
                throw Cancelled();
            }
            lock.lock();
        }
    }
    std::optional<PrefetchedPicture> taken;
    {
        const std::lock_guard lock(job.mutex);
        if (job.result.picture && job.stamp && stampOf(file) == job.stamp)
            taken = std::move(job.result);
    }
    drop();
    return taken;
}

std::int64_t PicturePrefetch::budgetFor(std::int64_t heldBytes)
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::int64_t eighth =
        pages > 0 && pageSize > 0 ? std::int64_t{pages} * pageSize / 8 : std::numeric_limits<std::int64_t>::max();
    return std::min(eighth, std::max<std::int64_t>(heldBytes, 0) + (std::int64_t{256} << 20));
}

} // namespace ramkor
