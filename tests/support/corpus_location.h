// SPDX-License-Identifier: GPL-3.0-or-later
// Where the public test pictures are looked for, and what a test says when they are not
// there: the suites are not part of the repository, so their tests skip without them.
#pragma once

#include <filesystem>
#include <string>

namespace ramkor::test {

// The folder the build was configured with (the CMake setting RAMKOR_CORPUS_DIR).
inline std::filesystem::path corpusFolder()
{
    return RAMKOR_CORPUS_DIR;
}

inline bool haveCorpus()
{
    return std::filesystem::exists(corpusFolder() / "MANIFEST.tsv");
}

inline std::string noCorpusMessage()
{
    return "no public test pictures at " + corpusFolder().string() +
           " (no MANIFEST.tsv there); configure with -DRAMKOR_CORPUS_DIR=FOLDER to run these tests on them";
}

} // namespace ramkor::test
