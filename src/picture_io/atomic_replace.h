// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a saved picture's bytes over a file so that a failure never leaves the old file
// destroyed or half written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ramkor {

// Writes bytes to a new file beside the target and renames it over the target. A symbolic
// link is followed, so that it keeps pointing at the updated picture. Reports
// progress and can be cancelled while the bytes go to disk; throws ImageError on failure.
void replaceFile(const std::string& name, const std::vector<std::uint8_t>& bytes);

} // namespace ramkor
