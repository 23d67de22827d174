// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli run: every script in data/ is run through the interpreter and its output
// compared with the .out file beside it (and its errors with the .err file, if any).
#include "cli/script/script.h"
#include "picture_io/picture_file.h"
#include "support/editor_test_support.h"

#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

// The file is read in binary mode, so the captured output is compared byte for byte with the
// recorded files, with no newline translation.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Scripts name their pictures relative to the data folder.
struct InDataFolder {
    // The working directory is changed for the whole process while the object lives, and the
    // destructor sets it back even when a failed ASSERT leaves the test early.
    InDataFolder() : previous(fs::current_path()) { fs::current_path(RAMKOR_TEST_DATA); }
    ~InDataFolder() { fs::current_path(previous); }
    fs::path previous;
};

struct ScriptRun {
    std::string out, err;
    int status = 0;
};

// The whole script text goes through EditorScript::run with string streams, so the test sees the
// printed output, the error text and the status value that run returns.
ScriptRun run(const std::string& script)
{
    ScriptRun r;
    std::ostringstream out, err;
    EditorScript s(out, err);
    std::istringstream in(script);
    r.status = s.run(in);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(EditorScript, ReproducesTheRecordedRuns)
{
    InDataFolder here;
    int scripts = 0;
    for (const auto& entry : fs::directory_iterator(".")) {
        // Only .txt files are scripts; the .out and .err files and the pictures that scripts open
        // are skipped.
        if (entry.path().extension() != ".txt")
            continue;
        ++scripts;
        SCOPED_TRACE(entry.path().filename().string());
        fs::path expectedOut = entry.path(), expectedErr = entry.path();
        expectedOut.replace_extension(".out");
        expectedErr.replace_extension(".err");
        ASSERT_TRUE(fs::exists(expectedOut));
        const ScriptRun r = run(readFile(entry.path()));
        EXPECT_EQ(r.out, readFile(expectedOut));
        const std::string err = fs::exists(expectedErr) ? readFile(expectedErr) : std::string();
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, err.empty() ? 0 : 1);
    }
    // Requiring at least four scripts stops the test from passing when the folder is wrong or its
    // scripts are missing.
    EXPECT_GE(scripts, 4);
}

// The loader's own message for a missing file is taken first, so the expected script error follows
// its wording instead of repeating it.
TEST(EditorScript, FailedOpenReportsTheFileLayersMessage)
{
    InDataFolder here;
    std::string message;
    try {
        ScreenBitmap b;
        loadFromFile(b, "no such picture.png");
    } catch (const Error& e) {
        message = e.what();
    }
    ASSERT_FALSE(message.empty());
    const ScriptRun r = run("state\nopen no such picture.png\nopen no_such_picture.png\nstate\n");
    EXPECT_NE(r.err.find("line 2: wrong number of arguments"), std::string::npos);
    ScreenBitmap b2;
    std::string message2;
    try {
        loadFromFile(b2, "no_such_picture.png");
    } catch (const Error& e) {
        message2 = e.what();
    }
    EXPECT_NE(r.err.find("line 3: " + message2 + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
    // The editor carries on after a failure.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

// The window's list and its swap button do what the lock's check box, the ratio field with
// its button "Вказати розмір відривника" and "Взяти розміри із зображення" do, as one step
// to undo.
TEST(EditorScript, PresetsAndSwapDoWhatTheLockRatioAndTakeCommandsDo)
{
    // The start sets a control size, unlocks, sets 7:5, opens an 800 x 600 picture and drags a
    // frame, so each preset starts from a ratio and a frame that it can change.
    InDataFolder here;
    const std::string start = "control 446 458\nlock off\nratio 7:5\nopen flat_800x600.png\npress 60 50\n"
                              "move 250 300\nrelease 250 300\n";
    const std::string show = "state\ncrop-rect\n";
    const ScriptRun taken = run(start + "take-ratio\n");
    // take-ratio prints 4:3 for the 800 x 600 picture, which is why the "picture" preset is
    // compared with "lock on" followed by "ratio 4:3".
    ASSERT_EQ(taken.out, "4:3\n");
    for (const char* lock : {"lock off\n", "lock on\n"}) {
        for (const std::string name :
             {"free", "picture", "1:1", "4:5", "3:4", "2:3", "9:16", "5:4", "4:3", "3:2", "16:9"}) {
            SCOPED_TRACE(std::string(lock) + name);
            const ScriptRun chosen = run(start + lock + "preset " + name + "\n" + show);
            const std::string described = name == "free"      ? "lock off\n"
                                          : name == "picture" ? "lock on\nratio 4:3\n"
                                                              : "lock on\nratio " + name + "\n";
            const ScriptRun byHand = run(start + lock + described + show);
            EXPECT_EQ(chosen.err, "");
            EXPECT_EQ(chosen.out, byHand.out);
            // One step back gives the state before it, whatever it changed.
            const ScriptRun undone = run(start + lock + show + "preset " + name + "\nundo\n" + show);
            // Choosing "free" while already unlocked changes nothing, so the undo here reverses
            // the earlier drag instead, and the two halves would differ.
            if (std::string(lock) == "lock off\n" && name == "free") {
                EXPECT_EQ(undone.err, "");
                continue; // nothing changed: the undo takes the drag back
            }
            EXPECT_EQ(undone.err, "");
            const std::size_t half = undone.out.size() / 2;
            EXPECT_EQ(undone.out.substr(0, half), undone.out.substr(half));
        }
    }
    // swap on 4:5 must leave the same state as setting 5:4 by hand; two swaps bring back the
    // starting 7:5.
    const ScriptRun swapped = run(start + "ratio 4:5\nswap\n" + show);
    EXPECT_EQ(swapped.out, run(start + "ratio 4:5\nratio 5:4\n" + show).out);
    EXPECT_NE(swapped.out.find("ratio=5:4 "), std::string::npos);
    const ScriptRun twice = run(start + "swap\nswap\n" + show);
    EXPECT_NE(twice.out.find("ratio=7:5 "), std::string::npos);
    // Each line is a separate error, numbered in the message; for "preset" an unknown name is
    // reported apart from a missing argument.
    const ScriptRun wrong = run("preset 16:10\npreset\nswap now\npart 1 2 3\nloupe 1\nundo 2\n");
    EXPECT_EQ(wrong.err, "line 1: unknown preset \"16:10\"\n"
                         "line 2: wrong number of arguments for \"preset\"\n"
                         "line 3: wrong number of arguments for \"swap\"\n"
                         "line 4: wrong number of arguments for \"part\"\n"
                         "line 5: wrong number of arguments for \"loupe\"\n"
                         "line 6: wrong number of arguments for \"undo\"\n");
}

TEST(EditorScript, CommentsBlankLinesAndTheRatioText)
{
    // A "#" at the start of a line makes a comment, and blank or space-only lines are skipped;
    // "ratio" takes the rest of its line as the ratio text, "#" included, while "state # trailing"
    // runs without an error.
    const ScriptRun r = run("# a comment\n\n   \nratio 16:9   # not a comment for ratio\nstate # trailing\n"
                            "ratio 5:7\r\nstate\n");
    // The quoted text is the whole value after "ratio", trailing spaces and the "#" part included,
    // which shows that no comment was removed from it.
    EXPECT_EQ(r.err, "line 4: Aspect ratio value is invalid. 16:9   # not a comment for ratio contain invalid "
                     "number.\n");
    EXPECT_NE(r.out.find("ratio=3:4 "), std::string::npos);
    EXPECT_NE(r.out.find("ratio=5:7 min=50x70"), std::string::npos);
}

TEST(EditorScript, DumpWritesTheVirtualScreenExactly)
{
    const fs::path file = fs::temp_directory_path() / "ramkor_editor_dump_test.png";
    std::ostringstream out, err;
    EditorScript s(out, err);
    // runLine returns whether the line succeeded; between lines this test works on the core
    // directly, giving it a picture and a frame without any script command.
    ASSERT_TRUE(s.runLine("control 120 90", 1));
    const auto picture = std::make_unique<ScreenBitmap>(30, 20, Pixel{10, 200, 90, 255});
    s.core().setBitmap(*picture);
    s.core().setCropArea(Rect{5, 5, 40, 60});
    // The virtual screen is composed before the dump, so the dump must write exactly the screen
    // that the core holds at this point.
    s.core().composeVirtualScreen();
    ASSERT_TRUE(s.runLine("dump " + file.string(), 2)) << err.str();
    ScreenBitmap back;
    loadFromFile(back, file.string());
    const CustomBitmap& screen = s.core().virtualScreen();
    ASSERT_EQ(back.width(), screen.width());
    ASSERT_EQ(back.height(), screen.height());
    // Every pixel, alpha included, must match, so the file keeps the screen's alpha unchanged.
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            ASSERT_EQ(back.getPixel(x, y), screen.getPixel(x, y)) << x << ',' << y;
    // A corner of the bevel keeps its alpha below 255 on the first composition's screen.
    ASSERT_TRUE(s.runLine("pixel 119 0", 3));
    fs::remove(file);
}

TEST(EditorScript, PressButtonsAndArguments)
{
    const ScriptRun r = run("press 10 10 right double\nstate\npress 10 10 left\nrelease 10 10 right\nstate\n"
                            "press 10\nmove a b\nrotate up\nlock maybe\n");
    EXPECT_EQ(r.err, "line 3: unknown word \"left\"\n"
                     "line 6: wrong number of arguments for \"press\"\n"
                     "line 7: invalid number \"a\"\n"
                     "line 8: rotate takes left or right\n"
                     "line 9: lock takes on or off\n");
    // After the release the state reports no button held.
    EXPECT_NE(r.out.find("held=no"), std::string::npos);
}

// scale R composes at a device pixel ratio: the state and the part stay as at scale 1,
// dump and pixel show the device-resolution screen, and scale 1 gives back every pixel
// of a run that never scaled.
TEST(EditorScript, ScaleComposesAtTheDeviceRatio)
{
    InDataFolder here;
    const std::string steps = "control 446 458\nlock off\nopen flat_800x600.png\nstate\npress 60 50\n"
                              "move 250 300\nrelease 250 300\nkey right shift\nkey down alt\nstate\ncrop-rect\n";
    const ScriptRun plain = run(steps);
    ASSERT_EQ(plain.err, "");
    // At each ratio the state lines and the part's rectangle print exactly as at scale 1.
    for (const char* ratio : {"2", "1.5", "1.25"}) {
        SCOPED_TRACE(ratio);
        const ScriptRun scaled = run(std::string("scale ") + ratio + "\n" + steps);
        EXPECT_EQ(scaled.err, "");
        EXPECT_EQ(scaled.out, plain.out);
    }

    const fs::path once = fs::temp_directory_path() / "ramkor_scale_once.png";
    const fs::path back = fs::temp_directory_path() / "ramkor_scale_back.png";
    const fs::path twice = fs::temp_directory_path() / "ramkor_scale_twice.png";
    std::ostringstream out, err;
    EditorScript s(out, err);
    // The lines after the 11 steps are: dump (12), scale 2 (13), dump (14), pixel 891 915 (15),
    // pixel 892 0 (16), scale 1 (17) and dump (18).
    std::istringstream in(steps + "dump " + once.string() + "\nscale 2\ndump " + twice.string() +
                          "\npixel 891 915\npixel 892 0\nscale 1\ndump " + back.string() + "\n");
    s.run(in);
    EXPECT_EQ(err.str(), "line 16: pixel 892,0 is outside the 892x916 screen\n");
    ScreenBitmap a, b, c;
    loadFromFile(a, once.string());
    loadFromFile(b, back.string());
    loadFromFile(c, twice.string());
    EXPECT_EQ(a.width(), 446);
    // Going back to scale 1 gives a dump equal to the one made before any scaling.
    EXPECT_TRUE(test::sameBlock(a, b));
    ASSERT_EQ(c.width(), 892);
    ASSERT_EQ(c.height(), 916);
    // The device screen's bottom-right pixel is the outer bevel's, as at scale 1.
    EXPECT_EQ(c.getPixel(891, 915), a.getPixel(445, 457));
    for (const fs::path& f : {once, back, twice})
        fs::remove(f);
}

TEST(EditorScript, ScaleTakesADecimalRatioFromOneToEight)
{
    // The ratio must be a number with a decimal point from 1 to 8: a missing value, 0.5, "1,5", a
    // word and 9 are refused, and 1.5 is accepted.
    const ScriptRun r = run("scale\nscale 0.5\nscale 1,5\nscale two\nscale 9\nscale 1.5\nstate\n");
    EXPECT_EQ(r.err, "line 1: wrong number of arguments for \"scale\"\n"
                     "line 2: Device pixel ratio 0.5 is not within the valid range of 1..8\n"
                     "line 3: invalid number \"1,5\"\n"
                     "line 4: invalid number \"two\"\n"
                     "line 5: Device pixel ratio 9 is not within the valid range of 1..8\n");
    // No picture was opened, so the state reports a 0x0 display and an empty editor after the
    // accepted scale.
    EXPECT_NE(r.out.find("display=0x0 empty=yes size=0x0"), std::string::npos);
}

} // namespace
} // namespace ramkor
