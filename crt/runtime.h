#pragma once
// The program's run time: the at-exit list and the exit path, and the machine's boot from
// the host's environment.
#include <functional>
#include <string>

namespace crt {

// The end of the program, in this order, whichever way it comes (the program's return,
// crt::exit from anywhere, even from inside a wait deep in a library, or an exception that
// reaches the run loop):
//   1. the program's at-exit steps, last added first (atexit);
//   2. the libraries' closing steps, last added first (atexitClosing), after every step of
//      the program's whenever it was added: a library that a program starts after it has
//      put its own clean-up on the list still closes after that clean-up, as its port or
//      screen must stay usable for it;
//   3. the host side (shutdownHost): the lines drained and closed, the console restored.
// crt::exit unwinds to the run loop (runProgram, runUntilExit), the one place that takes
// every exception; nothing else in the program or the libraries catches it.

// Adds a step to the program's at-exit list.
void atexit(void (*fn)());
// Adds a library's closing step.
void atexitClosing(void (*fn)());

// Ends the program through the normal exit: the at-exit steps run, then the host side is
// shut down and the process ends with `code`. Called from inside an at-exit step (a hang-up
// while the clean-up waits for a key), it ends that step and the remaining steps run; the
// exit code of the first exit stands. It unwinds the program's stack (destructors run), so
// it must not be called from a destructor, and the program must not swallow it with
// catch (...).
[[noreturn]] void exit(int code);

// True while the at-exit steps run.
bool exiting();
// What ended the program as a fault of its own (an exception that reached the run loop or a
// step), or empty: an internal error, never to be taken for a caller's hang-up.
const std::string& internalError();

// Boots the machine from the environment, runs `program` as the DOS program's main, takes
// the normal exit with its result, and returns the exit code for the host's main. Every way
// out but SIGKILL runs the at-exit steps once: the program's return, crt::exit, and an
// exception that reaches here (said on the console's error output; exit code 1). An
// exception inside a step ends that step only. SIGINT, SIGQUIT and SIGXCPU count as a
// hang-up signal (the lines drop carrier; see interruptRequested); SIGXFSZ is ignored (a
// write beyond the file size limit fails instead). A fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) cannot run the steps: its handler removes the held files (crt/files.h)
// before the program dies of it.
int runProgram(int argc, char** argv, int (*program)(int, char**));

// SIGINT, SIGQUIT (the sysop's Ctrl-C and Ctrl-\ at the shell's terminal) or SIGXCPU has
// come. The console's input then ends the program through the normal exit, exit code 1,
// as DOS ended a program on Ctrl-C at its console input.
bool interruptRequested();

// Why the session is ending, beyond the ways out the program itself takes: what the board or
// the sysop did to the program, and what the machine decided.
struct SessionEnd {
    bool hungUp = false;       // the board hung up (its hang-up signal): the caller's line is gone
    bool interrupted = false;  // the sysop interrupted the program (Ctrl-C, Ctrl-\ or a signal)
    bool unanswered = false;   // the machine ended a wait that nothing could ever answer
};
SessionEnd sessionEnd();

// For tests: runs `body` and returns the exit code if it ended through crt::exit (the
// at-exit steps having run), or `-1000` if it returned normally (no steps run then). The
// at-exit list is cleared afterwards; steps added before the call belong to it.
constexpr int kReturnedNormally = -1000;
int runUntilExit(const std::function<void()>& body);

// Clears the at-exit list and the exit state, and lets go of the held files (tests).
void resetRuntime();

}  // namespace crt
