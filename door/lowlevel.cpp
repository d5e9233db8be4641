// Cursor, teletype writer, boxes and windows, on top of the video memory layer. The cursor is
// the BIOS's (page 0); the text area of the teletype writer is rows 1-23.
#include "door/lowlevel.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "door/video.h"
#include "crt/console.h"
#include "pc/interrupts.h"
#include "crt/runtime.h"

namespace {

// The shape shown by UICursorOn; FFFFh until first known.
uint16_t CursorStart = 0xFFFF;
uint16_t CursorEnd = 0xFFFF;

constexpr int kLastTextRow = 23;

// Function 03h of INT 10h gives the shape in CH and CL and the position in DH and DL, both counted
// from 0; callers add 1.
pc::REGS ReadCursor() {
    pc::REGS r;
    r.ax = 0x0300;
    r.bx = 0x0000;
    pc::int86(0x10, r);
    return r;
}

void SetCursorShape(uint16_t start, uint16_t end) {
    pc::REGS r;
    r.ax = 0x0100;
    r.setCH(uint8_t(start));
    r.setCL(uint8_t(end));
    pc::int86(0x10, r);
}

// Keeps the shape the screen had when the kit first showed or hid the cursor.
void SaveCursorShape() {
    // Once a shape is stored its values fit in a byte, so a later call returns here and cannot
    // overwrite it with the hidden shape.
    if (CursorStart != 0xFFFF || CursorEnd != 0xFFFF) return;
    pc::REGS r = ReadCursor();
    CursorStart = r.ch();
    CursorEnd = r.cl();
}

[[noreturn]] void OutOfWindowMemory() {
    crt::con::puts("Not enough memory to open window\n");
    crt::exit(1);
}

}  // namespace

void UIResetCursorState() {
    CursorStart = 0xFFFF;
    CursorEnd = 0xFFFF;
}

void UICursorOff() {
    SaveCursorShape();
    pc::REGS r;
    r.ax = 0x0100;
    // CH = 20h sets the bit that hides the cursor; UIIsCursorOn tests for the same value.
    r.cx = 0x2000;
    pc::int86(0x10, r);
}

void UICursorOn() {
    SaveCursorShape();
    SetCursorShape(CursorStart, CursorEnd);
}

// The shape is stored before UICursorOn runs, so SaveCursorShape finds it known and does not
// replace it with the screen's.
void UICursorSet(int start, int end) {
    CursorStart = uint16_t(start);
    CursorEnd = uint16_t(end);
    UICursorOn();
}

void UICursorMove(int row, int col) {
    pc::REGS r;
    r.ax = 0x0200;
    r.bx = 0x0000;
    r.setDH(uint8_t(row - 1));
    r.setDL(uint8_t(col - 1));
    pc::int86(0x10, r);
}

int UICursorRow() { return ReadCursor().dh() + 1; }

int UICursorColumn() { return ReadCursor().dl() + 1; }

int UIIsCursorOn() { return ReadCursor().ch() < 0x20 ? 1 : 0; }

// col is the column of the string's middle.
void UICenter(int row, int col, const char* s) {
    // The half is rounded down: with col 40, five characters start at 38 and fill 38 to 42, while
    // four fill 38 to 41.
    UIOutStr(row, col - int(unsigned(std::strlen(s)) / 2u), s);
}

// Works from the BIOS cursor, read afresh on each call, so a UICursorMove between two characters
// takes effect.
int UIPutc(int ch) {
    pc::REGS pos = ReadCursor();
    const int row = pos.dh() + 1;
    const int col = pos.dl() + 1;
    switch (ch) {
    case 8:
        // Backspace only moves and erases nothing; from column 1 it goes to column 80 of the row
        // above, and at row 1, column 1 it stays.
        if (col > 1)
            UICursorMove(row, col - 1);
        else if (row > 1)
            UICursorMove(row - 1, 80);
        break;
    case 10:
        // Rows 24 and 25 belong to the status bar and never scroll.
        if (row == kLastTextRow) {
            // Rows 2 to 23 move up by one and row 23 is blanked in attribute 07h, whatever the
            // current colours; the cursor is left on row 23.
            UIMove(2, 1, kLastTextRow, 80, 1, 1);
            UIFill(kLastTextRow, 1, kLastTextRow, 80, ' ', 0x07);
        } else {
            UICursorMove(row + 1, col);
        }
        break;
    case 13:
        UICursorMove(row, 1);
        break;
    default:
        UIFillOne(row, col, ch, UIBack * 16 + UIFore);
        // The wrap comes as soon as column 80 is written, not with the next character, so a
        // character there on row 23 scrolls at once. The nested calls go no deeper, as 13 and 10
        // have their own cases.
        if (col == 80) {
            UIPutc(13);
            UIPutc(10);
        } else {
            UICursorMove(row, col + 1);
        }
        break;
    }
    return ch;
}

void UIDrawBox(int top, int left, int bottom, int right, int style, int attr) {
    const bool dbl = style == 0;
    const int topLeft = dbl ? 0xC9 : 0xDA, horizontal = dbl ? 0xCD : 0xC4;
    const int topRight = dbl ? 0xBB : 0xBF, vertical = dbl ? 0xBA : 0xB3;
    const int bottomLeft = dbl ? 0xC8 : 0xC0, bottomRight = dbl ? 0xBC : 0xD9;
    UIFillOne(top, left, topLeft, attr);
    // A box two columns wide has no cells between its corners; the range would run backwards.
    if (right - left > 1) UIFill(top, left + 1, top, right - 1, horizontal, attr);
    UIFillOne(top, right, topRight, attr);
    UIFill(top + 1, left, bottom - 1, left, vertical, attr);
    UIFill(top + 1, right, bottom - 1, right, vertical, attr);
    UIFillOne(bottom, left, bottomLeft, attr);
    if (right - left > 1) UIFill(bottom, left + 1, bottom, right - 1, horizontal, attr);
    UIFillOne(bottom, right, bottomRight, attr);
}

int UIIsColor() {
    pc::REGS r;
    r.ax = 0x0F00;
    pc::int86(0x10, r);
    const int mode = r.al();
    // Modes 0, 2 and 7 are the text modes without colour.
    return (mode == 0 || mode == 2 || mode == 7) ? 0 : 1;
}

void UIWinDraw(int top, int left, int bottom, int right, int attr, int style) {
    UIFill(top, left, bottom, right, ' ', attr);
    // The low two bits choose the frame: 0 is double, 2 is none, 1 and 3 are single.
    const int frame = style & 3;
    if (frame != 2) UIDrawBox(top, left, bottom, right, frame, attr);
}

// Saves what lies under the window before drawing over it. With attr 0 nothing is drawn and style
// stays 0, but the area is still saved and the cursor moved. The caller owns the result until
// UIWinClose.
UIWindow* UIWinOpen(int top, int left, int bottom, int right, int attr, int style) {
    auto* w = new (std::nothrow) UIWindow{};
    if (!w) OutOfWindowMemory();
    w->top = int16_t(top);
    w->left = int16_t(left);
    w->bottom = int16_t(bottom);
    w->right = int16_t(right);
    w->colour = int16_t(attr);
    if (attr != 0) w->style = int16_t(style);
    // Two bytes per cell, edges included: rows 5 to 9 and columns 10 to 19 take 10 * 2 * 5 = 100
    // bytes.
    const size_t bytes = size_t(right - left + 1) * 2 * size_t(bottom - top + 1);
    w->save = static_cast<uint8_t*>(std::malloc(bytes));
    if (!w->save) OutOfWindowMemory();
    UISave(top, left, bottom, right, w->save);
    if (attr != 0) UIWinDraw(top, left, bottom, right, attr, style);
    // Position and visibility are read before the cursor is hidden and moved, or UIWinClose would
    // bring back the window's own cursor.
    w->cursorRow = int16_t(UICursorRow());
    w->cursorColumn = int16_t(UICursorColumn());
    w->cursorWasOn = int16_t(UIIsCursorOn());
    if (w->cursorWasOn) UICursorOff();
    UICursorMove(top, left);
    return w;
}

// Overlapping windows must be closed last opened first, since each puts back the screen as it was
// when it opened. The result is null in every case, so assigning it to the caller's pointer clears
// what would otherwise dangle.
UIWindow* UIWinClose(UIWindow* window) {
    if (!window) return nullptr;
    UIRestore(window->top, window->left, window->bottom, window->right, window->save);
    UICursorMove(window->cursorRow, window->cursorColumn);
    if (window->cursorWasOn) UICursorOn();
    std::free(window->save);
    delete window;
    return nullptr;
}
