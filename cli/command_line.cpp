// The program's options. They are read before the machine starts, so that asking for help
// or the version creates no file, takes no lock and needs no valid machine settings.
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/check.h"
#include "pc/log.h"

#ifndef ZQN_VERSION
// Used only when the build defines no version. It has to be a string literal, because
// AnswerCommandLine joins it to its neighbours at compile time.
#define ZQN_VERSION "2.13"
#endif

namespace zqn {
namespace {

// Serves both --help, on standard output, and a bad command line, where it follows the problem.
// The option names and exit codes in it are plain text, so a change in ParseCommandLine must be
// carried over by hand.
const char kUsage[] =
    "Usage: zqn21 DOORFILE [LOCAL | IRQ]         play: a door configuration file\n"
    "       zqn21 -D DROPFILE [LOCAL | IRQ]      play: the board's drop file alone\n"
    "       zqn21 CONFIG | RESET | SCORES PATH   sysop commands\n"
    "       zqn21 LEAGUE KEYGEN | EXPORT | IMPORT | STATUS | BULLETIN PATH\n"
    "       zqn21 --check                        check this directory as the door would use it\n"
    "       zqn21 --help | --version\n"
    "\n"
    "Zarquin, a trivia door for bulletin-board systems. Run it in the game's directory.\n"
    "\n"
    "A session starts from a door configuration file of five lines (board type, drop-file\n"
    "directory, board's name, sysop's name, locked rate), or from the drop file named by\n"
    "-D or --dropfile, which is read for what its name says: DOOR.SYS, DOOR32.SYS,\n"
    "DORINFO1.DEF, CALLINFO.BBS, SFDOORS.DAT, PCBOARD.SYS, CHAIN.TXT or TRIBBS.SYS; the\n"
    "board's and sysop's names then come from zqn.ctl. LOCAL asks for a name and plays\n"
    "locally; IRQ (0-15) is the interrupt line of a UART on a non-standard one.\n"
    "\n"
    "  CONFIG        write the control file zqn.ctl (sysop, board, turns, plays a day)\n"
    "  RESET         delete the user base and the top ten\n"
    "  SCORES PATH   write the top ten as an ANSI bulletin to PATH\n"
    "  LEAGUE ...    the league of boards (league.cfg): make this board's key, send its\n"
    "                standing, take in what the mailer delivered, show the league\n"
    "\n"
    "Environment: ZQN_COM1..ZQN_COM4 (stdio, fd:N, telnet:PORT, connect:HOST:PORT,\n"
    "serial:DEVICE, none; ,telnet ,raw ,utf8 ,charset=auto|cp437|utf8 ,pace), ZQN_CHARSET\n"
    "(auto, cp437, utf8), ZQN_CONSOLE (tty, none), ZQN_LOG, ZQN_DOOR32_TELNET (0, 1),\n"
    "ZQN_FOSSIL, ZQN_VIDEO, ZQN_MULTITASKER, ZQN_DRIVE_A..ZQN_DRIVE_Z, ZQN_CLOCK.\n"
    "\n"
    "Exit codes: 0 done, 1 the door could not start or a command did not finish (--check: a\n"
    "caller could not play), 2 bad command line, 13 game in use on another node, 255 the user\n"
    "base could not be written.\n"
    "\n"
    "Manual: man 6 zqn21; README.md in share/doc/zqn21 and examples in share/zqn21/examples\n"
    "under the installation's prefix (/usr from the Debian package).\n";

// Lets ParseCommandLine refuse a command line in one return; AnswerCommandLine prints `problem`
// later.
CommandLine Usage(std::string problem) {
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.problem = std::move(problem);
    return line;
}

// The door program's arguments: the program's name, `first`, and the rest from `from` on.
CommandLine Run(char** argv, int argc, char* first, int from, bool dropFile) {
    // Copies pointers, not text, so the strings must outlive the result. For `zqn21 -D door.sys
    // LOCAL`, `first` is door.sys and `from` is 3, which gives zqn21, door.sys, LOCAL and the
    // null.
    CommandLine line;
    line.dropFile = dropFile;
    line.args.push_back(argv[0]);
    if (first) line.args.push_back(first);
    for (int i = from; i < argc; ++i) line.args.push_back(argv[i]);
    // argc() subtracts this entry from the size, so it must be there even when there are no
    // arguments.
    line.args.push_back(nullptr);
    return line;
}

}  // namespace

// Sorts the command line by its first argument alone. Without a leading '-' everything goes to the
// door program unchanged, so CONFIG, LEAGUE and the like are not looked at here. An unknown option
// is refused and never passed on.
CommandLine ParseCommandLine(int argc, char** argv) {
    // Static because the returned args may point to it after this function has ended.
    static char kName[] = "zqn21";
    char* self = argc > 0 && argv[0] ? argv[0] : kName;
    char* noArgs[] = {self, nullptr};
    // An empty argument list is replaced by one that has just the name, since Run reads argv[0].
    if (argc < 1) return Run(noArgs, 1, nullptr, 1, false);
    if (argc < 2 || argv[1][0] != '-') return Run(argv, argc, nullptr, 1, false);

    const char* option = argv[1];
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
        CommandLine line;
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (std::strcmp(option, "--check") == 0) {
        if (argc > 2) return Usage("--check takes nothing after it");
        CommandLine line;
        line.action = CommandLine::Action::Check;
        return line;
    }
    if (std::strcmp(option, "--version") == 0) {
        CommandLine line;
        line.action = CommandLine::Action::Version;
        return line;
    }
    if (std::strcmp(option, "--") == 0) {  // what follows is the door program's, whatever it is
        if (argc < 3) return Usage("-- must be followed by the door configuration file");
        // Starts at 2 to leave out the "--" itself, so a configuration file whose name begins with
        // '-' can be given.
        return Run(argv, argc, nullptr, 2, false);
    }
    char* path = nullptr;
    // Index of the first argument after the drop file: 3 when the path is an argument of its own,
    // 2 when it is joined to the option.
    int rest = 0;
    if (std::strcmp(option, "-D") == 0 || std::strcmp(option, "--dropfile") == 0) {
        if (argc < 3 || argv[2][0] == '\0') return Usage(std::string(option) + " needs the drop file's path");
        path = argv[2];
        rest = 3;
    } else if (std::strncmp(option, "--dropfile=", 11) == 0 && option[11] != '\0') {
        // "--dropfile=" is 11 characters long, so this points at the path inside the original
        // argument and nothing is copied. An empty path fails the condition above and ends as an
        // unknown option.
        path = argv[1] + 11;
        rest = 2;
    } else {
        return Usage(std::string("unknown option ") + option);
    }
    // `-D door.sys LOCAL` has argc 4 and rest 3, which leaves one and passes; a further word is
    // refused. What the one word says is not tested here.
    if (argc - rest > 1) return Usage("after the drop file only LOCAL or an interrupt line may follow");
    return Run(argv, argc, path, rest, true);
}

// Does the work of every action but Run, which main handles itself, and returns the exit code.
// Only --check can give 1.
int AnswerCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(kUsage, stdout); return 0;
    case CommandLine::Action::Version: std::fputs("zqn21 " ZQN_VERSION "\n", stdout); return 0;
    case CommandLine::Action::Check: return RunCheck();
    case CommandLine::Action::Usage:
        // Never onto a caller's connection (inetd gives it as standard error too).
        pc::log::standardError("zqn21: " + line.problem + "\n\n" + kUsage);
        return 2;
    case CommandLine::Action::Run: break;
    }
    return 0;
}

}  // namespace zqn
