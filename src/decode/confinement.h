// SPDX-License-Identifier: GPL-3.0-or-later
// What ramkor-decode gives up before it reads a byte of the picture file: every
// descriptor but its socket and input, the right to gain privileges, memory beyond a
// working budget, processor time beyond the time limit, and every system call that
// decoding does not need (seccomp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ramkor::decoding {

// False when a step failed; the process must then not decode.
bool confine();

// The job's limits, once it is known: processor time, and room for the file's bytes.
void limitJob(std::uint64_t cpuSeconds, std::uint64_t inputBytes);

// Lets the address space grow for a picture block of `bytes`: the block, three times
// its size for the decoder's own buffers, the input and 512 MB, never beyond half the
// machine.
void allowPicture(std::uint64_t bytes);

// True when the build carries a sanitizer, whose runtime needs system calls and address
// space the confinement refuses: such a build decodes without the filter and the limit.
bool sanitized();

} // namespace ramkor::decoding
