// Child programs. The command interpreter is the host's shell on the sysop's terminal; the
// archive extractor is built in; any other name is a host program found in the current
// directory or along the PATH, whose output goes to the local console.
#include "pc/programs.h"

#include <strings.h>

#include <cerrno>

#include "host/console.h"
#include "host/descendants.h"
#include "host/programs.h"
#include "pc/console.h"
#include "pc/dos_console.h"
#include "pc/machine.h"
#include "pc/service.h"
#include "pc/unzip.h"

namespace pc::programs {
namespace {

// The name without drive or directory, for matching the built-in programs.
std::string baseName(const std::string& name) {
    size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool isBuiltIn(const std::string& name, const char* builtIn) {
    return ::strcasecmp(baseName(name).c_str(), builtIn) == 0;
}

// How long the shell and its jobs get to end after a hang-up before they are killed: a few
// seconds, so that the door still ends before a board's own SIGKILL. On the virtual clock a
// twentieth of it, as the machine's idle waits take.
int shellGraceMs() {
    constexpr int kGraceMs = 3000;
    return config().virtualClock && config().virtualPacing > 0 ? kGraceMs / config().virtualPacing : kGraceMs;
}

// The command interpreter: the host's shell on the sysop's terminal. Never on the caller's
// line.
int runShell() {
    host::Console& console = pc::console();
    return host::programs::runShell(console.terminalFd(), [] { return hangupRequested(); }, shellGraceMs(),
                                    [&console](bool given) { given ? console.suspend() : console.resume(); });
}

}  // namespace

void endDescendantsAfterHangup() {
    if (host::descendants::adopted() && hangupRequested()) host::descendants::end(shellGraceMs());
}

int run(const std::string& name, const std::vector<std::string>& args) {
    // The door blocks while the child runs: what it wrote goes out to the caller first, so
    // that the caller reads why it waits, and stands on the sysop's screen.
    settleHost();
    std::vector<std::string> argv = args;
    if (argv.empty()) argv.push_back(name);
    if (isBuiltIn(name, "COMMAND.COM")) return runShell();
    if (isBuiltIn(name, "PKUNZIP.EXE")) return unzipProgram(argv);
    std::string path = host::programs::findProgram(name);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    return host::programs::runProgram(path, argv, [](const char* bytes, size_t length) {
        consoleWrite(bytes, length, false);  // onto the local console
    });
}

}  // namespace pc::programs
