// SPDX-License-Identifier: GPL-3.0-or-later
// ramkor-cli's commands register themselves here; main() finds them by name.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ramkor::cli {

// Wrong arguments: main() prints the usage and exits with 2.
class UsageError : public std::runtime_error {
  public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct Command {
    const char* name;
    const char* synopsis; // e.g. "info FILE"
    const char* summary;  // one line
    // Gets the arguments after the command's name; returns the exit code. Errors of the
    // engine (ramkor::Error) are printed by main() as "ramkor-cli: MESSAGE", exit 1.
    int (*run)(std::span<const std::string> args);
    // A longer description for "ramkor-cli help NAME" and "NAME --help"; none is fine.
    const char* help = nullptr;
};

std::vector<Command>& commands();

// A static object of this type in a command's file adds the command.
struct CommandRegistration {
    explicit CommandRegistration(const Command& c) { commands().push_back(c); }
};

} // namespace ramkor::cli
