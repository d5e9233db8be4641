#pragma once
// The machine's clock: real or virtual, where the program's time started, and the day the
// BIOS tick counter counts in. pc/clock.h is its interface.
#include <cstdint>

namespace pc {

class ClockState {
public:
    bool isVirtual = false;
    int64_t virtualNow = 0;      // local wall time, virtual clock
    int64_t virtualElapsed = 0;  // time moved on since the start, virtual clock
    int64_t realStartNs = 0;     // monotonic, real clock
    int64_t timerDay = -1;       // the day the tick counter counts in
    // The zone's offset from UTC, looked up once a second.
    int64_t offsetAt = -1;
    int64_t offset = 0;
    // The kernel's coarse clock when the tick counter last followed the real clock.
    long lastCoarse = -1;
    // The tick counter's low word as the program last read it.
    int lastCountSeen = -1;
};

}  // namespace pc

namespace pc {
// Brings the BIOS tick counter and the midnight flag in step with the clock.
void syncTimer();

// When what a program can read of the clock next moves, in machine time (microseconds since
// the machine started): the BIOS tick counter (and DOS's time of day, which moves with it),
// the whole second of the time of day, and the program clock of pc::clock().
int64_t nextBiosTick();
int64_t nextSecond();
int64_t nextProgramTick();
}  // namespace pc
