// SPDX-License-Identifier: GPL-3.0-or-later
// The exception family. Every error the engine, the editor and the picture files raise
// derives from Error and carries the message the user sees.
#pragma once

#include <stdexcept>
#include <string>

namespace ramkor {

class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A value outside its range.
class RangeError : public Error {
    using Error::Error;
};

// A malformed argument.
class InvalidArgument : public Error {
    using Error::Error;
};

// Text that does not convert to a number.
class ConvertError : public Error {
    using Error::Error;
};

// A pixel block that is too big or that the system refused.
class OutOfMemory : public Error {
    using Error::Error;
};

// A picture file that cannot be read or written.
class ImageError : public Error {
    using Error::Error;
};

} // namespace ramkor
