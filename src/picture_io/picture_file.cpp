// Reading and writing picture files through the registry of picture_formats.h.
#include "picture_io/picture_file.h"
#include "picture_io/codec/library_codecs.h"
#include "picture_io/exif.h"
#include "picture_io/picture_formats.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ramkor {

namespace {

std::string quoted(const std::string& fileName)
{
    return "\"" + fileName + "\"";
}

bool fileExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// A file's bytes in memory. The block is not cleared first: read() fills it straight
// from the page cache, with no second copy.
class FileBytes {
  public:
    codec::Bytes bytes() const { return {m_block.get(), m_size}; }

    // False when the file cannot be opened or read.
    bool read(const std::string& fileName)
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info {};
        bool ok = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
        if (ok) {
            m_size = 0;
            // The size is only a first guess: the file may grow while it is read, and a
            // pipe has none.
            reserve(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : std::size_t{1} << 16);
            for (;;) {
                if (m_size == m_capacity)
                    reserve(2 * m_capacity);
                const ssize_t n = ::read(fd, m_block.get() + m_size, m_capacity - m_size);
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

  private:
    void reserve(std::size_t capacity)
    {
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[capacity]);
        if (m_size > 0)
            std::memcpy(block.get(), m_block.get(), m_size);
        m_block = std::move(block);
        m_capacity = capacity;
    }

    std::unique_ptr<std::uint8_t[]> m_block;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The latest failure of a reader or writer, kept while the registry walk goes on. A
// picture that does not fit in memory stays an OutOfMemory when it is reported.
struct Failure {
    bool happened = false;
    bool outOfMemory = false;
    std::string message;

    void remember(const std::string& text, bool memory)
    {
        happened = true;
        outOfMemory = memory;
        message = text;
    }

    [[noreturn]] void raise(const std::string& prefix) const
    {
        if (outOfMemory)
            throw OutOfMemory(prefix + message);
        throw ImageError(prefix + message);
    }
};

// One reader's try at the picture. Rows it began to hand out are given up when it fails,
// before another reader may size the picture anew.
void readWith(codec::ImageReader& reader, codec::Bytes bytes, CustomBitmap& target)
{
    target.setMetadata(nullptr); // none left over from a reader that failed
    try {
        reader.read(bytes, target);
    } catch (...) {
        rows::stopped(target, false);
        throw;
    }
}

// Runs one reader or writer attempt, turning its exceptions into the remembered failure.
template <typename Attempt> bool attempt(Failure& failure, Attempt&& run)
{
    try {
        run();
        return true;
    } catch (const Cancelled&) {
        throw; // the user stopped the work: no other reader or writer is tried
    } catch (const OutOfMemory& e) {
        failure.remember(e.what(), true);
    } catch (const Error& e) {
        failure.remember(e.what(), false);
    } catch (const std::bad_alloc&) {
        failure.remember("Out of memory", true);
    }
    return false;
}

void readPicture(const std::string& fileName, CustomBitmap& target)
{
    const std::string ext = fileExtension(fileName);
    const auto& handlers = imageHandlers().handlers();
    FileBytes file;
    bool haveData = false;
    bool anyMatch = false;
    Failure failure;

    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->reader || !ImageHandlerRegistry::matches(*h, ext))
            continue;
        anyMatch = true;
        const bool done = attempt(failure, [&] {
            if (!fileExists(fileName))
                throw ImageError("File " + quoted(fileName) + " does not exist");
            if (!haveData) {
                if (!file.read(fileName))
                    throw ImageError("Unable to open file " + quoted(fileName));
                haveData = true;
            }
            const auto reader = h->reader();
            if (!reader->checkContents(file.bytes()))
                throw ImageError("Wrong image format");
            readWith(*reader, file.bytes(), target);
        });
        if (done)
            return;
    }
    if (anyMatch)
        failure.raise("Error while reading stream: ");

    // No extension matched: the content decides, newest reader first.
    bool opened = false;
    try {
        opened = file.read(fileName);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("Out of memory");
    }
    if (!opened)
        throw ImageError("Unable to open file " + quoted(fileName));
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->reader)
            continue;
        std::unique_ptr<codec::ImageReader> reader;
        bool recognised = false;
        try {
            reader = h->reader();
            recognised = reader->checkContents(file.bytes());
        } catch (const std::exception& e) {
            throw ImageError(std::string("Error while determining image type of stream: ") + e.what());
        }
        if (recognised && attempt(failure, [&] { readWith(*reader, file.bytes(), target); }))
            return;
    }
    if (failure.happened)
        failure.raise("Error while reading stream: ");
    throw ImageError("Can't determine image type of stream");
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
        temporary = folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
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

void writePicture(const CustomBitmap& source, const std::string& fileName)
{
    // Refused before anything is opened: a file that is there stays as it was.
    if (source.width() <= 0 || source.height() <= 0)
        throw ImageError("There is no picture to save");
    const std::string ext = fileExtension(fileName);
    std::vector<std::uint8_t> bytes;
    if (ext == "png") {
        // The PNG writer's own failure is the message.
        codec::makePngWriter()->write(source, bytes);
        replaceFile(fileName, bytes);
        return;
    }
    if (ext == "xpm" && std::int64_t{source.width()} * source.height() > 32768)
        throw ImageError("Image is too big to be saved as XPM");

    const auto& handlers = imageHandlers().handlers();
    Failure failure;
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->writer || !ImageHandlerRegistry::matches(*h, ext) || (ext.empty() && !h->writesNamesWithoutExtension))
            continue;
        bytes.clear();
        if (attempt(failure, [&] { h->writer()->write(source, bytes); })) {
            replaceFile(fileName, bytes);
            return;
        }
    }
    if (failure.happened)
        failure.raise("Error while writing stream: ");
    // Saying nothing here would let the user believe the picture was saved.
    throw ImageError("No picture format writes files with the extension \"." + ext + "\"");
}

} // namespace

void loadFromFile(CustomBitmap& bitmap, const std::string& fileName)
{
    const DrawMode savedMode = bitmap.pixelWriteMode();
    bitmap.setPixelWriteMode(dmSet);
    bitmap.setClip(Rect{0, 0, bitmap.width(), bitmap.height()});
    // Also after a failure: the part read so far keeps no colour under alpha 0.
    auto finish = [&] {
        bitmap.setPixelWriteMode(savedMode);
        // A word below 0x01000000 has alpha 0. Blocks are checked by their smallest word
        // (a loop the compiler turns into vector minimums) and written only when one of
        // their pixels needs it: most pictures have none.
        auto* words = reinterpret_cast<std::uint32_t*>(bitmap.pixels());
        const std::int64_t n = bitmap.pixelCount();
        constexpr int Block = 64;
        std::int64_t i = 0;
        for (; i + Block <= n; i += Block) {
            std::uint32_t smallest = 0xFFFFFFFFu;
            for (int k = 0; k < Block; ++k)
                smallest = std::min(smallest, words[i + k]);
            if (smallest < 0x01000000u)
                for (int k = 0; k < Block; ++k)
                    if (words[i + k] < 0x01000000u)
                        words[i + k] = 0;
        }
        for (; i < n; ++i)
            if (words[i] < 0x01000000u)
                words[i] = 0;
        bitmap.markPixelsChanged();
    };
    bitmap.setMetadata(nullptr);
    try {
        readPicture(fileName, bitmap);
    } catch (...) {
        rows::stopped(bitmap, false);
        finish();
        throw;
    }
    rows::stopped(bitmap, !codec::turnsUpright(bitmap));
    finish();
    // A photo whose file says "turn me" is handed over upright.
    codec::turnUpright(bitmap);
}

void saveToFile(const CustomBitmap& bitmap, const std::string& fileName)
{
    writePicture(bitmap, fileName);
}

} // namespace ramkor
