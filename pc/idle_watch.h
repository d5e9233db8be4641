#pragma once
// The idle watch: the one place that decides that the program is idle, from what the devices
// and services report (a look that found nothing new, something that moved), and that puts
// it to sleep on the host until something can change.
#include <cstdint>

namespace pc {

class Machine;

class IdleWatch {
public:
    static constexpr int kPollsBeforeWait = 50;  // empty polls in a row before the program sleeps

    // A poll that found nothing new; after enough in a row the program sleeps.
    void poll(Machine& m);
    // Something moved: the polls start again.
    void moved() { polls_ = 0; }
    // Sleeps up to `ms` on the host's descriptors (real clock), or moves virtual time on;
    // then pumps the host and delivers what came.
    void wait(Machine& m, int ms);

    bool endedUnanswered = false;  // the machine has ended the program for a wait nobody answers

private:
    bool waitOnDescriptors(Machine& m, int64_t micros);
    void checkSomeoneCanAnswer(Machine& m);

    int polls_ = 0;
    int64_t unansweredSince_ = -1;  // sinceStartMicros of the first wait nobody could answer
};

}  // namespace pc
