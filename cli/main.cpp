// The program's host entry: answers the options that start no session, then boots the PC and
// runs the game as its DOS program.
#include "cli/command_line.h"
#include "game/zqn21.h"
#include "crt/runtime.h"

int main(int argc, char** argv) {
    zqn::CommandLine line = zqn::ParseCommandLine(argc, argv);
    if (line.action != zqn::CommandLine::Action::Run) return zqn::AnswerCommandLine(line);
    zqn::DropFileNamed = line.dropFile;
    return crt::runProgram(line.argc(), line.argv(), ZqnMain);
}
