// The idle watch's sleep.
#include "pc/idle_watch.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>

#include "pc/clock.h"
#include "pc/clock_state.h"
#include "pc/core.h"
#include "host/signals.h"
#include "pc/log.h"
#include "pc/program_end.h"

namespace pc {
namespace {

// The real clock wakes a little after the moment asked for, so that the program finds there
// what it was waiting to see (the tick counter of CLOCK_REALTIME, the sleep of CLOCK_MONOTONIC).
constexpr int64_t kRealMarginMicros = 200;

int64_t earliest(std::initializer_list<int64_t> times) { return std::min(times); }

}  // namespace

// A new machine has seen every signal that came before it: what they left in the wake pipe
// goes, or it would end the first sleep.
IdleWatch::IdleWatch() {
    host::signals::drainWakes();
    wakesSeen_ = host::signals::wakeCount();
}

int64_t IdleWatch::unansweredDeadline(Machine& m) {
    int limitMs = m.config.unansweredLimitMs;
    // After a hang-up signal the board has ended the session: a local one (no line to lose its
    // carrier) ends too, the next time it waits.
    const auto& pollables = m.service.pollables;
    bool someone = !hangupRequested() &&
                   std::any_of(pollables.begin(), pollables.end(), [](const HostPollable* p) { return p->canAnswer(); });
    if (someone || limitMs <= 0) {
        unansweredSince_ = -1;
        return kNever;
    }
    if (unansweredSince_ < 0) unansweredSince_ = timebase::sinceStartMicros();
    return unansweredSince_ + int64_t(limitMs) * 1000;
}

// A wait that nobody can answer (no sysop terminal, no caller) ends the program as a hang-up
// would, so that a board's node is not held forever.
void IdleWatch::endIfUnanswered(Machine& m) {
    if (unansweredSince_ < 0 || m.config.unansweredLimitMs <= 0) return;
    if (timebase::sinceStartMicros() - unansweredSince_ < int64_t(m.config.unansweredLimitMs) * 1000) return;
    unansweredSince_ = -1;  // a following wait (the next exit step) gets its own stretch
    if (!endedUnanswered)
        log::sysop("Nobody can answer: no sysop terminal is shown and no caller is on line; ending.");
    endedUnanswered = true;
    endProgram(0);
}

bool IdleWatch::waitOnHost(Machine& m, int64_t timeoutMicros) {
    std::vector<int>& in = in_;
    std::vector<int>& out = out_;
    std::vector<pollfd>& set = set_;
    in.clear(), out.clear(), set.clear();
    for (HostPollable* p : m.service.pollables) p->pollDescriptors(in);
    for (HostPollable* p : m.service.pollables) p->writeDescriptors(out);
    for (int fd : in)
        if (fd >= 0) set.push_back(pollfd{fd, POLLIN, 0});
    for (int fd : out)
        if (fd >= 0) set.push_back(pollfd{fd, POLLOUT, 0});
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMicros != kNever) {
        int64_t micros = std::max<int64_t>(timeoutMicros, 0);
        timeout = timespec{time_t(micros / 1'000'000), long(micros % 1'000'000) * 1000};
        limit = &timeout;
    }
    // A hang-up or interrupt signal ends the sleep: one that came since the last sleep means
    // no sleep now, one that comes after this look makes the wake pipe readable, one during
    // the wait interrupts it. (The input watch's thread blocks every signal, so they all come
    // to this thread.)
    const int wakes = host::signals::wakeDescriptor();
    if (wakes >= 0) set.push_back(pollfd{wakes, POLLIN, 0});
    const size_t lines = wakes >= 0 ? set.size() - 1 : set.size();
    int ready = -1;  // one that came since the last sleep: no sleep now
    lastHostWait.timeoutMicros = limit ? std::max<int64_t>(timeoutMicros, 0) : kNever;
    const bool signalled = host::signals::wakeCount() != wakesSeen_;
    if (!signalled) ready = ::ppoll(set.data(), nfds_t(set.size()), limit, nullptr);
    if (signalled || ready < 0 || (wakes >= 0 && set.back().revents)) {
        host::signals::drainWakes();
        ready = -1;  // woken by a signal: the pump sees what it did
    }
    lastHostWait.ready = ready;
    // One that comes from here on has its byte in the pipe (or comes during the drain that
    // this count already holds): the next sleep ends at once.
    wakesSeen_ = host::signals::wakeCount();
    // The time ran out with no descriptor ready (no input, no hang-up, no signal): the pump
    // that follows need not ask the host again what this sleep has just seen.
    m.service.wokeQuiet = ready == 0;
    if (ready <= 0) return false;
    bool input = false, any = false;
    for (size_t i = 0; i < lines; ++i) {
        if (set[i].revents & (POLLIN | POLLOUT)) any = true;
        if (set[i].revents & POLLIN) input = true;
    }
    if (!any && limit) {
        // Only hang-ups or errors: they would wake every wait at once; the pump sees them,
        // and the rest of the wait is slept out.
        nanosleep(&timeout, nullptr);
    }
    return input;
}

bool IdleWatch::inputWaiting(const Machine& m) {
    if (m.service.lookDue.load(std::memory_order_relaxed)) return true;
    const auto& pollables = m.service.pollables;
    return std::any_of(pollables.begin(), pollables.end(), [](const HostPollable* p) { return p->inputWaiting(); });
}

int64_t IdleWatch::lookedAtChanges() const {
    int64_t at = changesAt_;
    if (clocks_ & uint8_t(ClockLook::BiosTick)) at = std::min(at, nextBiosTick());
    if (clocks_ & uint8_t(ClockLook::Second)) at = std::min(at, nextSecond());
    if (clocks_ & uint8_t(ClockLook::ProgramTick)) at = std::min(at, nextProgramTick());
    return at;
}

void IdleWatch::sleep(Machine& m, int64_t deadline) {
    deadline = earliest({deadline, lookedAtChanges(), unansweredDeadline(m)});
    looks_ = 0;
    changesAt_ = kNever;
    clocks_ = 0;
    // What the program wrote goes out and stands on the sysop's screen before it sleeps.
    std::vector<HostPollable*> pollables = m.service.pollables;
    for (HostPollable* p : pollables) p->beforeSleep();
    // The devices' own events are kept on the machine's monotonic time, which the wait keeps
    // too: they need no margin.
    int64_t deviceEvent = kNever;
    for (HostPollable* p : pollables) {
        int64_t next = p->nextEventMicros();
        if (next == kAnyTime)  // on the marks of its step, wherever the sleep starts
            next = (timebase::sinceStartMicros() / kAnyTimeStepMicros + 1) * kAnyTimeStepMicros;
        deviceEvent = std::min(deviceEvent, next);
    }

    // Input that waits on the host side with room for it in its device (keys of a burst, a
    // caller's bytes the line has read already), or a look the input watch asked for, is
    // there for the program's next look: no sleep, the pump below moves it in.
    bool input = false;
    if (inputWaiting(m)) {
        m.service.lookDue.store(0, std::memory_order_relaxed);
        input = true;
    } else if (timebase::isVirtual()) {
        // Time jumps to the moment the sleep would end; with nothing due, to the clock's next
        // tick, so that whatever the program waits for on the host keeps its pace.
        int64_t now = timebase::sinceStartMicros();
        deadline = std::min(deadline, deviceEvent);
        int64_t until = deadline == kNever ? nextBiosTick() : std::max(deadline, now);
        timebase::advanceMicros(until - now);
        if (int pacing = m.config.virtualPacing; pacing > 0 && until > now) input = waitOnHost(m, (until - now) / pacing);
    } else {
        int64_t now = timebase::sinceStartMicros();
        int64_t wait = deadline == kNever ? kNever : std::max<int64_t>(deadline - now, 0) + kRealMarginMicros;
        if (deviceEvent != kNever) wait = std::min(wait == kNever ? INT64_MAX : wait, std::max<int64_t>(deviceEvent - now, 0));
        input = waitOnHost(m, wait);
    }
    // Bytes came in: this pump takes them, and the one after finds the burst over, so a few
    // bytes under the UART's trigger level get their character time-out now rather than after
    // the next sleep (a caller's key would wait for its echo).
    // So too for a device whose event has come (a byte the line's rate let through).
    if (input || timebase::sinceStartMicros() >= deviceEvent) m.service.pump();
    m.service.pump();
    m.service.wokeQuiet = false;
    endIfUnanswered(m);
    syncTimer();
    if (m.pic.latched && m.interrupts.interruptFlag && m.interrupts.delivering < 0 && !m.ports.insideAccess())
        m.interrupts.deliverPending();
}

}  // namespace pc
