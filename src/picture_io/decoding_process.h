// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding in a process of its own: the readers that run a picture library over a file's
// bytes run in ramkor-decode, confined (seccomp, no files, limited memory and processor
// time), so that a hostile file can neither take the program over nor hang it. The
// pixels come back in shared memory and become the picture's block without a copy; rows
// and progress arrive as the decoder goes, and a stop (Cancel, the time limit) ends the
// process at once.
#pragma once

#include "picture_io/codec/codec.h"

#include <string>

namespace ramkor::decoding {

// Reads `data` with the registry's reader of that type name in a decoding process, into
// `target` as the reader itself would. Raises what the reader raised, Cancelled when the
// progress observer said stop, ImageError when the time limit passed or the process died.
void decodeInProcess(const std::string& typeName, codec::Bytes data, CustomBitmap& target);

// Starts a decoder ahead of the first picture, so that its libraries load while the
// program starts up. Reading does this by itself for the next picture.
void startAhead() noexcept;

// The decoding program, or "" when there is none (reading then stays in this process).
const std::string& decoderPath();

// Whether the library readers use the decoding process (when there is one); on by
// default. Returns the previous setting. For benchmarks and tests that compare.
bool setUseDecoder(bool on);
bool useDecoder();

// How long one picture may take to read, in seconds (default 120); returns the previous
// value.
double setTimeLimit(double seconds);
double timeLimit();

} // namespace ramkor::decoding
