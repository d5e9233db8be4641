// The process's signal handlers and their flags.
#include "host/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>

#include <iterator>


namespace host::signals {

volatile sig_atomic_t hangupFlag = 0;

namespace {

volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_wakes = 0;
volatile sig_atomic_t g_wakeWriter = -1;  // the wake pipe's write end
int g_wakeReader = -1;

constexpr int kInterruptSignals[] = {SIGINT, SIGQUIT, SIGXCPU};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previousInterrupt[std::size(kInterruptSignals)];
struct sigaction g_previousFatal[std::size(kFatalSignals)];
struct sigaction g_previousXfsz;
struct sigaction g_previousWinch;
volatile sig_atomic_t g_windowChanges = 0;

void onWindowChange(int sig, siginfo_t* info, void* context) {
    g_windowChanges = g_windowChanges + 1;
    const struct sigaction& next = g_previousWinch;
    if (next.sa_flags & SA_SIGINFO) {
        if (next.sa_sigaction) next.sa_sigaction(sig, info, context);
    } else if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN && next.sa_handler) {
        next.sa_handler(sig);
    }
}

void onHangupSignal(int) {
    hangupFlag = 1;
    g_wakes = g_wakes + 1;
    const int writer = g_wakeWriter;
    if (writer >= 0) {
        const int saved = errno;
        const char byte = 1;
        // A full pipe is already readable: the byte is not needed.
        if (::write(writer, &byte, 1) < 0) {
        }
        errno = saved;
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
void (*g_onFatal)() = nullptr;

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    if (g_onFatal) g_onFatal();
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
    g_interrupted = 0;  // a new machine has seen no signal yet
    struct sigaction sa {};
    sa.sa_handler = onHangupSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

void installProgramSignals(void (*onFatal)()) {
    g_onFatal = onFatal;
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

unsigned wakeCount() { return unsigned(g_wakes); }

int wakeDescriptor() {
    if (g_wakeReader < 0) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
        g_wakeReader = ends[0];
        g_wakeWriter = ends[1];
    }
    return g_wakeReader;
}

void drainWakes() {
    if (g_wakeReader < 0) return;
    char bytes[64];
    while (::read(g_wakeReader, bytes, sizeof bytes) == ssize_t(sizeof bytes)) {
    }
}

void countWindowChanges() {
    struct sigaction now {};
    sigaction(SIGWINCH, nullptr, &now);
    if (now.sa_sigaction == onWindowChange) return;  // already in front
    g_previousWinch = now;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_sigaction = onWindowChange;
    sa.sa_flags = SA_SIGINFO | (now.sa_flags & SA_RESTART);
    sigaction(SIGWINCH, &sa, nullptr);
}

unsigned windowChanges() { return unsigned(g_windowChanges); }

}  // namespace host::signals
