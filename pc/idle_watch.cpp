// The idle watch's sleep.
#include "pc/idle_watch.h"

#include <algorithm>

#include "host/descriptor_wait.h"
#include "host/signals.h"
#include "pc/clock.h"
#include "pc/clock_state.h"
#include "pc/core.h"
#include "pc/log.h"
#include "pc/program_end.h"

namespace pc {
namespace {

// The real clock wakes a little after the moment asked for, so that the program finds there
// what it was waiting to see (the tick counter follows the wall clock, the sleep the
// monotonic one).
constexpr int64_t kRealMarginMicros = 200;

}  // namespace

IdleWatch::IdleWatch(TimerList& timers)
    : ownDeadline_(timers, "the end of a wait", TimerKind::EndsSleepLate),
      lookedAt_(timers, "what the program looked at changes", TimerKind::EndsSleepLate),
      untoldMark_(timers, "the untold sides' next mark"),
      unanswered_(timers, "the end of a wait nobody can answer", TimerKind::EndsSleepLate),
      virtualTick_(timers, "the virtual clock's next tick", TimerKind::EndsSleepLate) {
    // A new machine has seen every signal that came before it: what they left in the wake
    // pipe goes, or it would end the first sleep.
    host::signals::drainWakes();
    wakesSeen_ = host::signals::wakeCount();
}

void IdleWatch::watchUnanswered(Machine& m, int64_t now) {
    int limitMs = m.config.unansweredLimitMs;
    // After a hang-up signal the board has ended the session: a local one (no line to lose its
    // carrier) ends too, the next time it waits.
    const auto& pollables = m.service.pollables;
    bool someone = !hangupRequested() &&
                   std::any_of(pollables.begin(), pollables.end(), [](const HostPollable* p) { return p->canAnswer(); });
    if (someone || limitMs <= 0)
        unanswered_.cancel();
    else if (!unanswered_.armed())
        unanswered_.arm(now + int64_t(limitMs) * 1000);
}

// A wait that nobody can answer (no sysop terminal, no caller) ends the program as a hang-up
// would, so that a board's node is not held forever.
void IdleWatch::endIfUnanswered(Machine&) {
    if (!unanswered_.due(timebase::sinceStartMicros())) return;
    unanswered_.cancel();  // a following wait (the next exit step) gets its own stretch
    if (!endedUnanswered)
        log::sysop("Nobody can answer: no sysop terminal is shown and no caller is on line; ending.");
    endedUnanswered = true;
    endProgram(0);
}

bool IdleWatch::waitOnHost(Machine& m, int64_t timeoutMicros) {
    const std::vector<HostPollable*>& pollables = m.service.pollables;
    set_.clear();
    readsEnd_.clear();
    for (HostPollable* p : pollables) {
        fds_.clear();
        p->pollDescriptors(fds_);
        for (int fd : fds_)
            if (fd >= 0) set_.push_back(pollfd{fd, POLLIN, 0});
        readsEnd_.push_back(set_.size());
    }
    const size_t reads = set_.size();
    for (HostPollable* p : pollables) {
        fds_.clear();
        p->writeDescriptors(fds_);
        for (int fd : fds_)
            if (fd >= 0) set_.push_back(pollfd{fd, POLLOUT, 0});
    }
    if (timeoutMicros != kNever) timeoutMicros = std::max<int64_t>(timeoutMicros, 0);
    // A hang-up or interrupt signal ends the sleep, whenever it comes. (The input watch's
    // thread blocks every signal, so they all come to this thread.)
    lastHostWait.timeoutMicros = timeoutMicros;
    const int ready = host::waitOnDescriptors(set_, timeoutMicros, wakesSeen_);
    lastHostWait.ready = ready;
    // Each side learns whether the wait watched its descriptors and found them quiet: its
    // pump that follows need not ask the host again what this wait has just seen.
    size_t from = 0;
    for (size_t i = 0; i < pollables.size(); ++i) {
        const size_t to = readsEnd_[i];
        bool quiet = ready >= 0 && to > from;
        for (size_t k = from; quiet && k < to; ++k) quiet = set_[k].revents == 0;
        pollables[i]->setWatchedQuiet(quiet);
        from = to;
    }
    if (ready <= 0) return false;
    bool input = false, any = false;
    for (size_t k = 0; k < set_.size(); ++k) {
        if (set_[k].revents & (POLLIN | POLLOUT)) any = true;
        if (k < reads && (set_[k].revents & POLLIN)) input = true;
    }
    if (!any && timeoutMicros != kNever) {
        // Only hang-ups or errors: they would wake every wait at once; the pump sees them,
        // and the rest of the wait is slept out.
        host::sleepMicros(timeoutMicros);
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
    // The sleep's own timers: whatever ends it, they end with it.
    struct Over {
        IdleWatch& w;
        ~Over() {
            w.ownDeadline_.cancel();
            w.lookedAt_.cancel();
            w.untoldMark_.cancel();
            w.virtualTick_.cancel();
        }
    } over{*this};
    ownDeadline_.arm(deadline);
    lookedAt_.arm(lookedAtChanges());  // worked out only now: a look costs no clock read
    watchUnanswered(m, timebase::sinceStartMicros());
    looks_ = 0;
    changesAt_ = kNever;
    clocks_ = 0;
    // What the program wrote goes out and stands on the sysop's screen before it sleeps.
    sleepers_ = m.service.pollables;
    for (HostPollable* p : sleepers_) p->beforeSleep();
    // The sides that do not tell when they have news are looked at on the marks of their
    // step, wherever the sleep starts.
    if (m.service.untoldSides())
        untoldMark_.arm((timebase::sinceStartMicros() / kUntoldStepMicros + 1) * kUntoldStepMicros);
    // On the virtual clock a sleep with nothing due lasts until the clock's next tick, so that
    // whatever the program waits for on the host keeps its pace.
    if (timebase::isVirtual() && m.timers.earliest() == kNever) virtualTick_.arm(nextBiosTick());
    // The devices' own deadlines are kept on the machine's monotonic time, which the wait
    // keeps too: they need no margin.
    deadline = m.timers.earliest(TimerKind::EndsSleepLate);
    const int64_t deviceEvent = m.timers.earliest(TimerKind::EndsSleep);

    // Input that waits on the host side with room for it in its device (keys of a burst, a
    // caller's bytes the line has read already), or a look the input watch asked for, is
    // there for the program's next look: no sleep, the pump below moves it in.
    bool input = false;
    if (inputWaiting(m)) {
        m.service.lookDue.store(0, std::memory_order_relaxed);
        input = true;
    } else if (timebase::isVirtual()) {
        // Time jumps to the moment the sleep would end.
        int64_t now = timebase::sinceStartMicros();
        int64_t until = std::max(std::min(deadline, deviceEvent), now);
        timebase::advanceMicros(until - now);
        if (int pacing = m.config.virtualPacing; pacing > 0 && until > now) input = waitOnHost(m, (until - now) / pacing);
    } else {
        int64_t now = timebase::sinceStartMicros();
        int64_t wait = deadline == kNever ? kNever : std::max<int64_t>(deadline - now, 0) + kRealMarginMicros;
        if (deviceEvent != kNever) wait = std::min(wait, std::max<int64_t>(deviceEvent - now, 0));
        input = waitOnHost(m, wait);
    }
    // Bytes came in: the first pump takes them, and the one after finds the burst over, so a
    // few bytes under the UART's trigger level get their character time-out now rather than
    // after the next sleep (a caller's key would wait for its echo). So too for a device
    // whose deadline has come (a byte the line's rate let through).
    m.service.pump();
    if (input || timebase::sinceStartMicros() >= deviceEvent) m.service.pump();
    for (HostPollable* p : m.service.pollables) p->setWatchedQuiet(false);
    endIfUnanswered(m);
    syncTimer();
}

}  // namespace pc
