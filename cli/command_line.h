#pragma once
// The program's command line as the host reads it before the machine starts: help, version
// and a drop file named by -D; everything else is the door program's own argument list.
#include <string>
#include <vector>

namespace zqn {

struct CommandLine {
    enum class Action { Run, Help, Version, Check, Usage } action = Action::Run;
    // Run: the door program's arguments (the program's name first, a null behind the last),
    // pointing into the original ones. A drop file named by -D stands where the door
    // configuration file would, followed by LOCAL or the interrupt line if given.
    std::vector<char*> args;
    bool dropFile = false;
    std::string problem;  // Usage: what is wrong with the command line
    int argc() const { return int(args.size()) - 1; }
    char** argv() { return args.data(); }
};

CommandLine ParseCommandLine(int argc, char** argv);
// Answers a command line that runs no session: the usage or the version on standard output,
// or the problem and the usage on standard error. The program's exit code (0, or 2).
int AnswerCommandLine(const CommandLine& line);

}  // namespace zqn
