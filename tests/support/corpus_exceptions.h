// SPDX-License-Identifier: GPL-3.0-or-later
// Corpus files whose manifest role our readers answer differently on purpose; both corpus
// tests take them from here.
#pragma once

#include <set>
#include <string>

namespace ramkor::corpus {

// Files marked invalid that are well-formed pictures to our readers.
inline const std::set<std::string> readDespiteInvalid = {
    // Absurd pixel densities: densities do not affect the pixels.
    "bmpsuite-2.8/b/baddens1.bmp",
    "bmpsuite-2.8/b/baddens2.bmp",
    // A 1 x 1 picture with 10000 characters per pixel: libXpm refuses it for its own buffers.
    "libXpm/test/pixmaps/invalid/doom2.xpm",
};

// Files marked valid that hold no readable picture.
inline const std::set<std::string> failDespiteValid = {
    // 57 bytes of ASCII digits after "BM": a 3158064 x 48 picture with 12336 planes.
    "pillow/Tests/images/l2rgb_read.bmp",
};

} // namespace ramkor::corpus
