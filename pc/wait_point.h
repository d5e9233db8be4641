#pragma once
// The wait point: the one entry through which the program gives the host a turn, and the one
// rule of what may happen where the program stands when it does. Every caller comes here: a
// service point's look at the host, a device's register handler or the clock finding the
// program idle, a wait of the program's own (idleWait: a key, a delay, the FOSSIL driver's
// waits for room or a byte, the wait for a caller when DTR is first raised).
//
// What is asked:
//   Look   a look at the host that waits for nothing: the pump, when the input watch asked
//          for a look or the pump's interval has passed (the service loop's slow point);
//   Idle   the looks found the program idle: it sleeps until something it could see changes;
//   Until  the program waits on its own account: until `deadline` (kNever: none) or until
//          something happens (input, a device's deadline, a signal).
//
// What may happen:
//   Inside a register access (a device's handler is running), a look and an idle sleep come
//   once the access has returned: the handler gives its answer first, and the pump would feed
//   the device whose handler is running. A wait of the program's own sleeps at once and pumps
//   the host, since its caller cannot go on without it; the handler has done all its work on
//   its device before it asks (a UART sets DTR last, after its registers, so that the wait
//   for the caller finds the device as the program left it).
//   Inside an interrupt handler (the interrupt flag clear) the input watch's look waits for
//   the flag to be set again (a caller whose bytes never stop would keep the receive service
//   filling its ring for ever); the pump's interval, sleeps and waits go on.
//   Latched interrupts are delivered at the wait point and at every service point, never
//   inside a register access, with the flag clear or while a handler runs.
#include <cstdint>

#include "pc/core.h"

namespace pc {

enum class Wait : uint8_t { Look, Idle, Until };

void waitPoint(Machine& m, Wait what, int64_t deadline = kNever);

// Whether latched interrupts may be delivered now.
inline bool mayDeliver(const Machine& m) {
    return !m.ports.insideAccess() && m.interrupts.interruptFlag && m.interrupts.delivering < 0;
}

// ---- The service point's fast path: a few comparisons.

inline void ServiceLoop::point(Machine& m) {
    if (lookDue.load(std::memory_order_relaxed) | (--pointsLeft_ <= 0)) [[unlikely]]
        waitPoint(m, Wait::Look);
    if (m.pic.latched) [[unlikely]] {
        if (mayDeliver(m)) m.interrupts.deliverPending();
    }
}

inline void ServiceLoop::afterAccess(Machine& m) {
    if (idleDeferred) [[unlikely]] {
        idleDeferred = false;
        waitPoint(m, Wait::Idle);  // deferred again while an outer access runs
    }
    point(m);
}

}  // namespace pc
