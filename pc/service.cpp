// The service loop and the free functions of pc/service.h, on the current machine.
#include "pc/service.h"

#include <time.h>

#include <algorithm>

#include "pc/clock.h"
#include "pc/core.h"
#include "host/signals.h"

namespace pc {
namespace {

constexpr int64_t kPumpIntervalNs = 1'000'000;

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

void ServiceLoop::slowPoint(Machine& m) {
    // Not while a device's register handler runs: the pump would feed that same device.
    if (m.ports.insideAccess()) {
        if (pointsLeft_ <= 0) pointsLeft_ = 1;
        return;
    }
    // Not inside an interrupt handler either (the flag is clear there): a caller whose bytes
    // never stop would keep the receive service filling its ring for ever.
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
    if (timebase::isVirtual() && timebase::nowMicros() != lastPumpVirtual_) return true;
    return monotonicNs() - lastPumpNs_ >= kPumpIntervalNs;
}

void ServiceLoop::pump() {
    if (pumping_) return;  // a pollable's pump that reaches a service point
    pumping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{pumping_};
    lastPumpNs_ = monotonicNs();
    lastPumpVirtual_ = timebase::nowMicros();
    std::vector<HostPollable*>& now = pumped_;
    now = pollables;  // a pump may add or remove pollables
    for (HostPollable* p : now)
        if (std::find(pollables.begin(), pollables.end(), p) != pollables.end()) p->pump();
}

void addPollable(HostPollable* p) {
    auto& list = machine().service.pollables;
    if (p && std::find(list.begin(), list.end(), p) == list.end()) list.push_back(p);
}

void removePollable(HostPollable* p) { std::erase(machine().service.pollables, p); }

void servicePoint() {
    Machine& m = machine();
    m.service.point(m);
}

bool wokeQuiet() { return machine().service.wokeQuiet; }

void sleepIdle(Machine& m) {
    if (m.ports.insideAccess())
        m.service.idleDeferred = true;
    else
        m.idle.sleep(m, kNever);
}

void idlePoll(int64_t changesAt) {
    Machine& m = machine();
    if (m.idle.looked(changesAt)) sleepIdle(m);
}

void idlePoll(ClockLook what) {
    Machine& m = machine();
    if (m.idle.looked(what)) sleepIdle(m);
}

void noteActivity() { machine().idle.moved(); }

void idleWait(int ms) {
    Machine& m = machine();
    m.idle.sleep(m, timebase::sinceStartMicros() + int64_t(std::max(ms, 0)) * 1000);
}

void idleWait() {
    Machine& m = machine();
    m.idle.sleep(m, kNever);
}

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
