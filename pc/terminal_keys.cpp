// The sysop's terminal keys as BIOS key words.
#include "pc/terminal_keys.h"

#include <algorithm>

#include "pc/bios.h"
#include "host/cp437.h"

namespace pc {
namespace {

// Scan codes of F1..F12 alone, with Shift, with Ctrl and with Alt.
constexpr uint8_t kFunctionScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

uint16_t functionKeyWord(int n) {
    int group = (n - 1) / 12, index = (n - 1) % 12;
    int row = group == 0 ? 0 : group == 1 ? 1 : group == 2 ? 2 : group == 4 ? 3 : -1;
    if (n < 1 || n > 60 || row < 0) return 0;  // Ctrl+Shift function keys have no PC code
    return keyWord(kFunctionScan[row][index], 0);
}

bool isChar(std::span<const TermInput> batch, size_t i, char32_t lo, char32_t hi) {
    return i < batch.size() && !batch[i].isKey && batch[i].ch >= lo && batch[i].ch <= hi;
}

// The key of an ESC [ sequence with parameter `n` and final byte `final`, 0 if unknown.
uint16_t csiKeyWord(int n, char32_t final) {
    switch (final) {
    case 'A': return keyWordForKey(TermKey::Up);
    case 'B': return keyWordForKey(TermKey::Down);
    case 'C': return keyWordForKey(TermKey::Right);
    case 'D': return keyWordForKey(TermKey::Left);
    case 'H': return keyWordForKey(TermKey::Home);
    case 'F': return keyWordForKey(TermKey::End);
    case 'Z': return keyWordForKey(TermKey::BackTab);
    case 'P': case 'Q': case 'R': case 'S': return keyWordForKey(functionKey(int(final - 'P') + 1));
    case '~': break;
    default: return 0;
    }
    switch (n) {
    case 1: case 7: return keyWordForKey(TermKey::Home);
    case 2: return keyWordForKey(TermKey::Ins);
    case 3: return keyWordForKey(TermKey::Del);
    case 4: case 8: return keyWordForKey(TermKey::End);
    case 5: return keyWordForKey(TermKey::PgUp);
    case 6: return keyWordForKey(TermKey::PgDn);
    case 11: case 12: case 13: case 14: case 15: return keyWordForKey(functionKey(n - 10));
    case 17: case 18: case 19: case 20: case 21: return keyWordForKey(functionKey(n - 11));
    case 23: case 24: return keyWordForKey(functionKey(n - 12));
    default: return 0;
    }
}

// An escape sequence that the terminal library did not know (its description of the
// terminal differs from the terminal): ESC [ params final, or ESC O letter. Returns the
// index of its last element, or 0 when there is none at `i`; `word` is 0 for an unknown key.
size_t escapeSequence(std::span<const TermInput> batch, size_t i, uint16_t& word) {
    word = 0;
    if (isChar(batch, i + 1, 'O', 'O') && isChar(batch, i + 2, 'A', 'Z')) {
        char32_t f = batch[i + 2].ch;
        word = f == 'M' ? keyWordForKey(TermKey::Enter) : csiKeyWord(0, f);
        return word ? i + 2 : 0;  // otherwise ESC O is Alt+O
    }
    if (!isChar(batch, i + 1, '[', '[')) return 0;
    size_t j = i + 2;
    int n = 0;
    bool first = true;
    while (isChar(batch, j, 0x30, 0x3F)) {
        char32_t c = batch[j].ch;
        if (c == ';') first = false;
        if (first && c >= '0' && c <= '9') n = std::min(n * 10 + int(c - '0'), 1000);
        ++j;
    }
    if (!isChar(batch, j, 0x40, 0x7E)) return 0;
    word = csiKeyWord(n, batch[j].ch);
    return j;
}

}  // namespace

uint16_t keyWordForChar(char32_t c) {
    if (c == 0x7F) return keyWord(scan::Backspace, 0x08);  // what terminals send for Backspace
    if (c < 0x80) return keyboard::forChar(uint8_t(c));
    int b = host::cp437::fromUnicode(c);
    return b < 0 ? 0 : keyWord(0, uint8_t(b));
}

uint16_t keyWordForKey(TermKey key) {
    switch (key) {
    case TermKey::Up: return keyWord(scan::Up, 0);
    case TermKey::Down: return keyWord(scan::Down, 0);
    case TermKey::Left: return keyWord(scan::Left, 0);
    case TermKey::Right: return keyWord(scan::Right, 0);
    case TermKey::Home: return keyWord(scan::Home, 0);
    case TermKey::End: return keyWord(scan::End, 0);
    case TermKey::PgUp: return keyWord(scan::PgUp, 0);
    case TermKey::PgDn: return keyWord(scan::PgDn, 0);
    case TermKey::Ins: return keyWord(scan::Ins, 0);
    case TermKey::Del: return keyWord(scan::Del, 0);
    case TermKey::Backspace: return keyWord(scan::Backspace, 0x08);
    case TermKey::Enter: return keyWord(scan::Enter, 0x0D);
    case TermKey::BackTab: return keyWord(scan::Tab, 0);
    case TermKey::KeypadCentre: return keyWord(0x4C, 0);
    default: break;
    }
    return functionKeyWord(int(key) - int(TermKey::F1) + 1);
}

uint16_t altKeyWord(char32_t c) {
    if (c < 0x80) {
        uint8_t s = scan::ofLetter(char(c));
        if (s) return keyWord(s, 0);
    }
    if (c >= '1' && c <= '9') return keyWord(uint8_t(0x78 + (c - '1')), 0);
    if (c == '0') return keyWord(0x81, 0);
    return 0;
}

std::vector<uint16_t> decodeTerminalInput(std::span<const TermInput> batch) {
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < batch.size(); ++i) {
        const TermInput& in = batch[i];
        uint16_t k = 0;
        size_t end = 0;
        if (in.isKey) {
            k = keyWordForKey(in.key);
        } else if (in.ch == 0x1B && (end = escapeSequence(batch, i, k)) != 0) {
            i = end;
        } else if (in.ch == 0x1B && i + 1 < batch.size() && !batch[i + 1].isKey &&
                   altKeyWord(batch[i + 1].ch)) {
            k = altKeyWord(batch[++i].ch);
        } else {
            k = keyWordForChar(in.ch);
        }
        if (k) keys.push_back(k);
    }
    return keys;
}

}  // namespace pc
