// A DOS program for the end-to-end tests of the sysop's terminal: it sets up the local screen,
// paints every attribute of one row and the code page 437 glyphs, then shows each key the
// BIOS gives it as its key word, with how many keys came and how many ticks of the BIOS clock
// passed since the first one (the last key's word shown). F10 ends it. The machine comes from the environment (ZQN_CONSOLE,
// ZQN_VIDEO, ZQN_CLOCK...), as for the door.
#include <cstdio>

#include "pc/bios.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "crt/runtime.h"

namespace {

constexpr uint16_t kF10 = 0x4400;
constexpr int kColumns = 80;

uint16_t segment() { return pc::video::textSegment(); }

void put(int row, int column, const char* text, uint8_t attribute = 0x07) {
    for (; *text && column < kColumns; ++text, ++column) {
        const uint16_t at = uint16_t((row * kColumns + column) * 2);
        pc::pokeb(segment(), at, uint8_t(*text));
        pc::pokeb(segment(), uint16_t(at + 1), attribute);
    }
}

void putCell(int row, int column, uint8_t ch, uint8_t attribute) {
    const uint16_t at = uint16_t((row * kColumns + column) * 2);
    pc::pokeb(segment(), at, ch);
    pc::pokeb(segment(), uint16_t(at + 1), attribute);
}

uint32_t ticks() { return uint32_t(pc::peek(0x40, 0x6C)) | (uint32_t(pc::peek(0x40, 0x6E)) << 16); }

int probe(int, char**) {
    pc::REGS r;
    r.ax = 0x0F00;
    pc::int86(0x10, r);  // the local screen is set up with the first call
    for (int row = 0; row < 25; ++row) put(row, 0, "                                                                                ");
    put(0, 0, "tty probe");
    // Row 2: the cells of the attributes the tests look at, 'A' each, one column apart.
    static constexpr uint8_t kAttributes[] = {0x07, 0x70, 0x01, 0x00, 0x0F, 0x87, 0x1E, 0x4F, 0x08};
    for (size_t i = 0; i < sizeof kAttributes; ++i) putCell(2, int(i * 2), 'A', kAttributes[i]);
    // Rows 4 to 7: the 256 glyphs, 64 a row.
    for (int b = 0; b < 256; ++b) putCell(4 + b / 64, b % 64, uint8_t(b), 0x07);
    put(9, 0, "keys=0");
    int count = 0;
    uint32_t first = 0;
    char line[96];
    for (;;) {
        r.ax = 0x0000;
        pc::int86(0x16, r);
        if (r.ax == kF10) break;
        if (count++ == 0) first = ticks();
        std::snprintf(line, sizeof line, "keys=%d ticks=%u last=%04X   ", count, unsigned(ticks() - first), r.ax);
        put(9, 0, line);
    }
    put(9, 0, "ended                                  ");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return crt::runProgram(argc, argv, probe); }
