#pragma once
// The multitasker the machine runs under, for the DOS services that answer its probes.
#include <cstdint>

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc::multitasking {

Multitasker kind();

// int 21h AH=30h: the DOS version as DOS gives it (AL major, AH minor): 5.00, or 20.00 in
// an OS/2 2.0 DOS session and 20.10 under OS/2 2.1.
uint16_t dosVersionAx();

// int 21h AX=2B01h CX=4445h DX=5351h (set date with an impossible date) is DESQview's
// installation check. Under DESQview it answers (AX = its version, AL never FFh) and returns
// true; otherwise it returns false and the call is DOS's own.
bool answerDesqviewProbe(REGS& regs);

// Gives the rest of the time slice back to the multitasker: an idle wait.
void releaseSlice();

}  // namespace pc::multitasking
