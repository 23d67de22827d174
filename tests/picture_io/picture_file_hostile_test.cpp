// SPDX-License-Identifier: GPL-3.0-or-later
// Every file of data/hostile (inputs that once crashed, hung or over-read a reader) is its
// own test: reading it by its name and by its content ends in an engine error or a
// picture, never anything else.
#include "picture_io/picture_file.h"
#include "support/picture_file_test_util.h"

#include <filesystem>

namespace ramkor {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> hostileFiles()
{
    std::vector<std::string> out;
    const fs::path folder = fs::path(RAMKOR_TEST_DATA) / "hostile";
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file())
                out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    if (out.empty())
        out.push_back(""); // keeps the suite instantiated; skipped below
    return out;
}

class HostileFile : public testing::TestWithParam<std::string> {};

TEST_P(HostileFile, EndsInAnEngineErrorOrAPicture)
{
    if (GetParam().empty())
        GTEST_SKIP() << "no hostile files";
    const fs::path file = fs::path(RAMKOR_TEST_DATA) / "hostile" / GetParam();
    test::ScratchFolder folder;
    const std::string unnamed = folder.file("unnamed");
    fs::copy_file(file, unnamed);
    for (const std::string& name : {file.string(), unnamed}) {
        ScreenBitmap b;
        try {
            loadFromFile(b, name);
            EXPECT_EQ(b.pixelCount(), b.width() * b.height());
        } catch (const Error& e) {
            EXPECT_STRNE(e.what(), "") << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, testing::ValuesIn(hostileFiles()),
                         [](const testing::TestParamInfo<std::string>& test) {
                             std::string name = test.param.empty() ? "none" : test.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace ramkor
