// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli crop --ratio A:B ... FILE...: many pictures cropped to one ratio at once.
#pragma once

#include <span>
#include <string>

namespace ramkor::cli {

int batchCrop(std::span<const std::string> args);

// The help text of the batch form.
extern const char* const batchCropHelp;

} // namespace ramkor::cli
