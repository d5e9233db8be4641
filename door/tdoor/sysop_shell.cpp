// The sysop's shell (Alt+D): the sysop gets a command prompt on the local screen while the
// caller waits with the line open and unread, and types EXIT to come back to the door.
#include "door/lowlevel.h"
#include "door/tdoor/chat_internal.h"
#include "door/tdoor/internal.h"
#include "door/video.h"
#include "crt/dos.h"
#include "crt/console.h"

uint8_t videobuffer[chatscreen::kScreenBytes];

namespace {

// The drive and directory the door works in, "C:\BBS\DOOR" (at most 80 characters).
struct WorkingPlace {
    int drive = 0;
    bool haveDirectory = false;
    char path[81] = {};
};

WorkingPlace Remember() {
    WorkingPlace place;
    place.drive = crt::getdisk();
    place.path[0] = char('A' + place.drive);
    place.path[1] = ':';
    place.path[2] = '\\';
    // A directory deeper than DOS can name is not put back; the drive still is.
    place.haveDirectory = crt::getcurdir(0, place.path + 3) == 0;
    return place;
}

void GoBack(const WorkingPlace& place) {
    crt::setdisk(place.drive);
    if (place.haveDirectory) crt::chdir(place.path);
}

void SendColour(const char* sequence) { TDPrintf("%s", sequence); }

}  // namespace

void SysopShell() {
    const int fore = UIFore, back = UIBack;
    const int column = UICursorColumn(), row = UICursorRow();
    UISave(1, 1, chatscreen::kRows, chatscreen::kColumns, videobuffer);

    TDSetColor(14, 0);
    TDPrintf("\nYour sysop has dropped to DOS.....\n");
    const WorkingPlace place = Remember();

    UIFill(1, 1, chatscreen::kRows, chatscreen::kColumns, ' ', 7);
    UICursorMove(1, 1);
    crt::con::puts("Type EXIT to return to the door.....\n");  // the local screen only

    // The interpreter's result is not looked at: when it cannot be started, the door simply
    // carries on.
    if (TDDropToDOS)
        TDDropToDOS();
    else
        crt::spawnvp("COMMAND.COM", {"COMMAND.COM"});

    GoBack(place);
    UIRestore(1, 1, chatscreen::kRows, chatscreen::kColumns, videobuffer);
    UICursorMove(row, column);

    TDClrScr();
    RepaintSavedScreen(videobuffer, TDAnsiColor != 0 ? SendColour : nullptr);
    TDSetColor(fore, back);
    TDPrintf(" \b");
    TDGotoXY(column, row);
}
