// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli crop --ratio: every file cropped to the largest centred part of the ratio,
// the same pixels (and bytes) as the single crop of that part, written under a free name,
// whatever the number of workers; a file that fails is named and the rest go on.
#include "picture_io/picture_file.h"
#include "support/cli_test_util.h"
#include "support/picture_file_test_util.h"

#include <gmock/gmock.h>

#include <map>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::run;
using test::ScratchFolder;

void distinctPicture(const std::string& file, std::int32_t w, std::int32_t h)
{
    ScreenBitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b.setPixel(x, y,
                       makePixel(static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5),
                                 static_cast<std::uint8_t>((x * 7 + y * 13) >> 2)));
    saveToFile(b, file);
}

// The largest part of a:b centred on a w x h picture, worked out by hand: k blocks of a x b
// where k is as many as fit both ways, the spare pixels split with the odd one after.
Rect centredPart(std::int32_t w, std::int32_t h, std::int32_t a, std::int32_t b)
{
    const std::int32_t k = std::min(w / a, h / b);
    const std::int32_t left = (w - k * a) / 2;
    const std::int32_t top = (h - k * b) / 2;
    return Rect{left, top, left + k * a, top + k * b};
}

std::map<std::string, test::ByteVector> filesIn(const fs::path& folder)
{
    std::map<std::string, test::ByteVector> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file())
            out[e.path().filename().string()] = test::readFile(e.path().string());
    return out;
}

TEST(BatchCrop, SameBytesAsTheSingleCropOfTheCentredPart)
{
    struct Case {
        const char* name;
        std::int32_t w, h;
        const char* ratio;
        std::int32_t a, b;
    };
    const Case cases[] = {
        {"wide.png", 101, 40, "4:5", 4, 5},     {"tall.bmp", 30, 97, "4:5", 4, 5},
        {"photo.jpg", 160, 120, "16:9", 16, 9}, {"square.pcx", 50, 50, "3:2", 3, 2},
        {"reduced.png", 90, 61, "6:4", 3, 2}, // 6:4 is 3:2
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = folder.file(c.name);
        distinctPicture(in, c.w, c.h);
        const CliRun batch = run({"crop", "--ratio", c.ratio, in}, folder);
        ASSERT_EQ(batch.exitCode, 0) << batch.err;
        const fs::path written =
            fs::path(in).parent_path() / (fs::path(in).stem().string() + "-crop" + fs::path(in).extension().string());
        EXPECT_EQ(batch.out, in + " -> " + written.string() + "\n");
        const Rect r = centredPart(c.w, c.h, c.a, c.b);
        const std::string single = folder.file(std::string("single") + fs::path(in).extension().string());
        const CliRun one = run({"crop", std::to_string(r.left), std::to_string(r.top), std::to_string(r.right),
                                std::to_string(r.bottom), in, single},
                               folder);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(test::readFile(written.string()), test::readFile(single));
        ScreenBitmap part;
        loadFromFile(part, written.string());
        EXPECT_EQ(std::int64_t{part.width()} * c.b, std::int64_t{part.height()} * c.a); // exactly the ratio
        fs::remove(single);
    }
}

TEST(BatchCrop, OneOrTwoWorkersWriteTheSameFiles)
{
    ScratchFolder source;
    std::vector<std::string> files;
    for (int i = 1; i <= 7; ++i) {
        files.push_back(source.file("IMG_" + std::to_string(i) + (i % 2 ? ".png" : ".bmp")));
        distinctPicture(files.back(), 40 + 9 * i, 70 - 5 * i);
    }
    std::map<std::string, test::ByteVector> results[2];
    for (int jobs : {1, 2}) {
        ScratchFolder out;
        const fs::path dir = fs::path(out.file("x")).parent_path();
        std::vector<std::string> args = {"crop",  "--ratio",   "1:1", "--jobs", std::to_string(jobs),
                                         "--out", dir.string()};
        args.insert(args.end(), files.begin(), files.end());
        const CliRun r = run(args, out);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // One line a file, in whatever order the workers finish them.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);
        results[jobs - 1] = filesIn(dir);
    }
    EXPECT_EQ(results[0].size(), 7u);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(source.names().size(), 7u); // nothing written beside the inputs
}

TEST(BatchCrop, AFailingFileIsNamedAndTheRestGoOn)
{
    ScratchFolder folder;
    const std::string good1 = folder.file("a.png");
    const std::string broken = folder.file("b.jpg");
    const std::string tiny = folder.file("c.png");
    const std::string good2 = folder.file("d.png");
    distinctPicture(good1, 20, 30);
    test::writeFile(broken, {'n', 'o', 't'});
    distinctPicture(tiny, 3, 3); // smaller than one 4 x 5 block
    distinctPicture(good2, 30, 20);
    const std::string missing = folder.file("gone.png");
    const CliRun r = run({"crop", "--ratio", "4:5", "--jobs", "2", good1, broken, tiny, missing, good2}, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, testing::HasSubstr("ramkor-cli: " + broken + ": Error while reading stream"));
    EXPECT_THAT(r.err, testing::HasSubstr("ramkor-cli: " + tiny + ": The picture (3x3) is smaller than one 4:5 block"));
    EXPECT_THAT(r.err, testing::HasSubstr("ramkor-cli: " + missing + ": "));
    EXPECT_EQ(folder.names(),
              (std::vector<std::string>{"a-crop.png", "a.png", "b.jpg", "c.png", "d-crop.png", "d.png"}));
}

TEST(BatchCrop, NeverOverAFileThatIsThere)
{
    ScratchFolder one;
    ScratchFolder two;
    ScratchFolder out;
    const std::string a1 = one.file("same.png");
    const std::string a2 = two.file("same.png");
    distinctPicture(a1, 20, 20);
    distinctPicture(a2, 30, 30);
    const fs::path dir = fs::path(out.file("x")).parent_path();
    test::writeFile(out.file("same-crop.png"), {'o', 'l', 'd'});
    // Two inputs of one name into one folder that already holds the first name.
    const CliRun r = run({"crop", "--ratio", "1:1", "--jobs", "2", "--out", dir.string(), a1, a2}, out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(test::readFile(out.file("same-crop.png")), (test::ByteVector{'o', 'l', 'd'}));
    EXPECT_EQ(out.names(), (std::vector<std::string>{"same-crop-2.png", "same-crop-3.png", "same-crop.png"}));
    // No suffix beside the input: the input stays, the crop gets a number.
    const auto before = test::readFile(a1);
    const CliRun bare = run({"crop", "--ratio", "1:2", "--suffix", "", a1}, one);
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(test::readFile(a1), before);
    EXPECT_EQ(one.names(), (std::vector<std::string>{"same-2.png", "same.png"}));
}

TEST(BatchCrop, WrongArgumentsExitWithTwo)
{
    ScratchFolder folder;
    const std::string in = folder.file("a.png");
    distinctPicture(in, 10, 10);
    const std::vector<std::vector<std::string>> wrong = {
        {"crop", "--ratio", "4/5", in},
        {"crop", "--ratio", "0:5", in},
        {"crop", "--ratio", "4:", in},
        {"crop", "--ratio", "4:5"},
        {"crop", "--jobs", "2", in},
        {"crop", "--ratio", "4:5", "--jobs", "0", in},
        {"crop", "--ratio"},
        {"crop", "--ratio", "4:5", "--bogus", in},
    };
    for (const auto& args : wrong) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliRun r = run(args, folder);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, testing::HasSubstr("usage: ramkor-cli crop"));
    }
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.png"});
    // --out names a folder that is not there: nothing is done.
    const CliRun r = run({"crop", "--ratio", "1:1", "--out", folder.file("nowhere"), in}, folder);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"a.png"});
}

} // namespace
} // namespace ramkor

namespace ramkor {
namespace {

// Noise that a second JPEG encoding could not keep exactly.
void noisyJpeg(const std::string& file, std::int32_t w, std::int32_t h)
{
    ScreenBitmap b(w, h);
    std::uint32_t seed = 99;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.setPixel(x, y,
                       makePixel(static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                                 static_cast<std::uint8_t>(seed >> 8)));
        }
    saveToFile(b, file);
}

TEST(BatchCrop, AJpegPartOnTheBlockGridIsWrittenWithoutLoss)
{
    // 80 x 48 to 1:1: the part 48 x 48 from x 16, on every JPEG block grid.
    for (const char* option : {"", "--lossless"}) {
        SCOPED_TRACE(option);
        ScratchFolder folder;
        const std::string in = folder.file("p.jpg");
        noisyJpeg(in, 80, 48);
        std::vector<std::string> args = {"crop", "--ratio", "1:1"};
        if (*option)
            args.push_back(option);
        args.push_back(in);
        const CliRun r = run(args, folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The bytes the single crop writes when it says it moved the file's blocks.
        const CliRun one = run({"crop", "--lossless", "16", "0", "64", "48", in, folder.file("single.jpg")}, folder);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(one.out, "rect=16,0,64,48 lossless=yes\n");
        EXPECT_EQ(test::readFile(folder.file("p-crop.jpg")), test::readFile(folder.file("single.jpg")));
    }
}

} // namespace
} // namespace ramkor
