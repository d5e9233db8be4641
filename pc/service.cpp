// Service points and idle handling. A service point costs a few comparisons; the host's
// descriptors are looked at only about once a millisecond of real time, or when virtual time
// has moved, so that output runs at memory speed.
#include "pc/service.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>

#include "pc/clock.h"
#include "pc/core.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/log.h"
#include "pc/machine.h"
#include "pc/runtime.h"

namespace pc {
namespace {

constexpr int kPointsPerClockLook = 256;  // service points between two looks at the clock
constexpr int64_t kPumpIntervalNs = 1'000'000;
constexpr int kIdlePollsBeforeWait = 50;  // empty polls in a row before the program sleeps
constexpr int kIdleWaitMs = 5;
// On the real clock a caller's or the sysop's bytes end the sleep at once, so a longer one
// costs no latency and halves the wake-ups of a door that waits for a key.
constexpr int kIdleWaitRealMs = 10;

struct State {
    std::vector<HostPollable*> pollables;
    int pointsSinceLook = 0;
    int64_t lastPumpNs = 0;
    int64_t lastPumpVirtual = 0;
    int idlePolls = 0;
    bool pumping = false;
    int64_t unansweredSince = -1;  // sinceStartMicros of the first idle wait nobody could answer
    bool endedUnanswered = false;  // the machine has ended the program for such a wait
};
// Never destroyed: devices that live in static storage leave the list from their destructors
// at process exit, after this file's own statics would be gone.
State& g = *new State;

volatile sig_atomic_t g_hangup = 0;
// Set by the lines' input watches, from their own threads: a relaxed atomic, a plain load.
std::atomic<int> g_lookDue{0};

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);  // once in 256 service points
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool pumpDue() {
    if (timebase::isVirtual() && timebase::nowMicros() != g.lastPumpVirtual) return true;
    return monotonicNs() - g.lastPumpNs >= kPumpIntervalNs;
}

// Sleeps until one of the pollables' descriptors is readable or `micros` have passed;
// true when something became readable.
bool waitOnDescriptors(int64_t micros) {
    std::vector<int> fds;
    for (HostPollable* p : g.pollables) p->pollDescriptors(fds);
    std::vector<pollfd> set;
    for (int fd : fds)
        if (fd >= 0) set.push_back(pollfd{fd, POLLIN, 0});
    timespec timeout{time_t(micros / 1'000'000), long(micros % 1'000'000) * 1000};
    int ready = ::ppoll(set.data(), nfds_t(set.size()), &timeout, nullptr);
    bool readable = std::any_of(set.begin(), set.end(), [](const pollfd& p) { return p.revents & POLLIN; });
    if (ready > 0 && !readable) {
        // Only hang-ups or errors: they would wake every wait at once; the pump sees them,
        // and the rest of the wait is slept out.
        nanosleep(&timeout, nullptr);
    }
    return readable;
}

// A wait that nobody can answer (no sysop terminal, no caller) ends the program as a
// hang-up would, so that a board's node is not held forever.
void checkSomeoneCanAnswer() {
    int limitMs = config().unansweredLimitMs;
    // After a hang-up signal the board has ended the session: a local one (no line to lose
    // its carrier) ends too, the next time it waits.
    bool someone = !hangupRequested() &&
                   std::any_of(g.pollables.begin(), g.pollables.end(),
                               [](const HostPollable* p) { return p->canAnswer(); });
    if (someone || limitMs <= 0) {
        g.unansweredSince = -1;
        return;
    }
    int64_t now = timebase::sinceStartMicros();
    if (g.unansweredSince < 0) {
        g.unansweredSince = now;
        return;
    }
    if (now - g.unansweredSince < int64_t(limitMs) * 1000) return;
    g.unansweredSince = -1;  // a following wait (the next exit step) gets its own stretch
    if (!g.endedUnanswered)
        log::sysop("Nobody can answer: no sysop terminal is shown and no caller is on line; ending.");
    g.endedUnanswered = true;
    pc::exit(0);
}

void onHangupSignal(int) { g_hangup = 1; }

}  // namespace

void addPollable(HostPollable* p) {
    if (p && std::find(g.pollables.begin(), g.pollables.end(), p) == g.pollables.end())
        g.pollables.push_back(p);
}

void removePollable(HostPollable* p) { std::erase(g.pollables, p); }

void servicePoint() {
    // Not while a device's register handler runs: the pump would feed that same device.
    // Not inside an interrupt handler either (the flag is clear there): a caller whose bytes
    // never stop would keep the receive service filling its ring for ever.
    if (g_lookDue.load(std::memory_order_relaxed) && !g.pumping && !core::insidePortAccess() &&
        interruptsEnabled()) {
        g_lookDue.store(0, std::memory_order_relaxed);
        // The second pump finds the burst over, so that bytes under a UART's trigger level
        // get their character time-out now, as after an idle wait woken by input.
        pumpHost();
        pumpHost();
    } else if (++g.pointsSinceLook >= kPointsPerClockLook && !core::insidePortAccess()) {
        g.pointsSinceLook = 0;
        // The tick counter follows the clock here, once in a while (a tick lasts 55 ms), and
        // at every read of it; a clock read at every service point cost most of the output.
        core::syncTimer();
        if (pumpDue()) pumpHost();
    }
    if (core::picRequestLatched) core::deliverPending();  // nothing to deliver otherwise
}

void idlePoll() {
    if (core::insidePortAccess()) {  // a status register that found nothing new
        core::deferIdlePoll();
        return;
    }
    if (++g.idlePolls < kIdlePollsBeforeWait) return;
    g.idlePolls = 0;
    idleWait(timebase::isVirtual() ? kIdleWaitMs : kIdleWaitRealMs);
}

void noteActivity() { g.idlePolls = 0; }

void idleWait(int ms) {
    ms = std::max(ms, 0);
    if (timebase::isVirtual()) {
        timebase::advanceMs(ms);
        if (int pacing = config().virtualPacing; pacing > 0 && ms > 0)
            waitOnDescriptors(int64_t(ms) * 1000 / pacing);
    } else if (ms > 0 && waitOnDescriptors(int64_t(ms) * 1000)) {
        // Bytes came in: this pump takes them, and the one below finds the burst over, so a
        // few bytes under the UART's trigger level get their character time-out now rather
        // than after the next sleep (a caller's key would wait for its echo).
        pumpHost();
    }
    pumpHost();
    checkSomeoneCanAnswer();
    core::syncTimer();
    core::deliverPending();
}

bool endedUnanswered() { return g.endedUnanswered; }

void pumpHost() {
    if (g.pumping) return;  // a pollable's pump that reaches a service point
    g.pumping = true;
    struct Done {
        ~Done() { g.pumping = false; }
    } done;
    g.lastPumpNs = monotonicNs();
    g.lastPumpVirtual = timebase::nowMicros();
    std::vector<HostPollable*> now = g.pollables;  // a pump may add or remove pollables
    for (HostPollable* p : now)
        if (std::find(g.pollables.begin(), g.pollables.end(), p) != g.pollables.end()) p->pump();
}

bool hangupRequested() { return g_hangup != 0; }

void requestLook() { g_lookDue.store(1, std::memory_order_relaxed); }

void core::resetService() {
    g = State{};
    g_hangup = 0;
    g_lookDue.store(0, std::memory_order_relaxed);
}

void core::installHangupSignals() {
    struct sigaction sa {};
    sa.sa_handler = onHangupSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace pc
