// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-decode: runs one picture reader over one file's bytes, confined, and hands the
// pixels back in shared memory (decoding_protocol.h). A separate small program rather
// than a mode of the window program, so that starting it loads no Qt and takes a few
// milliseconds, and so that ramkor-cli, the tests and the benchmarks start the same one.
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
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ramkor::decoding {

namespace {

// Sends one message; a program that stopped listening ends this one.
void send(MessageKind kind, std::int64_t a = 0, std::int64_t b = 0, const void* payload = nullptr,
          std::size_t payloadBytes = 0, int descriptor = -1)
{
    MessageHeader header;
    header.kind = kind;
    header.payloadBytes = static_cast<std::uint32_t>(payloadBytes);
    header.a = a;
    header.b = b;
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(payload), payloadBytes}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = payloadBytes > 0 ? 2 : 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    }
    while (::sendmsg(SocketDescriptor, &message, MSG_NOSIGNAL) < 0)
        if (errno != EINTR)
            ::_exit(3);
}

void sendPieces(MessageKind kind, const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += MaxPayload)
        send(kind, 0, 0, bytes.data() + at, std::min(MaxPayload, bytes.size() - at));
}

void unmapBlock(void* block, std::size_t bytes)
{
    ::munmap(block, bytes);
}

// The picture's block is a memory file that the program maps too: the rows written here
// are the rows it shows, without a copy.
template <typename Base> class SharedBitmap final : public Base {
  protected:
    void reallocBitmap() override
    {
        this->releasePixels();
        const auto bytes = static_cast<std::size_t>(this->m_pixelCount) * sizeof(Pixel);
        if (bytes == 0) {
            send(MessageKind::block, this->m_width, this->m_height);
            this->markPixelsChanged();
            return;
        }
        allowPicture(bytes);
        // Sealed at its size: the program maps it, and a block that shrank under it would
        // end it.
        const int fd = ::memfd_create("ramkor-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            if (fd >= 0)
                ::close(fd);
            throw OutOfMemory("Out of memory");
        }
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (block == MAP_FAILED) {
            ::close(fd);
            throw OutOfMemory("Out of memory");
        }
        // Large pages where the system gives them to shared memory. The pages are made as
        // rows are written, never on the header's word alone.
        ::madvise(block, bytes, MADV_HUGEPAGE);
        send(MessageKind::block, this->m_width, this->m_height, nullptr, 0, fd);
        ::close(fd);
        this->useBlock(block, bytes, unmapBlock);
        this->markPixelsChanged();
    }
};

// Progress and rows go to the program now and then, not at every call: often enough for
// its dialog and its display copy, seldom enough to cost nothing.
class Reporter final : public ProgressObserver, public DecodedRowsObserver {
  public:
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
        if (count - m_rowsSent >= 32 || count == picture.height()) {
            m_rowsSent = count;
            send(MessageKind::rows, count);
        }
    }

    void stopped(const CustomBitmap&, bool) noexcept override {}

  private:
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
    Reporter reporter;
    const ProgressScope progressScope(&reporter);
    const DecodedRowsScope rowsScope(&reporter);
    try {
        SharedBitmap<Base> target;
        target.setPixelWriteMode(dmSet);
        handler->reader()->read(input, target);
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

// Started ahead of need: the libraries load and the process confines itself while the
// program does other work; then it waits for one job, does it, and ends.
int main(int argc, char** argv)
{
    using namespace ramkor::decoding;
    // A decoder outlives no program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 6;
    if (!confine())
        return 4;
    if (argc >= 2 && std::string(argv[1]) == CheckConfinement)
        return checkConfinement();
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
    const ramkor::codec::Bytes bytes(static_cast<const std::uint8_t*>(mapped), size);
    if (bottomUp)
        return decode<ramkor::ScreenBitmap>(typeName, bytes);
    return decode<ramkor::DefaultBitmap>(typeName, bytes);
}
