// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli crop, and the crop commands of ramkor-cli run: the saved pixels are exactly
// the part of the picture that the frame marks (CropEditorCore::mapCropPart of the frame
// the `state` line shows), checked against the source picture turned by the engine.
#include "picture_io/picture_file.h"
#include "support/cli_test_util.h"
#include "support/picture_file_test_util.h"

#include "editor/core/crop_editor_core.h"

#include <gmock/gmock.h>

#include <fstream>

namespace ramkor {
namespace {

using test::CliRun;
using test::run;
using test::ScratchFolder;

// A picture whose pixels all differ, saved as PNG.
std::string distinctPng(const ScratchFolder& folder, std::int32_t w, std::int32_t h, const std::string& name)
{
    // Red is x and green is y, so each pixel differs from every other as long as both sides are at
    // most 256, as 60 x 40 and 253 x 181 are; past 256 the byte casts wrap and pixels repeat.
    ScreenBitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b.setPixel(x, y,
                       makePixel(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>((x * 7 + y * 13) >> 3)));
    const std::string file = folder.file(name);
    saveToFile(b, file);
    return file;
}

// The size must match `r` first; then each saved pixel at (x, y) must equal the source pixel at
// (left + x, top + y). An ASSERT here ends only this function at the first mismatch, and the
// message gives its coordinates.
void expectPart(const CustomBitmap& saved, const CustomBitmap& source, Rect r)
{
    ASSERT_EQ(saved.width(), r.width());
    ASSERT_EQ(saved.height(), r.height());
    for (std::int32_t y = 0; y < r.height(); ++y)
        for (std::int32_t x = 0; x < r.width(); ++x)
            ASSERT_EQ(saved.getPixel(x, y), source.getPixel(r.left + x, r.top + y)) << x << ',' << y;
}

TEST(CliCrop, SavesTheRectangleExactly)
{
    ScratchFolder folder;
    const std::string png = distinctPng(folder, 60, 40, "in.png");
    ScreenBitmap source;
    loadFromFile(source, png);
    // Right and bottom are exclusive, as the refused {0, 0, 61, 40} shows: the whole picture, an
    // inner part, the last pixel alone ({59, 39, 60, 40}), and a one-pixel-wide column.
    const Rect parts[] = {{0, 0, 60, 40}, {10, 5, 30, 25}, {59, 39, 60, 40}, {0, 0, 1, 40}};
    for (const Rect& r : parts) {
        // Each format is written and read back; a successful crop prints nothing.
        for (const char* extension : {"png", "bmp", "pcx"}) {
            const std::string out = folder.file(std::string("part.") + extension);
            const CliRun run1 = run({"crop", std::to_string(r.left), std::to_string(r.top), std::to_string(r.right),
                                     std::to_string(r.bottom), png, out},
                                    folder);
            ASSERT_EQ(run1.exitCode, 0) << run1.err;
            EXPECT_TRUE(run1.out.empty());
            ScreenBitmap saved;
            loadFromFile(saved, out);
            expectPart(saved, source, r);
        }
    }
}

TEST(CliCrop, EmptyOrOutsideRectanglesExitOneAndNameThePicturesSize)
{
    ScratchFolder folder;
    const std::string png = distinctPng(folder, 60, 40, "in.png");
    // Zero width, bottom above top, a negative left, one past the right, one past the bottom, and
    // wholly outside: each exits 1 with a message naming the picture's 60x40.
    const std::vector<std::vector<std::string>> refused = {
        {"10", "10", "10", "20"}, {"10", "20", "30", "5"}, {"-1", "0", "10", "10"},
        {"0", "0", "61", "40"},   {"0", "0", "60", "41"},  {"70", "50", "80", "60"},
    };
    for (const auto& numbers : refused) {
        SCOPED_TRACE(testing::PrintToString(numbers));
        std::vector<std::string> args{"crop"};
        args.insert(args.end(), numbers.begin(), numbers.end());
        args.push_back(png);
        args.push_back(folder.file("out.png"));
        const CliRun r = run(args, folder);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, testing::StartsWith("ramkor-cli: The rectangle ["));
        EXPECT_THAT(r.err, testing::HasSubstr("60x40"));
    }
    // Words that are no numbers are the usage's business.
    const CliRun r = run({"crop", "a", "0", "1", "1", png, folder.file("out.png")}, folder);
    // Three numbers leave too few arguments, so the usage answers with 2. The folder still holding
    // only in.png shows that no refused run wrote out.png.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(run({"crop", "0", "0", "1", png, folder.file("out.png")}, folder).exitCode, 2);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.png"});
}

struct ScriptResult {
    Rect frame; // the state line's crop=
    Rect rect;  // crop-rect's rect=
    // dw x dh is the display the frame is drawn on and pw x ph the picture's size, both from the
    // state line.
    std::int32_t dw = 0, dh = 0, pw = 0, ph = 0;
};

// Runs a script that ends with state, crop-rect and save-crop; reads the two lines back.
ScriptResult runScript(const ScratchFolder& folder, const std::string& body, const std::string& out)
{
    // Each call overwrites the same script.txt, so cases run one at a time.
    const std::string script = folder.file("script.txt");
    {
        std::ofstream s(script);
        s << body << "state\ncrop-rect\nsave-crop " << out << '\n';
    }
    const CliRun r = run({"run", script}, folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ScriptResult result;
    // The state line's crop=, display= and size=, and the rect= line.
    const auto field = [&](const char* name) {
        const auto at = r.out.find(name);
        EXPECT_NE(at, std::string::npos) << name << " in " << r.out;
        return at == std::string::npos ? std::string() : r.out.substr(at);
    };
    Rect& f = result.frame;
    EXPECT_EQ(std::sscanf(field("crop=").c_str(), "crop=%d,%d,%d,%d", &f.left, &f.top, &f.right, &f.bottom), 4);
    EXPECT_EQ(std::sscanf(field(" display=").c_str(), " display=%dx%d", &result.dw, &result.dh), 2);
    EXPECT_EQ(std::sscanf(field(" size=").c_str(), " size=%dx%d", &result.pw, &result.ph), 2);
    Rect& c = result.rect;
    EXPECT_EQ(std::sscanf(field("rect=").c_str(), "rect=%d,%d,%d,%d", &c.left, &c.top, &c.right, &c.bottom), 4);
    return result;
}

TEST(CliRunCrop, ScriptsSaveExactlyThePartOfTheFrame)
{
    ScratchFolder folder;
    const std::string png = distinctPng(folder, 253, 181, "in.png");
    ScreenBitmap source;
    loadFromFile(source, png);
    // The turned copies are what the engine holds after `rotate right` or `rotate left`, so parts
    // after a turn are checked against them.
    const auto right = source.rotatedClockwise();
    const auto left = source.rotatedCounterClockwise();
    struct Case {
        const char* name;
        bool lock;
        int turn; // +1 right, -1 left, as the script turns
        std::string body;
    };
    // The picture is shown 442 x 316 from (2, 2). The default frame covers the whole display
    // unlocked, so the scripts first pull its south-east anchor in (or press outside it) to
    // draw a frame of their own.
    const std::string open = "control 446 458\nanchor 11\nopen " + png + "\n";
    // The display's south-east corner is (2 + 442, 2 + 316) = (444, 318); shrink drags that anchor
    // in to (200, 150), and draw then presses outside the frame and drags (300, 200) to (400,
    // 300).
    const std::string shrink = "move 444 318\npress 444 318\nmove 200 150\nrelease 200 150\n";
    const std::string draw = "move 300 200\npress 300 200\nmove 400 300\nrelease 400 300\n";
    const Case cases[] = {
        {"mouse, unlocked", false, 0, "lock off\n" + open + shrink + draw},
        {"mouse and keys, unlocked", false, 0,
         "lock off\n" + open + shrink + draw + "key right shift\nkey down\nkey right alt\nkey up alt\nkey up alt\n"},
        {"keys, locked", true, 0,
         open + "key left alt\nkey left alt\nkey left alt\nkey up alt\nkey right shift\nkey down shift\n"},
        {"mouse drawing up and left, locked, after a turn", true, 1,
         open + "rotate right\nmove 280 400\npress 280 400\nmove 100 100\nrelease 100 100\nkey left\nkey up alt\n"},
        {"keys before a turn, unlocked", false, -1,
         "lock off\n" + open + "key left alt\nkey left alt\nkey up alt\nkey right shift\nrotate left\n"},
        {"frame past the display after a turn", false, 1,
         "lock off\n" + open + shrink + "move 100 50\npress 100 50\nmove 700 50\nrelease 700 50\nrotate right\n"},
        {"ratio 16:9, locked, drawn", true, 0,
         "ratio 16:9\n" + open + "move 100 290\npress 100 290\nmove 300 150\nrelease 300 150\nkey right shift\n"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder.file("part" + std::to_string(index++) + ".png");
        const ScriptResult r = runScript(folder, c.body, out);
        const CustomBitmap& held = c.turn > 0 ? *right : c.turn < 0 ? *left : source;
        // After a turn, size= reports the turned picture: 253 x 181 becomes 181 x 253.
        ASSERT_EQ(r.pw, held.width());
        ASSERT_EQ(r.ph, held.height());
        // Only the 16:9 case sets a ratio; every other case is checked with 3:4.
        const std::string ratio = c.name == std::string("ratio 16:9, locked, drawn") ? "16:9" : "3:4";
        const AspectPair pair = ratio == "16:9" ? AspectPair{16, 9} : AspectPair{3, 4};
        // The expected part is worked out again from the frame and display the state line printed;
        // crop-rect must give the same rectangle.
        const CropPart expected = CropEditorCore::mapCropPart(r.frame, r.dw, r.dh, r.pw, r.ph, c.lock, pair);
        ASSERT_TRUE(expected.valid());
        EXPECT_EQ(r.rect, expected.rect);
        if (c.lock) {
            // A locked part keeps the ratio exactly: for 16:9, a 160 x 90 part gives 160 * 9 =
            // 1440 = 90 * 16. The 64-bit products cannot overflow.
            EXPECT_EQ(std::int64_t{r.rect.width()} * pair.vertical, std::int64_t{r.rect.height()} * pair.horizontal);
        }
        ScreenBitmap saved;
        loadFromFile(saved, out);
        // The saved pixels are compared with the held picture, the turned one where the script
        // turned.
        expectPart(saved, held, r.rect);
    }
}

TEST(CliRunCrop, NoPartIsAFailingLine)
{
    ScratchFolder folder;
    const std::string png = distinctPng(folder, 253, 181, "in.png");
    const std::string script = folder.file("script.txt");
    {
        std::ofstream s(script);
        s << "crop-rect\nsave-crop " << folder.file("none.png") << "\nkey left\nkey sideways\nkey left ctrl\n"
          << "lock off\ncontrol 446 458\nopen " << png
          << "\nmove 444 318\npress 444 318\nmove 102 82\nrelease 102 82\nmove 50 40\npress 50 40\nmove 700 40\n"
          << "release 700 40\nrotate right\ncrop-rect\n";
    }
    const CliRun r = run({"run", script}, folder);
    // Any failing line makes the exit code 1. Nothing reaches stdout: no state line is asked for
    // and both crop-rect lines fail.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "line 1: There is no picture to crop\n"
                     "line 2: There is no picture to crop\n"
                     "line 4: key takes left, right, up or down\n"
                     "line 5: unknown word \"ctrl\"\n"
                     "line 18: The crop frame lies outside the picture\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.png")));
}

} // namespace
} // namespace ramkor
