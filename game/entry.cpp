// The program entry: the in-use flag that keeps a second node out, the sysop's command
// words, and the session path.
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "game/command_line.h"
#include "game/league.h"
#include "game/zqn21.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/log.h"
#include "pc/runtime.h"

namespace {

const char kFlagFile[] = "inuse.flg";

const char* CommandWord(zqn::Command command) {
    switch (command) {
    case zqn::Command::Config: return "CONFIG";
    case zqn::Command::Reset: return "RESET";
    case zqn::Command::Scores: return "SCORES";
    case zqn::Command::League: return "LEAGUE";
    case zqn::Command::None: break;
    }
    return nullptr;
}

// Another node is playing: show the in-use screen, wait for Enter, leave the flag alone. The
// log says who holds the flag, and a sysop's command word at the prompt says it on the
// console: a flag left by a crash or a kill keeps every caller out until it is removed.
int InUse(int argc, char** argv, pc::DosFile* flag) {
    const std::string holder = zqn::DescribeHolder(flag ? zqn::ReadFlag(flag) : zqn::ReadFlagFile());
    if (const char* word = CommandWord(zqn::MatchCommand(argc > 1 ? argv[1] : nullptr))) {
        pc::log::sysop(std::string(word) + " is not run: " + holder);
    } else {
        pc::log::line("a caller is turned away: " + holder);
    }
    std::strcpy(TDDoorName, "Zarquin 2.13");
    TDInitialize(argc, argv);
    TDAnsiColor = static_cast<int16_t>(TDDetectANSI());
    TDDisplayFile("4.ans");
    if (flag) pc::fclose(flag);
    PressEnter();
    return 13;
}

}  // namespace

namespace zqn {

Command MatchCommand(const char* word) {
    if (!word) return Command::None;
    if (EqualIgnoringCase(word, "CONFIG")) return Command::Config;
    if (EqualIgnoringCase(word, "RESET")) return Command::Reset;
    if (EqualIgnoringCase(word, "SCORES")) return Command::Scores;
    if (EqualIgnoringCase(word, "LEAGUE")) return Command::League;
    return Command::None;
}

}  // namespace zqn

int ZqnMain(int argc, char** argv) {
    zqn::PrepareDropFileSession();
    if (pc::DosFile* flag = pc::fopen(kFlagFile, "rt")) return InUse(argc, argv, flag);

    // The flag is created exclusively: of two nodes starting at the same moment only one
    // gets it, and the other takes the in-use path.
    pc::DosFile* flag = pc::fopenExclusive(kFlagFile, "wt");
    if (!flag) {
        if (pc::fileAttributes(kFlagFile) != -1) return InUse(argc, argv, nullptr);
        pc::con::puts("*** File Write Error ***");
        return 0;
    }
    // A drop file named by -D stands where a command word would: it is never one.
    const zqn::Command command = zqn::MatchCommand(argc > 1 && !zqn::DropFileNamed ? argv[1] : nullptr);
    pc::fputs("Zarquin is in use.", flag);
    zqn::WriteFlagDetails(flag, CommandWord(command));
    pc::fclose(flag);
    zqn::HoldDirectory();

    switch (command) {
        case zqn::Command::Config:
            SetupZQN();
            pc::remove(kFlagFile);
            return 0;
        case zqn::Command::Reset:
            Reset();
            pc::remove(kFlagFile);
            return 0;
        case zqn::Command::Scores:
            ReadControl();
            ScoresBull(argc, argv);
            pc::remove(kFlagFile);
            return 0;
        case zqn::Command::League: {
            const int code = zqn::league::RunCommand(argc, argv);
            pc::remove(kFlagFile);
            return code;
        }
        case zqn::Command::None:
            break;
    }

    pc::atexit(exit_fn1);
    return RunGame(argc, argv);
}
