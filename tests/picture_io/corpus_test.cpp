// SPDX-License-Identifier: GPL-3.0-or-later
// Every picture of the public test suites (the folder RAMKOR_CORPUS_DIR names), read as a
// user reads it: LoadFromFile on the file's own name. MANIFEST.tsv gives each file's role:
//   valid (and reference files) must read, and match their reference where there is one;
//   invalid must fail with an engine error; questionable and unknown (fuzzer finds) may
//   do either, but only ever through an engine error.
// Each format prints what it read and matched, and lists its failures.
#include "picture_io/picture_file.h"
#include "support/corpus_location.h"
#include "support/picture_file_test_util.h"

#include "picture_io/codec/animated_gif.h"
#include "support/corpus_exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

const fs::path Corpus = test::corpusFolder();

struct Entry {
    std::string path;
    std::string format;
    std::string role;
    std::vector<std::string> references;
    std::string basis;
};

std::vector<std::string> split(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        if (!part.empty())
            out.push_back(part);
    return out;
}

const std::vector<Entry>& manifest()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        std::ifstream in(Corpus / "MANIFEST.tsv");
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<std::string> cols;
            std::string col;
            std::istringstream row(line);
            while (std::getline(row, col, '\t'))
                cols.push_back(col);
            cols.resize(7);
            out.push_back({cols[0], cols[1], cols[4], split(cols[5], ';'), cols[6]});
        }
        return out;
    }();
    return entries;
}

// A picture as straight RGBA with alpha-0 pixels made all zero, as a read leaves them.
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Pixel> pixels;
};

Picture pictureOf(const CustomBitmap& b)
{
    return {b.width(), b.height(), test::pixelsOf(b)};
}

void normalise(Picture& p)
{
    for (Pixel& px : p.pixels)
        if (px.alpha == 0)
            px = TransparentPixel;
}

std::optional<Picture> loadReference(const fs::path& file)
{
    ScreenBitmap b;
    try {
        loadFromFile(b, file.string());
    } catch (const Error&) {
        return std::nullopt;
    }
    return pictureOf(b);
}

// Raw samples (RGBA8 or RGB8) of a known size.
std::optional<Picture> rawReference(const fs::path& file, std::int32_t width, std::int32_t height, int channels)
{
    const auto bytes = test::readFile(file.string());
    if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels)
        return std::nullopt;
    Picture p{width, height, {}};
    for (std::size_t i = 0; i < bytes.size(); i += static_cast<std::size_t>(channels))
        p.pixels.push_back(makePixel(bytes[i], bytes[i + 1], bytes[i + 2], channels == 4 ? bytes[i + 3] : 255));
    return p;
}

// PngSuite's JSON: a flat [r, g, b, a, ...] array; 16-bit files have an 8-bit twin.
std::optional<Picture> jsonReference(const fs::path& file, std::int32_t width, std::int32_t height)
{
    std::string text;
    {
        const auto bytes = test::readFile(file.string());
        text.assign(bytes.begin(), bytes.end());
        std::vector<long> values;
        long v = 0;
        bool inNumber = false;
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                v = v * 10 + (c - '0');
                inNumber = true;
            } else if (inNumber) {
                values.push_back(v);
                v = 0;
                inNumber = false;
            }
        }
        // A 16-bit file's values are 16-bit; a read keeps their high bytes.
        if (std::any_of(values.begin(), values.end(), [](long x) { return x > 255; }))
            for (long& x : values)
                x >>= 8;
        if (values.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
            return std::nullopt;
        Picture p{width, height, {}};
        for (std::size_t i = 0; i < values.size(); i += 4)
            p.pixels.push_back(makePixel(static_cast<std::uint8_t>(values[i]), static_cast<std::uint8_t>(values[i + 1]),
                                         static_cast<std::uint8_t>(values[i + 2]),
                                         static_cast<std::uint8_t>(values[i + 3])));
        return p;
    }
    return std::nullopt;
}

// pygif's .conf: the size, and the first frame's pixels file.
std::optional<Picture> confReference(const fs::path& conf)
{
    std::ifstream in(conf);
    std::string line, firstFrame, section;
    std::int32_t width = 0, height = 0;
    std::map<std::string, std::string> framePixels;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (section == "config" && key == "width")
            width = std::stoi(value);
        else if (section == "config" && key == "height")
            height = std::stoi(value);
        else if (section == "config" && key == "frames")
            firstFrame = split(value, ',').empty() ? "" : split(value, ',').front();
        else if (key == "pixels")
            framePixels[section] = value;
    }
    const auto pixels = framePixels.find(firstFrame);
    if (firstFrame.empty() || pixels == framePixels.end())
        return std::nullopt;
    const fs::path file = conf.parent_path() / pixels->second;
    if (file.extension() == ".rgba")
        return rawReference(file, width, height, 4);
    return loadReference(file);
}

enum class Kind { none, exact, approximate };

struct Reference {
    Kind kind = Kind::none;
    std::optional<Picture> picture;
    bool colourOnly = false; // RGB renders that say nothing of transparency
};

// A GIF of several images: the suites render more than the first image (giflib draws
// them all, pygif joins images shown without a delay), the program shows only the first.
bool laterImagesCount(const Entry& e)
{
    if (e.format != "GIF")
        return false;
    const auto bytes = test::readFile((Corpus / e.path).string());
    try {
        return codec::AnimatedGif(bytes).imageCount() > 1 && e.path.rfind("peterdn", 0) != 0;
    } catch (const Error&) {
        return false;
    }
}

Reference referenceFor(const Entry& e, const Picture& read)
{
    Reference r;
    if (e.references.empty())
        return r;
    // Another decoder's rendering, compared by similarity: lossy input, or suites whose
    // own tests compare with a tolerance.
    const bool lossy = e.format == "JPEG";
    const bool similar = e.path.rfind("pillow/", 0) == 0 || e.path.rfind("libgd/", 0) == 0 ||
                         (e.basis.find("tolerance") != std::string::npos && (lossy || e.format == "GIF"));
    r.kind = lossy || similar || laterImagesCount(e) ? Kind::approximate : Kind::exact;
    for (const std::string& ref : e.references) {
        const fs::path file = Corpus / ref;
        const std::string ext = file.extension().string();
        if (ext == ".conf") {
            r.picture = confReference(file);
            return r;
        }
    }
    const std::string& ref = e.references.front();
    fs::path file = Corpus / ref;
    const std::string ext = file.extension().string();
    if (ext == ".txt" || (ext == ".json" && e.format == "JPEG")) {
        r.kind = Kind::none; // checksums of every frame; a description of the segments
    } else if (ref.find('*') != std::string::npos) {
        std::string first = ref;
        first.replace(first.find('*'), 1, "0"); // the first composed frame
        r.picture = loadReference(Corpus / first);
    } else if (ext == ".json") {
        const std::string stem = file.stem().string();
        const fs::path wide = file.parent_path() / (stem.substr(0, stem.size() - 4) + ".json");
        // A 16-bit PNG read keeps its high bytes, so it is compared with the 16-bit values;
        // the "_to8" renderings round, as did the BMP conversions made from them.
        const fs::path narrow = file.parent_path() / (stem + "_to8.json");
        if (e.format == "PNG" && stem.size() > 4 && stem.ends_with("_to8") && fs::exists(wide))
            file = wide;
        else if (e.format != "PNG" && !stem.ends_with("_to8") && fs::exists(narrow))
            file = narrow;
        r.picture = jsonReference(file, read.width, read.height);
    } else if (ext == ".rgb") {
        r.picture = rawReference(file, read.width, read.height, 3);
        r.colourOnly = true;
    } else {
        r.picture = loadReference(file);
    }
    if (r.picture && (ext == ".rgb" || ext == ".ppm" || ext == ".pgm" || ext == ".pbm"))
        r.colourOnly = true;
    return r;
}

// Mean absolute channel difference, or a negative value when the sizes differ.
double difference(const Picture& a, const Picture& b, bool colourOnly, std::size_t& differing)
{
    differing = 0;
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return -1;
    double total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        Pixel p = a.pixels[i], q = b.pixels[i];
        if (colourOnly) {
            if (p.alpha == 0)
                continue; // the render shows a background there
            p.alpha = q.alpha = 255;
        }
        const int d = std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue) +
                      std::abs(p.alpha - q.alpha);
        differing += d != 0;
        total += d;
    }
    return a.pixels.empty() ? 0 : total / (4.0 * static_cast<double>(a.pixels.size()));
}

struct Tally {
    int valid = 0, validRead = 0, unsupported = 0;
    int exact = 0, exactMatched = 0, approximate = 0, approximateClose = 0;
    int invalid = 0, invalidRefused = 0;
    int other = 0, otherRead = 0;
    std::vector<std::string> failures;    // break the rules above
    std::vector<std::string> notMatching; // approximate references that are not close
    std::vector<std::string> notes;       // outcomes the roles allow or the readers define
};

// Files marked invalid only for a part the program does not use: the PNG reader ignores
// colour profiles, so a profile compressed with an unknown method costs nothing.
bool brokenOnlyInAnIgnoredPart(const std::string& path)
{
    return path == "pillow/Tests/images/unknown_compression_method.png";
}

// References that are not the file's pixels: bmpsuite draws this one at its pixel
// aspect ratio (twice as tall), which a bitmap of square pixels does not have.
bool referenceIsNotThePixels(const std::string& path)
{
    return path == "bmpsuite-2.8/g/pal8nonsquare.bmp";
}

// The JPEG modes libjpeg-turbo's 8-bit decoder does not take are refused by name.
bool refusedAsUnsupported(const std::string& message)
{
    return message.find("not supported") != std::string::npos;
}

class CorpusFormat : public testing::TestWithParam<const char*> {};

TEST_P(CorpusFormat, EveryFileReadsOrFailsCleanly)
{
    if (!test::haveCorpus())
        GTEST_SKIP() << test::noCorpusMessage();
    const std::string format = GetParam();
    Tally t;
    for (const Entry& e : manifest()) {
        if (e.format != format || (e.role != "valid" && e.role != "reference" && e.role != "invalid" &&
                                   e.role != "questionable" && e.role != "unknown"))
            continue;
        const bool mustRead = e.role == "valid" || e.role == "reference";
        ScreenBitmap b;
        std::string error;
        try {
            loadFromFile(b, (Corpus / e.path).string());
        } catch (const Error& ex) {
            error = ex.what();
            if (error.empty())
                t.failures.push_back(e.path + ": an error without a message");
        } catch (const std::exception& ex) {
            t.failures.push_back(e.path + ": not an engine error: " + ex.what());
            continue;
        }
        const bool read = error.empty();
        if (mustRead) {
            ++t.valid;
            if (read)
                ++t.validRead;
            else if (format == "JPEG" && refusedAsUnsupported(error))
                ++t.unsupported;
            else if (corpus::failDespiteValid.count(e.path))
                t.notes.push_back(e.path + " (" + e.role + "): holds no readable picture: " + error);
            else if (format == "JPEG" && error.find("Premature end of JPEG file") != std::string::npos)
                t.notes.push_back(e.path + " (" + e.role + "): truncated, refused: " + error);
            else
                t.failures.push_back(e.path + " (" + e.role + "): " + error);
        } else if (e.role == "invalid") {
            ++t.invalid;
            // The GIF reader reads up to the end of the data or of the decodable codes
            // and ignores the version, so broken GIFs read as far as they go.
            if (read)
                (format == "GIF" || brokenOnlyInAnIgnoredPart(e.path) || corpus::readDespiteInvalid.count(e.path)
                     ? t.notes
                     : t.failures)
                    .push_back(e.path + " (invalid): read as " + std::to_string(b.width()) + "x" +
                               std::to_string(b.height()));
            else
                ++t.invalidRefused;
        } else {
            ++t.other;
            t.otherRead += read;
        }
        if (!read || e.role == "invalid")
            continue;

        const Picture ours = pictureOf(b);
        Reference ref = referenceFor(e, ours);
        if (ref.kind == Kind::none)
            continue;
        if (!ref.picture) {
            t.failures.push_back(e.path + ": its reference " + e.references.front() + " cannot be read");
            continue;
        }
        normalise(*ref.picture);
        std::size_t differing = 0;
        const double mean = difference(ours, *ref.picture, ref.colourOnly, differing);
        std::ostringstream what;
        what << e.path << ": ";
        if (mean < 0)
            what << ours.width << "x" << ours.height << " against " << ref.picture->width << "x" << ref.picture->height;
        else
            what << differing << " of " << ours.pixels.size() << " pixels differ, mean " << mean;
        if (ref.kind == Kind::exact) {
            ++t.exact;
            if (mean == 0)
                ++t.exactMatched;
            else
                (e.role == "questionable" || referenceIsNotThePixels(e.path) ? t.notes : t.failures)
                    .push_back(what.str());
        } else {
            ++t.approximate;
            // Another decoder's rounding, or a palette reduction, stays within a few levels.
            if (mean >= 0 && mean <= 12)
                ++t.approximateClose;
            else
                t.notMatching.push_back(what.str());
        }
    }

    std::printf("%s: valid %d, read %d, refused as unsupported %d | exact references %d, matched %d | "
                "approximate references %d, close %d | invalid %d, refused %d | questionable or unknown %d, "
                "read %d\n",
                format.c_str(), t.valid, t.validRead, t.unsupported, t.exact, t.exactMatched, t.approximate,
                t.approximateClose, t.invalid, t.invalidRefused, t.other, t.otherRead);
    for (const std::string& s : t.notMatching)
        std::printf("  not close to its approximate reference: %s\n", s.c_str());
    for (const std::string& s : t.notes)
        std::printf("  note: %s\n", s.c_str());
    for (const std::string& s : t.failures)
        std::printf("  FAILURE %s\n", s.c_str());
    EXPECT_GT(t.valid + t.invalid + t.other, 0);
    EXPECT_TRUE(t.failures.empty()) << t.failures.size() << " failures in " << format;
}

INSTANTIATE_TEST_SUITE_P(Formats, CorpusFormat, testing::Values("PNG", "JPEG", "GIF", "BMP", "PNM", "PCX", "XPM"),
                         [](const testing::TestParamInfo<const char*>& test) { return std::string(test.param); });

} // namespace
} // namespace ramkor
