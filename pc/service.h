#pragma once
// Service points and idle handling: where the machine moves bytes from the host into its
// devices, delivers hardware interrupts, and lets a program that only polls sleep.
//
// Devices and services say what the program looked at (idlePoll: a look that found nothing
// new, and when what it looked at could next change by itself) and whether anything moved
// (noteActivity: a byte or key through a queue, a tick, a changed status). The idle watch
// alone decides from that that the program is idle, and then sleeps until the earliest
// moment at which the program could see something change: input on a host descriptor, the
// time its looks named (the next BIOS clock tick, say), a device's next event (a UART's
// character time-out), the end of a wait the program asked for, a signal.
#include <cstdint>
#include <limits>
#include <vector>

namespace pc {

// Machine time (microseconds since the machine started, pc::timebase::sinceStartMicros) of
// nothing to come.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A host side that may act at any moment of machine time without saying when (a test's
// scripted caller or keyboard): it is looked at on every mark of kAnyTimeStepMicros while the
// program sleeps, so that it keeps its pace on the virtual clock as real input would.
constexpr int64_t kAnyTime = -1;
constexpr int64_t kAnyTimeStepMicros = 5'000;

// Something on the host side with descriptors to watch: the sysop's terminal, a caller's line,
// or a device that has events of its own in machine time (a UART).
class HostPollable {
public:
    virtual ~HostPollable() = default;
    // Descriptors to wait on while idle (readable). May be empty. Leave out a descriptor
    // that has reached its end of file or hang-up: it would end every idle wait at once.
    virtual void pollDescriptors(std::vector<int>& fds) const = 0;
    // Descriptors that have output waiting for room (writable).
    virtual void writeDescriptors(std::vector<int>& fds) const { (void)fds; }
    // The machine time of this side's next event that the program could see (a time-out of
    // its own), kNever when only its descriptors bring news, or kAnyTime.
    virtual int64_t nextEventMicros() const { return kAnyTime; }
    // The program is about to sleep: what it wrote goes out, what it drew is shown.
    virtual void beforeSleep() {}
    // Whether this side holds input that its device has room for now (keys beyond the full
    // keyboard buffer, a caller's bytes that the UART's receiver could take): the program
    // could see it at its next look, so the machine does not sleep while it waits, and the
    // next pump moves it in.
    virtual bool inputWaiting() const { return false; }
    // Move what has arrived into the machine (keys into the keyboard buffer, bytes into a
    // UART's FIFO) and write out buffered output that is due.
    virtual void pump() = 0;
    // Whether a person can still answer on this side (a shown sysop terminal with input,
    // a caller on line). The machine ends a wait that nobody can answer.
    virtual bool canAnswer() const = 0;
};

void addPollable(HostPollable* p);
void removePollable(HostPollable* p);

// Called at every port access, BIOS or DOS call, enable(), delay and clock read. Cheap:
// host descriptors are looked at only every so often.
void servicePoint();
// During the pump right after a sleep whose wait on the host found no descriptor ready.
bool wokeQuiet();

// A look that found nothing new (keyboard status, line status, modem status, a clock read);
// `changesAt`: the machine time at which what was looked at could next change by itself
// (the next tick of a clock), kNever when only an event can change it. After enough of these
// in a row with nothing moving, the program is idle and sleeps. A device may call it from its
// register handler: the sleep then comes once the port access has returned.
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
// happened before (input, a device's event), then pumps the host. The virtual clock jumps to
// the moment the sleep ends. When, during waits, no pollable can answer for a continuous
// stretch (MachineConfig::unansweredLimitMs of clock time), the program ends with pc::exit(0).
void idleWait(int ms);
// The program can do nothing until something changes (a key it waits for, a released time
// slice, HLT): sleeps until the next event, as above.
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
