#pragma once
// The machine's timer list: every deadline the machine keeps, in machine time (microseconds
// since the machine started, virtual under test). An owner takes a timer when it is made and
// arms it with a deadline, re-arms or cancels it as its state changes, and finds it due at its
// next pump (or, for the idle watch's own, when its sleep ends). Arming is a store into the
// owner's slot: nothing is allocated once the owner exists.
//
// The idle sleep waits until the earliest deadline that ends a sleep. Some deadlines matter
// only while the program runs: the caller's output and the sysop's screen, which go out and
// are drawn before every sleep anyway, are due a few milliseconds after they started to wait.
// They are kept here too, and come due at the pumps, but they never end a sleep.
//
// An owner re-arms or cancels a due deadline when it acts on it: one left armed would end
// every sleep at once.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "host/pollable.h"

namespace pc {

using host::kNever;

enum class TimerKind : uint8_t {
    EndsSleep,     // the sleep lasts no longer than this deadline (a device's, in machine time)
    // A moment the program watches its clocks for (the end of its own wait, the next tick):
    // the sleep on the real clock lasts a little longer, so that the program finds there what
    // it was waiting to see (the tick counter follows the wall clock, not machine time).
    EndsSleepLate,
    WhileRunning,  // due at the pumps while the program runs; the sleep does not wait for it
};

class TimerList {
public:
    TimerList() = default;
    TimerList(const TimerList&) = delete;
    TimerList& operator=(const TimerList&) = delete;

    // The earliest deadline armed that ends a sleep; kNever when none is.
    int64_t earliest() const;
    // The earliest deadline armed of this kind; kNever when none is.
    int64_t earliest(TimerKind kind) const;
    // The earliest deadline armed under `what` (whatever its kind), kNever when none is: what
    // tests and the log ask about.
    int64_t earliestOf(std::string_view what) const;

private:
    friend class Timer;
    struct Slot {
        int64_t at = kNever;
        const char* what = nullptr;  // null: the slot is free
        TimerKind kind = TimerKind::EndsSleep;
    };
    int take(const char* what, TimerKind kind);
    void release(int slot) { slots_[size_t(slot)] = Slot{}; }

    std::vector<Slot> slots_;
};

// One deadline of an owner's: a slot of the list, for as long as the owner lives. `what`
// names it (a string that lives as long as the program: a literal).
class Timer {
public:
    Timer(TimerList& list, const char* what, TimerKind kind = TimerKind::EndsSleep)
        : list_(list), slot_(list.take(what, kind)) {}
    ~Timer() { list_.release(slot_); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Replaces the deadline it was armed for (kNever: cancels it).
    void arm(int64_t at) { list_.slots_[size_t(slot_)].at = at; }
    // Keeps the earlier of the deadline it has and `at`.
    void armEarlier(int64_t at) {
        if (at < this->at()) arm(at);
    }
    void cancel() { arm(kNever); }
    int64_t at() const { return list_.slots_[size_t(slot_)].at; }
    bool armed() const { return at() != kNever; }
    // Armed, and `now` has reached it.
    bool due(int64_t now) const { return at() <= now; }

private:
    TimerList& list_;
    int slot_;
};

// A deadline for a back-end of the host (a line, the sysop's terminal), which sees the timer
// list only through host::Deadline.
std::unique_ptr<host::Deadline> hostDeadline(TimerList& list, const char* what, host::DeadlineKind kind);

}  // namespace pc
