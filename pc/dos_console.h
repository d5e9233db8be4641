#pragma once
// DOS's console output: the host console's text streams until the program sets up the local
// screen; from then on, while a screen is shown, teletype output at the cursor (int 10h), a
// line feed as CR LF.
#include <cstddef>
#include <cstdint>

namespace pc {

// Whether console output goes to the local screen now.
bool consoleOnScreen();
// One character as teletype output at the cursor of the active page.
void consoleTeletype(uint8_t ch);
// Console text (`error`: the console's error output).
void consoleWrite(const char* text, size_t length, bool error);

}  // namespace pc
