#pragma once
// Instruction sequences of the processor that a program runs for their effect on the host.
#include "pc/interrupts.h"

namespace pc::cpu {

// HLT followed by the bytes 35h CAh (XOR AX,CA35h), run with DX = 0, AX = 1 and interrupts
// enabled: an OS/2 2.1 DOS session takes it as its idle call and releases the time slice
// (registers unchanged). Elsewhere HLT waits for the next interrupt (a short idle wait) and
// the XOR is executed.
void hltIdle(REGS& regs);

}  // namespace pc::cpu
