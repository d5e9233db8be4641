#pragma once
// The machine's console: the back-end the configuration chose (the sysop's terminal, none, or
// the scripted console of tests), and what the scripted console reads and writes.
#include <string>

#include "host/console.h"

namespace pc {

// The machine's console.
host::Console& console();

// Scripted console (tests): what the program wrote on the console's text streams (code page
// 437 bytes as written), and bytes it will read from them: readByte gives -1 once the
// scripted bytes are used up. Keys after the screen is set up are pushed with
// pc::keyboard::push. The console's input has ended (and nobody can answer) only after
// scriptEndInput(). Booting with the scripted console empties both.
std::string& scriptedOutput();
void scriptInput(const std::string& bytes);
// Ends the scripted console's input (as an end of file on the sysop's terminal).
void scriptEndInput();

}  // namespace pc
