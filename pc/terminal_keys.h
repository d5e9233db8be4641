#pragma once
// The sysop's terminal's keys as BIOS key words (scan code and character), as the PC's
// keyboard would have given them.
#include <cstdint>
#include <span>
#include <vector>

#include "host/tty_keys.h"

namespace pc {

using host::TermInput;
using host::TermKey;
using host::functionKey;

// Key word of a typed character: ASCII with its PC key's scan code (Ctrl+letter as 1-26 with
// the letter's scan code, DEL as Backspace), other characters as their code page 437 byte
// with scan code 0; 0 when the PC has no such key.
uint16_t keyWordForChar(char32_t c);
// Key word of a key code; 0 when the PC has no such key.
uint16_t keyWordForKey(TermKey key);
// Alt with a letter or digit (character 0 and the key's scan code); 0 for other characters.
uint16_t altKeyWord(char32_t c);

// Decodes what the terminal delivered at one time. Terminals send Alt+key as ESC followed by
// the key, so an ESC directly followed by a letter or digit in the same batch is Alt with
// it; an ESC on its own is the Esc key. Escape sequences of the common terminals that the
// terminal library passed on undecoded are decoded here (unknown ones are dropped).
std::vector<uint16_t> decodeTerminalInput(std::span<const TermInput> batch);

}  // namespace pc
