// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli: the picture engine and the editor core from the command line.
#include "cli/command.h"

#include "picture_io/decoding_process.h"
#include "raster/core/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace ramkor::cli {

// The registry of commands, shared by the usage text and the lookup. findCommand hands out
// pointers into this vector, so it must not grow once main starts dispatching.
std::vector<Command>& commands()
{
    // A function-local static is built on its first call, so a static initializer in another file
    // that reaches it before main still finds a constructed vector.
    static std::vector<Command> list;
    return list;
}

} // namespace ramkor::cli

namespace {

using ramkor::cli::Command;
using ramkor::cli::commands;

void printUsage(std::FILE* to)
{
    std::fputs("usage: ramkor-cli [--time-limit SECONDS] COMMAND [ARGS]\n\ncommands:\n", to);
    // Sorted on a copy so the registry's own order, which findCommand searches, stays as it is.
    // Names are compared as std::string because comparing the raw char pointers would order them
    // by address.
    std::vector<Command> sorted = commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    for (const Command& c : sorted)
        std::fprintf(to, "  %-36s %s\n", c.synopsis, c.summary);
    // These entries are handled by main itself and are not in the registry, so they are printed by
    // hand after the sorted list. %-36s pads each synopsis to one column.
    std::fprintf(to, "  %-36s %s\n", "help [COMMAND]", "show this text, or all about one command");
    std::fprintf(to, "  %-36s %s\n", "--help", "show this text");
    std::fprintf(to, "  %-36s %s\n", "--version", "show the version");
    std::fprintf(to, "\n  %-36s %s\n", "--time-limit SECONDS",
                 "stop reading a picture after so many seconds (default 120)");
}

// "--time-limit SECONDS" or "--time-limit=SECONDS" at the front of args, taken off and
// applied. False when its value is no positive number.
bool takeTimeLimit(std::vector<std::string>& args)
{
    constexpr char Option[] = "--time-limit";
    // rfind with position 0 is a prefix test. Arguments that do not start with the option are left
    // as they are and count as success.
    if (args.empty() || args[0].rfind(Option, 0) != 0)
        return true;
    std::string value;
    std::size_t taken = 1;
    if (args[0] == Option) {
        // The two-word form needs a following word, so "--time-limit" alone fails. taken = 2 later
        // removes both words.
        if (args.size() < 2)
            return false;
        value = args[1];
        taken = 2;
    } else if (args[0][sizeof Option - 1] == '=') {
        // sizeof Option is the text length plus its terminator, so the test above looks at the
        // character right after "--time-limit", which exists because the word is longer. substr
        // then skips the '=': "--time-limit=30" yields "30", and "--time-limit=" yields an empty
        // value.
        value = args[0].substr(sizeof Option);
    } else {
        return true; // another word that starts alike: an unknown command
    }
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // The empty check is needed because strtod on "" leaves end at the terminator, which would
    // pass. isfinite rejects "inf" and "nan", which strtod accepts. Other strtod forms pass, so
    // "1e2" means 100 seconds.
    if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0)
        return false;
    ramkor::decoding::setTimeLimit(seconds);
    // Removed only after every check has passed, so a rejected option leaves args untouched.
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(taken));
    return true;
}

const Command* findCommand(const std::string& name)
{
    const auto& list = commands();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Command& c) { return name == c.name; });
    // A pointer into the registry, or null when no command has exactly this case-sensitive name.
    return it == list.end() ? nullptr : &*it;
}

void printCommandHelp(const Command& c)
{
    std::printf("usage: ramkor-cli %s\n\n%s\n", c.synopsis, c.summary);
    // help is optional for each command. When present it follows a blank line and is printed
    // without an added newline.
    if (c.help)
        std::printf("\n%s", c.help);
}

int unknownCommand(const std::string& name)
{
    std::fprintf(stderr, "ramkor-cli: unknown command \"%s\"\n", name.c_str());
    printUsage(stderr);
    // Status 2 marks a command-line mistake, the same status as a bad --time-limit.
    return 2;
}

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

} // namespace

int main(int argc, char** argv)
{
    // Skips argv[0]. The min guards argc == 0, which gives an empty list instead of a range past
    // argv.
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (!takeTimeLimit(args)) {
        std::fputs("ramkor-cli: --time-limit takes a number of seconds above 0\n", stderr);
        printUsage(stderr);
        return 2;
    }
    if (args.empty()) {
        printUsage(stderr);
        return 2;
    }
    // "help" with no topic succeeds and prints to stdout. No arguments at all is an error and
    // prints to stderr.
    if (isHelp(args[0]) || (args[0] == "help" && args.size() == 1)) {
        printUsage(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("ramkor-cli %s\n", RAMKOR_VERSION);
        return 0;
    }
    if (args[0] == "help") {
        // args has at least two words here, because "help" alone returned above. Words after the
        // topic are ignored.
        const Command* c = findCommand(args[1]);
        if (!c)
            return unknownCommand(args[1]);
        printCommandHelp(*c);
        return 0;
    }
    const Command* it = findCommand(args[0]);
    if (!it)
        return unknownCommand(args[0]);
    // Only "COMMAND --help" with nothing after it shows the help. Any longer argument list goes to
    // the command, even if it contains --help.
    if (args.size() == 2 && isHelp(args[1])) {
        printCommandHelp(*it);
        return 0;
    }
    try {
        // The command receives its arguments without its own name, and its return value becomes
        // the exit status.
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
