// SPDX-License-Identifier: GPL-3.0-or-later
// What the decoding process (ramkor-decode) and the program that started it say to each
// other over packet sockets, one packet a message.
//
// The program starts ramkor-decode once, as the starter, with a socket on its descriptor
// 3. The starter loads the libraries and makes each decoder as a copy of itself (fork),
// which costs a few milliseconds where starting the program costs tens. For a decoder,
// the program sends the starter a `start` message with one end of a new socket pair;
// the decoder gets that end as its descriptor 3, and the starter says on it which
// process the decoder is (`decoder`, with a descriptor of the process, which ends it)
// and, once it has ended, how (`ended`). The program ending closes the starter's socket,
// and the starter, its decoders with it, ends.
//
// A decoder confines itself at once; its one job then arrives: the
// reader's type name, the row order of the picture's block, the time limit, and the
// file's bytes as a sealed memory file (its descriptor rides along). Everything the
// decoder learns comes back: the picture's block as a memory file, rows and progress as
// they come, the metadata, and how the reading ended.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>

namespace ramkor::decoding {

inline constexpr int SocketDescriptor = 3;

enum class MessageKind : std::uint32_t {
    job = 1,     // to the decoder: a = processor seconds, b = 1 for bottom-up rows; the
                 // payload is the type name, the file's descriptor rides along
    block,       // a = width, b = height; the block's descriptor rides along (none when empty)
    started,     // the rows of the last block are about to be written
    rows,        // a = rows 0 .. a - 1 are written
    progress,    // a = done, b = total
    exif,        // the payload is more of the EXIF block
    icc,         // the payload is more of the colour profile
    orientation, // a = the orientation the file states beside EXIF
    jpegSource,  // the payload is a JpegFields: the JPEG the pixels came from
    done,        // the picture is complete
    failed,      // a = a Failure, the payload its message
    start,       // to the starter: make a decoder on the socket that rides along
    decoder,     // from the starter: a = the decoder's process id; its pidfd rides along
    ended,       // from the starter: the decoder has ended; a = 1 when by signal b, else
                 // with exit code b
};

enum class Failure : std::int64_t {
    picture = 0,     // ImageError
    outOfMemory = 1, // OutOfMemory
};

// What a JPEG reader says of its file (raster/core/jpeg_source.h), without the bytes,
// which the program has already.
struct JpegFields {
    std::int32_t storedWidth, storedHeight, mcuWidth, mcuHeight, quality, chromaStepX, chromaStepY;
    std::int32_t grey, progressive, transform, partLeft, partTop, partRight, partBottom;
};

struct MessageHeader {
    MessageKind kind{};
    std::uint32_t payloadBytes = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
};

// Metadata goes in pieces of at most this size, which a packet socket always carries.
inline constexpr std::size_t MaxPayload = std::size_t{32} * 1024;

// Sends one message on `socket`: the header, its payload, and `descriptor` along when it
// is not -1. True when the whole packet went.
inline bool sendMessage(int socket, MessageKind kind, std::int64_t a, std::int64_t b, const void* payload,
                        std::size_t payloadBytes, int descriptor, int flags = 0)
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
    ssize_t n;
    while ((n = ::sendmsg(socket, &message, MSG_NOSIGNAL | flags)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(sizeof header + payloadBytes);
}

// The one argument the decoder takes: confine, then try what the confinement must refuse
// instead of waiting for a job.
inline constexpr char CheckConfinement[] = "--check-confinement";

} // namespace ramkor::decoding
