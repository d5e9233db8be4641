#pragma once
// The machine's real-mode address space: 1 MiB, and one more segment beyond it so that a far
// pointer made anywhere can run its whole segment, as with the address line A20 enabled.
#include <cstdint>
#include <cstdlib>

#include "pc/memory.h"

namespace pc {

class Memory {
public:
    static constexpr uint32_t kAddressable = kMemorySize + 0x10000;

    // Zeroed pages straight from the host: what the program never touches is never resident.
    Memory() : bytes(static_cast<uint8_t*>(std::calloc(kAddressable, 1))) {
        if (!bytes) std::abort();
    }
    ~Memory() { std::free(bytes); }
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    static uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }
    uint8_t* at(uint16_t seg, uint16_t off) const { return bytes + linear(seg, off); }
    // The BIOS data area's own fields, read and written in place (none of them is the tick
    // counter, whose reads go through peek and follow the clock).
    uint8_t* bda(uint16_t off) const { return bytes + (uint32_t(bda::kSeg) << 4) + off; }
    uint16_t bdaWord(uint16_t off) const {
        const uint8_t* p = bda(off);
        return uint16_t(p[0] | (p[1] << 8));
    }
    void setBdaWord(uint16_t off, uint16_t value) const {
        uint8_t* p = bda(off);
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
    }

    uint8_t* const bytes;
};

}  // namespace pc
