// Multitasker detection and time-slice release through the multitaskers' published DOS
// interrupts.
#include "door/slice.h"

#include <cstdint>

#include "pc/cpu.h"
#include "pc/interrupts.h"

namespace {

int16_t MultitaskerType = 0;

int probe_none() { return 0; }

// The set-date call with an impossible date is DESQview's installation check.
int probe_desqview() {
    pc::REGS r;
    r.ax = 0x2B01;
    r.cx = 0x4445;  // "DE"
    r.dx = 0x5351;  // "SQ"
    pc::int86(0x21, r);
    return r.al() != 0xFF;
}

// AL 00h or 80h: no Windows; 01h or FFh: Windows/386 2.x; otherwise the major version.
int probe_windows() {
    pc::REGS r;
    r.ax = 0x1600;
    pc::int86(0x2F, r);
    const uint8_t al = r.al();
    if (al == 0x00 || al == 0x80 || al == 0x01 || al == 0xFF) return 0;
    return al >= 3;
}

// An OS/2 2.x DOS session reports major version 20 and the OS/2 minor version times ten.
void dos_version(uint8_t& major, uint8_t& minor) {
    pc::REGS r;
    r.ax = 0x3000;
    pc::int86(0x21, r);
    major = r.al();
    minor = r.ah();
}

int probe_os2_20() {
    uint8_t major, minor;
    dos_version(major, minor);
    return major >= 20 && minor < 10;
}

int probe_os2_21() {
    uint8_t major, minor;
    dos_version(major, minor);
    return major >= 20 && minor >= 10;
}

void release_none() {}

void release_desqview() {
    pc::REGS r;
    r.ax = 0x101A;  // switch to DESQview's stack
    pc::int86(0x15, r);
    r = pc::REGS{};
    r.ax = 0x1000;  // give up the rest of the slice
    pc::int86(0x15, r);
    r = pc::REGS{};
    r.ax = 0x1025;  // back to the program's stack
    pc::int86(0x15, r);
}

void release_windows() {
    pc::REGS r;
    r.ax = 0x1680;
    pc::int86(0x2F, r);
}

// HLT followed by 35h CAh with DX = 0 and AX = 1 is the idle call of an OS/2 2.1 DOS session.
void release_os2_21() {
    pc::REGS r;
    r.dx = 0;
    r.ax = 1;
    pc::enable();
    pc::cpu::hltIdle(r);
}

int (*const probes[5])() = {probe_none, probe_desqview, probe_windows, probe_os2_20,
                            probe_os2_21};
void (*const releases[5])() = {release_none, release_desqview, release_windows,
                               release_windows, release_os2_21};

}  // namespace

int detect_multitasker() {
    for (int code = 1; code <= 4; ++code) {
        if (probes[code]()) {
            MultitaskerType = int16_t(code);
            return code;
        }
    }
    return 0;
}

void timeslice() {
    if (MultitaskerType >= 0 && MultitaskerType <= 4) releases[MultitaskerType]();
}

void reset_multitasker() { MultitaskerType = 0; }
