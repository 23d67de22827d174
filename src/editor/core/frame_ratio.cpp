// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/core/frame_ratio.h"

#include "raster/core/errors.h"

#include <limits>
#include <utility>

namespace ramkor {

namespace {

constexpr const char* sAspectRatioIsNotValid = "Aspect ratio value is invalid. %s contain invalid number.";
constexpr const char* sInvalidInteger = "\"%s\" is an invalid integer";

std::string withText(const char* pattern, const std::string& s)
{
    const std::string p(pattern);
    const auto at = p.find("%s");
    return p.substr(0, at) + s + p.substr(at + 2);
}

// Decimal text to a signed 32-bit number, refusing anything else with the conversion error.
std::int32_t strToInt(const std::string& text)
{
    std::int64_t value = 0;
    bool ok = !text.empty();
    for (const char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw ConvertError(withText(sInvalidInteger, text));
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string invalidAspectRatioMessage(const std::string& text)
{
    return withText(sAspectRatioIsNotValid, text);
}

std::int32_t greatestCommonDivisor(std::int32_t a, std::int32_t b)
{
    while (b != 0) {
        const std::int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

AspectRatio::AspectRatio() : AspectRatio("3:4", 3, 4) {}

AspectRatio::AspectRatio(std::string text, std::int32_t x, std::int32_t y)
    : m_text(std::move(text)), m_x(x), m_y(y), m_gcd(greatestCommonDivisor(x, y)), m_reduced{x / m_gcd, y / m_gcd}
{
}

AspectRatio AspectRatio::parse(const std::string& value)
{
    const auto ratioError = [&] { return InvalidArgument(invalidAspectRatioMessage(value)); };
    const auto colon = value.find(':');
    if (colon == std::string::npos || colon + 1 >= value.size())
        throw ratioError();
    // X is read at the first colon that has text before it while X is still 0: a text
    // that starts with a colon keeps X at 0 (and is refused below).
    std::int32_t x = 0;
    std::string text;
    for (const char c : value) {
        if ((c < '0' || c > '9') && c != ':')
            throw ratioError();
        if (c == ':' && !text.empty() && x == 0)
            x = strToInt(text);
        text += c;
    }
    const std::int32_t y = strToInt(text.substr(text.find(':') + 1));
    // A zero number leaves no ratio to keep (and no divisor).
    if (x == 0 || y == 0)
        throw ratioError();
    return AspectRatio(text, x, y);
}

std::optional<AspectRatio> AspectRatio::tryParse(const std::string& text)
{
    try {
        return parse(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string swappedRatioText(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return text;
    return text.substr(colon + 1) + ":" + text.substr(0, colon);
}

} // namespace ramkor
