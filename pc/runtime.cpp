// The run time's exit path. pc::exit unwinds to the run loop by an exception of its own, so
// that no exit ever ends the process from inside an interrupt handler or an exit step. The
// run loop also takes every other exception and the signals that would otherwise end the
// process without its at-exit steps.
#include "pc/runtime.h"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "pc/core.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Not derived from std::exception: the program's own handlers must not take it for an error.
struct ExitRequest {
    int code;
};

struct State {
    std::vector<void (*)()> steps;
    std::optional<int> code;  // the first exit's code
    bool exiting = false;
};
State g;

// Says on the console's error output that an exception ended the program (or a step). No
// allocation of its own: the exception may be std::bad_alloc.
void reportException(const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "zqn21: %s\n", what ? what : "unknown exception");
    try {
        con::errWrite(line);
    } catch (...) {
        std::fputs(line, stderr);
    }
}

// Runs the at-exit steps, last added first. An exit or an exception inside a step ends
// that step only.
void runExitSteps() {
    g.exiting = true;
    while (!g.steps.empty()) {
        void (*step)() = g.steps.back();
        g.steps.pop_back();
        core::restoreInterruptState();  // as DOS's exit runs with interrupts enabled
        try {
            step();
        } catch (const ExitRequest&) {
        } catch (const std::exception& e) {
            reportException(e.what());  // the program's own exit code stands
        } catch (...) {
            reportException(nullptr);
        }
    }
    g.exiting = false;
}

// ---- Signals that would end the process past the exit path

volatile sig_atomic_t g_interrupted = 0;
struct sigaction g_hangupAction;  // SIGTERM's, as the machine's boot installed it

constexpr int kInterruptSignals[] = {SIGINT, SIGQUIT, SIGXCPU};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previousInterrupt[std::size(kInterruptSignals)];
struct sigaction g_previousFatal[std::size(kFatalSignals)];
struct sigaction g_previousXfsz;

// The sysop's Ctrl-C or Ctrl-\ at the shell's terminal, or the same signals from elsewhere:
// taken as the boards' hang-up signals are (the lines drop carrier, waits end), and noted
// for the console's input.
void onInterruptSignal(int sig) {
    g_interrupted = 1;
    if (g_hangupAction.sa_handler != SIG_DFL && g_hangupAction.sa_handler != SIG_IGN)
        g_hangupAction.sa_handler(sig);
}

// The program has crashed: the clean-up cannot run, but the files this run holds (the game's
// lock file) go, so that the next start is not turned away. Then the signal takes its
// former course (the default action, or a sanitizer's report).
void onFatalSignal(int sig, siginfo_t* info, void* context) {
    removeHeldFilesNow();
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] != sig) continue;
        const struct sigaction& previous = g_previousFatal[i];
        sigaction(sig, &previous, nullptr);
        if (previous.sa_flags & SA_SIGINFO) {
            if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
        } else if (previous.sa_handler == SIG_DFL) {
            raise(sig);  // delivered when this handler returns
        } else if (previous.sa_handler != SIG_IGN) {
            previous.sa_handler(sig);
        }
        return;
    }
}

void installSignals() {
    g_interrupted = 0;
    sigaction(SIGTERM, nullptr, &g_hangupAction);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onInterruptSignal;
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        sigaction(kInterruptSignals[i], &sa, &g_previousInterrupt[i]);
    struct sigaction fatal {};
    sigemptyset(&fatal.sa_mask);
    fatal.sa_sigaction = onFatalSignal;
    fatal.sa_flags = SA_SIGINFO;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        sigaction(kFatalSignals[i], &fatal, &g_previousFatal[i]);
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &g_previousXfsz);
}

void restoreSignals() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &g_previousFatal[i], nullptr);
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        sigaction(kInterruptSignals[i], &g_previousInterrupt[i], nullptr);
    sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
}

// What the program's end leaves: its own code or the first exit's.
int finish(std::optional<int> returned) {
    if (!g.code) g.code = returned;
    runExitSteps();
    return g.code.value_or(0);
}

}  // namespace

void atexit(void (*fn)()) {
    if (fn) g.steps.push_back(fn);
}

void exit(int code) {
    if (!g.code) g.code = code;
    throw ExitRequest{code};
}

bool exiting() { return g.exiting; }

bool interruptRequested() { return g_interrupted != 0; }

int runProgram(int argc, char** argv, int (*program)(int, char**)) {
    MachineConfig config;
    std::string error;
    if (!configFromEnvironment(config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    resetRuntime();  // boot installs the hang-up signals
    int code = 1;
    bool signals = false;
    try {
        boot(config);
        installSignals();
        signals = true;
        std::optional<int> returned;
        try {
            returned = program(argc, argv);
        } catch (const ExitRequest&) {
        } catch (const std::exception& e) {
            // A fault that reached the program's main: said where the sysop sees it, never
            // a success, and the steps run as at every other end.
            reportException(e.what());
            if (!g.code) g.code = 1;
        } catch (...) {
            reportException(nullptr);
            if (!g.code) g.code = 1;
        }
        code = finish(returned);
    } catch (const std::exception& e) {
        // A fault of the machine itself.
        reportException(e.what());
        code = 1;
    }
    shutdownHost();
    if (signals) restoreSignals();
    resetRuntime();
    return code;
}

int runUntilExit(const std::function<void()>& body) {
    g.code.reset();  // the steps added so far stay; an earlier run's exit does not
    g.exiting = false;
    int result = kReturnedNormally;
    try {
        body();
    } catch (const ExitRequest&) {
        result = finish(std::nullopt);
    }
    resetRuntime();
    return result;
}

void resetRuntime() {
    g = State{};
    forgetHeldFiles();
}

}  // namespace pc
