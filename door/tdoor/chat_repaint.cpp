// Rebuilding the caller's screen after chat or the shell from the saved copy of the local
// screen, so that the game carries on where it was.
#include "door/tdoor/chat_internal.h"
#include "door/tdoor/internal.h"
#include "door/ttasm.h"

namespace {

constexpr int kLastRow = 23;
// Row 23 stops short of the last columns: a character in column 80 of the last row would
// scroll the door's area.
constexpr int kLastRowEnd = 78;

int RowEnd(int row) { return row == kLastRow ? kLastRowEnd : chatscreen::kColumns; }

const uint8_t* Cell(const uint8_t* saved, int row, int column) {
    return saved + ((row - 1) * chatscreen::kColumns + (column - 1)) * chatscreen::kCellBytes;
}

}  // namespace

void RepaintSavedScreen(const uint8_t* saved, void (*sendColour)(const char* sequence)) {
    int last = 0;
    char sequence[16];
    // The cells go out from the top-left corner on: the ESC [2J before them leaves the
    // cursor where it was on a terminal of the VT100 family.
    TDGotoXY(1, 1);
    for (int row = 1; row <= kLastRow; ++row) {
        for (int column = 1; column <= RowEnd(row); ++column) {
            const uint8_t* cell = Cell(saved, row, column);
            if (sendColour && cell[1] != last) {
                last = cell[1];
                sendColour(ibmtoansi(last, sequence));
            }
            TDPutch(cell[0]);
        }
    }
}

// A position beyond the repainted area (column 79 or 80 of row 23, the status bar) is never
// reached: the whole area is sent then, without the closing "\b \b".
void RepaintSavedScreenUpTo(const uint8_t* saved, int column, int row) {
    for (int r = 1; r <= kLastRow; ++r) {
        for (int c = 1; c <= RowEnd(r); ++c) {
            TDPutch(Cell(saved, r, c)[0]);
            if (r == row && c == column) {
                TDPuts("\b \b");
                return;
            }
        }
    }
}
