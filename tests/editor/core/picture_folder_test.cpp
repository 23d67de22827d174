// SPDX-License-Identifier: GPL-3.0-or-later
// Going through a folder of pictures: the natural order, the ends, and a folder that
// changes while it is browsed.
#include "editor/files/picture_folder.h"
#include "support/picture_file_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

struct OrderCase {
    const char* before;
    const char* after;
};

TEST(NaturalOrder, TableOfPairs)
{
    const OrderCase cases[] = {
        {"IMG_2.jpg", "IMG_10.jpg"},   // digits as numbers
        {"img_9.jpg", "IMG_10.jpg"},   // case aside
        {"a.jpg", "B.jpg"},            // case aside, letters
        {"IMG_0002.jpg", "IMG_3.jpg"}, // leading zeros count for nothing
        {"x1y2", "x1y10"},             // every run of digits
        {"x2y1", "x10y0"},
        {"photo.jpg", "photo1.jpg"}, // shorter first where one is the start of the other
        {"9.jpg", "10.jpg"},
        {"99999999999999999999.jpg", "100000000000000000000.jpg"}, // beyond 64 bits
        {"IMG_01.jpg", "IMG_1.jpg"}, // equal but for zeros: the bytes decide, so the order is total
        {"A.jpg", "a.jpg"},          // equal but for case: the same
        {"арка.jpg", "Берег.jpg"},   // Cyrillic letters, case aside
        {"Єва.jpg", "жито.jpg"},     // the Ukrainian alphabet: є after е, before ж
        {"гора.jpg", "Ґанок.jpg"},   // ґ after г, before д
        {"ґанок.jpg", "Дім.jpg"},
        {"Ірпінь.jpg", "їжак.jpg"}, // и, і, ї, й
        {"їжак.jpg", "йод.jpg"},
        {"икра.jpg", "Ірпінь.jpg"},
        {"z.jpg", "\xFF.jpg"}, // a byte that is no UTF-8 sorts after the letters
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " < " + c.after);
        EXPECT_TRUE(naturalLess(c.before, c.after));
        EXPECT_FALSE(naturalLess(c.after, c.before));
        EXPECT_FALSE(naturalLess(c.before, c.before));
    }
}

TEST(NaturalOrder, SortsAFolderAsAPersonWould)
{
    std::vector<std::string> names = {"IMG_10.jpg", "img_1.JPG", "IMG_2.png", "IMG_100.jpg", "IMG_9.bmp", "Img_20.jpg"};
    std::sort(names.begin(), names.end(), naturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"img_1.JPG", "IMG_2.png", "IMG_9.bmp", "IMG_10.jpg", "Img_20.jpg",
                                               "IMG_100.jpg"}));
}

class PictureFolderTest : public ::testing::Test {
  protected:
    ScratchFolder m_folder;

    fs::path make(const std::string& name)
    {
        test::writeFile(m_folder.file(name), {0});
        return m_folder.file(name);
    }

    // Walks from `start` by `step` until the end, collecting the names.
    std::vector<std::string> walk(PictureFolder& folder, const fs::path& start, int step)
    {
        folder.placeAt(start);
        std::vector<std::string> seen;
        while (const auto next = folder.neighbour(step)) {
            seen.push_back(next->filename().string());
            folder.placeAt(*next);
        }
        return seen;
    }
};

TEST_F(PictureFolderTest, OnlyFilesWhoseExtensionIsReadInNaturalOrder)
{
    for (const char* name : {"IMG_10.jpg", "IMG_2.JPG", "IMG_1.png", "notes.txt", "IMG_3.heic", "IMG_4.gif", "noext",
                             "IMG_5.tiff", "IMG_6.webp", "IMG_7.pcx"})
        make(name);
    fs::create_directory(m_folder.file("IMG_8.jpg")); // a folder, not a picture
    PictureFolder folder;
    folder.placeAt(m_folder.file("IMG_1.png"));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"IMG_1.png", "IMG_2.JPG", "IMG_3.heic", "IMG_4.gif",
                                                        "IMG_5.tiff", "IMG_6.webp", "IMG_7.pcx", "IMG_10.jpg"}));
    const PictureFolder::Place place = folder.place();
    EXPECT_EQ(place.index, 1u);
    EXPECT_EQ(place.count, 8u);
}

TEST_F(PictureFolderTest, TheEndsDoNotWrapAround)
{
    const fs::path first = make("a1.png");
    make("a2.png");
    const fs::path last = make("a10.png");
    PictureFolder folder;
    EXPECT_EQ(walk(folder, first, 1), (std::vector<std::string>{"a2.png", "a10.png"}));
    EXPECT_FALSE(folder.neighbour(1)); // at the last: nothing, again and again
    EXPECT_FALSE(folder.neighbour(1));
    EXPECT_EQ(folder.place().index, 3u);
    EXPECT_EQ(walk(folder, last, -1), (std::vector<std::string>{"a2.png", "a1.png"}));
    EXPECT_FALSE(folder.neighbour(-1));
    // Nothing placed: nothing to go to.
    PictureFolder empty;
    EXPECT_FALSE(empty.neighbour(1));
    EXPECT_EQ(empty.place().count, 0u);
}

TEST_F(PictureFolderTest, AFolderChangedWhileBrowsing)
{
    const fs::path p1 = make("p1.jpg");
    make("p3.jpg");
    make("p5.jpg");
    PictureFolder folder;
    folder.placeAt(p1);
    ASSERT_EQ(folder.names().size(), 3u);
    // A file added after the listing is found; one deleted is passed over.
    make("p2.jpg");
    fs::remove(m_folder.file("p3.jpg"));
    EXPECT_EQ(folder.neighbour(1)->filename(), "p2.jpg");
    folder.placeAt(m_folder.file("p2.jpg"));
    EXPECT_EQ(folder.neighbour(1)->filename(), "p5.jpg");
    EXPECT_EQ(folder.place().index, 2u);
    EXPECT_EQ(folder.place().count, 3u);
    // The file browsed from may go too: its neighbours are found by name.
    fs::remove(m_folder.file("p2.jpg"));
    EXPECT_EQ(folder.neighbour(1)->filename(), "p5.jpg");
    EXPECT_EQ(folder.neighbour(-1)->filename(), "p1.jpg");
    EXPECT_EQ(folder.place().index, 0u);
}

TEST_F(PictureFolderTest, ListedAgainOnlyWhenTheFolderTimeChanges)
{
    const fs::path a = make("a.png");
    make("c.png");
    PictureFolder folder;
    folder.placeAt(a);
    const fs::path dir = fs::path(m_folder.file("a.png")).parent_path();
    const fs::file_time_type listed = fs::last_write_time(dir);
    make("b.png");
    // The folder's time put back: the listing stands, so b is not seen...
    fs::last_write_time(dir, listed);
    EXPECT_EQ(folder.neighbour(1)->filename(), "c.png");
    // ...and a file deleted from it is still passed over, because each one is looked at.
    fs::remove(m_folder.file("c.png"));
    fs::last_write_time(dir, listed);
    EXPECT_FALSE(folder.neighbour(1));
    // Once the time moves, the folder is listed anew.
    fs::last_write_time(dir, listed + std::chrono::seconds(5));
    EXPECT_EQ(folder.neighbour(1)->filename(), "b.png");
}

} // namespace
} // namespace ramkor
