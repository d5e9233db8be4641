#pragma once
// BIOS services: video (int 10h) and keyboard (int 16h). Programs reach them through int86;
// this header gives the host side and tests their way in.
#include <cstdint>

namespace pc {

// Key words as the keyboard BIOS delivers them: scan code in the high byte, character in the
// low byte (0 for function and cursor keys).
constexpr uint16_t keyWord(uint8_t scan, uint8_t ch) { return uint16_t((scan << 8) | ch); }

namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                  F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
// Alt+letter: the letter's scan code with character 0.
uint8_t ofLetter(char letter);  // 'A'..'Z' (either case) -> scan code, 0 if none
}  // namespace scan

namespace keyboard {
// Puts a key word into the BIOS keyboard buffer (16 words; a full buffer drops the key).
// Only the sysop's terminal (and tests) call this: bytes from a caller's line never do.
bool push(uint16_t keyWord);
// A key word for an ASCII character typed on a PC keyboard (scan code of its key).
uint16_t forChar(uint8_t ch);
bool hasKey();
// Whether the buffer can take another key.
bool hasRoom();
void clear();
}  // namespace keyboard

namespace video {
// The segment of the text page for the configured adapter (B800h, or B000h for mono).
uint16_t textSegment();
int mode();
// Cursor of page 0 as the BIOS keeps it (0-based) and its shape.
int cursorRow();
int cursorColumn();
uint16_t cursorShape();  // start line in the high byte, end line in the low byte
bool cursorHidden();
// Whether the program has set up the local screen (first int 10h call).
bool screenSetUp();
int activePage();
int columns();
bool textMode();
// Offset of the active page's text within textSegment().
uint16_t pageOffset();
// The last value written to the adapter's mode-control port (3D8h, 3B8h on a monochrome
// adapter), and whether it leaves the picture on (bit 3). On a VGA: the BIOS's value.
uint8_t modeControlPort();
bool pictureOn();
}  // namespace video

}  // namespace pc
