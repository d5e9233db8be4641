// The host's clocks: clock_gettime, and the zone's offset from the C library.
#include "host/clocks.h"

#include <time.h>

namespace host::clocks {

// Each clock is one C library call whose result is turned into plain integers, with no state kept
// between calls.
int64_t monotonicNanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long coarseStamp() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // Only the part within the second, so it falls back at each new second: compare stamps for
    // change, not order.
    return ts.tv_nsec;
}

void wallClock(int64_t& seconds, int64_t& micros) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = int64_t(ts.tv_sec);
    micros = ts.tv_nsec / 1000;
}

int64_t localOffsetSeconds(int64_t utcSeconds) {
    const time_t utc = time_t(utcSeconds);
    tm local{};
    if (!localtime_r(&utc, &local)) return 0;
    return int64_t(local.tm_gmtoff);
}

}  // namespace host::clocks
