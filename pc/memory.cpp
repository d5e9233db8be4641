// The free functions of memory access, on the current machine's address space.
#include "pc/memory.h"

#include "host/clocks.h"
#include "pc/clock.h"
#include "pc/core.h"
#include "pc/service.h"
#include "pc/wait_point.h"

namespace pc {
namespace {

// The tick counter and the midnight flag, 0000:046C..0000:0470.
constexpr uint32_t kTimerFirst = (uint32_t(bda::kSeg) << 4) + bda::kTimerTicks;
constexpr uint32_t kTimerLast = (uint32_t(bda::kSeg) << 4) + bda::kTimerMidnight;

// A read of the tick counter is a clock read: it sees the current count, and a program that
// only watches it for a change is idling.
inline void onRead(uint32_t linear, uint32_t size) {
    if (linear + size - 1 >= kTimerFirst && linear <= kTimerLast) [[unlikely]] {
        // On the real clock the count follows the clock when the kernel's coarse clock has
        // moved (every millisecond or few; a tick lasts 55 ms): a program that watches it for
        // each byte it sends paid a precise clock read a byte.
        Machine& m = machine();
        ClockState& clock = m.clock;
        const long coarse = host::clocks::coarseStamp();
        if (clock.isVirtual || coarse != clock.lastCoarse) {
            clock.lastCoarse = coarse;
            syncTimer();
        }
        // A tick seen is news; the same count again is a look, and the count moves next at
        // the next tick.
        uint16_t count = m.memory.bdaWord(bda::kTimerTicks);
        if (count != clock.lastCountSeen) {
            clock.lastCountSeen = count;
            m.idle.moved();
        } else if (m.idle.looked(ClockLook::BiosTick)) {
            waitPoint(m, Wait::Idle);
        }
    }
}

}  // namespace

uint8_t* MK_FP(uint16_t seg, uint16_t off) { return machine().memory.at(seg, off); }

uint8_t peekb(uint16_t seg, uint16_t off) {
    uint32_t a = Memory::linear(seg, off);
    onRead(a, 1);
    return machine().memory.bytes[a];
}

uint16_t peek(uint16_t seg, uint16_t off) {
    uint32_t a = Memory::linear(seg, off);
    onRead(a, 2);
    const uint8_t* m = machine().memory.bytes;
    return uint16_t(m[a] | (m[a + 1] << 8));
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) { machine().memory.bytes[Memory::linear(seg, off)] = value; }

void poke(uint16_t seg, uint16_t off, uint16_t value) {
    uint32_t a = Memory::linear(seg, off);
    uint8_t* m = machine().memory.bytes;
    m[a] = uint8_t(value);
    m[a + 1] = uint8_t(value >> 8);
}

std::string peekString(uint16_t seg, uint16_t off, size_t room) {
    std::string s;
    for (size_t i = 0; i < room; ++i) {
        uint8_t c = peekb(seg, uint16_t(off + i));
        if (c == 0) break;
        s += char(c);
    }
    return s;
}

void pokeString(uint16_t seg, uint16_t off, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) pokeb(seg, uint16_t(off + i), uint8_t(text[i]));
    pokeb(seg, uint16_t(off + text.size()), 0);
}

}  // namespace pc
