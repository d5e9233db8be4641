// The door set-up at the start of a session and the game's clean-up at its end.
#include <cerrno>
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/log.h"
#include "pc/runtime.h"

namespace {
bool CleanupStarted = false;
}

void SetupTDoor(int argc, char** argv) {
    zqn::BeginSessionLog();
    zqn::randomize();
    std::strcpy(TDDoorName, "Zarquin 2.13");
    TDInitialize(argc, argv);
    zqn::DoorSessionUp = true;
    zqn::NoteFlagNode(TDNode);
    // The kit put its shutdown on the at-exit list after the entry put the clean-up there;
    // the list runs last-added first. Adding the clean-up once more now makes it run while
    // the port is still open; the entry's copy still covers a failed kit start-up, and the
    // guard in exit_fn1 keeps it to one run.
    pc::atexit(exit_fn1);
    TDAnsiColor = static_cast<int16_t>(TDDetectANSI());
    if (pc::spawnvp("pkunzip.exe", {"question.dat", "question.dat", "-o"}) == -1) {
        const int error = errno;
        pc::con::perror("Error from spawnle");
        TDNoteEnd(TDEnd::StartupError, "unzip");
        pc::log::alert("start-up error: the question files cannot be extracted from " + pc::hostPath("question.dat") +
                       ": " + std::strerror(error));
        pc::exit(1);
    }
}

void exit_fn1() {
    // Once per program: a hang-up while the top ten waits for Enter ends this step, and the
    // step's second place on the at-exit list must not start it again.
    if (CleanupStarted) return;
    CleanupStarted = true;
    static const char* const kQuestionFiles[] = {"data1.dat", "data2.dat", "data3.dat",
                                                 "data4.dat", "data5.dat", "data6.dat"};
    for (const char* name : kQuestionFiles) pc::remove(name);
    pc::remove("inuse.flg");
    zqn::WriteSessionLog();
    // A start that ended before the user base was read, in a directory that holds none, has
    // no scores to rank: its top ten would be a file of placeholders only.
    if (zqn::TopTenAtEnd && (zqn::UserBaseLoaded || pc::fileAttributes("userbase.dat") != -1))
        GetTop10Info(0);
}

namespace zqn {
bool DoorSessionUp = false;
void ResetCleanup() {
    CleanupStarted = false;
    DoorSessionUp = false;
}
}  // namespace zqn
