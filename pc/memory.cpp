// The real-mode address space. One more segment lies beyond 1 MiB so that a far pointer
// made anywhere can run its whole segment, as with the address line A20 enabled.
#include "pc/memory.h"

#include <time.h>

#include <cstring>

#include "pc/clock.h"
#include "pc/core.h"
#include "pc/service.h"

namespace pc {
namespace {

constexpr uint32_t kAddressable = kMemorySize + 0x10000;
uint8_t g_memory[kAddressable];

inline uint32_t linearOf(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

// The tick counter and the midnight flag, 0000:046C..0000:0470.
constexpr uint32_t kTimerFirst = (uint32_t(bda::kSeg) << 4) + bda::kTimerTicks;
constexpr uint32_t kTimerLast = (uint32_t(bda::kSeg) << 4) + bda::kTimerMidnight;

// A read of the tick counter is a clock read: it sees the current count, and a program that
// only watches it for a change is idling.
inline void onRead(uint32_t linear, uint32_t size) {
    if (linear + size - 1 >= kTimerFirst && linear <= kTimerLast) {
        // On the real clock the count follows the clock when the kernel's coarse clock has
        // moved (every millisecond or few; a tick lasts 55 ms): a program that watches it for
        // each byte it sends paid a precise clock read a byte.
        static long lastCoarse = -1;
        timespec coarse;
        clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
        if (timebase::isVirtual() || coarse.tv_nsec != lastCoarse) {
            lastCoarse = coarse.tv_nsec;
            core::syncTimer();
        }
        idlePoll();
    }
}

}  // namespace

uint8_t* const core::memoryBase = g_memory;

uint8_t* MK_FP(uint16_t seg, uint16_t off) { return g_memory + linearOf(seg, off); }

uint8_t peekb(uint16_t seg, uint16_t off) {
    uint32_t a = linearOf(seg, off);
    onRead(a, 1);
    return g_memory[a];
}

uint16_t peek(uint16_t seg, uint16_t off) {
    uint32_t a = linearOf(seg, off);
    onRead(a, 2);
    return uint16_t(g_memory[a] | (g_memory[a + 1] << 8));
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) { g_memory[linearOf(seg, off)] = value; }

void poke(uint16_t seg, uint16_t off, uint16_t value) {
    uint32_t a = linearOf(seg, off);
    g_memory[a] = uint8_t(value);
    g_memory[a + 1] = uint8_t(value >> 8);
}

void core::resetMemory() { std::memset(g_memory, 0, sizeof g_memory); }

}  // namespace pc
