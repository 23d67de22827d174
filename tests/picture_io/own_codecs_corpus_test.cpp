// SPDX-License-Identifier: GPL-3.0-or-later
// Our BMP, PNM, PCX and XPM readers over every file of those formats in the public
// corpus, by the roles of its MANIFEST.tsv: valid files read (and match their reference
// pictures where those are exact), questionable ones read or fail cleanly, invalid ones
// fail cleanly, and nothing crashes.
#include "picture_io/codec/own_codecs.h"
#include "support/corpus_exceptions.h"
#include "support/corpus_location.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ramkor;
using namespace ramkor::codec;

namespace {

const std::string kCorpus = ramkor::test::corpusFolder().string();

struct Entry {
    std::string path;
    std::string format;
    std::string role;
    std::vector<std::string> references;
};

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.path << " (" << e.role << ")";
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep))
        out.push_back(item);
    if (!s.empty() && s.back() == sep)
        out.emplace_back();
    return out;
}

std::vector<Entry> corpusEntries()
{
    std::vector<Entry> out;
    std::ifstream in(kCorpus + "/MANIFEST.tsv");
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        const std::vector<std::string> cols = split(line, '\t');
        if (cols.size() < 6)
            continue;
        const std::string& format = cols[1];
        const std::string& role = cols[4];
        if (format != "BMP" && format != "PNM" && format != "PCX" && format != "XPM")
            continue;
        if (role != "valid" && role != "questionable" && role != "invalid" && role != "unknown")
            continue;
        Entry e{cols[0], format, role, {}};
        for (const std::string& r : split(cols[5], ';'))
            if (!r.empty())
                e.references.push_back(r);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<ImageReader> readerFor(const std::string& format)
{
    if (format == "BMP")
        return makeBmpReader();
    if (format == "PNM")
        return makePnmReader();
    if (format == "PCX")
        return makePcxReader();
    return makeXpmReader();
}

// A decoded picture as RGBA bytes, row after row from the top.
struct Rgba {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;
};

Rgba fromBitmap(const CustomBitmap& b)
{
    Rgba out{b.width(), b.height(), {}};
    for (std::int32_t y = 0; y < b.height(); ++y)
        for (std::int32_t x = 0; x < b.width(); ++x) {
            const Pixel p = b.getPixel(x, y);
            out.bytes.insert(out.bytes.end(), {p.red, p.green, p.blue, p.alpha});
        }
    return out;
}

// The stored samples, 8 bits each, without gamma or colour-space conversion: the
// references hold the exact values the picture was made of.
std::optional<Rgba> readPng(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Rgba out;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return std::nullopt;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.width = static_cast<std::int32_t>(png_get_image_width(png, info));
    out.height = static_cast<std::int32_t>(png_get_image_height(png, info));
    out.bytes.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (std::int32_t y = 0; y < out.height; ++y)
        rows.push_back(out.bytes.data() + static_cast<std::size_t>(y) * out.width * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// pngsuite's json references: a flat [r, g, b, a, ...] list; the size comes from the picture.
std::optional<Rgba> readJson(const std::string& path, std::int32_t width, std::int32_t height)
{
    std::ifstream in(path);
    Rgba out{width, height, {}};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> values;
    int value = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (value >= 0) {
            values.push_back(value);
            value = -1;
        }
    }
    // Some 16-bit sources have only 16-bit values: those keep their high byte.
    const bool wide = std::any_of(values.begin(), values.end(), [](int v) { return v > 255; });
    for (const int v : values)
        out.bytes.push_back(static_cast<std::uint8_t>(wide ? v >> 8 : v));
    if (out.bytes.size() != static_cast<std::size_t>(width) * height * 4)
        return std::nullopt;
    return out;
}

// References in our own formats (SDL's sample.bmp, Pillow's PNM masters) are read with
// our readers: each of those is itself checked against its own reference or pair.
std::optional<Rgba> readReference(const std::string& relative, const Rgba& decoded)
{
    const std::string path = kCorpus + "/" + relative;
    const std::string ext = relative.substr(relative.rfind('.') + 1);
    if (ext == "png")
        return readPng(path);
    if (ext == "json") {
        // A 16-bit source has its 8-bit reduction beside it.
        const std::string to8 = path.substr(0, path.size() - 5) + "_to8.json";
        return readJson(std::ifstream(to8).good() ? to8 : path, decoded.width, decoded.height);
    }
    std::unique_ptr<ImageReader> reader;
    if (ext == "bmp")
        reader = makeBmpReader();
    else if (ext == "ppm" || ext == "pgm" || ext == "pbm")
        reader = makePnmReader();
    else
        return std::nullopt; // a JPEG rendering is never exact
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    DefaultBitmap b;
    b.setPixelWriteMode(dmSet);
    reader->read(bytes, b);
    return fromBitmap(b);
}

// References that are not exact renderings of the file, with how close the picture must
// come: the largest channel difference, or the mean one (Pillow's similarity measure).
struct Tolerance {
    int largest = 0;
    double mean = -1; // used instead of largest when set
};
const std::map<std::string, Tolerance> kTolerance = {
    // Pillow compares these to its master picture only for similarity (thresholds up to 23).
    {"pillow/Tests/images/hopper.bmp", {0, 23}},
    {"pillow/Tests/images/hopper.pnm", {0, 23}},
    {"pillow/Tests/images/hopper.xpm", {0, 23}},
    {"pillow/Tests/images/hopper_bpp2.xpm", {0, 23}},
    {"pillow/Tests/images/hopper_rgb.xpm", {0, 23}},
    {"pillow/Tests/images/hopper_rle8.bmp", {0, 23}},
    // Its RLE8 runs pass the ends of their rows: cut there, it reads pixel for pixel as
    // ImageMagick and Pillow read it, a few pixels off the master where the runs were cut.
    {"pillow/Tests/images/hopper_rle8_row_overflow.bmp", {0, 23}},
    // Channels wider than 8 bits: the references were reduced by a rule other than
    // rounding to the nearest level, one level apart at most.
    {"bmpsuite-2.8/q/rgb32-111110.bmp", {1}},
    {"bmpsuite-2.8/q/rgb32-7187.bmp", {1}},
    {"bmpsuite-2.8/q/rgba32-61754.bmp", {1}},
    {"bmpsuite-2.8/q/rgba32-81284.bmp", {1}},
    {"image-rs-image/tests/images/bmp/images/rgb32-111110.bmp", {1}},
    {"image-rs-image/tests/images/bmp/images/rgba32-61754.bmp", {1}},
};

// Questionable files whose only reference shows a choice we make differently; they must
// still read.
const std::set<std::string> kOtherRendering = {
    // Pixels skipped by RLE deltas and early ends: image-rs paints them, we leave them
    // transparent as bmpsuite's own references do.
    "image-rs-image/tests/images/bmp/images/pal4rlecut.bmp",
    "image-rs-image/tests/images/bmp/images/pal4rletrns.bmp",
    // An embedded colour profile that swaps red and green back: profiles are not applied.
    "bmpsuite-2.8/q/rgb24prof2.bmp",
};

// How far the decoded picture is from the reference: the largest and the mean channel
// difference; nullopt when the sizes differ. Pixels fully transparent in both are equal.
struct Difference {
    int largest = 0;
    double mean = 0;
};
std::optional<Difference> difference(const Rgba& a, const Rgba& b)
{
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size())
        return std::nullopt;
    Difference d;
    double sum = 0;
    for (std::size_t i = 0; i < a.bytes.size(); i += 4) {
        if (a.bytes[i + 3] == 0 && b.bytes[i + 3] == 0)
            continue;
        for (int c = 0; c < 4; ++c) {
            const int diff = std::abs(a.bytes[i + c] - b.bytes[i + c]);
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    }
    d.mean = a.bytes.empty() ? 0 : sum / static_cast<double>(a.bytes.size());
    return d;
}

class OwnCodecsCorpus : public testing::TestWithParam<Entry> {};

TEST_P(OwnCodecsCorpus, ReadsByRole)
{
    const Entry& e = GetParam();
    const std::vector<std::uint8_t> bytes = fileBytes(kCorpus + "/" + e.path);
    ASSERT_FALSE(bytes.empty() && e.role == "valid") << e.path;
    DefaultBitmap bitmap;
    bitmap.setPixelWriteMode(dmSet);
    std::string failure;
    try {
        readerFor(e.format)->read(bytes, bitmap);
    } catch (const ImageError& error) {
        failure = error.what();
    } catch (const OutOfMemory& error) {
        failure = error.what();
    }
    // Any other exception escapes and fails the test.

    if (e.role == "unknown")
        return;
    if (e.role == "invalid") {
        if (corpus::readDespiteInvalid.count(e.path))
            EXPECT_TRUE(failure.empty()) << e.path << ": " << failure;
        else
            EXPECT_FALSE(failure.empty()) << e.path << " should fail";
        return;
    }
    if (corpus::failDespiteValid.count(e.path)) {
        EXPECT_FALSE(failure.empty()) << e.path << " should fail";
        return;
    }
    if (!failure.empty()) {
        EXPECT_EQ(e.role, "questionable") << e.path << ": " << failure;
        return;
    }
    if (e.references.empty() || kOtherRendering.count(e.path))
        return;
    const Rgba decoded = fromBitmap(bitmap);
    const auto found = kTolerance.find(e.path);
    const Tolerance tolerance = found == kTolerance.end() ? Tolerance{} : found->second;
    std::string report;
    bool compared = false;
    for (const std::string& ref : e.references) {
        const std::optional<Rgba> expected = readReference(ref, decoded);
        if (!expected)
            continue; // a JPEG rendering
        compared = true;
        const std::optional<Difference> d = difference(decoded, *expected);
        if (d && (tolerance.mean >= 0 ? d->mean <= tolerance.mean : d->largest <= tolerance.largest))
            return;
        report += " " + ref +
                  (d ? " (largest difference " + std::to_string(d->largest) + ", mean " + std::to_string(d->mean) + ")"
                     : " (size differs)");
    }
    EXPECT_FALSE(compared) << e.path << " does not match:" << report;
}

std::string caseName(const testing::TestParamInfo<Entry>& info)
{
    std::string name;
    for (const char c : info.param.path)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Corpus, OwnCodecsCorpus, testing::ValuesIn(corpusEntries()), caseName);
// Without the corpus there is no case; the test below says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OwnCodecsCorpus);

// The manifest must still list files of all four formats, or the cases above test nothing.
TEST(OwnCodecsCorpusManifest, ListsEveryFormat)
{
    if (!ramkor::test::haveCorpus())
        GTEST_SKIP() << ramkor::test::noCorpusMessage();
    std::map<std::string, int> valid;
    for (const Entry& e : corpusEntries())
        if (e.role == "valid")
            ++valid[e.format];
    for (const char* format : {"BMP", "PNM", "PCX", "XPM"})
        EXPECT_GT(valid[format], 0) << format;
}

} // namespace
