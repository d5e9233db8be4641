// Video memory layer: finds the text adapter once, then works on the 80 x 25 page directly in
// video memory. On a CGA every access is kept out of the display period (no snow).
#include "door/video.h"

#include <cstring>

#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/ports.h"

int16_t UIDirect = 1;
uint16_t UIDisplaySeg = 0xB800;
uint16_t UIDisplayOff = 0;
int16_t UIFore = 7;
int16_t UIBack = 0;

namespace {

constexpr uint16_t kCgaStatus = 0x3DA;       // bit 0: horizontal retrace, bit 3: vertical
constexpr uint16_t kCgaModeControl = 0x3D8;
constexpr uint8_t kPictureOff = 0x25;        // 80-column text, blink on, video signal off
constexpr int kRowBytes = 160;

uint8_t* CellAddress(int row, int col) {
    return pc::MK_FP(UIDisplaySeg,
                     uint16_t((row - 1) * kRowBytes + (col - 1) * 2 + UIDisplayOff));
}

int VideoMode() {
    pc::REGS r;
    r.ax = 0x0F00;
    pc::int86(0x10, r);
    return r.al();
}

// A rectangle operation blanks the picture once for all its rows.
void BlankPicture() {
    if (UIDirect) return;
    while (!(pc::inportb(kCgaStatus) & 0x08)) {
    }
    pc::outportb(kCgaModeControl, kPictureOff);
}

void RestorePicture() {
    if (UIDirect) return;
    pc::outportb(kCgaModeControl, pc::peekb(pc::bda::kSeg, pc::bda::kModeControl));
}

// A single cell is written at the start of a horizontal retrace, with interrupts off so that
// the write still falls inside it.
void WaitHorizontalRetrace() {
    pc::disable();
    while (pc::inportb(kCgaStatus) & 0x01) {
    }
    while (!(pc::inportb(kCgaStatus) & 0x01)) {
    }
}

inline void CopyWord(uint8_t* to, const uint8_t* from) {
    to[0] = from[0];
    to[1] = from[1];
}

}  // namespace

void UIResetVideoState() {
    UIDirect = 1;
    UIDisplaySeg = 0xB800;
    UIDisplayOff = 0;
    UIFore = 7;
    UIBack = 0;
}

void UIInitialize() {
    pc::REGS r;
    int mode = VideoMode();
    if (mode != 2 && mode != 3 && mode != 7) {
        r = pc::REGS{};
        r.ax = 0x0003;
        pc::int86(0x10, r);
    }
    r = pc::REGS{};
    r.ax = 0x0500;
    pc::int86(0x10, r);

    // An EGA or VGA answers the information call by changing BL.
    r = pc::REGS{};
    r.ax = 0x1200;
    r.bx = 0x0010;
    pc::int86(0x10, r);
    if (r.bl() != 0x10) return;

    if (VideoMode() == 7)
        UIDisplaySeg = 0xB000;
    else
        UIDirect = 0;
}

void UIFill(int top, int left, int bottom, int right, int ch, int attr) {
    BlankPicture();
    for (int row = top; row <= bottom; ++row) {
        uint8_t* cell = CellAddress(row, left);
        for (int col = left; col <= right; ++col, cell += 2) {
            cell[0] = uint8_t(ch);
            cell[1] = uint8_t(attr);
        }
    }
    RestorePicture();
}

void UIFillOne(int row, int col, int ch, int attr) {
    uint8_t* cell = CellAddress(row, col);
    if (!UIDirect) WaitHorizontalRetrace();
    cell[0] = uint8_t(ch);
    cell[1] = uint8_t(attr);
    if (!UIDirect) pc::enable();
}

void UISave(int top, int left, int bottom, int right, void* buffer) {
    auto* out = static_cast<uint8_t*>(buffer);
    BlankPicture();
    for (int row = top; row <= bottom; ++row) {
        const uint8_t* cell = CellAddress(row, left);
        for (int col = left; col <= right; ++col, cell += 2, out += 2) CopyWord(out, cell);
    }
    RestorePicture();
}

void UIRestore(int top, int left, int bottom, int right, const void* buffer) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    BlankPicture();
    for (int row = top; row <= bottom; ++row) {
        uint8_t* cell = CellAddress(row, left);
        for (int col = left; col <= right; ++col, cell += 2, in += 2) CopyWord(cell, in);
    }
    RestorePicture();
}

// Overlapping rectangles: a destination at or before the source is copied forwards, one
// after it backwards from the bottom row, so no source cell is overwritten unread. Within a
// row, memmove copies as the cell-by-cell loop in the same direction would (cells are words
// an even distance apart), and scrolling the text area costs a block copy a row.
void UIMove(int top, int left, int bottom, int right, int destTop, int destLeft) {
    const int rows = bottom - top + 1;
    const int cols = right - left + 1;
    const size_t rowBytes = cols > 0 ? size_t(cols) * 2 : 0;
    const uint8_t* s = CellAddress(top, left);
    uint8_t* d = CellAddress(destTop, destLeft);
    BlankPicture();
    if (d <= s) {
        for (int r = 0; r < rows; ++r, s += kRowBytes, d += kRowBytes) std::memmove(d, s, rowBytes);
    } else {
        s = CellAddress(bottom, left);
        d = CellAddress(destTop + rows - 1, destLeft);
        for (int r = 0; r < rows; ++r, s -= kRowBytes, d -= kRowBytes) std::memmove(d, s, rowBytes);
    }
    RestorePicture();
}

void UIOutStr(int row, int col, const char* s) {
    uint8_t* cell = CellAddress(row, col);
    for (; *s; ++s, cell += 2) {
        if (!UIDirect) WaitHorizontalRetrace();
        cell[0] = uint8_t(*s);
        if (!UIDirect) pc::enable();
    }
}

int UIKeyPressed() {
    pc::REGS r;
    r.ax = 0x0100;
    pc::int86(0x16, r);
    return r.zero() ? 0 : 1;
}

int UIGetKey() {
    // The BIOS's status call is where the machine idles a program that waits for a key.
    while (!UIKeyPressed()) {
    }
    pc::REGS r;
    r.ax = 0x0000;
    pc::int86(0x16, r);
    if (r.al() != 0) return r.al();
    return 256 + r.ah();
}
