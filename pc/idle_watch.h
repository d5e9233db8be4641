#pragma once
// The idle watch: the one place that decides that the program is idle, from what the devices
// and services report (a look that found nothing new, something that moved), and that puts
// it to sleep on the host until the earliest deadline of the machine's timer list.
#include <poll.h>

#include <cstdint>
#include <vector>

#include "pc/service.h"
#include "pc/timers.h"

namespace pc {

class Machine;

class IdleWatch {
public:
    // Looks in a row with nothing moving before the program counts as idle: a waiting loop
    // looks at a few things a pass (the keyboard, the modem status, the clock), so this is a
    // few passes; spinning them costs microseconds, and a program that is working moves
    // something long before.
    static constexpr int kLooksBeforeSleep = 48;

    explicit IdleWatch(TimerList& timers);
    ~IdleWatch() = default;
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // A look that found nothing new; `changesAt` as for pc::idlePoll. True when the program
    // is now idle (the caller goes to the wait point, pc/wait_point.h).
    bool looked(int64_t changesAt) {
        if (changesAt < changesAt_) changesAt_ = changesAt;
        return ++looks_ >= kLooksBeforeSleep;
    }
    bool looked(ClockLook what) {
        clocks_ |= uint8_t(what);
        return ++looks_ >= kLooksBeforeSleep;
    }
    void moved() {
        looks_ = 0;
        changesAt_ = kNever;
        clocks_ = 0;
    }

    // The sleep: until `deadline` (machine time; kNever: none of its own), or the earliest
    // deadline of the timer list, input on a host descriptor, or a signal. For the sleep the
    // watch arms timers of its own: `deadline`, when what the looks saw can next change by
    // itself, the next mark of the sides that do not tell when they have news, the end of
    // a wait that nobody can answer, and on the virtual clock, with nothing else due, its
    // next tick. Then the host is pumped. Only the wait point calls it.
    void sleep(Machine& m, int64_t deadline);

    bool endedUnanswered = false;  // the machine has ended the program for a wait nobody answers

    // The last wait on the host's descriptors: the time-out it was given in real microseconds
    // (kNever: none), and how many descriptors it found ready (0: the time ran out, -1: a
    // signal ended it or it was not made). Tests read the deadline from here, not the clock.
    struct HostWait {
        int64_t timeoutMicros = kNever;
        int ready = -1;
    };
    HostWait lastHostWait;

private:
    // Sleeps on the host for up to `timeoutMicros` of real time (kNever: until something
    // comes); true when input came on a descriptor. Tells each pollable whether the wait
    // found its descriptors quiet.
    bool waitOnHost(Machine& m, int64_t timeoutMicros);
    // Arms or cancels the end of a wait that nobody can answer.
    void watchUnanswered(Machine& m, int64_t now);
    void endIfUnanswered(Machine& m);

    // Whether input waits that the program could see at once, so that there is no sleep.
    static bool inputWaiting(const Machine& m);
    // When what the looks since the last movement saw can next change by itself.
    int64_t lookedAtChanges() const;

    int looks_ = 0;
    int64_t changesAt_ = kNever;
    uint8_t clocks_ = 0;  // ClockLook bits
    Timer ownDeadline_;  // the wait's own deadline
    Timer lookedAt_;     // what the looks saw can change by itself (the next BIOS tick, say)
    Timer untoldMark_;   // the next mark of the sides that do not tell when they have news
    Timer unanswered_;   // the end of a wait that nobody can answer, from the first such sleep
    Timer virtualTick_;  // on the virtual clock, the next tick when nothing else is due
    unsigned wakesSeen_ = 0;  // the hang-up and interrupt signals that ended a sleep
    // The host wait's lists, kept from sleep to sleep.
    std::vector<int> fds_;
    std::vector<pollfd> set_;
    std::vector<size_t> readsEnd_;  // each pollable's read descriptors end here in set_
    std::vector<HostPollable*> sleepers_;
};

}  // namespace pc
