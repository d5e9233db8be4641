#pragma once
// The video BIOS's cursor position calls (int 10h, AH 02h and 03h), which the program makes
// for every character it shows, answered inline at int86 as videoService answers them, while
// the vector leads to the BIOS and the screen is set up; every other call goes the usual way.
#include "pc/bios.h"
#include "pc/core.h"
#include "pc/video_bios.h"

namespace pc {

// AH 02h sets the page's cursor, AH 03h reads it and the cursor's shape.
[[gnu::always_inline]] inline void cursorCall(Machine& m, REGS& r) {
    const uint16_t cursorAt = uint16_t(bda::kCursorPos + 2 * (r.bh() & 7));
    if (r.ah() == 0x03) {  // reads only: no progress for the idle watch
        r.dx = m.memory.bdaWord(cursorAt);
        r.cx = m.memory.bdaWord(bda::kCursorShape);
    } else {
        m.idle.moved();
        m.memory.setBdaWord(cursorAt, r.dx);
    }
}

[[gnu::always_inline]] inline bool answerCursorInline(Machine& m, REGS& r) {
    const uint8_t function = r.ah();
    if ((function != 0x02 && function != 0x03) || !m.video || !m.video->setUp) return false;
    const uint8_t* vector = m.memory.bytes + 0x10 * 4;
    const uint32_t linear = (uint32_t(vector[2] | (vector[3] << 8)) << 4) + uint32_t(vector[0] | (vector[1] << 8));
    if (linear != m.video->entry) return false;
    cursorCall(m, r);
    return true;
}

}  // namespace pc
