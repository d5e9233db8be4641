// The wait on the host's descriptors: ppoll with the signals' wake pipe among them.
#include "host/descriptor_wait.h"

#include <time.h>

#include <algorithm>

#include "host/pollable.h"
#include "host/signals.h"

namespace host {
namespace {

timespec fromMicros(int64_t micros) {
    micros = std::max<int64_t>(micros, 0);
    return timespec{time_t(micros / 1'000'000), long(micros % 1'000'000) * 1000};
}

}  // namespace

int waitOnDescriptors(std::vector<pollfd>& set, int64_t timeoutMicros, unsigned& seen) {
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMicros != kNever) {
        timeout = fromMicros(timeoutMicros);
        limit = &timeout;
    }
    // One that came since the last wait means no wait now; one that comes after this look
    // makes the wake pipe readable; one during the wait interrupts it.
    const int wakes = signals::wakeDescriptor();
    if (wakes >= 0) set.push_back(pollfd{wakes, POLLIN, 0});
    int ready = -1;
    const bool signalled = signals::wakeCount() != seen;
    if (!signalled) ready = ::ppoll(set.data(), nfds_t(set.size()), limit, nullptr);
    const bool woken = wakes >= 0 && set.back().revents;
    if (wakes >= 0) set.pop_back();
    if (signalled || ready < 0 || woken) {
        signals::drainWakes();
        ready = -1;  // woken by a signal: the pump sees what it did
    }
    // One that comes from here on has its byte in the pipe (or comes during the drain that
    // this count already holds): the next wait ends at once.
    seen = signals::wakeCount();
    return ready;
}

void sleepMicros(int64_t micros) {
    timespec pause = fromMicros(micros);
    nanosleep(&pause, nullptr);
}

}  // namespace host
