// SPDX-License-Identifier: GPL-3.0-or-later
// The name a cropped copy gets beside its picture: the picture's own extension when we
// write that format, else .png, and a number when the name is taken.
#include "picture_io/beside_name.h"
#include "support/picture_file_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

struct NameCase {
    const char* picture;
    const char* suffix;
    const char* expected;
};

TEST(BesideName, TheExtensionIsKeptWhenWrittenElsePng)
{
    const NameCase cases[] = {
        {"IMG_0003.jpg", "-crop", "IMG_0003-crop.jpg"},
        {"IMG_0003.JPG", "-crop", "IMG_0003-crop.JPG"}, // spelled as the picture spells it
        {"scan.jpeg", "-crop", "scan-crop.jpeg"},
        {"a.png", "-crop", "a-crop.png"},
        {"a.bmp", "-crop", "a-crop.bmp"},
        {"a.tif", "-crop", "a-crop.tif"},
        {"a.webp", "-crop", "a-crop.webp"},
        {"a.pcx", "-crop", "a-crop.pcx"},
        {"a.gif", "-crop", "a-crop.png"}, // read, never written
        {"a.heic", "-crop", "a-crop.png"},
        {"a.jxl", "-crop", "a-crop.png"},
        {"a.pnm", "-crop", "a-crop.png"},
        {"photo", "-crop", "photo-crop.png"}, // no extension: recognised by content
        {".hidden", "-crop", ".hidden-crop.png"},
        {"holiday.2024.jpg", "-crop", "holiday.2024-crop.jpg"},
        {"a.jpg", "_4x5", "a_4x5.jpg"},
        {"a.jpg", "", "a-2.jpg"}, // no suffix: the picture itself is there, so never over it
        {"Фото 1.jpg", "-crop", "Фото 1-crop.jpg"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.picture);
        ScratchFolder folder;
        const fs::path picture = folder.file(c.picture);
        test::writeFile(picture.string(), {1, 2, 3});
        const fs::path name = besideName(picture, c.suffix);
        EXPECT_EQ(name.filename().string(), c.expected);
        EXPECT_EQ(name.parent_path(), picture.parent_path());
    }
}

// What Save proposes: the picture's own name, in its folder, in a format we write. The
// file being there does not matter: replacing it is the user's to confirm.
TEST(BesideName, OwnNameToWriteKeepsAWrittenFormatElsePng)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0003.jpg", "IMG_0003.jpg"},
        {"IMG_0003.JPG", "IMG_0003.JPG"},
        {"scan.jpeg", "scan.jpeg"},
        {"a.png", "a.png"},
        {"a.bmp", "a.bmp"},
        {"a.tiff", "a.tiff"},
        {"a.webp", "a.webp"},
        {"a.pbm", "a.pbm"},
        {"a.gif", "a.png"},
        {"photo.heic", "photo.png"},
        {"a.avif", "a.png"},
        {"a.jxl", "a.png"},
        {"a.pgm", "a.png"},
        {"photo", "photo.png"},
        {".hidden", ".hidden.png"},
        {"holiday.2024.heic", "holiday.2024.png"},
        {"Фото 1.jpg", "Фото 1.jpg"},
    };
    for (const auto& [picture, expected] : cases) {
        SCOPED_TRACE(picture);
        ScratchFolder folder;
        const fs::path file = folder.file(picture);
        test::writeFile(file.string(), {1, 2, 3});
        test::writeFile(folder.file(expected), {4}); // taken: proposed all the same
        const fs::path name = ownNameToWrite(file);
        EXPECT_EQ(name.filename().string(), expected);
        EXPECT_EQ(name.parent_path(), file.parent_path());
    }
}

TEST(BesideName, TakenNamesAreNumberedFromTwo)
{
    ScratchFolder folder;
    const fs::path picture = folder.file("IMG_7.jpg");
    test::writeFile(picture.string(), {1});
    // Each name found is made, as a save would make it; a gap is not filled before the end.
    std::vector<std::string> made;
    for (int i = 0; i < 4; ++i) {
        const fs::path name = besideName(picture, "-crop");
        made.push_back(name.filename().string());
        test::writeFile(name.string(), {2});
    }
    EXPECT_EQ(made,
              (std::vector<std::string>{"IMG_7-crop.jpg", "IMG_7-crop-2.jpg", "IMG_7-crop-3.jpg", "IMG_7-crop-4.jpg"}));
    fs::remove(folder.file("IMG_7-crop-2.jpg"));
    EXPECT_EQ(besideName(picture, "-crop").filename(), "IMG_7-crop-2.jpg");
}

TEST(BesideName, ADanglingLinkOrAFolderTakesTheName)
{
    ScratchFolder folder;
    const fs::path picture = folder.file("a.png");
    test::writeFile(picture.string(), {1});
    fs::create_symlink(folder.file("nowhere.png"), folder.file("a-crop.png"));
    fs::create_directory(folder.file("a-crop-2.png"));
    EXPECT_EQ(besideName(picture, "-crop").filename(), "a-crop-3.png");
}

TEST(BesideName, InAnotherFolderWithNamesPromisedElsewhere)
{
    ScratchFolder source;
    ScratchFolder target;
    const fs::path picture = source.file("b.bmp");
    test::writeFile(picture.string(), {1});
    test::writeFile(target.file("b-crop.bmp"), {1});
    const std::set<fs::path> promised = {fs::path(target.file("b-crop-2.bmp"))};
    const fs::path name = besideNameIn(fs::path(target.file("")).parent_path(), picture, "-crop",
                                       [&](const fs::path& p) { return promised.count(p) > 0; });
    EXPECT_EQ(name, fs::path(target.file("b-crop-3.bmp")));
    // Nothing is made by asking.
    EXPECT_EQ(source.names(), std::vector<std::string>{"b.bmp"});
}

} // namespace
} // namespace ramkor
