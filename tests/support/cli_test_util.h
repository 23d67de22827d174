// SPDX-License-Identifier: GPL-3.0-or-later
// Runs ramkor-cli as a user does, through the shell, and keeps what it wrote and its exit code.
#pragma once

#include "support/picture_file_test_util.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ramkor::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& s)
{
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'')
            q.append("'\\''");
        else
            q.push_back(c);
    }
    q.push_back('\'');
    return q;
}

// Standard error goes to a file in the folder so that it is read apart from standard output.
inline CliRun run(const std::vector<std::string>& args, const ScratchFolder& folder)
{
    std::string command = shellQuoted(RAMKOR_CLI);
    for (const std::string& a : args) {
        command.push_back(' ');
        command.append(shellQuoted(a));
    }
    const std::string errFile = folder.file("stderr.txt");
    command.append(" 2>");
    command.append(shellQuoted(errFile));
    CliRun r;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto err = readFile(errFile);
    r.err.assign(err.begin(), err.end());
    std::filesystem::remove(errFile);
    return r;
}

} // namespace ramkor::test
