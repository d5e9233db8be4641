#pragma once
// Keys of the sysop's terminal as BIOS key words. The terminal library reports characters and
// key codes; they are named here without it, so that the table can be tested on its own.
#include <cstdint>
#include <span>
#include <vector>

namespace pc::host {

enum class TermKey : uint8_t {
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Backspace, Enter, BackTab,
    KeypadCentre,
    F1 = 64,  // F1..F60 follow: F13-F24 shifted, F25-F36 with Ctrl, F49-F60 with Alt
};
constexpr TermKey functionKey(int n) { return TermKey(int(TermKey::F1) + n - 1); }

struct TermInput {
    bool isKey = false;    // a key code (`key`), else a typed character (`ch`, Unicode)
    char32_t ch = 0;
    TermKey key = TermKey::Up;
    static TermInput character(char32_t c) { return {false, c, TermKey::Up}; }
    static TermInput code(TermKey k) { return {true, 0, k}; }
};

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

}  // namespace pc::host
