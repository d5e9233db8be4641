#pragma once
// The machine's sleep on the host: one ppoll on the descriptors it watches, which a hang-up or
// interrupt signal also ends, whenever it comes. The machine decides when and how long.
#include <poll.h>
#include <signal.h>

#include <cstdint>
#include <span>

namespace host {

// Waits until a descriptor of `set` is ready (its revents are set), `timeoutMicros` of real
// time have passed (kNever: no limit), or a signal of `wake` comes. Those signals are blocked
// from the look at their count until the wait lets them through, so that one that comes just
// before the wait still ends it: `seen` is the count the caller has seen so far
// (signals::wakeCount()), and is brought up to date. Returns the number of descriptors ready,
// 0 when the time ran out, -1 when a signal ended the wait or had come since `seen`.
// The calling thread takes the signals: every other thread blocks them.
int waitOnDescriptors(std::span<pollfd> set, int64_t timeoutMicros, const sigset_t& wake, unsigned& seen);

// Sleeps for `micros` of real time, descriptors or not.
void sleepMicros(int64_t micros);

}  // namespace host
