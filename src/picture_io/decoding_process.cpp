// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_io/decoding_process.h"

#include "picture_io/decoding_protocol.h"
#include "picture_io/exif.h"
#include "raster/core/decoded_rows.h"
#include "raster/core/errors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ramkor::decoding {

namespace {

std::atomic<bool> useTheDecoder{true};
std::atomic<double> secondsAllowed{120.0};

// How often the progress observer is asked while the decoder says nothing, so that a
// Cancel is seen (and the window kept alive) within a small part of 200 ms.
constexpr int QuietMilliseconds = 20;

std::string findDecoder()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        const std::string exe(self, static_cast<std::size_t>(n));
        std::string beside = exe.substr(0, exe.rfind('/') + 1) + "ramkor-decode";
        if (::access(beside.c_str(), X_OK) == 0)
            return beside;
    }
#ifdef RAMKOR_DECODE_BUILD_PATH
    if (::access(RAMKOR_DECODE_BUILD_PATH, X_OK) == 0)
        return RAMKOR_DECODE_BUILD_PATH;
#endif
    return {};
}

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset(int f = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = f;
    }
};

// The decoding process, known by its pidfd; ended when it is let go before it is done.
// The starter reaps it, so nothing here waits for a process that holds a large picture
// to tear down.
class Child {
  public:
    Descriptor process;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { end(); }

    void end()
    {
        if (process.fd >= 0)
            ::syscall(SYS_pidfd_send_signal, process.fd, SIGKILL, nullptr, 0);
        process.reset();
    }

    // True when the process has ended already.
    bool gone() const
    {
        pollfd watch{process.fd, POLLIN, 0};
        return process.fd < 0 || ::poll(&watch, 1, 0) != 0;
    }
};

void unmapBlock(void* block, std::size_t bytes)
{
    ::munmap(block, bytes);
}

// A memory file with the file's bytes, sealed so that the decoder cannot change it.
int inputFile(codec::Bytes data)
{
    Descriptor file(::memfd_create("ramkor-file", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.fd < 0)
        throw OutOfMemory("Out of memory");
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(file.fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw OutOfMemory("Out of memory");
        done += static_cast<std::size_t>(n);
    }
    ::fcntl(file.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return std::exchange(file.fd, -1);
}

// A descriptor at 10 or above, so that placing it at 3 or 4 in the child always makes a
// copy (a copy onto itself would keep close-on-exec).
int highDescriptor(int fd)
{
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (high < 0)
        throw ImageError("The picture could not be decoded: no descriptor for the decoder");
    return high;
}

// How the starter said the decoder ended: by signal `value` or with exit code `value`.
[[noreturn]] void decoderStopped(bool bySignal, std::int64_t value)
{
    if (bySignal) {
        if (value == SIGXCPU)
            throw ImageError("Reading the picture took too long");
        throw ImageError("The picture could not be decoded: the decoder stopped (signal " + std::to_string(value) +
                         ")");
    }
    throw ImageError("The picture could not be decoded: the decoder stopped (exit code " + std::to_string(value) + ")");
}

// The decoder's socket closed with no word on how it ended: the starter itself is gone.
[[noreturn]] void starterGone()
{
    throw ImageError("The picture could not be decoded: the decoder stopped");
}

// One message from the decoder: its header, payload and the descriptor that rode along
// (-1 for none). False when the decoder has closed its end.
bool receive(int socket, MessageHeader& header, std::vector<std::uint8_t>& payload, Descriptor& passed)
{
    payload.resize(MaxPayload);
    iovec parts[2] = {{&header, sizeof header}, {payload.data(), payload.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    while ((n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    passed.reset();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            passed.reset(fd);
        }
    if (n <= 0)
        return false;
    if (static_cast<std::size_t>(n) < sizeof header ||
        header.payloadBytes != static_cast<std::size_t>(n) - sizeof header)
        throw ImageError("The picture could not be decoded: the decoder said something unreadable");
    payload.resize(header.payloadBytes);
    return true;
}

// The decoder's block, mapped here: sealed against shrinking (so that no row can vanish
// under the program) and exactly the picture's size.
void* mapBlock(int fd, std::int64_t width, std::int64_t height, std::size_t& bytes)
{
    if (width <= 0 || height <= 0 || width * height > INT32_MAX)
        throw ImageError("The picture could not be decoded: the decoder said something unreadable");
    bytes = static_cast<std::size_t>(width * height) * sizeof(Pixel);
    struct stat info {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (::fstat(fd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != bytes || seals < 0 ||
        (seals & F_SEAL_SHRINK) == 0)
        throw ImageError("The picture could not be decoded: the decoder said something unreadable");
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (block == MAP_FAILED)
        throw OutOfMemory("Out of memory");
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

// Where the decoded picture goes: straight into the target's block when the target can
// take a block over, else copied row by row at the end.
class Receiver {
  public:
    explicit Receiver(CustomBitmap& target) : m_target(target), m_own(dynamic_cast<DefaultBitmap*>(&target)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver()
    {
        if (m_block)
            ::munmap(m_block, m_bytes);
    }

    bool bottomUp() const { return m_target.lineOrder() == riloBottomToTop; }

    void block(std::int64_t width, std::int64_t height, int fd)
    {
        if (m_block)
            ::munmap(std::exchange(m_block, nullptr), m_bytes);
        m_adopted = false;
        if (fd < 0) {
            if (width != 0 && height != 0)
                throw ImageError("The picture could not be decoded: the decoder said something unreadable");
            codec::setPictureSize(m_target, width, height);
            return;
        }
        std::size_t bytes = 0;
        void* block = mapBlock(fd, width, height, bytes);
        if (m_own) {
            m_own->adoptPixels(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), block, bytes,
                               unmapBlock);
            m_adopted = true;
            return;
        }
        m_block = block;
        m_bytes = bytes;
        m_width = static_cast<std::int32_t>(width);
        m_height = static_cast<std::int32_t>(height);
    }

    void started()
    {
        if (m_adopted)
            rows::started(m_target);
    }

    void rowsDone(std::int64_t count)
    {
        if (m_adopted && count > 0)
            rows::done(m_target, static_cast<std::int32_t>(std::min<std::int64_t>(count, m_target.height())));
    }

    void finish()
    {
        if (m_adopted) {
            // The picture is complete: its pages are mapped here all at once, which costs
            // far less than a page fault for each when its rows are next read.
            ::madvise(m_target.pixels(), static_cast<std::size_t>(m_target.pixelCount()) * sizeof(Pixel),
                      MADV_POPULATE_READ);
            m_target.markPixelsChanged();
            return;
        }
        if (!m_block)
            return;
        codec::setPictureSize(m_target, m_width, m_height);
        const auto* pixels = static_cast<const Pixel*>(m_block);
        const bool bottomUp = m_target.lineOrder() == riloBottomToTop;
        for (std::int32_t y = 0; y < m_height; ++y)
            m_target.writeCodecRow(y, pixels + std::size_t(bottomUp ? m_height - 1 - y : y) * std::size_t(m_width),
                                   m_width);
    }

  private:
    CustomBitmap& m_target;
    DefaultBitmap* m_own;
    bool m_adopted = false;
    void* m_block = nullptr;
    std::size_t m_bytes = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

// The JPEG a picture came from, as the decoder describes it.
std::optional<JpegSource> jpegSourceFrom(const std::vector<std::uint8_t>& payload)
{
    JpegFields f{};
    if (payload.size() != sizeof f)
        throw ImageError("The picture could not be decoded: the decoder said something unreadable");
    std::memcpy(&f, payload.data(), sizeof f);
    if (f.transform < 0 || f.transform > static_cast<std::int32_t>(BlockTransform::turnLeft))
        throw ImageError("The picture could not be decoded: the decoder said something unreadable");
    auto file = std::make_shared<JpegFile>();
    file->stored = Size{f.storedWidth, f.storedHeight};
    file->mcu = Size{f.mcuWidth, f.mcuHeight};
    file->quality = f.quality;
    file->chromaStepX = f.chromaStepX;
    file->chromaStepY = f.chromaStepY;
    file->grey = f.grey != 0;
    file->progressive = f.progressive != 0;
    return JpegSource{std::move(file), static_cast<BlockTransform>(f.transform),
                      Rect{f.partLeft, f.partTop, f.partRight, f.partBottom}};
}

// The two ends of a new packet socket, neither inherited by programs this one starts.
void socketPair(Descriptor& mine, Descriptor& theirs)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        throw ImageError("The picture could not be decoded: no connection to the decoder");
    mine.reset(pair[0]);
    theirs.reset(pair[1]);
}

// The starter: ramkor-decode, started once; each decoder is a copy of it, made on
// request. Started from any thread and bound to none: it ends when this process closes
// its socket.
class Starter {
  public:
    // A new decoder's socket (our end); the starter's first word on it says which
    // process the decoder is.
    int request(const std::string& path)
    {
        Descriptor mine, theirs;
        socketPair(mine, theirs);
        const std::lock_guard lock(m_mutex);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_control.fd < 0)
                start(path);
            if (sendStart(theirs.fd))
                return std::exchange(mine.fd, -1);
            stop(); // gone: a new one
        }
        throw ImageError("The picture could not be decoded: the decoder cannot start");
    }

  private:
    void start(const std::string& path)
    {
        Descriptor mine, theirs;
        socketPair(mine, theirs);
        theirs.reset(highDescriptor(std::exchange(theirs.fd, -1)));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.fd, SocketDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, SocketDescriptor + 1);
        // Standard input and output lead nowhere: a library's complaint on standard error
        // is no business of this program's terminal.
        for (const int stdio : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, stdio, "/dev/null", stdio == 0 ? O_RDONLY : O_WRONLY, 0);
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        char* env[] = {nullptr};
        pid_t pid = -1;
        const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            throw ImageError(std::string("The picture could not be decoded: the decoder cannot start (") +
                             std::strerror(error) + ")");
        m_pid = pid;
        m_control.reset(std::exchange(mine.fd, -1));
    }

    void stop()
    {
        m_control.reset();
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        const pid_t p = std::exchange(m_pid, -1);
        if (::waitpid(p, nullptr, WNOHANG) == 0)
            std::thread([p] { ::waitpid(p, nullptr, 0); }).detach();
    }

    bool sendStart(int socket) { return sendMessage(m_control.fd, MessageKind::start, 0, 0, nullptr, 0, socket); }

    std::mutex m_mutex;
    Descriptor m_control;
    pid_t m_pid = -1;
};

Starter& starter()
{
    // Never destroyed: a reading may still run while static objects go at exit.
    static Starter* s = new Starter;
    return *s;
}

// One decoder is kept made ahead, so that it confines itself while the program does
// other work: a picture's reading then starts at once.
class Spare {
  public:
    int take(const std::string& path)
    {
        {
            const std::lock_guard lock(m_mutex);
            const int taken = std::exchange(m_ready, -1);
            if (taken >= 0)
                return taken;
        }
        return starter().request(path);
    }

    // Makes the next one, once a reading is over: made earlier, it would take the
    // processor from the decoder at work.
    void refill(const std::string& path) noexcept
    {
        const std::lock_guard lock(m_mutex);
        if (m_ready >= 0)
            return;
        try {
            m_ready = starter().request(path);
        } catch (const Error&) {
            // The next reading asks for its own.
        }
    }

  private:
    std::mutex m_mutex;
    int m_ready = -1;
};

Spare& spare()
{
    static Spare* s = new Spare;
    return *s;
}

// Hands the decoder its job; false when it is gone (a spare ended meanwhile).
bool sendJob(int socket, const std::string& typeName, bool bottomUp, int input)
{
    const double limit = secondsAllowed.load();
    // The processor-time limit is the decoder's own last resort, should this program no
    // longer watch it: every core busy for the whole time limit.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t seconds = static_cast<std::int64_t>(std::ceil(limit)) * cores + 1;
    return sendMessage(socket, MessageKind::job, seconds, bottomUp ? 1 : 0, typeName.data(), typeName.size(), input);
}

} // namespace

void startAhead() noexcept
{
    if (useTheDecoder.load() && !decoderPath().empty())
        spare().refill(decoderPath());
}

const std::string& decoderPath()
{
    static const std::string path = findDecoder();
    return path;
}

bool setUseDecoder(bool on)
{
    return useTheDecoder.exchange(on);
}

bool useDecoder()
{
    return useTheDecoder.load();
}

double setTimeLimit(double seconds)
{
    return secondsAllowed.exchange(seconds);
}

double timeLimit()
{
    return secondsAllowed.load();
}

void decodeInProcess(const std::string& typeName, codec::Bytes data, CustomBitmap& target)
{
    const auto began = std::chrono::steady_clock::now();
    const auto allowed = std::chrono::duration<double>(secondsAllowed.load());
    struct Refill {
        ~Refill() { spare().refill(decoderPath()); }
    } refill;
    Receiver receiver(target);
    Descriptor input(inputFile(data));
    Child child;
    Descriptor mine;
    std::int64_t done = 0, total = 0;
    const auto stopHere = [&] {
        if (!progress::report(done, total)) {
            child.end();
            throw Cancelled();
        }
        if (std::chrono::steady_clock::now() - began > allowed) {
            child.end();
            throw ImageError("Reading the picture took too long");
        }
    };
    // The starter's first word says which process the decoder is. A decoder made ahead
    // may have ended meanwhile (the system ends large processes when memory runs short,
    // and decoders end with their starter): then one more, from a starter started anew
    // if need be.
    const auto startDecoder = [&](int attempt) {
        for (;; ++attempt) {
            child.end();
            mine.reset(attempt == 0 ? spare().take(decoderPath()) : starter().request(decoderPath()));
            MessageHeader header;
            std::vector<std::uint8_t> payload;
            Descriptor passed;
            for (pollfd watch{mine.fd, POLLIN, 0}; ::poll(&watch, 1, QuietMilliseconds) <= 0;)
                stopHere();
            if (receive(mine.fd, header, payload, passed) && header.kind == MessageKind::decoder && passed.fd >= 0) {
                child.process.reset(std::exchange(passed.fd, -1));
                if (!child.gone() && sendJob(mine.fd, typeName, receiver.bottomUp(), input.fd))
                    return;
            }
            if (attempt >= 1)
                starterGone();
        }
    };
    startDecoder(0);

    MessageHeader header;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> exif, icc;
    std::int64_t orientation = 0;
    std::optional<JpegSource> jpeg;
    Descriptor passed;
    bool heard = false, startedAgain = false;
    for (;;) {
        pollfd watch{mine.fd, POLLIN, 0};
        const int ready = ::poll(&watch, 1, QuietMilliseconds);
        stopHere();
        if (ready <= 0)
            continue;
        if (!receive(mine.fd, header, payload, passed)) {
            // Gone without a word before its first: it died with its starter before it
            // had the job in hand.
            if (heard || std::exchange(startedAgain, true))
                starterGone();
            startDecoder(1);
            continue;
        }
        heard = true;
        switch (header.kind) {
        case MessageKind::block:
            receiver.block(header.a, header.b, passed.fd);
            break;
        case MessageKind::started:
            receiver.started();
            break;
        case MessageKind::rows:
            receiver.rowsDone(header.a);
            break;
        case MessageKind::progress:
            done = header.a;
            total = header.b;
            break;
        case MessageKind::exif:
        case MessageKind::icc: {
            std::vector<std::uint8_t>& to = header.kind == MessageKind::exif ? exif : icc;
            if (to.size() + payload.size() > codec::MaxIccBytes)
                throw ImageError("The picture could not be decoded: the decoder said something unreadable");
            to.insert(to.end(), payload.begin(), payload.end());
            break;
        }
        case MessageKind::orientation:
            orientation = header.a;
            break;
        case MessageKind::jpegSource:
            jpeg = jpegSourceFrom(payload);
            break;
        case MessageKind::done:
            receiver.finish();
            codec::attachMetadata(target, std::move(exif), std::move(icc), static_cast<int>(orientation));
            if (jpeg) {
                auto metadata = target.metadata() ? std::make_shared<PictureMetadata>(*target.metadata())
                                                  : std::make_shared<PictureMetadata>();
                metadata->jpeg = std::move(jpeg);
                target.setMetadata(std::move(metadata));
            }
            return;
        case MessageKind::ended:
            decoderStopped(header.a != 0, header.b);
        case MessageKind::failed: {
            const std::string message(payload.begin(), payload.end());
            if (header.a == static_cast<std::int64_t>(Failure::outOfMemory))
                throw OutOfMemory(message);
            throw ImageError(message);
        }
        default:
            throw ImageError("The picture could not be decoded: the decoder said something unreadable");
        }
    }
}

} // namespace ramkor::decoding
