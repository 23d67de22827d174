// SPDX-License-Identifier: GPL-3.0-or-later
// The reading path of a file whose extension names no format: every registered reader,
// newest first, asked whether it knows the content, the first that does reads it.
#include "fuzz_target.h"
#include "picture_io/picture_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& handlers = ramkor::imageHandlers().handlers();
    const ramkor::codec::Bytes bytes(data, size);
    for (auto h = handlers.rbegin(); h != handlers.rend(); ++h) {
        if (!h->reader)
            continue;
        const auto reader = h->reader();
        if (reader->checkContents(bytes)) {
            ramkor::fuzz::readOnce(*reader, data, size);
            break;
        }
    }
    return 0;
}
