// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/core/streaming_display_copy.h"

#include "raster/resample/resample.h"

#include <utility>

namespace ramkor {

namespace {

// Thrown on the shrinking thread when the rows it waits for will not come.
struct RowsGone {};

} // namespace

StreamingDisplayCopy::StreamingDisplayCopy(std::function<Rect(const CustomBitmap&)> displaySize,
                                           std::int64_t minimumPixels)
    : m_displaySize(std::move(displaySize)), m_minimumPixels(minimumPixels)
{
}

StreamingDisplayCopy::~StreamingDisplayCopy()
{
    finish(false);
}

void StreamingDisplayCopy::started(const CustomBitmap& picture) noexcept
{
    if (m_picture)
        return; // one picture a watch: a read nested in this one's progress goes its own way
    m_picture = &picture;
    const std::int32_t w = picture.width();
    const std::int32_t h = picture.height();
    if (std::int64_t{w} * h < m_minimumPixels)
        return;
    const Rect display = m_displaySize(picture);
    const std::int32_t dw = display.width();
    const std::int32_t dh = display.height();
    // Only a true shrink on both axes is the plain area average of the whole picture.
    if (dw <= 0 || dh <= 0 || dw > w || dh > h || (dw == w && dh == h))
        return;
    m_block = picture.pixels();
    m_width = w;
    m_height = h;
    try {
        m_worker = std::thread([this, &picture, dw, dh] {
            try {
                m_result = fineResampleSmaller(picture, dw, dh, [this](std::int32_t count) { awaitRows(count); });
            } catch (...) {
                m_result.reset(); // the reading ended short, or memory ran out: done after it instead
            }
        });
    } catch (...) {
        m_block = nullptr; // no thread to be had: nothing is lost
    }
}

void StreamingDisplayCopy::rowsDone(const CustomBitmap& picture, std::int32_t count) noexcept
{
    if (&picture != m_picture || !m_worker.joinable())
        return;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_rowsDone = count;
        // The shrinking wants a span of rows at a time: it is woken once a span, not
        // once a row.
        wake = m_awaited != 0 && count >= m_awaited;
    }
    if (wake)
        m_rowsChanged.notify_one();
}

void StreamingDisplayCopy::stopped(const CustomBitmap& picture, bool asRead) noexcept
{
    if (&picture != m_picture)
        return;
    bool whole = false;
    {
        const std::lock_guard lock(m_mutex);
        whole = m_rowsDone >= m_height;
    }
    finish(asRead && whole);
}

void StreamingDisplayCopy::awaitRows(std::int32_t count)
{
    std::unique_lock lock(m_mutex);
    m_awaited = count;
    m_rowsChanged.wait(lock, [&] { return m_rowsDone >= count || m_over; });
    m_awaited = 0;
    if (m_rowsDone < count || m_givenUp)
        throw RowsGone{};
}

void StreamingDisplayCopy::finish(bool keep) noexcept
{
    if (!m_worker.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_over = true;
        m_givenUp = !keep; // a copy that will be thrown away is not finished
    }
    m_rowsChanged.notify_one();
    m_worker.join();
    m_kept = keep;
    if (!keep)
        m_result.reset();
}

std::unique_ptr<CustomBitmap> StreamingDisplayCopy::take(const CustomBitmap& picture)
{
    finish(false); // a reading that never said it stopped keeps nothing
    if (!m_kept || &picture != m_picture || picture.pixels() != m_block || picture.width() != m_width ||
        picture.height() != m_height)
        return nullptr;
    m_kept = false;
    return std::move(m_result);
}

} // namespace ramkor
