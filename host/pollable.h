#pragma once
// What a back-end on the host shows the machine it is plugged into: the descriptors it waits
// on, when its next event of its own falls (in the machine's time), whether it holds input
// that the machine could take at once, its pump, and whether a person can still answer on it.
// The machine's service loop pumps every pollable and sleeps on their descriptors.
#include <cstdint>
#include <limits>
#include <vector>

namespace host {

// Machine time (microseconds since the machine started) of nothing to come.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A side that may act at any moment of machine time without saying when (a test's scripted
// caller or keyboard): it is looked at on every mark of kAnyTimeStepMicros while the program
// sleeps, so that it keeps its pace on the virtual clock as real input would.
constexpr int64_t kAnyTime = -1;
constexpr int64_t kAnyTimeStepMicros = 5'000;

class Pollable {
public:
    virtual ~Pollable() = default;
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

}  // namespace host
