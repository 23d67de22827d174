// SPDX-License-Identifier: GPL-3.0-or-later
// X PixMap pictures.
//
// Reading takes XPM3 (C strings after a "/* XPM */" line), and the older forms that X
// tools still read: XPM2 (plain lines after "! XPM2"), its Lisp form and XPM1 (#define
// lines with separate colour and pixel arrays). Any number of characters per pixel; of
// the colour keys c (colour), g (grey), g4 (four-level grey) and m (mono) the first
// present in that order is used (s only names a symbol). Colours are X11 names, #RGB to
// #RRRRGGGGBBBB, or "None" for transparent.
//
// Writing: XPM3 with one colour entry per distinct pixel, as few characters per pixel as
// the colour count needs, "None" for every fully transparent pixel. Partial alpha has no
// XPM form and is written as the opaque colour.
#include "picture_io/codec/own_codecs.h"
#include "picture_io/codec/x11_colors.h"
#include "raster/core/progress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace ramkor::codec {

namespace {

// Always throws ImageError. Being [[noreturn]] lets functions such as parseColor and colorOfEntry
// end with a call to it instead of a return.
[[noreturn]] void fail(const std::string& message)
{
    throw ImageError(message);
}

// The same set as std::isspace in the C locale, but with no locale dependence and no trouble with
// negative char values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Compares raw bytes, so binary data that is shorter than the prefix simply fails the test.
bool startsWith(Bytes data, std::string_view prefix)
{
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// A view over the same bytes with no copy, valid only while data lives.
std::string_view asText(Bytes data)
{
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Splits on runs of whitespace and never yields an empty word. The views point into s, so s must
// outlive the result. Example: "  c  red " gives "c" and "red".
std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !isSpace(s[i]))
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

// The quoted strings of a C (or Lisp) source, in order, outside comments.
std::vector<std::string> quotedStrings(std::string_view text, bool lisp)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Comments are skipped before strings are looked for, so a quote inside a comment does not
        // start a string. A block comment with no end is an error.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos)
                fail("XPM comment does not end");
            i = end + 2;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (lisp && c == ';') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '"') {
            std::string s;
            ++i;
            while (true) {
                if (i >= text.size() || text[i] == '\n')
                    fail("XPM string does not end");
                if (text[i] == '"')
                    break;
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                    ++i;
                s.push_back(text[i++]);
            }
            ++i;
            out.push_back(std::move(s));
        } else {
            ++i;
        }
    }
    return out;
}

// Accepts only decimal digits, with no sign or spaces. The range is checked after each digit, so
// the 64-bit sum can never wrap. Example: "4294967296" fails at its last digit. what names the
// field in the message.
std::uint32_t headerNumber(std::string_view word, const char* what)
{
    std::uint64_t v = 0;
    if (word.empty())
        fail(std::string("XPM ") + what + " is missing");
    for (const char c : word) {
        if (c < '0' || c > '9')
            fail(std::string("XPM ") + what + " is not a number");
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > 0xFFFFFFFFu)
            fail(std::string("XPM ") + what + " is out of range");
    }
    return static_cast<std::uint32_t>(v);
}

// Returns -1 for any character that is not a hex digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Case is folded only for ASCII letters.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
           });
}

// Takes "None" in any case, or '#' with 3, 6, 9 or 12 hex digits (1 to 4 per channel), or an X11
// name; anything else is an error. A lone '#' gives 0 digits per channel and is rejected.
Pixel parseColor(std::string_view value)
{
    if (equalsNoCase(value, "none"))
        return TransparentPixel;
    if (!value.empty() && value[0] == '#') {
        const std::string_view digits = value.substr(1);
        const std::size_t n = digits.size() / 3;
        if (n < 1 || n > 4 || digits.size() % 3 != 0)
            fail("Invalid XPM colour \"" + std::string(value) + "\"");
        std::uint8_t channel[3];
        for (int c = 0; c < 3; ++c) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const int d = hexDigit(digits[c * n + i]);
                if (d < 0)
                    fail("Invalid XPM colour \"" + std::string(value) + "\"");
                v = v << 4 | static_cast<std::uint32_t>(d);
            }
            // Widen to 16 bits by repeating the digits, then keep the high byte.
            const std::uint32_t bits = static_cast<std::uint32_t>(n) * 4;
            std::uint32_t wide = 0;
            std::uint32_t filled = 0;
            // The channel's digits are repeated until at least 16 bits are filled, then the excess
            // low bits are dropped. Example: "a" becomes 0xaaaa, giving 0xaa; "abc" becomes
            // 0xabcabc, shifted right by 8 to 0xabca, giving 0xab; "7f" becomes 0x7f7f, giving
            // 0x7f.
            for (; filled < 16; filled += bits)
                wide = wide << bits | v;
            wide >>= filled - 16;
            channel[c] = static_cast<std::uint8_t>(wide >> 8);
        }
        return makePixel(channel[0], channel[1], channel[2]);
    }
    if (const auto rgb = x11ColorByName(value))
        return makePixel(static_cast<std::uint8_t>(*rgb >> 16), static_cast<std::uint8_t>(*rgb >> 8),
                         static_cast<std::uint8_t>(*rgb));
    fail("Unknown XPM colour \"" + std::string(value) + "\"");
}

// "s" counts as a key so that a symbol name ends the value before it and is never read as a
// colour.
bool isKey(std::string_view w)
{
    return w == "c" || w == "m" || w == "g" || w == "g4" || w == "s";
}

// The colour of one colour line's text after its pixel characters.
Pixel colorOfEntry(std::string_view entry)
{
    // Values may be several words ("light grey"): each runs up to the next key.
    std::array<std::string, 4> values; // c, g, g4, m
    // values[k] and present[k] follow the order c, g, g4, m, and that order is the priority below.
    std::array<bool, 4> present{};
    int current = -1;
    bool symbol = false;
    for (const std::string_view w : words(entry)) {
        if (isKey(w)) {
            // After "s", words are skipped until the next key; any other key clears symbol again.
            symbol = w == "s";
            current = w == "c" ? 0 : w == "g" ? 1 : w == "g4" ? 2 : w == "m" ? 3 : -1;
            if (current >= 0) {
                present[current] = true;
                // A key that appears twice keeps only its last value.
                values[current].clear();
            }
            continue;
        }
        // A word before any key is an error.
        if (symbol || current < 0) {
            if (!symbol)
                fail("XPM colour entry has a value without a key");
            continue;
        }
        // Words of one value are joined with single spaces, so "c light grey" gives "light grey".
        if (!values[current].empty())
            values[current].push_back(' ');
        values[current].append(w);
    }
    // The first present key in c, g, g4, m order wins. Example: "s border m black c #FF0000" gives
    // red.
    for (int k = 0; k < 4; ++k)
        if (present[k]) {
            if (values[k].empty())
                fail("XPM colour entry has a key without a value");
            return parseColor(values[k]);
        }
    fail("XPM colour entry has no colour");
}

// The pixel lookup: direct tables for one or two characters, a map beyond.
class ColorTable {
  public:
    // One character per pixel indexes 256 slots and two index 65536, with -1 marking an undefined
    // key. Three or more characters use the map.
    explicit ColorTable(std::size_t charsPerPixel) : m_cpp(charsPerPixel)
    {
        if (m_cpp <= 2)
            m_direct.assign(m_cpp == 1 ? 256 : 65536, -1);
    }

    // index is the colour's position in m_colors. A key defined twice takes its later colour in
    // the direct table, while the map keeps the first one, because emplace does not replace an
    // existing entry.
    void add(std::string_view key, Pixel p)
    {
        const auto index = static_cast<std::int32_t>(m_colors.size());
        m_colors.push_back(p);
        if (m_cpp <= 2)
            m_direct[code(key.data())] = index;
        else
            m_map.emplace(std::string(key), index);
    }

    // chars must have at least m_cpp readable characters; the reader checks row lengths before any
    // lookup. An unknown key throws.
    Pixel find(const char* chars) const
    {
        std::int32_t index = -1;
        if (m_cpp <= 2) {
            index = m_direct[code(chars)];
        } else {
            const auto it = m_map.find(std::string_view(chars, m_cpp));
            if (it != m_map.end())
                index = it->second;
        }
        if (index < 0)
            fail("XPM pixel uses an undefined colour");
        return m_colors[static_cast<std::size_t>(index)];
    }

  private:
    // One character gives its byte value; two give first·256 + second, so "ab" is 0x6162.
    std::size_t code(const char* chars) const
    {
        return m_cpp == 1 ? static_cast<std::uint8_t>(chars[0])
                          : static_cast<std::size_t>(static_cast<std::uint8_t>(chars[0])) << 8 |
                                static_cast<std::uint8_t>(chars[1]);
    }

    // With is_transparent and std::equal_to<>, find accepts a string_view without building a
    // std::string.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    std::size_t m_cpp;
    std::vector<Pixel> m_colors;
    std::vector<std::int32_t> m_direct;
    std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> m_map;
};

constexpr std::string_view kXpm3 = "/* XPM */";
constexpr std::string_view kXpm2 = "! XPM2";
constexpr std::string_view kLisp = "; XPM2 Lisp";
constexpr std::string_view kDefine = "#define ";

// Counts the leading whitespace so that the signatures can be matched after it.
std::size_t firstNonSpace(Bytes data)
{
    std::size_t i = 0;
    while (i < data.size() && isSpace(static_cast<char>(data[i])))
        ++i;
    return i;
}

// XPM1: "#define name_format 1" and the other header values as #define lines.
bool isXpm1(std::string_view text)
{
    // The first line must be exactly three words, "#define <name>_format 1", where the name before
    // "_format" is not empty, as in "#define icon_format 1".
    if (text.substr(0, kDefine.size()) != kDefine)
        return false;
    const std::size_t eol = text.find('\n');
    const std::vector<std::string_view> w = words(text.substr(0, eol));
    return w.size() == 3 && w[1].size() > 7 && w[1].substr(w[1].size() - 7) == "_format" && w[2] == "1";
}

// lines[0] is always a header of width, height, colour count and characters per pixel; the colour
// lines follow, then the pixel rows.
struct Parsed {
    std::vector<std::string> lines;    // header values, colour lines, pixel rows
    std::vector<std::string> xpm1Keys; // XPM1 colour keys (colour lines hold only values then)
};

// Builds the same line layout as the other forms from XPM1's separate #define values and quoted
// arrays.
Parsed splitXpm1(std::string_view text)
{
    // The #define values, by their suffix.
    std::uint32_t values[4] = {};
    bool found[4] = {};
    const char* names[4] = {"_width", "_height", "_ncolors", "_chars_per_pixel"};
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        const std::vector<std::string_view> w = words(text.substr(pos, eol - pos));
        // Each #define is matched by the end of its name; a later line with the same ending
        // replaces the earlier value. names[k] + 1 drops the underscore for messages, such as
        // "width".
        if (w.size() == 3 && w[0] == "#define")
            for (int k = 0; k < 4; ++k) {
                const std::string_view suffix = names[k];
                if (w[1].size() > suffix.size() && w[1].substr(w[1].size() - suffix.size()) == suffix) {
                    values[k] = headerNumber(w[2], names[k] + 1);
                    found[k] = true;
                }
            }
        pos = eol + 1;
    }
    for (int k = 0; k < 4; ++k)
        if (!found[k])
            fail(std::string("XPM ") + (names[k] + 1) + " is missing");
    // Reads every quoted string: the first 2·ncolors strings alternate between key and colour, and
    // the rest are pixel rows. Example: with 2 colours, " ", "red", ".", "blue" define the
    // colours, and the strings after them are rows.
    std::vector<std::string> strings = quotedStrings(text, false);
    Parsed p;
    p.lines.push_back(std::to_string(values[0]) + " " + std::to_string(values[1]) + " " + std::to_string(values[2]) +
                      " " + std::to_string(values[3]));
    const std::size_t colors = values[2];
    if (strings.size() / 2 < colors)
        fail("XPM colour table is incomplete");
    for (std::size_t i = 0; i < colors; ++i) {
        p.xpm1Keys.push_back(std::move(strings[2 * i]));
        // The "c " prefix lets colorOfEntry read the bare colour value as a c entry.
        p.lines.push_back("c " + strings[2 * i + 1]);
    }
    for (std::size_t i = 2 * colors; i < strings.size(); ++i)
        p.lines.push_back(std::move(strings[i]));
    return p;
}

// Each text line is one string, unlike the quoted forms. A trailing '\r' is removed, lines
// starting with '!' are comments, and empty lines in the middle are kept.
std::vector<std::string> splitXpm2(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] != '!')
            out.emplace_back(line);
        pos = eol + 1;
    }
    // A trailing empty line is the file's last newline, not a row.
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

class XpmReader : public ImageReader {
  public:
    // Leading whitespace is allowed before any of the four signatures.
    bool checkContents(Bytes data) const override
    {
        const Bytes rest = data.subspan(firstNonSpace(data));
        return startsWith(rest, kXpm3) || startsWith(rest, kXpm2) || startsWith(rest, kLisp) || isXpm1(asText(rest));
    }

    void read(Bytes data, CustomBitmap& target) override
    {
        // Repeats the signature check so that other data fails with its own message.
        if (!checkContents(data))
            fail("Not an XPM file");
        const std::string_view text = asText(data.subspan(firstNonSpace(data)));
        Parsed parsed;
        // The XPM2 header line is skipped; if there is no newline, nothing remains and the file is
        // reported as having no picture.
        if (text.starts_with(kXpm3))
            parsed.lines = quotedStrings(text, false);
        else if (text.starts_with(kLisp))
            parsed.lines = quotedStrings(text, true);
        else if (text.starts_with(kXpm2))
            parsed.lines =
                splitXpm2(text.substr(text.find('\n') == std::string_view::npos ? text.size() : text.find('\n') + 1));
        else
            parsed = splitXpm1(text);
        const std::vector<std::string>& lines = parsed.lines;
        if (lines.empty())
            fail("XPM file has no picture");

        // Only the first four header words are read; any further words are ignored.
        const std::vector<std::string_view> values = words(lines[0]);
        if (values.size() < 4)
            fail("XPM header needs width, height, colour count and characters per pixel");
        const std::uint32_t width = headerNumber(values[0], "width");
        const std::uint32_t height = headerNumber(values[1], "height");
        const std::uint32_t colors = headerNumber(values[2], "colour count");
        const std::uint32_t cpp = headerNumber(values[3], "characters per pixel");
        if (width == 0 || height == 0)
            fail("XPM picture has no pixels");
        if (colors == 0)
            fail("XPM colour count is 0");
        if (cpp == 0)
            fail("XPM characters per pixel is 0");
        // Every colour line and row must be there before any memory is taken.
        if (lines.size() - 1 < colors)
            fail("XPM colour table is incomplete");
        // The check above ensures that this subtraction cannot wrap. Any lines after the rows are
        // ignored.
        if (lines.size() - 1 - colors < height)
            fail("XPM file has fewer rows than its height");
        const std::size_t rowChars = checkedByteCount(width, cpp);

        ColorTable table(cpp);
        for (std::uint32_t i = 0; i < colors; ++i) {
            const std::string& line = lines[1 + i];
            // In XPM1 the keys come from their own array, and each must be exactly cpp characters
            // long.
            if (!parsed.xpm1Keys.empty()) {
                if (parsed.xpm1Keys[i].size() != cpp)
                    fail("XPM colour key has the wrong length");
                table.add(parsed.xpm1Keys[i], colorOfEntry(line));
                continue;
            }
            if (line.size() < cpp)
                fail("XPM colour line is too short");
            // The key is the first cpp characters, spaces included, and the rest is the entry.
            // Example: with cpp 2, "a. c red" gives the key "a." and the entry " c red".
            table.add(std::string_view(line).substr(0, cpp), colorOfEntry(std::string_view(line).substr(cpp)));
        }
        // Every row is checked before the target is sized, so table.find never reads past a row's
        // end; characters beyond the width are ignored.
        for (std::uint32_t y = 0; y < height; ++y)
            if (lines[1 + colors + y].size() < rowChars)
                fail("XPM row is shorter than the width");

        // The target is sized only after the whole file has been validated.
        setPictureSize(target, width, height);
        const auto w = static_cast<std::int32_t>(width);
        std::vector<Pixel> row(width);
        for (std::uint32_t y = 0; y < height; ++y) {
            const char* chars = lines[1 + colors + y].data();
            for (std::int32_t x = 0; x < w; ++x, chars += cpp)
                row[static_cast<std::size_t>(x)] = table.find(chars);
            progress::step(y, height);
            target.writeCodecRow(static_cast<std::int32_t>(y), row.data(), w);
        }
    }
};

// Pixel characters: printable ASCII without '"' and '\\', which would need escaping.
constexpr std::string_view kPixelChars =
    " .XoO+@#$%&*=-;:>,<1234567890qwertyuipasdfghjklzxcvbnmMNBVCZASDFGHJKLPIUYTREWQ!~^()_`'][{}|";

// Writes XPM3 in two passes: one numbers the colours, the other writes the text.
class XpmWriter : public ImageWriter {
  public:
    void write(const CustomBitmap& source, std::vector<std::uint8_t>& out) override
    {
        const std::int32_t width = source.width();
        const std::int32_t height = source.height();
        // Colours in order of first use; all fully transparent pixels share "None".
        std::unordered_map<std::uint32_t, std::uint32_t> indexOf;
        std::vector<std::uint32_t> colors;
        std::vector<std::uint32_t> indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::size_t k = 0;
        for (std::int32_t y = 0; y < height; ++y) {
            progress::step(y, height);
            const Pixel* src = source.scanline(y);
            for (std::int32_t x = 0; x < width; ++x) {
                // Fully transparent pixels share the key 0xFFFFFFFF, so any colour hidden under
                // zero alpha is dropped. Given the 0x00BBGGRR layout noted below, a colour key
                // always has a zero top byte and cannot equal that key.
                const std::uint32_t key = src[x].alpha == 0 ? 0xFFFFFFFFu : colorFromPixel(src[x]);
                // A repeated colour gets its existing index, so indices are numbered in order of
                // first use.
                auto [it, added] = indexOf.emplace(key, static_cast<std::uint32_t>(colors.size()));
                if (added)
                    colors.push_back(key);
                indices[k++] = it->second;
            }
        }
        const std::size_t base = kPixelChars.size();
        std::size_t cpp = 1;
        // cpp is the smallest count for which base to the power cpp covers every colour. Up to
        // base colours give 1 character, and up to base² give 2.
        for (std::size_t span = base; span < colors.size(); span *= base)
            ++cpp;
        // Writes the index in base digits, least significant first, always using exactly cpp
        // characters, so that every index below base^cpp has its own key. Index 0 is cpp spaces.
        auto keyOf = [&](std::uint32_t index, std::string& s) {
            for (std::size_t i = 0; i < cpp; ++i) {
                s.push_back(kPixelChars[index % base]);
                index /= static_cast<std::uint32_t>(base);
            }
        };

        std::string text = "/* XPM */\nstatic char *picture[] = {\n\"" + std::to_string(width) + " " +
                           std::to_string(height) + " " + std::to_string(colors.size()) + " " + std::to_string(cpp) +
                           "\",\n";
        static const char* const hex = "0123456789ABCDEF";
        for (std::size_t i = 0; i < colors.size(); ++i) {
            text += '"';
            keyOf(static_cast<std::uint32_t>(i), text);
            // The transparent key is written as "None".
            if (colors[i] == 0xFFFFFFFFu) {
                text += " c None";
            } else {
                text += " c #";
                for (const int shift : {0, 8, 16}) { // Color is 0x00BBGGRR
                    // Taking the bytes at shifts 0, 8 and 16 writes them as RRGGBB. Example:
                    // 0x00336699 becomes "#996633".
                    const std::uint32_t v = (colors[i] >> shift) & 0xFF;
                    text += hex[v >> 4];
                    text += hex[v & 15];
                }
            }
            text += "\",\n";
        }
        k = 0;
        for (std::int32_t y = 0; y < height; ++y) {
            text += '"';
            for (std::int32_t x = 0; x < width; ++x)
                keyOf(indices[k++], text);
            // The last row has no comma after it.
            text += y + 1 < height ? "\",\n" : "\"\n";
        }
        text += "};\n";
        out.insert(out.end(), text.begin(), text.end());
    }
};

} // namespace

// Returns a new reader on each call.
std::unique_ptr<ImageReader> makeXpmReader()
{
    return std::make_unique<XpmReader>();
}

// Returns a new writer on each call.
std::unique_ptr<ImageWriter> makeXpmWriter()
{
    return std::make_unique<XpmWriter>();
}

} // namespace ramkor::codec
