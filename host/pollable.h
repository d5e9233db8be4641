#pragma once
// What a back-end on the host shows the machine it is plugged into: the descriptors it waits
// on, whether it holds input that the machine could take at once, its pump, and whether a
// person can still answer on it; and what it may ask of the machine: deadlines of its own in
// the machine's timer list. The machine's service loop pumps every pollable and sleeps on
// their descriptors until the earliest deadline.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace host {

// Machine time (microseconds since the machine started) of nothing to come.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A side that does not tell the machine when it has news (a test's scripted caller or
// keyboard, which may act at any moment of machine time) is pumped on every mark of this
// step while the program sleeps, so that it keeps its pace on the virtual clock as real input
// would.
constexpr int64_t kUntoldStepMicros = 5'000;

enum class DeadlineKind : uint8_t {
    EndsSleep,     // the machine's sleep lasts no longer than this deadline
    WhileRunning,  // due at the pumps while the program runs; the sleep does not wait for it
                   // (what the back-end does before every sleep anyway)
};

// A deadline of a back-end's own, kept in the machine's timer list, in machine time. The
// back-end finds it due at a pump and then re-arms or cancels it: one left armed and due
// would end every sleep at once.
class Deadline {
public:
    virtual ~Deadline() = default;
    virtual void arm(int64_t at) = 0;  // replaces the time it was armed for
    virtual void armIn(int64_t micros) = 0;  // for `micros` of machine time from now
    virtual void cancel() = 0;
    virtual bool armed() const = 0;
    // Armed, and the machine's time has reached it.
    virtual bool due() const = 0;
};

// Where a back-end gets its deadlines: the machine it is plugged into. `what` names the
// deadline (a literal).
class DeadlineSource {
public:
    virtual ~DeadlineSource() = default;
    virtual std::unique_ptr<Deadline> deadline(const char* what, DeadlineKind kind = DeadlineKind::EndsSleep) = 0;
};

class Pollable {
public:
    virtual ~Pollable() = default;
    // Descriptors to wait on while idle (readable). May be empty. Leave out a descriptor
    // that has reached its end of file or hang-up: it would end every idle wait at once.
    virtual void pollDescriptors(std::vector<int>& fds) const = 0;
    // Descriptors that have output waiting for room (writable).
    virtual void writeDescriptors(std::vector<int>& fds) const { (void)fds; }
    // Whether this side tells the machine when it has news: its descriptors, its deadlines,
    // the input it holds. One that does not is pumped on the marks of kUntoldStepMicros.
    virtual bool tellsWhen() const { return false; }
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

    // What the machine's last wait on the host saw of this side, for the pump right after
    // it: the wait watched this side's descriptors and found none of them ready, so there is
    // nothing to read from them yet. False at every other pump.
    bool watchedQuiet() const { return watchedQuiet_; }
    void setWatchedQuiet(bool quiet) { watchedQuiet_ = quiet; }

private:
    bool watchedQuiet_ = false;
};

}  // namespace host
