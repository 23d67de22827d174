// SPDX-License-Identifier: GPL-3.0-or-later
// Joining separately compressed pieces of one deflate stream. libdeflate compresses a
// whole buffer at a time and always marks its last block final; a piece that is to be
// followed by another needs that mark taken off and its end brought to a byte boundary,
// as a sync flush would leave it. Finding the last block means walking the piece's blocks,
// which is what this does, without producing any output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ramkor::codec {

// Turns a complete raw deflate stream (`bytes`) into a piece that another piece can follow:
// clears the final mark of its last block and appends an empty stored block, so that the
// piece ends on a byte boundary. False, with `bytes` unchanged, when the stream is not one
// this walker can follow to its end.
bool continueDeflateStream(std::vector<std::uint8_t>& bytes);

} // namespace ramkor::codec
