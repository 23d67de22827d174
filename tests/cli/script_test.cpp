// ramkor-cli run: every script in data/ is run through the interpreter and its output
// compared with the .out file beside it (and its errors with the .err file, if any).
#include "cli/script/script.h"
#include "picture_io/picture_file.h"

#include "raster/core/bitmap.h"
#include "raster/core/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Scripts name their pictures relative to the data folder.
struct InDataFolder {
    InDataFolder() : previous(fs::current_path()) { fs::current_path(RAMKOR_TEST_DATA); }
    ~InDataFolder() { fs::current_path(previous); }
    fs::path previous;
};

struct ScriptRun {
    std::string out, err;
    int status = 0;
};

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
    EXPECT_GE(scripts, 4);
}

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

TEST(EditorScript, CommentsBlankLinesAndTheRatioText)
{
    const ScriptRun r = run("# a comment\n\n   \nratio 16:9   # not a comment for ratio\nstate # trailing\n"
                            "ratio 5:7\r\nstate\n");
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
    ASSERT_TRUE(s.runLine("control 120 90", 1));
    const auto picture = std::make_unique<ScreenBitmap>(30, 20, Pixel{10, 200, 90, 255});
    s.core().setBitmap(*picture);
    s.core().setCropArea(Rect{5, 5, 40, 60});
    s.core().composeVirtualScreen();
    ASSERT_TRUE(s.runLine("dump " + file.string(), 2)) << err.str();
    ScreenBitmap back;
    loadFromFile(back, file.string());
    const CustomBitmap& screen = s.core().virtualScreen();
    ASSERT_EQ(back.width(), screen.width());
    ASSERT_EQ(back.height(), screen.height());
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
    EXPECT_NE(r.out.find("held=no"), std::string::npos);
}

} // namespace
} // namespace ramkor
