// The local ANSI emulator fed any byte stream, as the door's output reaches it. The first
// input byte sets the scene: bit 0 the status bar on, bit 1 the cursor starting at the
// bottom right of the door's area. The rest is the stream.
//
// After each byte: the cursor is on the screen (rows 1-25, columns 1-80), and rows 24 and 25
// hold only what the status bar draws (with the bar off: blank grey). After the stream:
// nothing outside the 4000-byte text page has changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "door/lowlevel.h"
#include "door/tdoor/internal.h"
#include "door/video.h"
#include "fuzz/support/door_screen.h"
#include "fuzz/support/fuzz_support.h"
#include "pc/bios.h"
#include "pc/memory.h"
#include "crt/runtime.h"

namespace {

constexpr uint32_t kPage = 0xB8000;      // B800:0000
constexpr uint32_t kPageEnd = kPage + 4000;
constexpr uint32_t kGuardLow = 0xB0000;  // the monochrome adapter's segment below it
constexpr uint32_t kGuardHigh = 0xC0000; // the rest of the colour adapter's 32 KiB above it
constexpr size_t kBarOffset = 23 * 160;  // rows 24 and 25
constexpr size_t kBarBytes = 2 * 160;

const uint8_t* Linear(uint32_t address) { return pc::MK_FP(uint16_t(address >> 4), uint16_t(address & 15)); }

std::vector<uint8_t> Guard() {
    std::vector<uint8_t> g(Linear(kGuardLow), Linear(kGuardLow) + (kPage - kGuardLow));
    g.insert(g.end(), Linear(kPageEnd), Linear(kPageEnd) + (kGuardHigh - kPageEnd));
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bar = data[0] & 1;
    fuzz::ResetDoorScreen(bar);
    static const std::vector<uint8_t> guard = Guard();
    if (data[0] & 2) UICursorMove(23, 80);

    uint8_t barImage[kBarBytes];
    const uint8_t* page = Linear(kPage);
    std::memcpy(barImage, page + kBarOffset, kBarBytes);

    const int code = crt::runUntilExit([&] {
        for (size_t i = 1; i < size; ++i) {
            EmulateANSI(data[i]);
            // The BIOS's own record of the cursor (0-based), read without a video call.
            const int row = pc::video::cursorRow() + 1, col = pc::video::cursorColumn() + 1;
            FUZZ_CHECK_MSG(row >= 1 && row <= 25 && col >= 1 && col <= 80,
                           "cursor " + std::to_string(row) + "," + std::to_string(col) +
                               " after byte " + std::to_string(i));
            FUZZ_CHECK_MSG(std::memcmp(page + kBarOffset, barImage, kBarBytes) == 0,
                           "status rows changed after byte " + std::to_string(i));
        }
    });
    FUZZ_CHECK(code == crt::kReturnedNormally);
    FUZZ_CHECK(ansistate >= 0 && ansistate < int16_t(sizeof buffer));
    FUZZ_CHECK(UIFore >= 0 && UIFore <= 15 && UIBack >= 0 && UIBack <= 15);
    FUZZ_CHECK(Guard() == guard);
    return 0;
}
