/*
 * Brings the door's global screen and session state to one fixed starting point before each input.
 * Machine boot, session reset and video setup happen once per process; the keyboard, colours,
 * clock and screen are put back on every call.
 */
#include "fuzz/support/door_screen.h"

#include "door/lowlevel.h"
#include "door/slice.h"
#include "door/tdoor/internal.h"
#include "door/video.h"
#include "fuzz/support/fuzz_support.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "crt/runtime.h"

namespace fuzz {

void ResetDoorScreen(bool statusBar) {
    static bool setUp = false;
    if (!setUp) {
        setUp = true;
        BootOnce();
        TDResetSession();
        UIResetVideoState();
        UIResetCursorState();
        reset_multitasker();
        UIInitialize();
        CopyField(TDUserName, "MARGARET OKONKWO");
        CopyField(TDDoorName, "Zarquin");
        TDSecurityLevel = 110;
        TDMinutesLeft = 43;
    }
    crt::resetRuntime();
    pc::keyboard::clear();
    TDBaudRate = 0;
    TDAnsiColor = 1;
    TDResetDoorIO();
    statusline = statusBar ? 1 : 0;
    help = 0;
    chat = 0;
    UIFore = 7;
    UIBack = 0;
    // The same moment for every input, so that the bar's times never change between them.
    pc::timebase::set(pc::DateTime{1995, 3, 18, 14, 0, 0, 0});
    // Equals the clock set above, so the call starts with zero time used.
    timeonh = 14;
    timeonm = 0;
    timeons = 0;
    UIFill(1, 1, 25, 80, ' ', 7);
    // Attribute 112 is 0x70, black on light grey, for rows 24 and 25.
    UIFill(24, 1, 25, 80, ' ', 112);
    UICursorMove(1, 1);
    DrawStatusLine();
    // Last, so that output from the setup itself is dropped too.
    ClearConsole();
}

}  // namespace fuzz
