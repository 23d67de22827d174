// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_target.h"
#include "picture_io/codec/own_codecs.h"

// Hands the BMP reader's factory to the shared fuzz-target macro.
RAMKOR_FUZZ_READER(ramkor::codec::makeBmpReader)
