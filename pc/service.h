#pragma once
// Service points and idle handling: where the machine moves bytes from the host into its
// devices, delivers hardware interrupts, and lets a program that only polls sleep.
#include <vector>

namespace pc {

// Something on the host side with descriptors to watch: the sysop's terminal, a caller's line.
class HostPollable {
public:
    virtual ~HostPollable() = default;
    // Descriptors to wait on while idle (readable). May be empty. Leave out a descriptor
    // that has reached its end of file or hang-up: it would end every idle wait at once.
    virtual void pollDescriptors(std::vector<int>& fds) const = 0;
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

// A poll that found nothing new (keyboard status, line status, modem status, a clock read).
// After enough of these in a row the machine waits a few milliseconds on the host
// descriptors (real clock) or moves virtual time on (virtual clock). A device may call it
// from its register handler: it then takes effect once the port access has returned.
void idlePoll();
// Something new happened: resets the idle count.
void noteActivity();

// Waits up to `ms` milliseconds for host input (or advances virtual time by `ms`), then
// pumps the host. When, during idle waits, no pollable can answer for a continuous stretch
// (MachineConfig::unansweredLimitMs of clock time), the program ends with pc::exit(0).
void idleWait(int ms);
// The machine has ended the program because nobody could answer.
bool endedUnanswered();

// Pumps all host pollables now, regardless of the rate limit.
void pumpHost();

// Something waits to be taken in: input has come to a host connection (safe to call from
// another thread), or a device has room for what its connection holds. The next service
// point outside a register access pumps the host, so that it is there for the program's
// next look at the port, without a system call at every look.
void requestLook();

// SIGHUP or SIGTERM arrived (the boards' hang-up signals): callers' lines drop carrier.
bool hangupRequested();

}  // namespace pc
