// ramkor-cli run SCRIPT: drives the editor core with a script (see editor/script.h).
#include "command.h"

#include "editor/script.h"

#include <fstream>
#include <iostream>

namespace {

int runScript(std::span<const std::string> args)
{
    if (args.size() != 1)
        throw ramkor::cli::UsageError("expected one script file (- for standard input)");
    ramkor::EditorScript script(std::cout, std::cerr);
    if (args[0] == "-")
        return script.run(std::cin);
    std::ifstream in(args[0]);
    if (!in)
        throw ramkor::cli::UsageError("cannot open \"" + args[0] + "\"");
    return script.run(in);
}

const ramkor::cli::CommandRegistration
    registration({"run", "run SCRIPT", "drive the crop-frame editor with a script (- for stdin)", runScript});

} // namespace
