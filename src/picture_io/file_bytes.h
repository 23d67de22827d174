// SPDX-License-Identifier: GPL-3.0-or-later
// A whole file read into memory for the readers to parse.
#pragma once

#include "picture_io/codec/codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ramkor {

// A file's bytes in memory. The block is not cleared first: read() fills it straight
// from the page cache, with no second copy.
class FileBytes {
  public:
    codec::Bytes bytes() const { return {m_block.get(), m_size}; }
    std::size_t size() const { return m_size; }
    // The block for a keeper of its own; the file is empty afterwards.
    std::shared_ptr<const std::uint8_t[]> release()
    {
        m_size = 0;
        m_capacity = 0;
        return std::shared_ptr<const std::uint8_t[]>(std::move(m_block));
    }

    // False when the file cannot be opened or read.
    bool read(const std::string& fileName);

  private:
    void reserve(std::size_t capacity);

    std::unique_ptr<std::uint8_t[]> m_block;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace ramkor
