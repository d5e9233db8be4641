#pragma once
// The real-mode address space: 1 MiB of bytes reached as segment:offset.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;

// A 32-bit far pointer as the PC keeps it: offset in the low word, segment in the high word.
struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    bool operator==(const FarPtr&) const = default;
    bool isNull() const { return seg == 0 && off == 0; }
    uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & (kMemorySize - 1); }
};

// Host pointer to the byte at seg:off. At least 64 KiB can be addressed from it. Reads of the
// BIOS tick counter should go through peek/peekb, which bring it up to date with the clock.
uint8_t* MK_FP(uint16_t seg, uint16_t off);

uint8_t peekb(uint16_t seg, uint16_t off);
uint16_t peek(uint16_t seg, uint16_t off);  // little-endian word
void pokeb(uint16_t seg, uint16_t off, uint8_t value);
void poke(uint16_t seg, uint16_t off, uint16_t value);

// A string of bytes that ends with a zero byte at seg:off, as DOS passes names (at most `room`
// bytes are read), and one put there with its zero byte.
std::string peekString(uint16_t seg, uint16_t off, size_t room);
void pokeString(uint16_t seg, uint16_t off, const std::string& text);

// BIOS data area (segment 0040h) offsets that the machine keeps up to date.
namespace bda {
constexpr uint16_t kSeg = 0x0040;
constexpr uint16_t kComBase = 0x0000;         // 4 words: COM1..COM4 base addresses
constexpr uint16_t kLptBase = 0x0008;         // 3 words: LPT1..LPT3 base addresses
constexpr uint16_t kEquipment = 0x0010;       // word: equipment list
constexpr uint16_t kMemoryKb = 0x0013;        // word: conventional memory in KiB
constexpr uint16_t kKbdHead = 0x001A;         // keyboard buffer head offset
constexpr uint16_t kKbdTail = 0x001C;         // keyboard buffer tail offset
constexpr uint16_t kKbdBuffer = 0x001E;       // 16 key words
constexpr uint16_t kKbdBufferEnd = 0x003E;
constexpr uint16_t kVideoMode = 0x0049;       // byte
constexpr uint16_t kVideoColumns = 0x004A;    // word
constexpr uint16_t kCursorPos = 0x0050;       // 8 words (page 0 first): low byte column, high byte row
constexpr uint16_t kCursorShape = 0x0060;     // word: low byte end line, high byte start line
constexpr uint16_t kActivePage = 0x0062;      // byte
constexpr uint16_t kCrtcBase = 0x0063;        // word: 3D4h colour, 3B4h mono
constexpr uint16_t kModeControl = 0x0065;     // byte: last value written to 3D8h
constexpr uint16_t kTimerTicks = 0x006C;      // dword: ticks since midnight
constexpr uint16_t kTimerMidnight = 0x0070;   // byte: set when the counter passed midnight
constexpr uint16_t kKbdStart = 0x0080;        // word: keyboard buffer start offset
constexpr uint16_t kKbdEnd = 0x0082;          // word: keyboard buffer end offset
// The counter runs at 1193180 / 65536 ticks a second and wraps to 0 at this value.
constexpr uint32_t kTicksPerDay = 0x1800B0;
}  // namespace bda

// Where the machine places the entry points of routines that live in C++.
namespace layout {
constexpr uint16_t kProgramCodeSeg = 0x2000;  // the program's interrupt routines (setvect)
constexpr uint16_t kResidentSeg = 0xF000;     // BIOS, DOS and resident drivers' routines
constexpr uint16_t kResidentFirstOff = 0x1000;
}  // namespace layout

}  // namespace pc
