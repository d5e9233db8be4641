#pragma once
// The service loop: what runs at every service point (a port access, a BIOS or DOS call,
// enable(), a delay or a clock read). It moves what has arrived from the host into the
// devices, writes out what is due, and delivers pending hardware interrupts. A service point
// costs a few comparisons: the host is pumped when input has come (a look is due), or when
// the clock says that the pump interval has passed, looked at once in kPointsPerClockLook.
#include <atomic>
#include <cstdint>
#include <vector>

#include "pc/service.h"

namespace pc {

class Machine;

class ServiceLoop {
public:
    static constexpr int kPointsPerClockLook = 4096;

    // The service point's fast path (defined with the machine, pc/core.h).
    inline void point(Machine& m);
    // After a port access: the sleep a register handler deferred, then the service point.
    inline void afterAccess(Machine& m);

    // Pumps every host pollable now (once at a time: a pump that reaches a service point
    // does not pump again).
    void pump();
    // Whether the pump interval has passed since the last pump.
    bool pumpDue() const;

    std::vector<HostPollable*> pollables;
    // Set by the input watch, from its own thread: a relaxed atomic, a plain load.
    std::atomic<int> lookDue{0};
    bool idleDeferred = false;  // a register handler found the program idle: sleep once it returns
    // True during the pump right after a sleep whose host wait found no descriptor ready.
    bool wokeQuiet = false;

private:
    // The rare part of a service point: a look that is due, or the clock's turn.
    void slowPoint(Machine& m);

    int pointsLeft_ = kPointsPerClockLook;
    int64_t lastPumpNs_ = 0;
    int64_t lastPumpVirtual_ = 0;
    bool pumping_ = false;
    std::vector<HostPollable*> pumped_;  // the list a pump walks, kept to allocate nothing
};

}  // namespace pc
