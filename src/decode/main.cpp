// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-decode: the starter of the decoders, each of which runs one picture reader over
// one file's bytes, confined, and hands the pixels back in shared memory
// (decoding_protocol.h). A separate small program rather than a mode of the window
// program, so that it loads no Qt, and so that ramkor-cli, the tests and the benchmarks
// start the same one.
#include "confinement.h"

#include "picture_io/decoding_protocol.h"
#include "picture_io/picture_formats.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ramkor::decoding {

namespace {

// Sends one message; a program that stopped listening ends this one.
void send(MessageKind kind, std::int64_t a = 0, std::int64_t b = 0, const void* payload = nullptr,
          std::size_t payloadBytes = 0, int descriptor = -1)
{
    if (!sendMessage(SocketDescriptor, kind, a, b, payload, payloadBytes, descriptor))
        ::_exit(3);
}

void sendPieces(MessageKind kind, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += MaxPayload)
        send(kind, 0, 0, bytes.data() + at, std::min(MaxPayload, bytes.size() - at));
}

constexpr std::size_t LargePage = std::size_t{2} << 20;

// The picture's shared block: a memory file that the program maps and adopts as the
// picture's pixels. The reader writes into a private block of this process and its rows
// are copied into the memory file as they are done (pwrite). Memory files get no large
// pages, and writing through a mapping of one costs a page fault for every 4 KB, which is
// many times the copy; the private block's pages of rows already copied are given back,
// so the picture is held about once.
class SharedBlock {
  public:
    SharedBlock() = default;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock() { close(); }

    // A new block for a picture of `width` x `height`, sent to the program.
    void open(std::int32_t width, std::int32_t height)
    {
        close();
        const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(Pixel);
        if (bytes == 0) {
            send(MessageKind::block, width, height);
            return;
        }
        // Sealed at its size: the program maps it, and a block that shrank under it would
        // end it.
        const int fd = ::memfd_create("ramkor-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw OutOfMemory("Out of memory");
        }
        send(MessageKind::block, width, height, nullptr, 0, fd);
        m_fd = fd;
    }

    // Rows 0 .. count - 1 of `picture` (the private block) are final: into the memory
    // file with them. False when the memory file took no more.
    bool publish(const CustomBitmap& picture, std::int32_t count) noexcept
    {
        if (m_fd < 0 || m_failed || count <= m_rows)
            return !m_failed;
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * sizeof(Pixel);
        const auto first = static_cast<std::size_t>(m_rows), last = static_cast<std::size_t>(count);
        const auto height = static_cast<std::size_t>(picture.height());
        // Rows of a bottom-up picture lie in the block from its end.
        const bool bottomUp = picture.lineOrder() == riloBottomToTop;
        const std::size_t begin = (bottomUp ? height - last : first) * rowBytes;
        const std::size_t end = (bottomUp ? height - first : last) * rowBytes;
        const auto* block = reinterpret_cast<const char*>(picture.pixels());
        // In pieces, each given back once copied, so that a picture copied at the end of
        // its reading is never held twice. The copied bytes stay one range: a bottom-up
        // picture's are copied from the end.
        constexpr std::size_t Piece = std::size_t{16} << 20;
        for (std::size_t left = end - begin; left > 0;) {
            const std::size_t n = std::min(Piece, left);
            const std::size_t at = bottomUp ? begin + left - n : end - left;
            if (!copy(block, at, at + n)) {
                m_failed = true;
                return false;
            }
            left -= n;
            m_doneBegin = m_doneEnd == 0 ? at : std::min(m_doneBegin, at);
            m_doneEnd = std::max(m_doneEnd, at + n);
            giveBackCopied(block);
        }
        m_rows = count;
        return true;
    }

    // The reading is over: every row not yet copied follows.
    void publishAll(const CustomBitmap& picture)
    {
        if (!publish(picture, picture.height()))
            throw OutOfMemory("Out of memory");
    }

  private:
    bool copy(const char* block, std::size_t begin, std::size_t end) const noexcept
    {
        for (std::size_t at = begin; at < end;) {
            const ssize_t written = ::pwrite(m_fd, block + at, end - at, static_cast<off_t>(at));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            at += static_cast<std::size_t>(written);
        }
        return true;
    }

    // Whole 2 MB pages of the private block inside the copied rows go back to the system
    // (the reader writes its rows once and reads them no more); a large page is never split.
    void giveBackCopied(const char* block) noexcept
    {
        // Offsets in the block of the large pages' edges.
        const std::size_t skew = reinterpret_cast<std::uintptr_t>(block) % LargePage;
        const std::size_t from = (m_doneBegin + skew + LargePage - 1) / LargePage * LargePage - skew;
        const std::size_t to = (m_doneEnd + skew) / LargePage * LargePage - skew;
        if (m_doneEnd + skew < LargePage || to <= from)
            return;
        const auto release = [block](std::size_t a, std::size_t b) {
            if (b > a)
                ::madvise(const_cast<char*>(block) + a, b - a, MADV_DONTNEED);
        };
        if (m_givenTo <= m_givenFrom) {
            release(from, to);
        } else {
            release(from, m_givenFrom);
            release(m_givenTo, to);
        }
        m_givenFrom = m_givenTo <= m_givenFrom ? from : std::min(from, m_givenFrom);
        m_givenTo = std::max(to, m_givenTo);
    }

    void close() noexcept
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_rows = 0;
        m_failed = false;
        m_doneBegin = m_doneEnd = 0;
        m_givenFrom = m_givenTo = 0;
    }

    int m_fd = -1;
    std::int32_t m_rows = 0; // rows 0 .. m_rows - 1 are in the memory file
    bool m_failed = false;
    std::size_t m_doneBegin = 0, m_doneEnd = 0; // the bytes copied, an empty range at first
    std::size_t m_givenFrom = 0, m_givenTo = 0; // the bytes given back
};

std::size_t largePageSpan(std::size_t bytes)
{
    return (bytes + LargePage - 1) / LargePage * LargePage;
}

// A zero-filled private block on 2 MB boundaries, so that all of it can be on large
// pages: a block from calloc starts just past a page boundary, and its first and last
// 2 MB would be faulted in 4 KB at a time.
void* largePageBlock(std::size_t bytes)
{
    const std::size_t span = largePageSpan(bytes);
    void* mapped = ::mmap(nullptr, span + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw OutOfMemory("Out of memory");
    auto* raw = static_cast<char*>(mapped);
    const std::size_t head = (LargePage - reinterpret_cast<std::uintptr_t>(raw) % LargePage) % LargePage;
    if (head > 0)
        ::munmap(raw, head);
    if (LargePage - head > 0)
        ::munmap(raw + head + span, LargePage - head);
    ::madvise(raw + head, span, MADV_HUGEPAGE);
    return raw + head;
}

void releaseLargePageBlock(void* block, std::size_t bytes)
{
    ::munmap(block, largePageSpan(bytes));
}

// The reader's picture: a private block, sized through the shared one.
template <typename Base> class SharedBitmap final : public Base {
  public:
    explicit SharedBitmap(SharedBlock& shared) : m_shared(shared) {}

  protected:
    void reallocBitmap() override
    {
        const auto bytes = static_cast<std::size_t>(this->m_pixelCount) * sizeof(Pixel);
        this->releasePixels();
        allowPicture(bytes);
        m_shared.open(this->m_width, this->m_height);
        if (bytes == 0) {
            Base::reallocBitmap();
            return;
        }
        this->useBlock(largePageBlock(bytes), bytes, releaseLargePageBlock);
        this->markPixelsChanged();
    }

  private:
    SharedBlock& m_shared;
};

// Progress and rows go to the program now and then, not at every call: often enough for
// its dialog and its display copy, seldom enough to cost nothing.
class Reporter final : public ProgressObserver, public DecodedRowsObserver {
  public:
    explicit Reporter(SharedBlock& shared) : m_shared(shared) {}

    bool progress(std::int64_t done, std::int64_t total) noexcept override
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastProgress >= std::chrono::milliseconds(10)) {
            m_lastProgress = now;
            send(MessageKind::progress, done, total);
        }
        return true; // the program stops a decoder by ending it
    }

    void started(const CustomBitmap&) noexcept override
    {
        m_rowsSent = 0;
        send(MessageKind::started);
    }

    void rowsDone(const CustomBitmap& picture, std::int32_t count) noexcept override
    {
        if ((count - m_rowsSent >= 32 || count == picture.height()) && m_shared.publish(picture, count)) {
            m_rowsSent = count;
            send(MessageKind::rows, count);
        }
    }

    void stopped(const CustomBitmap&, bool) noexcept override {}

  private:
    SharedBlock& m_shared;
    std::chrono::steady_clock::time_point m_lastProgress{};
    std::int32_t m_rowsSent = 0;
};

void fail(Failure kind, const std::string& message)
{
    send(MessageKind::failed, static_cast<std::int64_t>(kind), 0, message.data(), std::min(message.size(), MaxPayload));
}

template <typename Base> int decode(const std::string& typeName, codec::Bytes input)
{
    const ImageHandler* handler = nullptr;
    for (const ImageHandler& h : imageHandlers().handlers())
        if (h.reader && h.typeName == typeName)
            handler = &h;
    if (!handler) {
        fail(Failure::picture, "No picture reader is called \"" + typeName + "\"");
        return 0;
    }
    SharedBlock shared;
    Reporter reporter(shared);
    const ProgressScope progressScope(&reporter);
    const DecodedRowsScope rowsScope(&reporter);
    try {
        SharedBitmap<Base> target(shared);
        target.setPixelWriteMode(dmSet);
        handler->reader()->read(input, target);
        shared.publishAll(target);
        if (const MetadataPtr& metadata = target.metadata()) {
            sendPieces(MessageKind::exif, metadata->exif);
            sendPieces(MessageKind::icc, metadata->icc);
            send(MessageKind::orientation, metadata->orientation);
            if (metadata->jpeg && metadata->jpeg->file) {
                const JpegFile& f = *metadata->jpeg->file;
                const Rect& part = metadata->jpeg->part;
                const JpegFields fields{f.stored.width,
                                        f.stored.height,
                                        f.mcu.width,
                                        f.mcu.height,
                                        f.quality,
                                        f.chromaStepX,
                                        f.chromaStepY,
                                        f.grey ? 1 : 0,
                                        f.progressive ? 1 : 0,
                                        static_cast<std::int32_t>(metadata->jpeg->transform),
                                        part.left,
                                        part.top,
                                        part.right,
                                        part.bottom};
                send(MessageKind::jpegSource, 0, 0, &fields, sizeof fields);
            }
        }
        send(MessageKind::done);
    } catch (const OutOfMemory& e) {
        fail(Failure::outOfMemory, e.what());
    } catch (const Error& e) {
        fail(Failure::picture, e.what());
    } catch (const std::bad_alloc&) {
        fail(Failure::outOfMemory, "The picture could not be decoded: the decoder needed more memory than the "
                                   "picture allows");
    }
    return 0;
}

// What the confinement must refuse: an open is refused (exit code 1 when it is not), a
// socket ends the process with SIGSYS (exit code 2 when it does not).
int checkConfinement()
{
    const int file = ::open("/", O_RDONLY | O_CLOEXEC);
    if (file >= 0)
        return 1;
    if (::socket(AF_UNIX, SOCK_STREAM, 0) >= 0)
        return 2;
    return 3;
}

} // namespace

} // namespace ramkor::decoding

namespace ramkor::decoding {
namespace {

// Waits for the job: the reader's type name, the row order, the time limit and the file.
// False when the program went away instead.
bool receiveJob(std::string& typeName, bool& bottomUp, std::uint64_t& cpuSeconds, int& input)
{
    MessageHeader header;
    std::vector<char> name(MaxPayload);
    iovec parts[2] = {{&header, sizeof header}, {name.data(), name.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(SocketDescriptor, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    input = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&input, CMSG_DATA(c), sizeof input);
    if (n < static_cast<ssize_t>(sizeof header) || header.kind != MessageKind::job || input < 0)
        return false;
    typeName.assign(name.data(), static_cast<std::size_t>(n) - sizeof header);
    cpuSeconds = static_cast<std::uint64_t>(std::max<std::int64_t>(header.a, 1));
    bottomUp = header.b != 0;
    return true;
}

} // namespace
} // namespace ramkor::decoding

namespace ramkor::decoding {
namespace {

// The decoder's life in the process made for it: confined before anything else, then
// one job, done, and the end.
int decodeOneJob()
{
    if (!confine())
        return 4;
    std::string typeName;
    bool bottomUp = true;
    std::uint64_t cpuSeconds = 0;
    int input = -1;
    if (!receiveJob(typeName, bottomUp, cpuSeconds, input))
        return 0;
    struct stat info {};
    if (::fstat(input, &info) != 0 || info.st_size < 0)
        return 5;
    const auto size = static_cast<std::size_t>(info.st_size);
    limitJob(cpuSeconds, size);
    const void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, input, 0) : nullptr;
    ::close(input);
    if (mapped == MAP_FAILED)
        return 5;
    const codec::Bytes bytes(static_cast<const std::uint8_t*>(mapped), size);
    if (bottomUp)
        return decode<ScreenBitmap>(typeName, bytes);
    return decode<DefaultBitmap>(typeName, bytes);
}

// A word from the starter to the program about one decoder; a program that no longer
// listens misses nothing it needs.
void tell(int socket, MessageKind kind, std::int64_t a, std::int64_t b, int descriptor = -1)
{
    sendMessage(socket, kind, a, b, nullptr, 0, descriptor, MSG_DONTWAIT);
}

// The program's next request: the socket of a decoder to make (-1 for a message that is
// not a request). False when the program has gone.
bool receiveStart(int& socket)
{
    MessageHeader header;
    iovec part{&header, sizeof header};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(SocketDescriptor, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return false;
    socket = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&socket, CMSG_DATA(c), sizeof socket);
    if (n != static_cast<ssize_t>(sizeof header) || header.kind != MessageKind::start) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
    return true;
}

// The starter: makes decoders as copies of itself, tells the program which process each
// one is and how it ended, and ends when the program does. It never sees a picture.
int serve()
{
    struct Made {
        int process; // pidfd
        int socket;  // the decoder's socket, for the word on how it ended
    };
    std::vector<Made> made;
    std::vector<pollfd> watch;
    const pid_t self = ::getpid();
    for (;;) {
        watch.assign(1, pollfd{SocketDescriptor, POLLIN, 0});
        for (const Made& m : made)
            watch.push_back(pollfd{m.process, POLLIN, 0});
        if (::poll(watch.data(), watch.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 7;
        }
        for (std::size_t i = made.size(); i-- > 0;) {
            if (watch[i + 1].revents == 0)
                continue;
            siginfo_t info{};
            if (::waitid(P_PIDFD, static_cast<id_t>(made[i].process), &info, WEXITED) == 0) {
                const bool bySignal = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
                tell(made[i].socket, MessageKind::ended, bySignal ? 1 : 0, info.si_status);
            }
            ::close(made[i].process);
            ::close(made[i].socket);
            made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (watch[0].revents == 0)
            continue;
        int socket = -1;
        if (!receiveStart(socket))
            return 0; // the program has gone; the decoders end with this process
        if (socket < 0)
            continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The decoder: it dies with the starter, and its socket takes the starter's
            // place (confine closes everything else).
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != self || ::dup2(socket, SocketDescriptor) != SocketDescriptor)
                ::_exit(6);
            return decodeOneJob();
        }
        const int process = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (process < 0) {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            ::close(socket); // the program hears that no decoder came
            continue;
        }
        tell(socket, MessageKind::decoder, pid, 0, process);
        made.push_back(Made{process, socket});
    }
}

} // namespace
} // namespace ramkor::decoding

// Started once by the program, as the starter of its decoders; with the one argument,
// a decoder that checks its confinement instead.
int main(int argc, char** argv)
{
    using namespace ramkor::decoding;
    if (argc >= 2 && std::string(argv[1]) == CheckConfinement) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!confine())
            return 4;
        return checkConfinement();
    }
    return serve();
}
