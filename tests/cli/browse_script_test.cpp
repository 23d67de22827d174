// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli run's next, previous and save-beside over a folder of pictures of mixed
// formats with a broken one among them.
#include "cli/script/script.h"
#include "editor/core/crop_editor_core.h"
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <sstream>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// Twelve pictures whose names sort differently as text and as numbers, in every format we
// both write and read, each a different size so that the one on screen is known; and one
// broken file among them.
class FolderOfPhotos : public ::testing::Test {
  protected:
    ScratchFolder m_folder;
    std::vector<std::string> m_order; // the names in natural order

    void SetUp() override
    {
        const char* extensions[] = {"jpg", "png", "bmp", "pcx", "tif", "webp"};
        for (int i = 1; i <= 13; ++i) {
            const std::string name = "IMG_" + std::to_string(i) + "." + (i == 7 ? "jpg" : extensions[i % 6]);
            m_order.push_back(name);
            if (i == 7) {
                test::writeFile(m_folder.file(name), {'b', 'r', 'o', 'k', 'e', 'n'});
                continue;
            }
            ScreenBitmap b(20 + i, 10 + i, makePixel(static_cast<std::uint8_t>(10 * i), 90, 200));
            saveToFile(b, m_folder.file(name));
        }
        test::writeFile(m_folder.file("notes.txt"), {'x'});
    }

    struct Result {
        std::string out;
        std::string err;
        int status;
    };
    Result script(const std::string& text)
    {
        std::ostringstream out;
        std::ostringstream err;
        EditorScript s(out, err);
        std::istringstream in(text);
        const int status = s.run(in);
        return {out.str(), err.str(), status};
    }
};

TEST_F(FolderOfPhotos, NextFromTheFirstReachesTheLastAndPreviousWalksBack)
{
    std::string text = "open " + m_folder.file("IMG_1.png") + "\n";
    for (int i = 0; i < 13; ++i)
        text += "next\nstate\n";
    for (int i = 0; i < 13; ++i)
        text += "previous\n";
    const Result r = script(text);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    std::vector<std::string> expected;
    for (int i = 2; i <= 13; ++i) {
        if (i == 7)
            continue; // the broken one prints nothing; its line fails
        expected.push_back("file=" + m_order[static_cast<std::size_t>(i - 1)] + " index=" + std::to_string(i) +
                           " of=13");
    }
    std::vector<std::string> files;
    std::vector<std::string> sizes;
    for (const std::string& line : lines) {
        if (line.rfind("file=", 0) == 0)
            files.push_back(line);
        else
            sizes.push_back(line.substr(line.rfind("size=")));
    }
    std::vector<std::string> forward(files.begin(), files.begin() + 11);
    EXPECT_EQ(forward, expected);
    // The picture shown after each step is that file's (the broken one leaves IMG_6 up).
    ASSERT_EQ(sizes.size(), 13u);
    EXPECT_EQ(sizes[0], "size=22x12");
    EXPECT_EQ(sizes[5], "size=26x16");
    EXPECT_EQ(sizes[6], "size=28x18");
    EXPECT_EQ(sizes[11], "size=33x23");
    EXPECT_EQ(sizes[12], "size=33x23"); // at the last: nothing happens
    // Back down to the first, the broken one failing again on the way.
    std::vector<std::string> backward(files.begin() + 11, files.end());
    ASSERT_EQ(backward.size(), 11u);
    EXPECT_EQ(backward.front(), "file=IMG_12.jpg index=12 of=13");
    EXPECT_EQ(backward.back(), "file=IMG_1.png index=1 of=13");
    // Errors: the broken file each way, and each end once.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4);
    EXPECT_THAT(r.err, testing::HasSubstr("this is the last picture of the folder"));
    EXPECT_THAT(r.err, testing::HasSubstr("this is the first picture of the folder"));
    EXPECT_THAT(r.err, testing::HasSubstr("Error while reading stream"));
}

TEST_F(FolderOfPhotos, SaveBesideWritesThePartUnderAFreeName)
{
    const std::string source = m_folder.file("IMG_2.bmp");
    const Result r =
        script("control 446 458\nlock on\nratio 1:1\nopen " + source + "\ncrop-rect\nsave-beside\nsave-beside\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = m_folder.file("IMG_2-crop.bmp");
    const std::string second = m_folder.file("IMG_2-crop-2.bmp");
    Rect rect;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "rect=%d,%d,%d,%d", &rect.left, &rect.top, &rect.right, &rect.bottom), 4);
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), first + "\n" + second + "\n");
    ScreenBitmap whole;
    loadFromFile(whole, source);
    ScreenBitmap part;
    loadFromFile(part, first);
    ASSERT_EQ(part.width(), rect.width());
    ASSERT_EQ(part.height(), rect.height());
    EXPECT_EQ(part.width(), part.height()); // the lock's 1:1
    for (std::int32_t y = 0; y < part.height(); ++y)
        for (std::int32_t x = 0; x < part.width(); ++x)
            ASSERT_EQ(part.getPixel(x, y), whole.getPixel(x + rect.left, y + rect.top));
    EXPECT_EQ(test::readFile(first), test::readFile(second));
    // The saved crops join the folder (before IMG_2 in natural order): the next step from
    // IMG_2 still goes to IMG_3.
    const Result next = script("open " + source + "\nnext\n");
    EXPECT_EQ(next.out, "file=IMG_3.pcx index=5 of=15\n");
}

TEST_F(FolderOfPhotos, WithoutAnOpenedPictureThereIsNowhereToGo)
{
    const Result r = script("next\nprevious\nsave-beside\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3);
}

} // namespace
} // namespace ramkor
