#pragma once
// The machine's sleep on the host: one ppoll on the descriptors it watches, which a hang-up or
// interrupt signal also ends, whenever it comes. The machine decides when and how long.
#include <poll.h>

#include <cstdint>
#include <vector>

namespace host {

// Waits until a descriptor of `set` is ready (its revents are set), `timeoutMicros` of real
// time have passed (kNever: no limit), or a hang-up or interrupt signal comes. Those signals
// write to a wake pipe (host/signals.h), which the wait watches with `set` (and takes off it
// again): one that comes just before the wait still ends it at once. `seen` is the count of
// them the caller has seen so far (signals::wakeCount()); one more means no wait at all. It is
// brought up to date, and the pipe is emptied. Returns the number of descriptors ready, 0 when
// the time ran out, -1 when a signal ended the wait or had come since `seen`.
int waitOnDescriptors(std::vector<pollfd>& set, int64_t timeoutMicros, unsigned& seen);

// Sleeps for `micros` of real time, descriptors or not.
void sleepMicros(int64_t micros);

}  // namespace host
