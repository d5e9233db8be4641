// The wait on the host's descriptors: ppoll with the wake signals let through only inside it.
#include "host/descriptor_wait.h"

#include <pthread.h>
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

int waitOnDescriptors(std::span<pollfd> set, int64_t timeoutMicros, const sigset_t& wake, unsigned& seen) {
    timespec timeout{};
    timespec* limit = nullptr;
    if (timeoutMicros != kNever) {
        timeout = fromMicros(timeoutMicros);
        limit = &timeout;
    }
    sigset_t open;
    pthread_sigmask(SIG_BLOCK, &wake, &open);
    int ready = -1;  // one that came since the last wait: no wait now
    if (signals::wakeCount() == seen) ready = ::ppoll(set.data(), nfds_t(set.size()), limit, &open);
    seen = signals::wakeCount();  // still blocked: one that comes later ends the next wait
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
    return ready;
}

void sleepMicros(int64_t micros) {
    timespec pause = fromMicros(micros);
    nanosleep(&pause, nullptr);
}

}  // namespace host
