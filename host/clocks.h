#pragma once
// The host's clocks, read here and nowhere else: the machine's time base (pc/clock.cpp) is
// built on them, and everything else asks the machine for its time.
#include <cstdint>

namespace host::clocks {

// The monotonic clock, in nanoseconds: the machine's real time.
int64_t monotonicNanos();
// A stamp of the kernel's coarse monotonic clock, which moves every millisecond or few and
// costs next to nothing to read: whether time may have moved, without a precise read.
long coarseStamp();
// The wall clock (UTC): whole seconds since 1970 and the microseconds into the second.
void wallClock(int64_t& seconds, int64_t& micros);
// How far the host's local time is ahead of UTC at `utcSeconds` (seconds since 1970).
int64_t localOffsetSeconds(int64_t utcSeconds);

}  // namespace host::clocks
