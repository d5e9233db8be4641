// The service loop and the free functions of pc/service.h, on the current machine.
#include "pc/service.h"

#include <algorithm>

#include "pc/clock.h"
#include "pc/core.h"
#include "host/signals.h"
#include "pc/wait_point.h"

namespace pc {
namespace {

constexpr int64_t kPumpIntervalMicros = 1'000;

}  // namespace

void ServiceLoop::look(Machine& m) {
    // Not inside an interrupt handler (the flag is clear there): a caller whose bytes never
    // stop would keep the receive service filling its ring for ever.
    if (lookDue.load(std::memory_order_relaxed) && !pumping_ && m.interrupts.interruptFlag) {
        lookDue.store(0, std::memory_order_relaxed);
        // The second pump finds the burst over, so that bytes under a UART's trigger level
        // get their character time-out now, as after an idle wait woken by input.
        pump();
        pump();
        return;
    }
    if (pointsLeft_ > 0) return;
    pointsLeft_ = kPointsPerClockLook;
    // The tick counter follows the clock here, once in a while (a tick lasts 55 ms), and at
    // every read of it; a clock read at every service point cost most of the output.
    syncTimer();
    if (pumpDue()) pump();
}

bool ServiceLoop::pumpDue() const {
    if (timebase::isVirtual()) return timebase::nowMicros() != lastPumpVirtual_;
    return timebase::sinceStartMicros() - lastPumpMicros_ >= kPumpIntervalMicros;
}

void ServiceLoop::pump() {
    if (pumping_) return;  // a pollable's pump that reaches a service point
    pumping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{pumping_};
    if (timebase::isVirtual())
        lastPumpVirtual_ = timebase::nowMicros();
    else
        lastPumpMicros_ = timebase::sinceStartMicros();
    std::vector<HostPollable*>& now = pumped_;
    now = pollables;  // a pump may add or remove pollables
    for (HostPollable* p : now)
        if (std::find(pollables.begin(), pollables.end(), p) != pollables.end()) p->pump();
}

void ServiceLoop::add(HostPollable* p) {
    if (!p || std::find(pollables.begin(), pollables.end(), p) != pollables.end()) return;
    pollables.push_back(p);
    if (!p->tellsWhen()) ++untold_;
}

void ServiceLoop::remove(HostPollable* p) {
    if (std::erase(pollables, p) > 0 && !p->tellsWhen()) --untold_;
}

void addPollable(HostPollable* p) { machine().service.add(p); }

void removePollable(HostPollable* p) { machine().service.remove(p); }

void servicePoint() {
    Machine& m = machine();
    m.service.point(m);
}

void idlePoll(int64_t changesAt) {
    Machine& m = machine();
    if (m.idle.looked(changesAt)) waitPoint(m, Wait::Idle);
}

void idlePoll(ClockLook what) {
    Machine& m = machine();
    if (m.idle.looked(what)) waitPoint(m, Wait::Idle);
}

void noteActivity() { machine().idle.moved(); }

void idleWait(int ms) {
    Machine& m = machine();
    waitPoint(m, Wait::Until, timebase::sinceStartMicros() + int64_t(std::max(ms, 0)) * 1000);
}

void idleWait() { waitPoint(machine(), Wait::Until); }

void settleHost() {
    std::vector<HostPollable*> pollables = machine().service.pollables;
    for (HostPollable* p : pollables) p->beforeSleep();
    std::vector<int> ignored;
    for (HostPollable* p : pollables) p->pollDescriptors(ignored);
}

bool endedUnanswered() { return machine().idle.endedUnanswered; }

void pumpHost() { machine().service.pump(); }

bool hangupRequested() { return host::signals::hangupRequested(); }

void requestLook() { machine().service.lookDue.store(1, std::memory_order_relaxed); }

}  // namespace pc
