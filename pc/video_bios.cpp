// Video BIOS (int 10h). It keeps its state where a real BIOS does, in the BIOS data area:
// mode, columns, page size and start, the cursors of the eight pages, the cursor shape, the
// active page, the CRTC base and the mode-control byte.
#include <algorithm>
#include <cstring>

#include "pc/bios.h"
#include "pc/boot_parts.h"
#include "pc/cga_ports.h"
#include "pc/core.h"
#include "host/console.h"
#include "pc/console.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/video_bios.h"
#include "pc/video_quick.h"

namespace pc {
namespace {

constexpr int kRows = 25;
constexpr uint16_t kPageSizeBda = 0x004C;   // word: bytes per page
constexpr uint16_t kPageStartBda = 0x004E;  // word: offset of the active page
constexpr uint16_t kPaletteBda = 0x0066;
constexpr uint16_t kRowsBda = 0x0084;       // byte: rows - 1 (EGA and later)
constexpr uint16_t kCharHeightBda = 0x0085; // word: scan lines per character (EGA and later)
constexpr uint8_t kBlank = 0x20, kNormal = 0x07;

VideoBios& bios() { return *machine().video; }

// The BIOS's own variables, read and written in place: none of them is the tick counter,
// whose reads peek and peekb bring up to date, so the cursor calls that every character
// makes cost a few loads.
uint8_t* bdaAt(uint16_t off) { return machine().memory.bda(off); }
uint8_t bdaByte(uint16_t off) { return *bdaAt(off); }
uint16_t bdaWord(uint16_t off) {
    const uint8_t* p = bdaAt(off);
    return uint16_t(p[0] | (p[1] << 8));
}
void setBdaWord(uint16_t off, uint16_t value) {
    uint8_t* p = bdaAt(off);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

int currentMode() { return bdaByte(bda::kVideoMode); }
bool isTextMode(int m) { return m <= 3 || m == 7; }
int columnsOf(int m) { return (m <= 1 || m == 4 || m == 5 || m == 0x0D || m == 0x13) ? 40 : 80; }
uint16_t segmentOf(int m) { return (m == 7 || bios().adapter == Adapter::Mono) ? 0xB000 : 0xB800; }
int pagesOf(int m) {
    if (!isTextMode(m) || m == 7 || bios().adapter == Adapter::Mono) return 1;
    if (bios().adapter == Adapter::CGA) return columnsOf(m) == 40 ? 8 : 4;
    return 8;
}

// The mode-control values a CGA BIOS programs for modes 0-7.
constexpr uint8_t kModeControl[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};

bool modeSupported(int m) {
    switch (bios().adapter) {
    case Adapter::Mono: return m == 7;
    case Adapter::CGA: return m <= 6;
    case Adapter::VGA: return m <= 7 || (m >= 0x0D && m <= 0x13);
    }
    return false;
}

uint16_t pageBytes(int m) { return columnsOf(m) == 40 ? 0x0800 : 0x1000; }

uint8_t* cell(int page, int row, int col) {
    int cols = columnsOf(currentMode());
    uint32_t off = uint32_t(page) * pageBytes(currentMode()) + uint32_t(row * cols + col) * 2;
    return MK_FP(segmentOf(currentMode()), uint16_t(off));
}

struct Cursor {
    int row, col;
};
Cursor cursorOf(int page) {
    uint16_t w = bdaWord(uint16_t(bda::kCursorPos + 2 * (page & 7)));
    return {w >> 8, w & 0xFF};
}
void setCursor(int page, Cursor c) {
    setBdaWord(uint16_t(bda::kCursorPos + 2 * (page & 7)), uint16_t((c.row << 8) | c.col));
}

// Scrolls the window (top, left)-(bottom, right) of `page` up by `lines` (0: clears it),
// filling with blanks in `attr`; down when `up` is false.
void scroll(int page, bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
    if (!isTextMode(currentMode())) return;
    int cols = columnsOf(currentMode());
    right = std::min(right, cols - 1);
    bottom = std::min(bottom, kRows - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    size_t width = size_t(right - left + 1) * 2;
    for (int i = 0; i < height - lines; ++i) {
        int to = up ? top + i : bottom - i;
        int from = up ? to + lines : to - lines;
        std::memmove(cell(page, to, left), cell(page, from, left), width);
    }
    for (int i = 0; i < lines; ++i) {
        int row = up ? bottom - i : top + i;
        uint8_t* p = cell(page, row, left);
        for (int c = left; c <= right; ++c, p += 2) p[0] = kBlank, p[1] = attr;
    }
}

void clearVideoMemory(int m) {
    uint8_t* p = MK_FP(segmentOf(m), 0);
    size_t bytes = segmentOf(m) == 0xB000 ? 0x1000 : (bios().adapter == Adapter::CGA ? 0x4000 : 0x8000);
    if (!isTextMode(m)) {
        std::memset(p, 0, bytes);
        return;
    }
    for (size_t i = 0; i < bytes; i += 2) p[i] = kBlank, p[i + 1] = kNormal;
}

void setMode(int m, bool clear) {
    pokeb(bda::kSeg, bda::kVideoMode, uint8_t(m));
    poke(bda::kSeg, bda::kVideoColumns, uint16_t(columnsOf(m)));
    poke(bda::kSeg, kPageSizeBda, pageBytes(m));
    poke(bda::kSeg, kPageStartBda, 0);
    for (int p = 0; p < 8; ++p) setCursor(p, {0, 0});
    bool mono = m == 7;
    poke(bda::kSeg, bda::kCursorShape, mono ? 0x0B0C : 0x0607);
    pokeb(bda::kSeg, bda::kActivePage, 0);
    poke(bda::kSeg, bda::kCrtcBase, mono ? 0x3B4 : 0x3D4);
    uint8_t control = m < 8 ? kModeControl[m] : 0x29;
    pokeb(bda::kSeg, bda::kModeControl, control);
    pokeb(bda::kSeg, kPaletteBda, m == 6 ? 0x3F : 0x30);
    if (bios().adapter == Adapter::VGA) {
        pokeb(bda::kSeg, kRowsBda, kRows - 1);
        poke(bda::kSeg, kCharHeightBda, mono ? 14 : 16);
    }
    cga::setModeControl(control);
    if (clear) clearVideoMemory(m);
}

void teletype(uint8_t ch) {
    int page = bdaByte(bda::kActivePage);
    int cols = columnsOf(currentMode());
    Cursor c = cursorOf(page);
    switch (ch) {
    case 0x07: pc::console().bell(); return;
    case 0x08:
        if (c.col > 0) --c.col;
        break;
    case 0x0A: ++c.row; break;
    case 0x0D: c.col = 0; break;
    default:
        if (isTextMode(currentMode())) cell(page, c.row, c.col)[0] = ch;
        if (++c.col >= cols) c.col = 0, ++c.row;
        break;
    }
    if (c.row >= kRows) {
        // The new line takes the attribute of the cell the cursor stands on, as on a PC.
        c.row = kRows - 1;
        uint8_t attr = isTextMode(currentMode()) ? cell(page, c.row, c.col)[1] : kNormal;
        scroll(page, true, 1, attr, 0, 0, kRows - 1, cols - 1);
    }
    setCursor(page, c);
}

void egaInformation(REGS& r) {
    if (bios().adapter != Adapter::VGA) return;  // a CGA or monochrome BIOS leaves BL as it was
    r.setBH(currentMode() == 7 ? 1 : 0);
    r.setBL(3);  // 256 KiB
    r.cx = 0x0009;
}

// What only reads the BIOS's state; every other call draws or moves something, which is
// progress of the program's (a loop that draws between its looks at a status is not idle).
bool readsOnly(uint8_t function) {
    return function == 0x03 || function == 0x08 || function == 0x0F || function == 0x12 || function == 0x1A;
}

// Every function but the cursor's read and set (videoService).
[[gnu::noinline]] void otherFunction(Machine& m, REGS& r) {
    const uint8_t function = r.ah();
    const int page = r.bh() & 7;
    if (!readsOnly(function)) m.idle.moved();
    switch (function) {
    case 0x00: {
        int mode = r.al() & 0x7F;
        if (modeSupported(mode)) setMode(mode, !(r.al() & 0x80) || bios().adapter != Adapter::VGA);
        break;
    }
    case 0x01: poke(bda::kSeg, bda::kCursorShape, r.cx); break;
    case 0x05:
        if (r.al() < pagesOf(currentMode())) {
            pokeb(bda::kSeg, bda::kActivePage, r.al());
            poke(bda::kSeg, kPageStartBda, uint16_t(r.al() * pageBytes(currentMode())));
        }
        break;
    case 0x06:
    case 0x07:
        scroll(bdaByte(bda::kActivePage), r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08: {
        if (!isTextMode(currentMode())) break;
        Cursor c = cursorOf(page);
        const uint8_t* p = cell(page, c.row, c.col);
        r.ax = uint16_t((p[1] << 8) | p[0]);
        break;
    }
    case 0x09:
    case 0x0A: {
        if (!isTextMode(currentMode())) break;
        Cursor c = cursorOf(page);
        int cols = columnsOf(currentMode());
        int room = (kRows - c.row) * cols - c.col;
        for (int i = 0; i < r.cx && i < room; ++i) {
            uint8_t* p = cell(page, c.row, c.col + i);
            p[0] = r.al();
            if (r.ah() == 0x09) p[1] = r.bl();
        }
        break;
    }
    case 0x0E: teletype(r.al()); break;
    case 0x0F:
        r.setAL(uint8_t(currentMode()));
        r.setAH(uint8_t(columnsOf(currentMode())));
        r.setBH(bdaByte(bda::kActivePage));
        break;
    case 0x12:
        if (r.bl() == 0x10) egaInformation(r);
        break;
    case 0x1A:
        if (r.al() == 0x00 && bios().adapter == Adapter::VGA) {
            r.setAL(0x1A);
            r.bx = currentMode() == 7 ? 0x0007 : 0x0008;
        }
        break;
    default: break;
    }
}

// The cursor calls that every character shown makes are answered first, in place, without the
// other functions' frame: DX is the cursor's word as the BIOS data area keeps it (row high,
// column low).
void videoService(REGS& r) {
    Machine& m = machine();
    if (!m.video->setUp) [[unlikely]] {
        m.video->setUp = true;
        pc::console().start();
    }
    if (r.ah() == 0x02 || r.ah() == 0x03)
        cursorCall(m, r);
    else
        otherFunction(m, r);
}

}  // namespace

namespace video {
uint16_t textSegment() { return segmentOf(currentMode()); }
int mode() { return currentMode(); }
int cursorRow() { return cursorOf(bdaByte(bda::kActivePage)).row; }
int cursorColumn() { return cursorOf(bdaByte(bda::kActivePage)).col; }
uint16_t cursorShape() { return bdaWord(bda::kCursorShape); }
bool cursorHidden() { return (cursorShape() >> 8) & 0x20; }
bool screenSetUp() { return bios().setUp; }
int activePage() { return bdaByte(bda::kActivePage); }
int columns() { return columnsOf(currentMode()); }
bool textMode() { return isTextMode(currentMode()); }
uint16_t pageOffset() { return bdaWord(kPageStartBda); }
uint8_t modeControlPort() { return cga::modeControl(); }
bool pictureOn() { return cga::modeControl() & cga::kModeVideoEnable; }
}  // namespace video

namespace parts {
void installVideo(const MachineConfig& config) {
    Machine& machineNow = machine();
    machineNow.video = std::make_unique<VideoBios>();
    machineNow.video->adapter = config.adapter;
    int m = config.adapter == Adapter::Mono ? 7 : config.initialVideoMode;
    if (!modeSupported(m)) m = config.adapter == Adapter::Mono ? 7 : 3;
    cga::install(config.adapter, m < 8 ? kModeControl[m] : 0x29);
    setMode(m, true);
    const FarPtr entry = installResident(videoService);
    machineNow.video->entry = entry.linear();
    setvect(0x10, entry);
}
}  // namespace parts


}  // namespace pc
