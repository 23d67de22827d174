// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli's picture-file commands, run as a user runs them.
#include "picture_io/picture_file.h"
#include "support/cli_test_util.h"
#include "support/exif_fixture.h"
#include "support/picture_file_test_util.h"

#include <gmock/gmock.h>

namespace ramkor {
namespace {

using test::CliRun;
using test::run;
using test::ScratchFolder;

// A 3 x 2 picture with a half-transparent corner, saved as PNG.
std::string samplePng(const ScratchFolder& folder)
{
    // Every pixel starts as (200, 100, 50) and only (0, 0) is given alpha 128, so the info test
    // expects this file to read back as transparent=yes and empty=no.
    ScreenBitmap b(3, 2, makePixel(200, 100, 50));
    b.setPixel(0, 0, makePixel(1, 2, 3, 128));
    const std::string name = folder.file("sample.png");
    saveToFile(b, name);
    return name;
}

// The three files cover three different info lines: the partly transparent PNG, a PNG made from a
// bitmap given only a size (reported empty and transparent), and an opaque BMP (reported neither),
// so each flag is seen both ways.
TEST(CliInfo, PrintsSizeEmptinessAndTransparency)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    // No fill pixel is given here, and the expected line "4x5 empty=yes transparent=yes" shows
    // that the bitmap's default pixels count as transparent and as nothing drawn.
    ScreenBitmap clear(4, 5);
    saveToFile(clear, folder.file("clear.png"));
    ScreenBitmap opaque(7, 1, makePixel(1, 1, 1));
    saveToFile(opaque, folder.file("opaque.bmp"));
    const std::pair<std::string, std::string> cases[] = {
        {png, "3x2 empty=no transparent=yes\n"},
        {folder.file("clear.png"), "4x5 empty=yes transparent=yes\n"},
        {folder.file("opaque.bmp"), "7x1 empty=no transparent=no\n"},
    };
    // Each file is a separate run of the command; the error stream is streamed into a failed
    // exit-code check so that the command's own message appears in the test output.
    for (const auto& [file, line] : cases) {
        const CliRun r = run({"info", file}, folder);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, line);
    }
}

// The info line gives two sizes for a JPEG: first the size as shown upright, then after jpeg= the
// size of the blocks as stored; this photo differs in the two, 4x7 against 7x4.
TEST(CliInfo, APhotoThatSaysTurnMeIsMeasuredUpright)
{
    ScratchFolder folder;
    ScreenBitmap stored(7, 4, makePixel(10, 20, 30));
    saveToFile(stored, folder.file("stored.jpg"));
    const std::string photo = folder.file("photo.jpg");
    // The camera EXIF segments are spliced into the bytes of the 7 x 4 JPEG saved just above, and
    // the result is written as a separate photo.jpg file.
    test::writeFile(photo,
                    test::withJpegSegments(test::readFile(folder.file("stored.jpg")), test::cameraExif(6, 7, 4)));
    // The JPEG's own blocks are described as the file stores them: 7 x 4, 4:2:0.
    EXPECT_EQ(run({"info", photo}, folder).out,
              "4x7 empty=no transparent=no jpeg=7x4,MCU=16x16,quality=90,progressive=no\n");
    // Converted, it is stored upright and says so.
    ASSERT_EQ(run({"convert", photo, folder.file("upright.png")}, folder).exitCode, 0);
    // A PNG carries no jpeg= part, and its stored size is already the upright 4x7, so its line
    // matches the first part of the photo's line.
    EXPECT_EQ(run({"info", folder.file("upright.png")}, folder).out, "4x7 empty=no transparent=no\n");
}

// Errors from reading or writing a picture exit with 1 and carry the full message checked here;
// malformed command lines exit with 2, and for those only the "ramkor-cli: " prefix is fixed.
TEST(CliErrors, EngineMessagesExitOneUsageErrorsExitTwo)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errorStart;
    };
    // The cases are a missing input file, an output extension no format writes, too few arguments
    // for info and for convert, a direction rotate does not know, and a resample size that is no
    // number.
    const Case cases[] = {
        {{"info", folder.file("missing.png")},
         1,
         "ramkor-cli: Error while reading stream: File \"" + folder.file("missing.png") + "\" does not exist\n"},
        {{"convert", png, folder.file("out.gif")},
         1,
         "ramkor-cli: No picture format writes files with the extension \".gif\"\n"},
        {{"info"}, 2, "ramkor-cli: "},
        {{"convert", png}, 2, "ramkor-cli: "},
        {{"rotate", "up", png, folder.file("x.png")}, 2, "ramkor-cli: "},
        {{"resample", "ten", "4", png, folder.file("x.png")}, 2, "ramkor-cli: "},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the argument list is attached to any failure to
        // tell which case it came from.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliRun r = run(c.args, folder);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_THAT(r.err, testing::StartsWith(c.errorStart));
        EXPECT_TRUE(r.out.empty());
    }
    // After every failing case the folder still holds only the sample: neither out.gif nor x.png
    // was created, not even as an empty or partial file.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"sample.png"});
}

// --time-limit before the command bounds each picture's reading; a value that is no
// positive number is a usage error. A millionth of a second is too short for any read in
// the decoding process.
TEST(CliTimeLimit, BoundsTheReadingAndRefusesWhatIsNoTime)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    // The output of a run without a limit is the reference: a limit that is long enough must not
    // change what info prints.
    const CliRun plain = run({"info", png}, folder);
    ASSERT_EQ(plain.exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string errorStart;
    };
    // The cases are the separate and the "=" form of the option, a limit too short for the read
    // (exit 1), and zero, a word, a negative value and a missing value (exit 2).
    const Case cases[] = {
        {{"--time-limit", "30", "info", png}, 0, plain.out, ""},
        {{"--time-limit=2.5", "info", png}, 0, plain.out, ""},
        {{"--time-limit", "0.000001", "info", png},
         1,
         "",
         "ramkor-cli: Error while reading stream: Reading the picture took too long\n"},
        {{"--time-limit", "0", "info", png}, 2, "", "ramkor-cli: --time-limit takes a number of seconds above 0\n"},
        {{"--time-limit", "soon", "info", png}, 2, "", "ramkor-cli: --time-limit takes"},
        {{"--time-limit=-3", "info", png}, 2, "", "ramkor-cli: --time-limit takes"},
        {{"--time-limit"}, 2, "", "ramkor-cli: --time-limit takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliRun r = run(c.args, folder);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Error cases expect an empty out string, so a run that stops with an error must print
        // nothing to standard output.
        EXPECT_EQ(r.out, c.out);
        EXPECT_THAT(r.err, testing::StartsWith(c.errorStart));
    }
}

// The output format is picked from the extension alone; the copy is decoded again and compared
// pixel by pixel with the PNG it came from.
TEST(CliConvert, WritesTheFormatOfTheExtension)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    const CliRun r = run({"convert", png, folder.file("copy.bmp")}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ScreenBitmap a, b;
    loadFromFile(a, png);
    loadFromFile(b, folder.file("copy.bmp"));
    // A BMP file begins with the letters "BM", so a first byte of 'B' shows that a BMP was written
    // and not a copy of the PNG's bytes.
    EXPECT_EQ(test::readFile(folder.file("copy.bmp")).at(0), 'B');
    EXPECT_EQ(test::pixelsOf(b), test::pixelsOf(a));
}

// Both directions turn the 3 x 2 sample into a 2 x 3 picture; the half-transparent corner at (0,
// 0) shows which way it turned.
TEST(CliRotate, TurnsLeftAndRight)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    ScreenBitmap source;
    loadFromFile(source, png);
    for (const char* way : {"left", "right"}) {
        SCOPED_TRACE(way);
        const std::string out = folder.file(std::string(way) + ".png");
        const CliRun r = run({"rotate", way, png, out}, folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ScreenBitmap turned;
        loadFromFile(turned, out);
        ASSERT_EQ(turned.width(), 2);
        ASSERT_EQ(turned.height(), 3);
        // The source's top-left corner goes to the bottom-left (left) or the top-right (right).
        const Pixel corner = std::string(way) == "left" ? turned.getPixel(0, 2) : turned.getPixel(1, 0);
        EXPECT_EQ(corner, source.getPixel(0, 0));
    }
}

// The 10 x 10 picture is resampled to 4 x 7, a different factor on each axis.
TEST(CliResample, ChangesTheSize)
{
    ScratchFolder folder;
    ScreenBitmap flat(10, 10, makePixel(30, 60, 90));
    saveToFile(flat, folder.file("flat.png"));
    const CliRun r = run({"resample", "4", "7", folder.file("flat.png"), folder.file("small.png")}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ScreenBitmap small;
    loadFromFile(small, folder.file("small.png"));
    EXPECT_EQ(small.width(), 4);
    EXPECT_EQ(small.height(), 7);
    // A flat picture stays flat whatever the weights.
    EXPECT_EQ(small.getPixel(2, 3), makePixel(30, 60, 90));
}

// Nothing is read or written: the sizes are refused first, also for a file that is not there.
TEST(CliResample, ASideBelowOnePixelIsAUsageError)
{
    ScratchFolder folder;
    const std::string png = samplePng(folder);
    const std::vector<std::uint8_t> before = {'o', 'l', 'd'};
    // Writing the bytes "old" into out.bmp first lets each failing run show that it left an
    // existing output file untouched.
    test::writeFile(folder.file("out.bmp"), before);
    const std::pair<std::string, std::string> sizes[] = {{"0", "10"}, {"10", "0"}, {"0", "0"}, {"-3", "4"}};
    for (const auto& [width, height] : sizes) {
        // With the missing input, an attempt to read first would end in exit 1 with a read error;
        // exit 2 with the size message shows that the sizes are checked before any file is opened.
        for (const std::string& in : {png, folder.file("missing.png")}) {
            SCOPED_TRACE(width + " " + height + " " + in);
            const CliRun r = run({"resample", width, height, in, folder.file("out.bmp")}, folder);
            EXPECT_EQ(r.exitCode, 2);
            // The width is named whenever it is not "10": the pairs {0, 10}, {0, 0} and {-3, 4}
            // report WIDTH, and only {10, 0} reports HEIGHT.
            const std::string side = width != "10" ? "WIDTH" : "HEIGHT";
            EXPECT_THAT(r.err, testing::StartsWith("ramkor-cli: " + side + " must be a whole number of pixels"));
            EXPECT_THAT(r.err, testing::HasSubstr("usage: ramkor-cli resample WIDTH HEIGHT IN OUT"));
            EXPECT_TRUE(r.out.empty());
            EXPECT_EQ(test::readFile(folder.file("out.bmp")), before);
        }
    }
    // The parentheses keep the braced list from splitting the macro's arguments; only the two
    // files written by the test exist.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"out.bmp", "sample.png"}));
    // One pixel is a size.
    const CliRun r = run({"resample", "1", "1", png, folder.file("dot.png")}, folder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// "run --help" and "help run" must print the same text, with nothing on the error stream.
TEST(CliHelp, RunDescribesTheScriptLanguage)
{
    ScratchFolder folder;
    const CliRun dashed = run({"run", "--help"}, folder);
    const CliRun asked = run({"help", "run"}, folder);
    EXPECT_EQ(dashed.exitCode, 0);
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_EQ(dashed.out, asked.out);
    EXPECT_TRUE(dashed.err.empty());
    const std::string& text = dashed.out;
    EXPECT_THAT(text, testing::StartsWith("usage: ramkor-cli run SCRIPT\n"));
    // Every command of the language, at the start of its line, and each of them known to
    // the interpreter: alone on a line, none is reported as unknown.
    const char* commands[] = {"control", "border", "anchor",     "ratio", "lock",      "minwidth",  "minheight",
                              "open",    "rotate", "take-ratio", "press", "move",      "release",   "save",
                              "dump",    "pixel",  "state",      "key",   "crop-rect", "save-crop", "lossless"};
    std::string script;
    // Each command name must start an indented help line, and is also added alone on its own line
    // to a script that is run below.
    for (const char* c : commands) {
        EXPECT_THAT(text, testing::HasSubstr(std::string("\n  ") + c + " ")) << c;
        script += std::string(c) + "\n";
    }
    test::writeFile(folder.file("all.txt"), std::vector<std::uint8_t>(script.begin(), script.end()));
    const CliRun all = run({"run", folder.file("all.txt")}, folder);
    // Commands with no arguments make the run fail somewhere, so the exit code is 1; the check is
    // only that none of them is reported as an unknown command.
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_THAT(all.err, testing::Not(testing::HasSubstr("unknown command")));
    // The coordinates, the start, the state line and how errors are reported.
    for (const char* part :
         {"control coordinates", "320 x 240", "display coordinates", "crop=L,T,R,B", "anchor=", "cursor=", "held=",
          "ratio=", "min=", "display=", "empty=", "size=", "\"line N: MESSAGE\"", "exits with 1", "exits with 2"})
        EXPECT_THAT(text, testing::HasSubstr(part)) << part;
    // The list of commands points to the help.
    const CliRun usage = run({"--help"}, folder);
    // The general usage text lists the help command with its optional argument.
    EXPECT_THAT(usage.out, testing::HasSubstr("help [COMMAND]"));
    // A topic that names no command is a usage error, with exit code 2.
    EXPECT_EQ(run({"help", "nonsense"}, folder).exitCode, 2);
}

TEST(CliHelp, VersionIsTheProjectsVersion)
{
    ScratchFolder folder;
    const CliRun r = run({"--version"}, folder);
    EXPECT_EQ(r.exitCode, 0);
    // The expected line is the program name, a space, the version macro given to the test build,
    // and a newline.
    EXPECT_EQ(r.out, std::string("ramkor-cli ") + RAMKOR_TEST_VERSION + "\n");
}

} // namespace
} // namespace ramkor
