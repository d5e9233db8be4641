// A look at the sysop's terminal by eye, not run by default:
//   pc_tests --gtest_also_run_disabled_tests --gtest_filter='TtyConsoleByEye.*'
// It draws the colours and glyphs and shows the key word of every key until Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/bios.h"
#include "crt/console.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace {

TEST(TtyConsoleByEye, DISABLED_ColoursGlyphsAndKeys) {
    pc::MachineConfig c;
    c.console = pc::ConsoleKind::Tty;
    c.unansweredLimitMs = 0;
    pc::boot(c);
    crt::con::puts("Text before the screen is set up.\n");
    pc::REGS r;
    r.ax = 0x0F00;
    pc::int86(0x10, r);  // the screen is set up now
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            uint16_t at = uint16_t((2 + bg) * 160 + (2 + fg * 3) * 2);
            pc::pokeb(0xB800, at, 'A' + uint8_t(fg));
            pc::pokeb(0xB800, uint16_t(at + 1), uint8_t(bg * 16 + fg));
        }
    pc::pokeb(0xB800, 2 * 160 + 120, 'B');
    pc::pokeb(0xB800, 2 * 160 + 121, 0x8E);  // blinking yellow on black
    for (int b = 0; b < 256; ++b) {
        uint16_t at = uint16_t((12 + b / 64) * 160 + (8 + b % 64) * 2);
        pc::pokeb(0xB800, at, uint8_t(b));
        pc::pokeb(0xB800, uint16_t(at + 1), 0x1F);
    }
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = 0x1100;
    pc::int86(0x10, r);
    crt::con::puts("Press keys (Esc ends):\n");
    for (;;) {
        r.ax = 0x0000;
        pc::int86(0x16, r);
        crt::con::printf("%04X ", r.ax);
        if (r.ax == 0x011B) break;
        if (r.ax == 0x3C00) {  // F2: the terminal goes to a child program and comes back
            pc::console().suspend();
            const char text[] = "\nThe shell has the terminal for a second.\n";
            if (::write(pc::console().terminalFd(), text, sizeof text - 1) < 0) break;
            ::sleep(1);
            pc::console().resume();
        }
    }
    crt::con::puts("\nThis stays readable after the end.\n");
    pc::shutdownHost();
}

}  // namespace
