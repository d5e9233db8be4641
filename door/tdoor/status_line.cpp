// The sysop's status bar on rows 24 and 25: the caller's data, or the sysop keys after
// Home. Written straight into video memory; the caller never sees it.
#include <cstdio>
#include <cstring>

#include "door/lowlevel.h"
#include "door/tdoor/internal.h"
#include "door/video.h"

namespace {

constexpr int kBarAttr = 112;  // black on grey
constexpr int kColumns = 80;

// Writes `text` from `col` on, cut to columns 1 to 80 of its own row: a long user or door
// name never runs into the next row, and nothing is written past the end of the screen.
void PutText(int row, int col, const char* text) {
    char clipped[kColumns + 1];
    std::size_t length = strnlen(text, 255);
    std::size_t skip = 0;
    if (col < 1) {
        skip = std::size_t(1 - col);
        col = 1;
    }
    if (skip >= length) return;
    std::size_t room = std::size_t(kColumns - col + 1);
    std::size_t n = length - skip < room ? length - skip : room;
    std::memcpy(clipped, text + skip, n);
    clipped[n] = '\0';
    UIOutStr(row, col, clipped);
}

// Centred on `middle`: its first character at middle - half the length, rounded down.
void PutCentred(int row, int middle, const char* text) {
    PutText(row, middle - int(strnlen(text, 255) / 2), text);
}

// A session field as text, even if it was filled to its last byte.
const char* Field(const char (&field)[81], char (&copy)[81]) {
    std::memcpy(copy, field, sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    return copy;
}

void StatusBar() {
    char copy[81];
    PutText(24, 2, Field(TDUserName, copy));
    PutCentred(24, 40, Field(TDDoorName, copy));
    std::snprintf(gline, sizeof gline, "Time On  : %3d", TDTimeOn());
    PutText(24, 66, gline);

    std::snprintf(gline, sizeof gline, "Security Level: %d", TDSecurityLevel);
    PutText(25, 2, gline);
    PutText(25, 33, "[HOME] For Help");
    if (TDBaudRate != 0)
        std::snprintf(gline, sizeof gline, "(%ld%s)", long(TDBaudRate), TDFOSSIL ? "F" : "");
    else
        std::snprintf(gline, sizeof gline, "(LOCAL)");
    PutCentred(25, 55, gline);
    std::snprintf(gline, sizeof gline, "Time Left: %3d", TDMinutesLeft - TDTimeOn());
    PutText(25, 66, gline);
}

void HelpBar() {
    PutText(24, 2, "[F6] Take 5 Minutes");
    PutText(24, 30, "[ALT]+[D] Drop To DOS");
    PutText(24, 65, "[F9] Quit Door");
    PutText(25, 2, "[F7] Give 5 Minutes");
    PutText(25, 30, "[F10] Chat Mode");
}

}  // namespace

void DrawStatusLine() {
    if (statusline == 0) return;
    UICursorOff();
    const int row = UICursorRow();
    const int col = UICursorColumn();
    UIFill(24, 1, 25, kColumns, ' ', kBarAttr);
    if (help == 0)
        StatusBar();
    else
        HelpBar();
    UICursorMove(row, col);
    UICursorOn();
}
