// The process's signal handlers and their flags.
#include "pc/host/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include <iterator>

#include "pc/fs.h"

namespace pc::host::signals {

volatile std::sig_atomic_t hangupFlag = 0;

namespace {

volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_wakeFd = -1;

constexpr int kInterruptSignals[] = {SIGINT, SIGQUIT, SIGXCPU};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previousInterrupt[std::size(kInterruptSignals)];
struct sigaction g_previousFatal[std::size(kFatalSignals)];
struct sigaction g_previousXfsz;

void onHangupSignal(int) {
    hangupFlag = 1;
    if (int fd = g_wakeFd; fd >= 0) {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);  // async-signal-safe
    }
}

// The sysop's Ctrl-C or Ctrl-\ at the shell's terminal, or the same signals from elsewhere:
// taken as the boards' hang-up signals are (the lines drop carrier, waits end), and noted
// for the console's input.
void onInterruptSignal(int sig) {
    g_interrupted = 1;
    onHangupSignal(sig);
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

}  // namespace

void installHangup() {
    hangupFlag = 0;
    struct sigaction sa {};
    sa.sa_handler = onHangupSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void installProgramSignals() {
    g_interrupted = 0;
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

void restoreProgramSignals() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &g_previousFatal[i], nullptr);
    for (size_t i = 0; i < std::size(kInterruptSignals); ++i)
        sigaction(kInterruptSignals[i], &g_previousInterrupt[i], nullptr);
    sigaction(SIGXFSZ, &g_previousXfsz, nullptr);
}

bool interruptRequested() { return g_interrupted != 0; }

void wakeOnSignal(int fd) { g_wakeFd = fd; }

}  // namespace pc::host::signals
