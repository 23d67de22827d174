// SPDX-License-Identifier: GPL-3.0-or-later
// The XPM reader and writer, and the X11 colour names they use.
#include "picture_io/codec/own_codecs.h"
#include "picture_io/codec/x11_colors.h"

#include "support/codec_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ramkor;
using namespace ramkor::codec;

namespace {

using test::ByteVec;

using test::bytes;

// Runs a freshly made XPM reader over the bytes and returns the pixels in row-major order, storing
// the decoded size in width and height.
std::vector<Pixel> decode(const ByteVec& file, std::int32_t& width, std::int32_t& height)
{
    return test::decodeWith(*makeXpmReader(), file, width, height);
}

// Splits 0xRRGGBB into its three bytes, so 0xFF8800 gives red 0xFF, green 0x88 and blue 0x00; bits
// above the low 24 are dropped by the casts.
Pixel rgb(std::uint32_t c)
{
    return makePixel(static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c));
}

// The pixel every case expects wherever a colour is given as None, in any case.
const Pixel kNone = TransparentPixel;

// One XPM text with its declared size and its pixels listed row by row from the top left.
struct VariantCase {
    std::string name;
    std::string text;
    std::int32_t width;
    std::int32_t height;
    std::vector<Pixel> expected;
};

std::vector<VariantCase> variantCases()
{
    // Worked figures: "#ABCDEF012" splits into ABC, DEF and 012, giving AB, DE and 01; "#F80"
    // gives FF, 88 and 00. In keyPreference, b has m, g4 and g and takes g's white, and d
    // separates keys by a tab. In twoCharsPerPixel the keys are ". " and two spaces, so the row ".
    // " reads green then red. In threeCharsPerPixel the row "abaaabaaa" reads aba, aab and aaa.
    return {
        {"xpm3Basic",
         "/* XPM */\nstatic char *x[] = {\n/* size */\n\"3 2 3 1\",\n\". c None\",\n\"r c #FF0000\",\n"
         "\"b c blue\",\n\".rb\",\n\"bb.\"\n};\n",
         3,
         2,
         {kNone, rgb(0xFF0000), rgb(0x0000FF), rgb(0x0000FF), rgb(0x0000FF), kNone}},
        // Every hex width widens to 16 bits and keeps the high byte.
        {"hexWidths",
         "/* XPM */\nstatic char *x[] = {\"4 1 4 1\", \"a c #F80\", \"b c #123456\", \"c c #ABCDEF012\", "
         "\"d c #FEDCBA987654\", \"abcd\"};",
         4,
         1,
         {rgb(0xFF8800), rgb(0x123456), rgb(0xABDE01), rgb(0xFEBA76)}},
        // Names: case and spaces do not matter; several words run to the next key.
        {"namedColours",
         "/* XPM */\nstatic char *x[] = {\"4 1 4 1\", \"a c Light Steel Blue\", \"b c LIGHTSTEELBLUE\", "
         "\"c c grey50\", \"d c NONE\", \"abcd\"};",
         4,
         1,
         {rgb(0xB0C4DE), rgb(0xB0C4DE), rgb(0x7F7F7F), kNone}},
        // c wins over the other keys wherever it stands; g over g4 over m; s only names.
        {"keyPreference",
         "/* XPM */\nstatic char *x[] = {\"4 1 4 1\", \"a m white s name c red\", \"b m black g4 gray g white\", "
         "\"c s symbol m blue\", \"d\tg4 #00FF00  m black\", \"abcd\"};",
         4,
         1,
         {rgb(0xFF0000), rgb(0xFFFFFF), rgb(0x0000FF), rgb(0x00FF00)}},
        // Two and three characters per pixel; the header may carry a hotspot and XPMEXT,
        // and extensions follow the rows.
        {"twoCharsPerPixel",
         "/* XPM */\nstatic char *x[] = {\"2 1 2 2 0 0 XPMEXT\", \"  c red\", \". c green\", \".   \",\n"
         "\"XPMEXT ext data\", \"XPMENDEXT\"};",
         2,
         1,
         {rgb(0x00FF00), rgb(0xFF0000)}},
        {"threeCharsPerPixel",
         "/* XPM */\nstatic char *x[] = {\"3 1 3 3\", \"aaa c red\", \"aab c green\", \"aba c blue\", "
         "\"abaaabaaa\"};",
         3,
         1,
         {rgb(0x0000FF), rgb(0x00FF00), rgb(0xFF0000)}},
        // An escaped quote is a pixel character like any other.
        {"escapedQuote",
         "/* XPM */\nstatic char *x[] = {\"2 1 2 1\", \"\\\" c red\", \"a c blue\", \"a\\\"\"};",
         2,
         1,
         {rgb(0x0000FF), rgb(0xFF0000)}},
        {"xpm2",
         "! XPM2\n2 2 2 1\n! colours\n. c red\n# c #00FF00\n.#\n#.\n",
         2,
         2,
         {rgb(0xFF0000), rgb(0x00FF00), rgb(0x00FF00), rgb(0xFF0000)}},
        {"xpm2Lisp",
         "; XPM2 Lisp\n(setq p (\n; size\n\"2 1 2 1\",\n\"a c red\",\n\"b c blue\",\n\"ba\"\n))\n",
         2,
         1,
         {rgb(0x0000FF), rgb(0xFF0000)}},
        {"xpm1",
         "#define p_format 1\n#define p_width 2\n#define p_height 1\n#define p_ncolors 2\n"
         "#define p_chars_per_pixel 1\nstatic char *p_colors[] = {\"a\", \"red\", \"b\", \"#0000FF\"};\n"
         "static char *p_pixels[] = {\"ab\"};\n",
         2,
         1,
         {rgb(0xFF0000), rgb(0x0000FF)}},
    };
}

class XpmVariants : public testing::TestWithParam<VariantCase> {};

// Checks the size and every pixel of the full decode against the case.
TEST_P(XpmVariants, ReadsEveryPixel)
{
    const VariantCase& c = GetParam();
    test::expectPicture(*makeXpmReader(), bytes(c.text), c.width, c.height, c.expected);
}

// The whole file is handed to the helper; the test name states what each of its prefixes must do.
TEST_P(XpmVariants, EveryPrefixFailsCleanlyOrReads)
{
    const ByteVec file = bytes(GetParam().text);
    test::readEveryPrefix(*makeXpmReader(), file);
}

// The case's name becomes the test's suffix, so each name must be unique and contain only letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Xpm, XpmVariants, testing::ValuesIn(variantCases()),
                         [](const testing::TestParamInfo<VariantCase>& test) { return test.param.name; });

TEST(XpmReader, RejectsMalformedFilesWithImageError)
{
    const std::string head = "/* XPM */\nstatic char *x[] = {";
    // In "zero width" only the width is zero; the height is near the top of the 32-bit range.
    // 4294967296 is 2 to the 32nd. "a colour missing" declares two colours but gives one, and
    // "wrong signature" uses the C-comment opening with XPM2, which the reader does not accept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"unknown colour name", head + "\"1 1 1 1\", \"x c definitely-not-a-colour\", \"x\"};"},
        {"bad hex colour", head + "\"1 1 1 1\", \"x c #12345\", \"x\"};"},
        {"comment without end", head + "\"1 1 1 1\", /* never ends \"x c red\", \"x\"};"},
        {"string without end", head + "\"1 1 1 1\", \"x c red, \"x\"};"},
        {"a row missing", head + "\"2 2 1 1\", \"x c red\", \"xx\"};"},
        {"a colour missing", head + "\"1 1 2 1\", \"x c red\"};"},
        {"row too short", head + "\"3 1 1 1\", \"x c red\", \"xx\"};"},
        {"undefined pixel", head + "\"2 1 1 1\", \"x c red\", \"xy\"};"},
        {"zero width", head + "\"0 4294967293 4 2\"};"},
        {"zero characters per pixel", head + "\"1 1 1 0\", \"c red\", \"\"};"},
        {"value without key", head + "\"1 1 1 1\", \"x red\", \"x\"};"},
        {"key without value", head + "\"1 1 1 1\", \"x c\", \"x\"};"},
        {"header too short", head + "\"1 1 1\"};"},
        {"header not numbers", head + "\"a b c d\"};"},
        {"no strings", "/* XPM */\n/* nothing */\n"},
        {"wrong signature", "/* XPM2 */\nstatic char *x[] = {\"1 1 1 1\", \"x c red\", \"x\"};"},
        {"header value beyond 32 bits", head + "\"4294967296 1 1 1\", \"x c red\", \"x\"};"},
    };
    // Each case reads into a fresh bitmap, and the case name is printed when no ImageError is
    // thrown.
    for (const auto& [name, text] : cases) {
        DefaultBitmap b;
        EXPECT_THROW(makeXpmReader()->read(bytes(text), b), ImageError) << name;
    }
}

TEST(XpmReader, RefusesDeclaredSizesBeforeTakingMemory)
{
    // Rows that are not in the file are missed before the picture is sized.
    DefaultBitmap b;
    // The text has no array declaration, only the brace, and still reaches the row check. 40000 by
    // 40000 would be 1.6 billion pixels.
    EXPECT_THROW(makeXpmReader()->read(bytes("/* XPM */\n{\"40000 40000 1 1\", \"x c red\", \"x\"};"), b), ImageError);
    // A width still at 0 shows the bitmap was never sized.
    EXPECT_EQ(b.width(), 0);
}

TEST(XpmReader, RecognisesTheFormsItReads)
{
    const auto reader = makeXpmReader();
    // Leading blank space before the signature is allowed, and the XPM1 form is recognised by its
    // _format define.
    for (const char* text : {"/* XPM */", "  \n/* XPM */\n", "! XPM2\n", "; XPM2 Lisp\n", "#define a_format 1\n"})
        EXPECT_TRUE(reader->checkContents(bytes(text))) << text;
    // A width define alone is not taken as XPM1, and empty input is refused.
    for (const char* text : {"/* XPM2 */", "#define a_width 1\n", "P6", ""})
        EXPECT_FALSE(reader->checkContents(bytes(text))) << text;
}

// None is not in this table, although the reader maps NONE to transparent. Hex text is not parsed
// here either, and the numbered greys stop at 100.
TEST(X11Colors, FindsNamesWithoutRegardToCaseOrSpaces)
{
    struct Case {
        const char* name;
        std::uint32_t rgb;
    };
    for (const Case c : {Case{"red", 0xFF0000}, Case{"Light Steel Blue", 0xB0C4DE}, Case{"lightsteelblue", 0xB0C4DE},
                         Case{"NavyBlue", 0x000080}, Case{"gray0", 0x000000}, Case{"GREY50", 0x7F7F7F},
                         Case{"gray100", 0xFFFFFF}, Case{"dark olive green", 0x556B2F}, Case{"snow", 0xFFFAFA},
                         Case{"YellowGreen", 0x9ACD32}, Case{"DarkSlateGray4", 0x528B8B}}) {
        const auto found = x11ColorByName(c.name);
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, c.rgb) << c.name;
    }
    for (const char* unknown : {"", "reddish", "gray101", "#FF0000", "none"})
        EXPECT_FALSE(x11ColorByName(unknown).has_value()) << unknown;
}

// Pixel (x, y) takes colour index k = (x + y * w) % colours, so in a 4 by 3 picture with 5
// colours, (1, 2) gets k = 9 % 5 = 4 and the colour (28, 1, 251). Index 0 is transparent, so pixel
// (0, 0) is always transparent. The casts wrap k * 7 and 255 - k once they leave the byte range.
std::unique_ptr<DefaultBitmap> picture(std::int32_t w, std::int32_t h, int colours)
{
    auto b = std::make_unique<DefaultBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const int k = (x + y * w) % colours;
            b->setPixel(x, y,
                        k == 0 ? TransparentPixel
                               : makePixel(static_cast<std::uint8_t>(k * 7), static_cast<std::uint8_t>(k / 3),
                                           static_cast<std::uint8_t>(255 - k)));
        }
    return b;
}

TEST(XpmWriter, RoundTripsEveryPixelWithAsFewCharactersAsNeeded)
{
    struct Case {
        std::int32_t w, h;
        int colours;
        std::size_t charsPerPixel;
    };
    // Up to 91 colours fit one printable character, beyond that two.
    for (const Case c : {Case{4, 3, 5, 1}, Case{10, 9, 90, 1}, Case{20, 20, 300, 2}, Case{1, 1, 1, 1}}) {
        const auto source = picture(c.w, c.h, c.colours);
        ByteVec file;
        makeXpmWriter()->write(*source, file);
        const std::string text(file.begin(), file.end());
        // rfind with position 0 only matches at the start, so this checks that the text begins
        // with the signature.
        EXPECT_EQ(text.rfind("/* XPM */", 0), 0u);
        // Every case has a transparent pixel at (0, 0), so each file must define None.
        EXPECT_NE(text.find(" c None\""), std::string::npos) << "transparent pixels are written as None";
        const std::size_t firstQuote = text.find('"');
        // The header is the text between the first two quotes, for example "4 3 5 1". Its last
        // field is the characters per pixel.
        const std::string header = text.substr(firstQuote + 1, text.find('"', firstQuote + 1) - firstQuote - 1);
        EXPECT_EQ(header.substr(header.rfind(' ') + 1), std::to_string(c.charsPerPixel)) << header;
        std::int32_t w = 0, h = 0;
        const std::vector<Pixel> got = decode(file, w, h);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                EXPECT_EQ(got[static_cast<std::size_t>(y * w + x)], source->getPixel(x, y)) << x << "," << y;
    }
}

TEST(XpmWriter, WritesPartialAlphaAsTheOpaqueColour)
{
    DefaultBitmap source(1, 1);
    // Alpha 128 is neither opaque nor fully transparent.
    source.setPixel(0, 0, makePixel(1, 2, 3, 128));
    ByteVec file;
    makeXpmWriter()->write(source, file);
    std::int32_t w = 0, h = 0;
    // The expected pixel is built without an alpha argument, so half transparency must not turn
    // into None.
    EXPECT_EQ(decode(file, w, h), std::vector<Pixel>{makePixel(1, 2, 3)});
}

} // namespace
