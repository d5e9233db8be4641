#pragma once
// The service loop: what runs at every service point (a port access, a BIOS or DOS call,
// enable(), a delay or a clock read). It moves what has arrived from the host into the
// devices, writes out what is due, and delivers pending hardware interrupts. A service point
// costs a few comparisons: the host is pumped when input has come (a look is due), or when
// the clock says that the pump interval has passed, looked at once in kPointsPerClockLook.
// The fast path and what may happen where are in pc/wait_point.h.
#include <atomic>
#include <cstdint>
#include <vector>

#include "pc/service.h"

namespace pc {

class Machine;

class ServiceLoop {
public:
    static constexpr int kPointsPerClockLook = 4096;

    // The service point's fast path (pc/wait_point.h).
    inline void point(Machine& m);
    // After a port access: the sleep a register handler deferred, then the service point.
    inline void afterAccess(Machine& m);

    // The rare part of a service point, where the wait point lets it happen: a look that is
    // due, or the clock's turn.
    void look(Machine& m);
    // A look that came inside a register access: at the next service point instead.
    void lookAfterAccess() {
        if (pointsLeft_ <= 0) pointsLeft_ = 1;
    }

    // Pumps every host pollable now (once at a time: a pump that reaches a service point
    // does not pump again).
    void pump();
    // Whether the pump interval has passed since the last pump.
    bool pumpDue() const;

    void add(HostPollable* p);
    void remove(HostPollable* p);
    // Whether a pollable that does not tell when it has news is plugged in (host/pollable.h).
    bool untoldSides() const { return untold_ > 0; }

    std::vector<HostPollable*> pollables;
    // Set by the input watch, from its own thread: a relaxed atomic, a plain load.
    std::atomic<int> lookDue{0};
    bool idleDeferred = false;  // a register handler found the program idle: sleep once it returns

private:
    int pointsLeft_ = kPointsPerClockLook;
    int64_t lastPumpMicros_ = INT64_MIN / 2;  // machine time
    int64_t lastPumpVirtual_ = 0;  // the virtual clock's time of day
    bool pumping_ = false;
    int untold_ = 0;
    std::vector<HostPollable*> pumped_;  // the list a pump walks, kept to allocate nothing
};

}  // namespace pc
