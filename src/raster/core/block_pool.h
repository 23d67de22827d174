// SPDX-License-Identifier: GPL-3.0-or-later
// The memory under the bitmaps' pixels: recycled large blocks and the page hint for new
// ones. Internal to the raster engine; bitmap.h offers what tests and benchmarks need.
#pragma once

#include <cstddef>
#include <mutex>

namespace ramkor::detail {

// Recently released large pixel blocks, kept for the next allocation of the same size: a
// picture turned, resampled or copied and put back in place of the old one frees a block
// of just the size the next such step needs, and a reused block is already mapped in,
// where a fresh one costs a page fault per page on first write.
class BlockPool {
  public:
    static constexpr std::size_t MinBytes = std::size_t{1} << 20;
    static constexpr std::size_t MaxBlocks = 2;

    BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();

    // A kept block of exactly `bytes`, or null.
    void* take(std::size_t bytes);
    // Keeps `block` (from std::malloc or std::calloc) if it is large and fits the limits,
    // dropping the oldest kept one when full; frees whatever is not kept.
    void give(void* block, std::size_t bytes);

    std::size_t count();
    std::size_t bytes();
    void clear();

  private:
    struct Kept {
        void* block = nullptr;
        std::size_t bytes = 0;
    };

    // At most an eighth of the physical memory is held.
    static std::size_t limit();

    std::mutex m_mutex;
    Kept m_blocks[MaxBlocks];
    std::size_t m_count = 0;
    std::size_t m_total = 0;
};

// The one pool of the process.
BlockPool& blockPool();

// Asks for large pages under a new block before its first write; see block_pool.cpp.
void preferLargePages(void* block, std::size_t bytes);

} // namespace ramkor::detail
