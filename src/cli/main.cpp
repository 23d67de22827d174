// ramkor-cli: the picture engine and the editor core from the command line.
#include "cli/command.h"

#include "raster/core/errors.h"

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
    std::fprintf(to, "  %-36s %s\n", "help [COMMAND]", "show this text, or all about one command");
    std::fprintf(to, "  %-36s %s\n", "--help", "show this text");
    std::fprintf(to, "  %-36s %s\n", "--version", "show the version");
}

const Command* findCommand(const std::string& name)
{
    const auto& list = commands();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Command& c) { return name == c.name; });
    return it == list.end() ? nullptr : &*it;
}

void printCommandHelp(const Command& c)
{
    std::printf("usage: ramkor-cli %s\n\n%s\n", c.synopsis, c.summary);
    if (c.help)
        std::printf("\n%s", c.help);
}

int unknownCommand(const std::string& name)
{
    std::fprintf(stderr, "ramkor-cli: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    return 2;
}

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) {
        printUsage(stderr);
        return 2;
    }
    if (isHelp(args[0]) || (args[0] == "help" && args.size() == 1)) {
        printUsage(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("ramkor-cli %s\n", RAMKOR_VERSION);
        return 0;
    }
    if (args[0] == "help") {
        const Command* c = findCommand(args[1]);
        if (!c)
            return unknownCommand(args[1]);
        printCommandHelp(*c);
        return 0;
    }
    const Command* it = findCommand(args[0]);
    if (!it)
        return unknownCommand(args[0]);
    if (args.size() == 2 && isHelp(args[1])) {
        printCommandHelp(*it);
        return 0;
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
