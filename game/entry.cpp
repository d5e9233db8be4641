// The program entry: the in-use flag that keeps a second node out, the sysop's command
// words, and the session path.
#include <cerrno>
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "game/league.h"
#include "game/zqn21.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/lock_file.h"
#include "crt/log.h"
#include "crt/runtime.h"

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
// console.
int InUse(int argc, char** argv, const zqn::FlagHolder& holder) {
    const std::string who = zqn::DescribeHolder(holder);
    if (const char* word = CommandWord(zqn::MatchCommand(argc > 1 ? argv[1] : nullptr))) {
        crt::log::sysop(std::string(word) + " is not run: " + who);
    } else {
        crt::log::line("a caller is turned away: " + who);
    }
    std::strcpy(TDDoorName, "Zarquin 2.13");
    TDInitialize(argc, argv);
    TDAnsiColor = static_cast<int16_t>(TDDetectANSI());
    TDDisplayFile("4.ans");
    PressEnter();
    return 13;
}

// The flag cannot be made (a directory this user cannot write, a read-only file system, a
// full disk): nothing can be played or set up safely. The console keeps its message, with a
// line end; the log and standard error say which file and why; a session says so in its
// line; and the program ends as a start that failed.
int FlagNotMade(int error, zqn::Command command) {
    crt::con::puts("*** File Write Error ***\n");
    const std::string what =
        std::string(kFlagFile) + " cannot be made in " + crt::hostPath(".") + ": " + std::strerror(error);
    if (command == zqn::Command::None) zqn::LogStartupError("flag-unwritable");
    crt::log::alert("start-up error: " + what);
    return 1;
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
    // A drop file named by -D stands where a command word would: it is never one.
    const zqn::Command command = zqn::MatchCommand(argc > 1 && !zqn::DropFileNamed ? argv[1] : nullptr);

    // The flag is made exclusively and held (locked) for the life of the run: of two nodes
    // starting at the same moment only one gets it, and a flag whose run is gone (killed,
    // crashed, a reboot) is told from one a live run holds.
    const crt::LockFile flag = crt::takeLockFile(kFlagFile, zqn::FlagText(CommandWord(command)),
                                               [](const std::string& found) {
                                                   return zqn::FlagLeftBehind(zqn::ParseFlag(found));
                                               });
    switch (flag.state) {
    case crt::LockFile::State::Held:
    case crt::LockFile::State::Unheld:
    case crt::LockFile::State::Unknown: return InUse(argc, argv, zqn::ParseFlag(flag.found));
    case crt::LockFile::State::Failed: return FlagNotMade(flag.error, command);
    case crt::LockFile::State::TakenOver: crt::log::line(zqn::TakeOverLine(zqn::ParseFlag(flag.found))); break;
    case crt::LockFile::State::Made: break;
    }
    zqn::HoldDirectory(flag.handle);

    switch (command) {
        case zqn::Command::Config:
            SetupZQN();
            crt::remove(kFlagFile);
            return 0;
        case zqn::Command::Reset:
            Reset();
            crt::remove(kFlagFile);
            return 0;
        case zqn::Command::Scores:
            ReadControl();
            ScoresBull(argc, argv);
            crt::remove(kFlagFile);
            return 0;
        case zqn::Command::League: {
            const int code = zqn::league::RunCommand(argc, argv);
            crt::remove(kFlagFile);
            return code;
        }
        case zqn::Command::None:
            break;
    }

    crt::atexit(exit_fn1);
    return RunGame(argc, argv);
}
