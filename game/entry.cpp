// The program entry: the in-use flag that keeps a second node out, the sysop's command
// words, and the session path.
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/runtime.h"

namespace {

const char kFlagFile[] = "inuse.flg";

// Another node is playing: show the in-use screen, wait for Enter, leave the flag alone.
int InUse(int argc, char** argv, pc::DosFile* flag) {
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
    return Command::None;
}

}  // namespace zqn

int ZqnMain(int argc, char** argv) {
    if (pc::DosFile* flag = pc::fopen(kFlagFile, "rt")) return InUse(argc, argv, flag);

    // The flag is created exclusively: of two nodes starting at the same moment only one
    // gets it, and the other takes the in-use path.
    pc::DosFile* flag = pc::fopenExclusive(kFlagFile, "wt");
    if (!flag) {
        if (pc::fileAttributes(kFlagFile) != -1) return InUse(argc, argv, nullptr);
        pc::con::puts("*** File Write Error ***");
        return 0;
    }
    pc::fputs("Zarquin is in use.", flag);
    pc::fclose(flag);
    zqn::HoldDirectory();

    switch (zqn::MatchCommand(argc > 1 ? argv[1] : nullptr)) {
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
        case zqn::Command::None:
            break;
    }

    pc::atexit(exit_fn1);
    return RunGame(argc, argv);
}
