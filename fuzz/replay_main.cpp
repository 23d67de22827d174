// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds files to a fuzz harness without libFuzzer, so that the seeds and the hostile
// files are replayed by every normal and sanitizer build.
//
//   fuzz_replay_<reader> [--format FORMAT] PATH...
//
// A PATH that is a folder is walked for files; when it holds a MANIFEST.tsv and a FORMAT
// is given, only the manifest's files of that format (its second column) are fed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

int replayFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (std::getenv("RAMKOR_REPLAY_VERBOSE"))
        std::fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

std::vector<fs::path> manifestFiles(const fs::path& folder, const std::string& format)
{
    std::vector<fs::path> out;
    std::ifstream manifest(folder / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line); // column names
    while (std::getline(manifest, line)) {
        std::istringstream row(line);
        std::string path, rowFormat;
        std::getline(row, path, '\t');
        std::getline(row, rowFormat, '\t');
        if (rowFormat == format)
            out.push_back(folder / path);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::string format;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--format" && i + 1 < argc) {
            format = argv[++i];
            continue;
        }
        const fs::path path(arg);
        if (!fs::exists(path)) {
            std::fprintf(stderr, "no such file or folder: %s\n", arg.c_str());
            return 1;
        }
        if (!fs::is_directory(path)) {
            files.push_back(path);
        } else if (!format.empty() && fs::exists(path / "MANIFEST.tsv")) {
            const auto listed = manifestFiles(path, format);
            files.insert(files.end(), listed.begin(), listed.end());
        } else {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        }
    }
    int failures = 0;
    for (const fs::path& file : files)
        failures += replayFile(file);
    std::printf("replayed %zu files\n", files.size());
    return failures == 0 ? 0 : 1;
}
