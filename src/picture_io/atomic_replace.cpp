// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/atomic_replace.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ramkor {

namespace {

std::string quoted(const std::string& fileName)
{
    return "\"" + fileName + "\"";
}

// The file that saving under a name really writes: symbolic links are followed one by one,
// so that a link keeps pointing at the updated picture, and a link to a file not made yet
// names where it is to be made. Nothing when the links go round in a circle.
std::optional<std::string> linkTarget(const std::string& fileName)
{
    namespace fs = std::filesystem;
    fs::path path(fileName);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path.string();
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

} // namespace

// Writes bytes to a new file beside the target and renames it over the target, so a
// failure never leaves the target destroyed or half written.
void replaceFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string cannotCreate = "Unable to create file " + quoted(name);
    const std::optional<std::string> target = linkTarget(name);
    if (!target)
        throw ImageError(cannotCreate);
    const std::string& fileName = *target;
    struct stat existing {};
    const bool replacing = ::stat(fileName.c_str(), &existing) == 0;
    if (replacing && (S_ISDIR(existing.st_mode) || ::access(fileName.c_str(), W_OK) != 0))
        throw ImageError(cannotCreate);

    const std::size_t slash = fileName.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        temporary = folder;
        temporary += '.';
        temporary += base;
        temporary += '.';
        temporary += std::to_string(::getpid());
        temporary += '-';
        temporary += std::to_string(counter++);
        temporary += ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        throw ImageError(cannotCreate);

    bool ok = true;
    std::size_t done = 0;
    // In pieces, so that a large picture can be stopped while it goes to disk.
    constexpr std::size_t Piece = std::size_t{16} << 20;
    try {
        while (ok && done < bytes.size()) {
            progress::step(static_cast<std::int64_t>(done), static_cast<std::int64_t>(bytes.size()));
            const ssize_t n = ::write(fd, bytes.data() + done, std::min(Piece, bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += static_cast<std::size_t>(n);
        }
    } catch (const Cancelled&) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    int error = ok ? 0 : errno;
    if (ok && replacing)
        ::fchmod(fd, existing.st_mode & 07777);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary.c_str(), fileName.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        throw ImageError("Unable to write file " + quoted(name) + ": " + std::strerror(error ? error : EIO));
    }
}

} // namespace ramkor
