#pragma once
// The machine's side of interrupts: the routines behind the vector table's entries (BIOS,
// DOS and resident drivers in C++, the program's own handlers), the CPU's interrupt flag, and
// the hardware interrupt being delivered.
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "pc/interrupts.h"

namespace pc {

class InterruptTable {
public:
    using PlainRoutine = void (*)(REGS&);

    // What a vector pointed to when it was last called: an int86 to an unchanged vector finds
    // its routine without a search, and a routine that is a plain function is called as one.
    // No routine at all is an entry without one (a bare IRET).
    struct Resolved {
        uint32_t linear = UINT32_MAX;
        ServiceRoutine* routine = nullptr;
        PlainRoutine plain = nullptr;
    };

    std::unordered_map<uint32_t, ServiceRoutine> routines;  // by linear entry address
    std::array<Resolved, 256> resolved{};  // by vector; emptied whenever a routine is added
    std::map<InterruptHandler, FarPtr> programEntries;
    uint32_t nextResidentOff = layout::kResidentFirstOff;
    uint32_t nextProgramOff = 0;
    bool interruptFlag = true;
    int delivering = -1;  // the IRQ whose handler runs now, or -1

    // Points every vector at the BIOS's bare IRET, and the hardware lines at routines that
    // end the interrupt at the controllers, as a BIOS's default handlers do.
    void install();
    // Delivers pending hardware interrupts while the interrupt flag is set.
    void deliverPending();
    // The program ends from inside a handler (or wherever): the controller is told that the
    // interrupt in service has ended, since its handler never sends the end of interrupt,
    // and the flag is set, as DOS's exit runs with interrupts enabled.
    void abandonDelivery();
};

}  // namespace pc
