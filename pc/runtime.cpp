// The run time's exit path. pc::exit unwinds to the run loop by an exception of its own, so
// that no exit ever ends the process from inside an interrupt handler or an exit step.
#include "pc/runtime.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "pc/core.h"
#include "pc/dos.h"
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

// Runs the at-exit steps, last added first. An exit inside a step ends that step only.
void runExitSteps() {
    g.exiting = true;
    while (!g.steps.empty()) {
        void (*step)() = g.steps.back();
        g.steps.pop_back();
        core::restoreInterruptState();  // as DOS's exit runs with interrupts enabled
        try {
            step();
        } catch (const ExitRequest&) {
        }
    }
    g.exiting = false;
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

int runProgram(int argc, char** argv, int (*program)(int, char**)) {
    MachineConfig config;
    std::string error;
    if (!configFromEnvironment(config, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    resetRuntime();  // boot installs the hang-up signals
    int code = 1;
    try {
        boot(config);
        std::optional<int> returned;
        try {
            returned = program(argc, argv);
        } catch (const ExitRequest&) {
        }
        code = finish(returned);
    } catch (const std::exception& e) {
        // A fault of the machine itself: said where the sysop sees it, never a success.
        std::string line = std::string("zqn21: ") + e.what() + "\n";
        try {
            con::errWrite(line.c_str());
        } catch (...) {
            std::fputs(line.c_str(), stderr);
        }
        code = 1;
    }
    shutdownHost();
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

void resetRuntime() { g = State{}; }

}  // namespace pc
