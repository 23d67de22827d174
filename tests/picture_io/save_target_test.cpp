// SPDX-License-Identifier: GPL-3.0-or-later
// What saving does to the file system around the picture: a picture without pixels is
// refused before anything is touched, and a symbolic link is written through, not replaced.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ramkor {
namespace {

namespace fs = std::filesystem;
using test::ByteVector;
using test::errorOf;
using test::ScratchFolder;

// Bytes that are no picture, used to prove a file was left untouched.
const ByteVector oldBytes = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

TEST(SaveToFile, APictureWithoutPixelsIsRefusedAndTheFileThereStays)
{
    // Every kind of name: each writer, no writer, no extension, the .xpm size check.
    const char* names[] = {"a.png", "a.bmp", "a.jpg", "a.JPEG", "a.pcx", "a.xpm", "a.pbm", "a.gif", "a.pnm", "noext"};
    // A default bitmap and two bitmaps with one side zero.
    const ScreenBitmap pictures[] = {ScreenBitmap(), ScreenBitmap(0, 7), ScreenBitmap(7, 0)};
    for (const ScreenBitmap& picture : pictures) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(picture.width()) + "x" +
                         std::to_string(picture.height()));
            ScratchFolder folder;
            const std::string path = folder.file(name);
            test::writeFile(path, oldBytes);
            ::chmod(path.c_str(), 0600);
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            EXPECT_EQ(errorOf([&] { saveToFile(picture, path); }), "There is no picture to save");
            EXPECT_EQ(test::readFile(path), oldBytes);
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            // The same inode means the file was not even swapped for a copy through a rename.
            EXPECT_EQ(after.st_ino, before.st_ino); // not even replaced by an equal copy
            EXPECT_EQ(after.st_mode, before.st_mode);
            // The folder still holds only the original name, so no temporary was created.
            EXPECT_EQ(folder.names(), std::vector<std::string>{name});
        }
    }
    // Nor is anything created where there was nothing.
    ScratchFolder folder;
    EXPECT_EQ(errorOf([&] { saveToFile(ScreenBitmap(), folder.file("new.png")); }), "There is no picture to save");
    EXPECT_TRUE(folder.names().empty());
}

std::unique_ptr<ScreenBitmap> sample()
{
    // 3 x 2 pixels: red 0, 40, 80 along x, green 0 or 90 by row, blue always 7.
    auto b = std::make_unique<ScreenBitmap>(3, 2);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            b->setPixel(x, y, makePixel(static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(90 * y), 7));
    return b;
}

void expectSample(const std::string& path)
{
    // Reads the file back and requires the exact sample pixels, so only lossless formats pass.
    ScreenBitmap back;
    loadFromFile(back, path);
    const auto held = sample();
    const ScreenBitmap& want = *held;
    ASSERT_EQ(back.width(), want.width());
    ASSERT_EQ(back.height(), want.height());
    for (std::int32_t y = 0; y < want.height(); ++y)
        for (std::int32_t x = 0; x < want.width(); ++x)
            EXPECT_EQ(back.getPixel(x, y), want.getPixel(x, y)) << x << "," << y;
}

struct LinkCase {
    const char* label;
    // The link's own name and what it holds, relative to the scratch folder; "@" stands
    // for the folder's absolute path.
    const char* link;
    const char* contents;
    // Where the picture really is, relative to the scratch folder.
    const char* target;
};

std::string expand(const char* text, const ScratchFolder& folder)
{
    std::string s = text;
    // "@/real.png" becomes folder.file("real.png"). substr(2) drops the "@/". Any other text is
    // returned unchanged as relative link contents.
    if (!s.empty() && s[0] == '@')
        s = folder.file(s.substr(2));
    return s;
}

TEST(SaveToFile, SavingOntoASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    // In "link to a link", first.png points at second.png inside links, which points on to
    // pictures/real.data. The .png of the saved name picks PNG, and reading real.data goes by
    // content.
    const LinkCase cases[] = {
        {"relative, same folder", "link.png", "real.png", "real.png"},
        {"absolute", "link.png", "@/real.png", "real.png"},
        {"relative, other folder", "links/link.png", "../pictures/real.png", "pictures/real.png"},
        {"relative, into a subfolder", "link.bmp", "pictures/real.bmp", "pictures/real.bmp"},
        // The extension of the name saved under picks the format, as always.
        {"link to a link", "links/first.png", "second.png", "pictures/real.data"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder folder;
        // Each case gets a fresh folder with both subfolders, since the link and target paths
        // refer to them.
        fs::create_directories(folder.file("links"));
        fs::create_directories(folder.file("pictures"));
        const std::string target = folder.file(c.target);
        const std::string link = folder.file(c.link);
        test::writeFile(target, oldBytes);
        ::chmod(target.c_str(), 0640);
        fs::create_symlink(expand(c.contents, folder), link);
        if (std::string(c.label) == "link to a link")
            fs::create_symlink("../pictures/real.data", folder.file("links/second.png"));

        saveToFile(*sample(), link);

        EXPECT_TRUE(fs::is_symlink(link));
        // The link is still a link and still holds exactly the text it was made with.
        EXPECT_EQ(fs::read_symlink(link).string(), expand(c.contents, folder));
        expectSample(target);
        // The picture reads back the same through the target and through the link.
        expectSample(link);
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // No temporary is left in either folder.
        for (const char* sub : {"", "links", "pictures"})
            for (const auto& e : fs::directory_iterator(folder.file(sub)))
                EXPECT_THAT(e.path().filename().string(), testing::Not(testing::EndsWith(".tmp")));
    }
}

TEST(SaveToFile, ALinkToAFileNotMadeYetCreatesIt)
{
    ScratchFolder folder;
    // A dangling link: its target does not exist yet.
    fs::create_symlink("made-now.png", folder.file("link.png"));
    saveToFile(*sample(), folder.file("link.png"));
    EXPECT_TRUE(fs::is_symlink(folder.file("link.png")));
    expectSample(folder.file("made-now.png"));
    // The new file is made at the link's target, and nothing else appears besides the link.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.png", "made-now.png"}));
}

TEST(SaveToFile, LinksInACircleAreRefusedAndLeftAlone)
{
    ScratchFolder folder;
    fs::create_symlink("b.png", folder.file("a.png"));
    fs::create_symlink("a.png", folder.file("b.png"));
    // Two links pointing at each other: saving fails with the error naming the path given.
    EXPECT_EQ(errorOf([&] { saveToFile(*sample(), folder.file("a.png")); }),
              "Unable to create file \"" + folder.file("a.png") + "\"");
    EXPECT_TRUE(fs::is_symlink(folder.file("a.png")));
    EXPECT_TRUE(fs::is_symlink(folder.file("b.png")));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a.png", "b.png"}));
}

TEST(SaveToFile, ALinkToAReadOnlyFileIsNotReplaced)
{
    // A process with effective user id 0 can write read-only files, so the refusal could not
    // happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes read-only files";
    ScratchFolder folder;
    test::writeFile(folder.file("real.png"), oldBytes);
    ::chmod(folder.file("real.png").c_str(), 0444);
    fs::create_symlink("real.png", folder.file("link.png"));
    EXPECT_EQ(errorOf([&] { saveToFile(*sample(), folder.file("link.png")); }),
              "Unable to create file \"" + folder.file("link.png") + "\"");
    EXPECT_TRUE(fs::is_symlink(folder.file("link.png")));
    // The target's old bytes are unchanged after the refused save.
    EXPECT_EQ(test::readFile(folder.file("real.png")), oldBytes);
}

} // namespace
} // namespace ramkor
