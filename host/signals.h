#pragma once
// The signals the process takes, and what they leave for the machine to see. Signals come to
// the process, not to a machine, and their handlers can reach only static storage: the few
// flags here are the one state of the PC layer that lives outside the Machine.
#include <signal.h>

namespace host::signals {

// Set by the hang-up signals' handler. Read inline: a UART's status reads look at it.
extern volatile sig_atomic_t hangupFlag;

// SIGHUP and SIGTERM (the boards' hang-up signals) set the hang-up flag; SIGPIPE never kills
// the door. Installed at every boot, which clears the flag (and the interrupt flag below).
void installHangup();
inline bool hangupRequested() { return hangupFlag != 0; }

// While the program runs (pc::runProgram): SIGINT, SIGQUIT and SIGXCPU count as a hang-up
// signal and are noted (see interruptRequested); SIGXFSZ is ignored; a fatal signal removes
// the held files before the program dies of it. Restored when the program has ended.
// `onFatal` runs first in the handler of a fatal signal: what must not outlive a crash goes
// (async-signal-safe code only).
void installProgramSignals(void (*onFatal)());
void restoreProgramSignals();
bool interruptRequested();

// Counts SIGWINCH (the sysop's terminal changed its size) in front of the handler that is
// there now (the curses library's), which still runs; the count only ever grows.
void countWindowChanges();
unsigned windowChanges();

// The hang-up and interrupt signals, which end an idle sleep. The count grows with each of
// them; each also writes a byte to a pipe whose read end the sleep waits on with its lines,
// so that one that comes between the sleep's last look at the count and its wait still ends
// it at once. wakeDescriptor() is that read end (made at its first call; -1 if no pipe could
// be had); drainWakes() empties it.
unsigned wakeCount();
int wakeDescriptor();
void drainWakes();

}  // namespace host::signals
