#pragma once
// The local screen as the door has it after start-up, for the harnesses that write on it: a
// local session (no caller's line), the screen set up, blank, the status bar drawn, and the
// call started now. Reset per input at the cost of one screen fill.
namespace fuzz {

// Sets the screen up (first call) or puts it back (later calls): emulator state, colours,
// cursor, a blank screen, the clock at its start and the call begun, the status bar drawn
// when `statusBar` is set.
void ResetDoorScreen(bool statusBar);

}  // namespace fuzz
