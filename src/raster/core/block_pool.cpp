// SPDX-License-Identifier: GPL-3.0-or-later
#include "raster/core/block_pool.h"
#include "raster/core/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace ramkor::detail {

void* BlockPool::take(std::size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    for (std::size_t i = m_count; i-- > 0;) {
        if (m_blocks[i].bytes != bytes)
            continue;
        void* p = m_blocks[i].block;
        m_total -= bytes;
        std::copy(m_blocks + i + 1, m_blocks + m_count, m_blocks + i);
        --m_count;
        return p;
    }
    return nullptr;
}

void BlockPool::give(void* block, std::size_t bytes)
{
    if (!block)
        return;
    if (bytes < MinBytes || bytes > limit()) {
        std::free(block);
        return;
    }
    void* dropped[MaxBlocks];
    std::size_t droppedCount = 0;
    {
        const std::lock_guard lock(m_mutex);
        while (m_count > 0 && (m_count == MaxBlocks || m_total + bytes > limit())) {
            dropped[droppedCount++] = m_blocks[0].block;
            m_total -= m_blocks[0].bytes;
            std::copy(m_blocks + 1, m_blocks + m_count, m_blocks);
            --m_count;
        }
        m_blocks[m_count++] = Kept{block, bytes};
        m_total += bytes;
    }
    for (std::size_t i = 0; i < droppedCount; ++i)
        std::free(dropped[i]);
}

std::size_t BlockPool::count()
{
    const std::lock_guard lock(m_mutex);
    return m_count;
}

std::size_t BlockPool::bytes()
{
    const std::lock_guard lock(m_mutex);
    return m_total;
}

void BlockPool::clear()
{
    void* blocks[MaxBlocks];
    std::size_t count = 0;
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_count; ++i)
            blocks[count++] = m_blocks[i].block;
        m_count = 0;
        m_total = 0;
    }
    for (std::size_t i = 0; i < count; ++i)
        std::free(blocks[i]);
}

BlockPool::~BlockPool()
{
    for (std::size_t i = 0; i < m_count; ++i)
        std::free(m_blocks[i].block);
}

std::size_t BlockPool::limit()
{
    static const std::size_t value = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages <= 0 || pageSize <= 0)
            return std::size_t{256} << 20;
        return static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(pageSize);
    }();
    return value;
}

BlockPool& blockPool()
{
    // Never destroyed: bitmaps in other static objects may still be released at exit.
    static BlockPool* pool = new BlockPool;
    return *pool;
}

// Large pictures are walked down their columns as much as along their rows (the column
// sums of shrinking, the turns): on 2 MB pages those walks miss the address translation
// cache once per 2 MB instead of once per row and 4 KB. Only pages not yet touched take
// the hint, so it is given before the first write; where the system refuses it nothing
// changes.
void preferLargePages(void* block, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t Large = std::uintptr_t{2} << 20;
    if (bytes < 4 * Large)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + Large - 1) & ~(Large - 1);
    const std::uintptr_t end = (first + bytes) & ~(Large - 1);
    if (end > start)
        madvise(static_cast<char*>(block) + (start - first), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

std::size_t recycledBlockCount()
{
    return blockPool().count();
}

std::size_t recycledBlockBytes()
{
    return blockPool().bytes();
}

void releaseRecycledBlocks()
{
    blockPool().clear();
}

} // namespace ramkor::detail
