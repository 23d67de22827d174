// SPDX-License-Identifier: GPL-3.0-or-later
// What the decoding process (ramkor-decode) and the program that started it say to each
// other. The program hands it the file's bytes as a sealed memory file on descriptor 4
// and a packet socket on descriptor 3; its arguments name the reader and the row order
// of the picture's block. Everything the decoder learns comes back over the socket, one
// packet a message: the picture's block as a memory file (its descriptor rides along),
// rows and progress as they come, the metadata, and how the reading ended.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ramkor::decoding {

inline constexpr int SocketDescriptor = 3;
inline constexpr int InputDescriptor = 4;

enum class MessageKind : std::uint32_t {
    block = 1,   // a = width, b = height; the block's descriptor rides along (none when empty)
    started,     // the rows of the last block are about to be written
    rows,        // a = rows 0 .. a - 1 are written
    progress,    // a = done, b = total
    exif,        // the payload is more of the EXIF block
    icc,         // the payload is more of the colour profile
    orientation, // a = the orientation the file states beside EXIF
    done,        // the picture is complete
    failed,      // a = a Failure, the payload its message
};

enum class Failure : std::int64_t {
    picture = 0,     // ImageError
    outOfMemory = 1, // OutOfMemory
};

struct MessageHeader {
    MessageKind kind{};
    std::uint32_t payloadBytes = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
};

// Metadata goes in pieces of at most this size, which a packet socket always carries.
inline constexpr std::size_t MaxPayload = 32 * 1024;

// The arguments after the program name: the reader's type name, then one of these.
inline constexpr char BottomUp[] = "bottom-up";
inline constexpr char TopDown[] = "top-down";
// Instead of a type name: confine, then try what the confinement must refuse, and exit
// with 0 only when everything was refused.
inline constexpr char CheckConfinement[] = "--check-confinement";

} // namespace ramkor::decoding
