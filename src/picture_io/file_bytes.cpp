// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ramkor {

// Reads until read() returns zero, so a file that grows while it is read is taken whole. On a read
// error it returns false, with m_size counting the bytes read so far.
bool FileBytes::read(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    if (ok) {
        // Zeroed before reserve so that no bytes of an earlier file are copied into the new block.
        m_size = 0;
        // The size is only a first guess: the file may grow while it is read, and a
        // pipe has none.
        reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{1} << 16);
        for (;;) {
            // The +1 in the first guess spares a doubling: a 1000-byte file gets capacity 1001,
            // fills 1000, and the next read of at most 1 byte returns 0.
            if (m_size == m_capacity)
                reserve(2 * m_capacity);
            const ssize_t n = ::read(fd, m_block.get() + m_size, m_capacity - m_size);
            // A read interrupted by a signal is retried, not taken as a failure.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            m_size += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

// The first m_size bytes are carried over, so capacity must be at least m_size; the new bytes are
// left unset.
void FileBytes::reserve(std::size_t capacity)
{
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[capacity]);
    if (m_size > 0)
        std::memcpy(block.get(), m_block.get(), m_size);
    m_block = std::move(block);
    m_capacity = capacity;
}

} // namespace ramkor
