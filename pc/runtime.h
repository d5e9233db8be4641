#pragma once
// The program's run time: the at-exit list and the exit path, and the machine's boot from
// the host's environment.
#include <functional>

namespace pc {

// Adds a step to the at-exit list; the list runs last-added first.
void atexit(void (*fn)());

// Ends the program through the normal exit: the at-exit steps run, then the host side is
// shut down and the process ends with `code`. Called from inside an at-exit step (a hang-up
// while the clean-up waits for a key), it ends that step and the remaining steps run; the
// exit code of the first exit stands. It unwinds the program's stack (destructors run), so
// it must not be called from a destructor, and the program must not swallow it with
// catch (...).
[[noreturn]] void exit(int code);

// True while the at-exit steps run.
bool exiting();

// Boots the machine from the environment, runs `program` as the DOS program's main, takes
// the normal exit with its result, and returns the exit code for the host's main.
int runProgram(int argc, char** argv, int (*program)(int, char**));

// For tests: runs `body` and returns the exit code if it ended through pc::exit (the
// at-exit steps having run), or `-1000` if it returned normally (no steps run then). The
// at-exit list is cleared afterwards; steps added before the call belong to it.
constexpr int kReturnedNormally = -1000;
int runUntilExit(const std::function<void()>& body);

// Clears the at-exit list and the exit state (tests).
void resetRuntime();

}  // namespace pc
