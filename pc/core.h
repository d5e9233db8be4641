#pragma once
// The machine's own wiring between memory, clock, controllers, interrupts and service
// points. Only the PC layer's core uses it; devices and the kit use the public headers.
#include <cstdint>

namespace pc {
struct MachineConfig;
}

namespace pc::core {

// The address space's first byte, for the machine's own fixed places (the vector table,
// the BIOS data area) that need no clock follow-up: constant from before any start-up code.
extern uint8_t* const memoryBase;

// Boot-time resets, each to the state a freshly started PC has.
void resetMemory();
void resetPorts();
void resetPic();
void resetInterrupts();
void resetService();
void resetTimer();

// Whether a device's register handler is running (no delivery then).
bool insidePortAccess();
// An idle poll made by a register handler: taken when the access has returned.
void deferIdlePoll();

// Brings the BIOS tick counter and midnight flag in step with the clock.
void syncTimer();

// The controllers' side of delivery: takes the highest-priority deliverable request
// (IRR -> ISR) and gives its vector and IRQ number; false when nothing can be delivered.
bool picTakeRequest(int& vector, int& irq);
// Cheap test whether any request is latched at all; the flag is the same, for service
// points to test in place.
bool picAnyRequest();
extern bool picRequestLatched;
// Ends the service of `irq` as its EOI would (used when a handler is left by an exit).
void picForceEndOfInterrupt(int irq);

// Delivers pending hardware interrupts while the interrupt flag is set.
void deliverPending();
// Sets the interrupt flag and leaves any delivery state (the program's exit path).
void restoreInterruptState();

void installMultitasker(const MachineConfig& config);
void installHangupSignals();

}  // namespace pc::core
