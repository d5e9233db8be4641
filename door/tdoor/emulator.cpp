// The local ANSI emulator: shows on the sysop's screen what the caller's terminal makes of
// the door's output. It keeps no cursor of its own; every decision reads the BIOS cursor and
// every move goes through it. Rows 1-23 are the door's area; 24 and 25 the status bar.
#include "door/lowlevel.h"
#include "door/tdoor/internal.h"
#include "door/ttasm.h"
#include "door/video.h"
#include "crt/console.h"

int16_t ansistate = 0;
char buffer[255];
int16_t crow = 1, ccol = 1;

namespace {

constexpr int kLastRow = 23;
constexpr int kLastColumn = 80;
constexpr int kParameters = 2;  // index in buffer of the first parameter character
constexpr int kBarAttr = 112;   // black on grey
constexpr int kPlainAttr = 7;   // grey on black

constexpr int16_t kGround = 0, kEscape = 1, kBracket = 2, kParameter = 3;

// The cursor stays on the door's area whatever a sequence asks for: a row or column of 0,
// a count past the edge, or a number that overflowed into the negative.
void MoveTo(int row, int col) {
    if (row < 1) row = 1;
    if (row > kLastRow) row = kLastRow;
    if (col < 1) col = 1;
    if (col > kLastColumn) col = kLastColumn;
    UICursorMove(row, col);
}

void ClearArea() {
    UIFill(1, 1, kLastRow, kLastColumn, ' ', kPlainAttr);
    UICursorMove(1, 1);
}

// Text written to the console may have left the cursor on the status bar: the area scrolls
// up first, so that nothing of the door's output lands on the bar.
void KeepCursorInArea() {
    if (UICursorRow() <= kLastRow) return;
    UIMove(2, 1, kLastRow, kLastColumn, 1, 1);
    UIFill(kLastRow, 1, kLastRow, kLastColumn, ' ', kPlainAttr);
    UIFill(24, 1, 25, kLastColumn, ' ', kBarAttr);
    UICursorMove(kLastRow, 1);
    DrawStatusLine();
}

void Ground(int c) {
    switch (c) {
    case 27:
        buffer[0] = '\x1b';
        ansistate = kEscape;
        break;
    case 7:
        crt::con::puts("\a");
        break;
    case 8:
    case 127:
        UIPutc(8);
        break;
    case 9:
        do {
            UIPutc(' ');
        } while (UICursorColumn() % 8 != 1);
        break;
    case 10:
        UIPutc(10);
        UIPutc(13);
        break;
    case 13:
        UIPutc(13);
        break;
    case 12:
        ClearArea();
        break;
    default:
        UIPutc(c);
        break;
    }
}

void Escape(int c) {
    if (c == '[') {
        buffer[1] = '[';
        ansistate = kBracket;
    } else if (c == 27) {
        UIPutc(27);  // the first ESC is only a character; the second may start a sequence
    } else {
        UIPutc(27);
        UIPutc(c);
        ansistate = kGround;
    }
}

// A command without parameters, or the first digit of a sequence with them.
void Bracket(int c) {
    const int row = UICursorRow();
    const int col = UICursorColumn();
    ansistate = kGround;
    switch (c) {
    case 'A': MoveTo(row - 1, col); break;
    case 'B': MoveTo(row + 1, col); break;
    case 'C': MoveTo(row, col + 1); break;
    case 'D': MoveTo(row, col - 1); break;
    case 'F':
    case 'H': UICursorMove(1, 1); break;
    case 'K': UIFill(row, col, row, kLastColumn, ' ', kPlainAttr); break;
    case 's':
        crow = int16_t(row);
        ccol = int16_t(col);
        break;
    case 'u': MoveTo(crow, ccol); break;
    default:
        if (bindigit(c)) {
            buffer[kParameters] = char(c);
            ansistate = kParameter;
        }
        break;  // anything else, ";" among them, drops the sequence unseen
    }
}

void RunCommand(int final) {
    const char* p = buffer + kParameters;
    const int row = UICursorRow();
    const int col = UICursorColumn();
    int n = 0;
    switch (final) {
    case 'A': ParseANSINumber(p, &n); MoveTo(row - n, col); break;
    case 'B': ParseANSINumber(p, &n); MoveTo(row + n, col); break;
    case 'C': ParseANSINumber(p, &n); MoveTo(row, col + n); break;
    case 'D': ParseANSINumber(p, &n); MoveTo(row, col - n); break;
    case 'F':
    case 'H': {
        int r = 0;
        p = ParseANSINumber(p, &r);
        if (*p != ';') {
            MoveTo(r, 1);
        } else if (bindigit(static_cast<unsigned char>(*++p))) {
            int c = 0;
            ParseANSINumber(p, &c);
            MoveTo(r, c);
        }
        break;
    }
    case 'J':
        ParseANSINumber(p, &n);
        if (n == 2) ClearArea();
        break;
    case 'm':
        for (;;) {
            p = ParseANSINumber(p, &n);
            const int attr = SetTextAttribute(UIBack * 16 + UIFore, n);
            UIBack = int16_t((attr >> 4) & 0x0F);
            UIFore = int16_t(attr & 0x0F);
            if (*p != ';') break;
            ++p;
        }
        break;
    case 'n':
        ParseANSINumber(p, &n);
        if (n == 6) MoveTo(crow, ccol);
        break;
    default:
        break;
    }
}

void Parameter(int c) {
    if (bindigit(c) || c == ';') {
        // The last cell is kept for the final character; a sequence that would need it
        // for a parameter is abandoned.
        if (ansistate >= int16_t(sizeof buffer) - 1) {
            ansistate = kGround;
            return;
        }
        buffer[ansistate++] = char(c);
        return;
    }
    buffer[ansistate] = char(c);
    ansistate = kGround;
    RunCommand(c);
}

}  // namespace

const char* ParseANSINumber(const char* p, int* value) {
    int16_t v = 0;
    while (bindigit(static_cast<unsigned char>(*p))) {
        v = int16_t(v * 10 + (*p - '0'));
        ++p;
    }
    *value = v;
    return p;
}

void EmulateANSI(int c) {
    c &= 0xFF;
    KeepCursorInArea();
    if (ansistate == kGround)
        Ground(c);
    else if (ansistate == kEscape)
        Escape(c);
    else if (ansistate == kBracket)
        Bracket(c);
    else if (ansistate >= kParameter && ansistate < int16_t(sizeof buffer))
        Parameter(c);
    else {
        ansistate = kGround;  // a state that no sequence leads to: start afresh
        Ground(c);
    }
}

void EmulateANSIString(const char* s) {
    while (*s) EmulateANSI(static_cast<unsigned char>(*s++));
}

void SetLocalColor(int fore, int back) {
    char work[82];
    EmulateANSIString(ibmtoansi(fore + 16 * back, work));
}

void TDResetDoorIO() {
    ansistate = 0;
    for (char& cell : buffer) cell = 0;
    crow = 1;
    ccol = 1;
    timeonh = timeonm = timeons = 0;
}
