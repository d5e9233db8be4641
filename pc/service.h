#pragma once
// Service points and idle handling: where the machine moves bytes from the host into its
// devices, delivers hardware interrupts, and lets a program that only polls sleep.
//
// Devices and services say what the program looked at (idlePoll: a look that found nothing
// new, and when what it looked at could next change by itself) and whether anything moved
// (noteActivity: a byte or key through a queue, a tick, a changed status). The idle watch
// alone decides from that that the program is idle, and then sleeps until the earliest
// moment at which the program could see something change: input on a host descriptor, the
// earliest deadline of the machine's timer list (pc/timers.h: the time its looks named, such
// as the next BIOS clock tick, a device's deadline such as a UART's character time-out, the
// end of a wait the program asked for), a signal. Whatever the caller, the wait point
// (pc/wait_point.h) decides what may happen where the program stands.
#include <cstdint>
#include <vector>

#include "host/pollable.h"

namespace pc {

using host::kNever;
using host::kUntoldStepMicros;
// Something on the host side with descriptors to watch (the sysop's terminal, a caller's
// line), or a device with deadlines of its own in machine time (a UART): host/pollable.h.
using HostPollable = host::Pollable;

void addPollable(HostPollable* p);
void removePollable(HostPollable* p);

// Called at every port access, BIOS or DOS call, enable(), delay and clock read. Cheap:
// host descriptors are looked at only every so often.
void servicePoint();

// A look that found nothing new (keyboard status, line status, modem status, a clock read);
// `changesAt`: the machine time at which what was looked at could next change by itself
// (the next tick of a clock), kNever when only an event can change it. After enough of these
// in a row with nothing moving, the program is idle and sleeps. A device may call it from its
// register handler: the sleep then comes once the port access has returned (pc/wait_point.h).
void idlePoll(int64_t changesAt = kNever);
// A look at the clock that found it where it was: it moves next at the next tick of the BIOS
// clock (the tick counter, DOS's time of day), at the next whole second (time()), or at the
// program clock's next tick (clock()). Worked out only if the program goes to sleep, so that a
// program that reads the clock for every byte it sends pays no clock read for it.
enum class ClockLook : uint8_t { BiosTick = 1, Second = 2, ProgramTick = 4 };
void idlePoll(ClockLook what);
// Something moved: the program is not idle.
void noteActivity();

// A wait the program asked for: sleeps until `ms` milliseconds have passed or something
// happened before (input, a deadline of the timer list), then pumps the host. The virtual
// clock jumps to the moment the sleep ends. When, during waits, no pollable can answer for a continuous
// stretch (MachineConfig::unansweredLimitMs of clock time), the program ends (endProgram(0)).
void idleWait(int ms);
// The program can do nothing until something changes (a key it waits for, a released time
// slice, HLT): sleeps until input or the earliest deadline, as above.
void idleWait();
// The program is about to block outside the machine (a child program): what it wrote goes out
// to the caller and stands on the sysop's screen first.
void settleHost();
// The machine has ended the program because nobody could answer.
bool endedUnanswered();

// Pumps all host pollables now, regardless of the rate limit.
void pumpHost();

// Something waits to be taken in: input has come to a host connection, or a device has room
// for what its connection holds. The next service point outside a register access pumps the
// host, so that it is there for the program's next look at the port, without a system call
// at every look.
void requestLook();

// SIGHUP or SIGTERM arrived (the boards' hang-up signals): callers' lines drop carrier.
bool hangupRequested();

}  // namespace pc
