/*
 * Sends each write whole to the host console or byte by byte through int 10h.
 */
#include "pc/dos_console.h"

#include "pc/bios.h"
#include "pc/console_slot.h"
#include "pc/interrupts.h"

namespace pc {

bool consoleOnScreen() { return video::screenSetUp() && console().shown(); }

void consoleTeletype(uint8_t ch) {
    REGS r;
    r.ax = uint16_t(0x0E00 | ch);
    // BH carries the page, so page 1 gives BX = 0107h.
    r.bx = uint16_t((video::activePage() << 8) | 0x07);
    int86(0x10, r);
}

void consoleWrite(const char* text, size_t length, bool error) {
    if (!consoleOnScreen()) {
        console().writeText(text, length, error);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        // Teletype's line feed keeps the column, so CR goes first.
        if (text[i] == '\n') consoleTeletype('\r');
        consoleTeletype(uint8_t(text[i]));
    }
}

}  // namespace pc
