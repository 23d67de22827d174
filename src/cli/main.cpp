// ramkor-cli: the picture engine and the editor core from the command line.
#include "command.h"

#include "raster/errors.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace ramkor::cli {

std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}

} // namespace ramkor::cli

namespace {

using ramkor::cli::Command;
using ramkor::cli::commands;

void printUsage(std::FILE* to)
{
    std::fputs("usage: ramkor-cli COMMAND [ARGS]\n\ncommands:\n", to);
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    for (const Command& c : sorted)
        std::fprintf(to, "  %-36s %s\n", c.synopsis, c.summary);
    std::fprintf(to, "  %-36s %s\n", "--help", "show this text");
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) {
        printUsage(stderr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        printUsage(stdout);
        return 0;
    }
    const auto& list = commands();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Command& c) { return args[0] == c.name; });
    if (it == list.end()) {
        std::fprintf(stderr, "ramkor-cli: unknown command \"%s\"\n", args[0].c_str());
        printUsage(stderr);
        return 2;
    }
    try {
        return it->run(std::span<const std::string>(args).subspan(1));
    } catch (const ramkor::cli::UsageError& e) {
        std::fprintf(stderr, "ramkor-cli: %s\nusage: ramkor-cli %s\n", e.what(), it->synopsis);
        return 2;
    } catch (const ramkor::Error& e) {
        std::fprintf(stderr, "ramkor-cli: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ramkor-cli: %s\n", e.what());
        return 1;
    }
}
