// The run time's exit path. crt::exit unwinds to the run loop (through the machine's endProgram), so
// that no exit ever ends the process from inside an interrupt handler or an exit step. The
// run loop also takes every other exception and the signals that would otherwise end the
// process without its at-exit steps.
#include "crt/runtime.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/held_files.h"
#include "host/signals.h"
#include "pc/core.h"
#include "pc/log.h"
#include "pc/machine.h"
#include "pc/programs.h"
#include "pc/service.h"

namespace crt {
namespace {

using pc::ProgramEnd;
using pc::ProgramExit;
namespace log = pc::log;

ProgramEnd& state() { return pc::machine().end; }

// From a fatal signal's handler: no machine is built here, only the current one read.
void removeHeldFilesNow() {
    const pc::Machine* m = pc::core::current;
    host::fs::removeHeldFilesNow(m ? &m->heldFiles : nullptr);
}

// Says that an exception ended the program (or a step): on the sysop's console, in the log as
// an internal error, and on standard error unless that is the caller's line. The first one
// is remembered, for the session's record. When even that fails (the exception may be
// std::bad_alloc) a line of fixed size goes to standard error.
void reportException(const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "internal error: %s", what ? what : "unknown exception");
    try {
        if (state().internalError.empty()) state().internalError = what ? what : "unknown exception";
        log::fault(line);
    } catch (...) {
        char shown[300];
        std::snprintf(shown, sizeof shown, "zqn21: %s\n", line);
        log::standardError(shown);
    }
}

// Runs the program's at-exit steps, then the libraries' closing steps, each last added
// first; a step that adds a step has it run in its own place. An exit or an exception
// inside a step ends that step only.
void runExitSteps() {
    ProgramEnd& g = state();
    g.exiting = true;
    while (!g.steps.empty() || !g.closingSteps.empty()) {
        std::vector<void (*)()>& list = g.steps.empty() ? g.closingSteps : g.steps;
        void (*step)() = list.back();
        list.pop_back();
        pc::machine().interrupts.abandonDelivery();  // as DOS's exit runs with interrupts enabled
        try {
            step();
        } catch (const ProgramExit&) {
        } catch (const std::exception& e) {
            reportException(e.what());  // the program's own exit code stands
        } catch (...) {
            reportException(nullptr);
        }
    }
    g.exiting = false;
}

// What the program's end leaves: its own code or the first exit's.
int finish(std::optional<int> returned) {
    ProgramEnd& g = state();
    if (!g.code) g.code = returned;
    runExitSteps();
    return g.code.value_or(0);
}

}  // namespace

void atexit(void (*fn)()) {
    if (fn) state().steps.push_back(fn);
}

void atexitClosing(void (*fn)()) {
    if (fn) state().closingSteps.push_back(fn);
}

void exit(int code) { pc::endProgram(code); }

bool exiting() { return state().exiting; }

const std::string& internalError() { return state().internalError; }

bool interruptRequested() { return host::signals::interruptRequested(); }

SessionEnd sessionEnd() {
    SessionEnd end;
    end.hungUp = host::signals::hangupRequested();
    end.interrupted = host::signals::interruptRequested();
    end.unanswered = pc::endedUnanswered();
    return end;
}

int runProgram(int argc, char** argv, int (*program)(int, char**)) {
    pc::MachineConfig config;
    std::string error;
    if (!pc::configFromEnvironment(config, error)) {
        log::beforeBoot(error);
        return 1;
    }
    int code = 1;
    bool signals = false;
    try {
        pc::boot(config);  // a fresh machine: its run time's list is empty; boot installs the hang-up signals
        host::signals::installProgramSignals(removeHeldFilesNow);
        signals = true;
        // The program gets its own copy of its command line, as a DOS program had one in its
        // segment: what it changes there (the kit upper-cases its arguments) stays out of
        // the process's own, which ps and the board see.
        std::vector<std::string> words(argv, argv + argc);
        std::vector<char*> own;
        for (std::string& word : words) own.push_back(word.data());
        own.push_back(nullptr);
        std::optional<int> returned;
        try {
            returned = program(argc, own.data());
        } catch (const ProgramExit&) {
        } catch (const std::exception& e) {
            // A fault that reached the program's main: said where the sysop sees it, never
            // a success, and the steps run as at every other end.
            reportException(e.what());
            if (!state().code) state().code = 1;
        } catch (...) {
            reportException(nullptr);
            if (!state().code) state().code = 1;
        }
        code = finish(returned);
        pc::programs::endDescendantsAfterHangup();
    } catch (const std::exception& e) {
        // A fault of the machine itself.
        reportException(e.what());
        code = 1;
    }
    pc::shutdownHost();
    if (signals) host::signals::restoreProgramSignals();
    resetRuntime();
    return code;
}

int runUntilExit(const std::function<void()>& body) {
    ProgramEnd& g = state();
    g.code.reset();  // the steps added so far stay; an earlier run's exit does not
    g.exiting = false;
    int result = kReturnedNormally;
    try {
        body();
    } catch (const ProgramExit&) {
        result = finish(std::nullopt);
    }
    resetRuntime();
    return result;
}

void resetRuntime() {
    state() = ProgramEnd{};
    host::fs::forgetHeldFiles(pc::machine().heldFiles);
}

}  // namespace crt
