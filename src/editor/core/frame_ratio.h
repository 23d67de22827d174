// SPDX-License-Identifier: GPL-3.0-or-later
// The aspect ratio the lock keeps: the text as typed, its two numbers and the same
// reduced by their greatest common divisor. One value, parsed in one place, so that the
// editor, its window and the script agree on what a ratio text means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ramkor {

// The aspect numbers reduced by their greatest common divisor.
struct AspectPair {
    std::int32_t horizontal = 0;
    std::int32_t vertical = 0;

    friend constexpr bool operator==(const AspectPair&, const AspectPair&) = default;
};

class AspectRatio {
  public:
    // 3:4, the editor's ratio as constructed.
    AspectRatio();

    // "X:Y" with X and Y decimal digits, neither of them zero. Anything else is refused:
    // a text without a colon, ending in a colon, or with a character other than a digit
    // or a colon with the ratio error (InvalidArgument naming the whole text); a number
    // beyond the signed 32-bit range or a part holding a second colon with the conversion
    // error (ConvertError naming the text that failed).
    static AspectRatio parse(const std::string& value);
    // The same without the message: nothing for a text that parse() refuses.
    static std::optional<AspectRatio> tryParse(const std::string& text);

    const std::string& text() const { return m_text; }
    std::int32_t x() const { return m_x; }
    std::int32_t y() const { return m_y; }
    std::int32_t gcd() const { return m_gcd; }
    AspectPair reduced() const { return m_reduced; }

    friend bool operator==(const AspectRatio&, const AspectRatio&) = default;

  private:
    AspectRatio(std::string text, std::int32_t x, std::int32_t y);

    std::string m_text;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
    std::int32_t m_gcd = 1;
    AspectPair m_reduced;
};

// The ratio error for `text`: "Aspect ratio value is invalid. TEXT contain invalid number."
std::string invalidAspectRatioMessage(const std::string& text);

// The greatest common divisor by Euclid's steps (0 for 0 and 0).
std::int32_t greatestCommonDivisor(std::int32_t a, std::int32_t b);

// The text with its two numbers swapped ("4:5" -> "5:4"): the digits after the first
// colon, a colon, the digits before it. A text without a colon comes back as it is.
std::string swappedRatioText(const std::string& text);

} // namespace ramkor
