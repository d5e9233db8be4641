// The idle watch: the decision that the program is idle, and its sleep.
#include "pc/idle_watch.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "pc/clock.h"
#include "pc/core.h"
#include "pc/log.h"
#include "pc/runtime.h"

namespace pc {
namespace {

constexpr int kIdleWaitMs = 5;
// On the real clock a caller's or the sysop's bytes end the sleep at once, so a longer one
// costs no latency and halves the wake-ups of a door that waits for a key.
constexpr int kIdleWaitRealMs = 10;

}  // namespace

void IdleWatch::poll(Machine& m) {
    if (++polls_ < kPollsBeforeWait) return;
    polls_ = 0;
    wait(m, timebase::isVirtual() ? kIdleWaitMs : kIdleWaitRealMs);
}

// Sleeps until one of the pollables' descriptors is readable or `micros` have passed; true
// when something became readable.
bool IdleWatch::waitOnDescriptors(Machine& m, int64_t micros) {
    std::vector<int> fds;
    for (HostPollable* p : m.service.pollables) p->pollDescriptors(fds);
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

// A wait that nobody can answer (no sysop terminal, no caller) ends the program as a hang-up
// would, so that a board's node is not held forever.
void IdleWatch::checkSomeoneCanAnswer(Machine& m) {
    int limitMs = m.config.unansweredLimitMs;
    // After a hang-up signal the board has ended the session: a local one (no line to lose
    // its carrier) ends too, the next time it waits.
    const auto& pollables = m.service.pollables;
    bool someone = !hangupRequested() &&
                   std::any_of(pollables.begin(), pollables.end(), [](const HostPollable* p) { return p->canAnswer(); });
    if (someone || limitMs <= 0) {
        unansweredSince_ = -1;
        return;
    }
    int64_t now = timebase::sinceStartMicros();
    if (unansweredSince_ < 0) {
        unansweredSince_ = now;
        return;
    }
    if (now - unansweredSince_ < int64_t(limitMs) * 1000) return;
    unansweredSince_ = -1;  // a following wait (the next exit step) gets its own stretch
    if (!endedUnanswered)
        log::sysop("Nobody can answer: no sysop terminal is shown and no caller is on line; ending.");
    endedUnanswered = true;
    pc::exit(0);
}

void IdleWatch::wait(Machine& m, int ms) {
    ms = std::max(ms, 0);
    if (timebase::isVirtual()) {
        timebase::advanceMs(ms);
        if (int pacing = m.config.virtualPacing; pacing > 0 && ms > 0) waitOnDescriptors(m, int64_t(ms) * 1000 / pacing);
    } else if (ms > 0 && waitOnDescriptors(m, int64_t(ms) * 1000)) {
        // Bytes came in: this pump takes them, and the one below finds the burst over, so a
        // few bytes under the UART's trigger level get their character time-out now rather
        // than after the next sleep (a caller's key would wait for its echo).
        m.service.pump();
    }
    m.service.pump();
    checkSomeoneCanAnswer(m);
    syncTimer();
    if (m.pic.latched && m.interrupts.interruptFlag && m.interrupts.delivering < 0 && !m.ports.insideAccess())
        m.interrupts.deliverPending();
}

}  // namespace pc
