// Keyboard BIOS (int 16h) and the BIOS keyboard buffer at 0040:001E, a ring of 16 words with
// its head and tail at 0040:001A and 001C (one word always stays free: 15 keys fit).
#include <cctype>

#include "pc/bios.h"
#include "pc/boot_parts.h"
#include "host/console.h"
#include "pc/interrupts.h"
#include "pc/memory.h"
#include "pc/service.h"

namespace pc {
namespace {

constexpr uint16_t kShiftFlags = 0x0017;

uint16_t word(uint16_t off) { return peek(bda::kSeg, off); }
void setWord(uint16_t off, uint16_t v) { poke(bda::kSeg, off, v); }

uint16_t bufferStart() { return word(bda::kKbdStart) ? word(bda::kKbdStart) : bda::kKbdBuffer; }
uint16_t bufferEnd() { return word(bda::kKbdEnd) ? word(bda::kKbdEnd) : bda::kKbdBufferEnd; }

uint16_t advance(uint16_t at) {
    at = uint16_t(at + 2);
    return at >= bufferEnd() ? bufferStart() : at;
}

bool peekKey(uint16_t& key) {
    uint16_t head = word(bda::kKbdHead);
    if (head == word(bda::kKbdTail)) return false;
    key = word(head);
    return true;
}

uint16_t takeKey() {
    uint16_t key = 0;
    while (!peekKey(key)) idleWait();  // until the sysop's terminal brings a key
    setWord(bda::kKbdHead, advance(word(bda::kKbdHead)));
    noteActivity();
    return key;
}

void keyboardService(REGS& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10: r.ax = takeKey(); break;
    case 0x01:
    case 0x11: {
        uint16_t key = 0;
        if (peekKey(key)) {
            r.ax = key;
            r.setZero(false);
            noteActivity();
        } else {
            r.setZero(true);
            idlePoll();  // only a key changes it, and keys come through the host
        }
        break;
    }
    case 0x02:
    case 0x12: r.setAL(peekb(bda::kSeg, kShiftFlags)); break;
    case 0x05: r.setAL(keyboard::push(r.cx) ? 0 : 1); break;
    default: break;
    }
}

// Scan codes of the letters A..Z on a PC keyboard.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Scan codes of the printable ASCII characters 20h..7Eh (US layout; shifted or not).
uint8_t printableScan(uint8_t ch) {
    if (std::isalpha(ch)) return kLetterScan[std::toupper(ch) - 'A'];
    if (ch >= '1' && ch <= '9') return uint8_t(0x02 + (ch - '1'));
    switch (ch) {
    case ' ': return 0x39;
    case '0': case ')': return 0x0B;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case '-': case '_': return 0x0C;
    case '=': case '+': return 0x0D;
    case '[': case '{': return 0x1A;
    case ']': case '}': return 0x1B;
    case ';': case ':': return 0x27;
    case '\'': case '"': return 0x28;
    case '`': case '~': return 0x29;
    case '\\': case '|': return 0x2B;
    case ',': case '<': return 0x33;
    case '.': case '>': return 0x34;
    case '/': case '?': return 0x35;
    default: return 0;
    }
}

}  // namespace

namespace scan {
uint8_t ofLetter(char letter) {
    unsigned char c = uint8_t(letter);
    return std::isalpha(c) ? kLetterScan[std::toupper(c) - 'A'] : 0;
}
}  // namespace scan

namespace keyboard {
bool push(uint16_t keyWord) {
    uint16_t tail = word(bda::kKbdTail);
    uint16_t next = advance(tail);
    if (next == word(bda::kKbdHead)) return false;  // full: the key is lost, as on a PC
    setWord(tail, keyWord);
    setWord(bda::kKbdTail, next);
    noteActivity();
    return true;
}

uint16_t forChar(uint8_t ch) {
    switch (ch) {
    case 0x00: return keyWord(0x03, 0);  // Ctrl+2
    case 0x08: return keyWord(scan::Backspace, ch);
    case 0x09: return keyWord(scan::Tab, ch);
    case 0x0A: return keyWord(scan::Enter, ch);  // Ctrl+Enter
    case 0x0D: return keyWord(scan::Enter, ch);
    case 0x1B: return keyWord(scan::Esc, ch);
    case 0x1C: return keyWord(0x2B, ch);  // Ctrl+backslash
    case 0x1D: return keyWord(0x1B, ch);  // Ctrl+]
    case 0x1E: return keyWord(0x07, ch);  // Ctrl+6
    case 0x1F: return keyWord(0x0C, ch);  // Ctrl+-
    case 0x7F: return keyWord(scan::Backspace, ch);  // Ctrl+Backspace
    default: break;
    }
    if (ch < 0x1B) return keyWord(kLetterScan[ch - 1], ch);  // Ctrl+letter
    if (ch >= 0x80) return keyWord(0, ch);  // typed with Alt and the keypad digits
    return keyWord(printableScan(ch), ch);
}

bool hasKey() { return word(bda::kKbdHead) != word(bda::kKbdTail); }

bool hasRoom() { return advance(word(bda::kKbdTail)) != word(bda::kKbdHead); }

void clear() { setWord(bda::kKbdHead, word(bda::kKbdTail)); }
}  // namespace keyboard

namespace parts {
void installKeyboard(const MachineConfig&) {
    setWord(bda::kKbdStart, bda::kKbdBuffer);
    setWord(bda::kKbdEnd, bda::kKbdBufferEnd);
    setWord(bda::kKbdHead, bda::kKbdBuffer);
    setWord(bda::kKbdTail, bda::kKbdBuffer);
    pokeb(bda::kSeg, kShiftFlags, 0);
    setvect(0x16, installResident(keyboardService));
}
}  // namespace parts

}  // namespace pc
