/*
 * Checks how terminal input becomes BIOS key words. The decoder gets a batch at a time, because
 * the meaning of an Esc rests on what follows it in the same batch: a letter or digit makes it
 * Alt, a known sequence makes it one key, and with nothing or a sign behind it, it is the Esc key.
 * The second test turns the words of single keys into the codes the door's input uses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.h"
#include "pc/terminal_keys.h"

namespace {

using host::TermInput;
using host::TermKey;

TermInput ch(char32_t c) { return TermInput::character(c); }
TermInput key(TermKey k) { return TermInput::code(k); }
// Function keys count on through the shift states in twelves: 13 is Shift+F1 (12 + 1), 34 is
// Ctrl+F10 (24 + 10) and 49 is Alt+F1 (48 + 1).
TermInput fn(int n) { return TermInput::code(host::functionKey(n)); }

struct Case {
    const char* name;
    std::vector<TermInput> batch;
    // A word has the scan code in its high byte and the character in its low one: 0x1E61 is scan
    // code 0x1E with the letter a. An empty list means that the input gives no key.
    std::vector<uint16_t> words;
};

TEST(TtyKeys, TerminalInputAsBiosKeyWords) {
    const Case cases[] = {
        {"letter", {ch('a')}, {0x1E61}},
        {"capital", {ch('Q')}, {0x1051}},
        {"Enter", {ch('\r')}, {0x1C0D}},
        {"keypad Enter", {key(TermKey::Enter)}, {0x1C0D}},
        {"Esc alone", {ch(0x1B)}, {0x011B}},
        {"Backspace as DEL", {ch(0x7F)}, {0x0E08}},
        {"Backspace as ^H", {ch(0x08)}, {0x0E08}},
        {"Backspace key", {key(TermKey::Backspace)}, {0x0E08}},
        {"Tab", {ch('\t')}, {0x0F09}},
        {"Shift+Tab", {key(TermKey::BackTab)}, {0x0F00}},
        {"Ctrl+A", {ch(0x01)}, {0x1E01}},
        {"Ctrl+Z", {ch(0x1A)}, {0x2C1A}},
        {"F1", {fn(1)}, {0x3B00}},
        {"F6", {fn(6)}, {0x4000}},
        {"F7", {fn(7)}, {0x4100}},
        {"F9", {fn(9)}, {0x4300}},
        {"F10", {fn(10)}, {0x4400}},
        {"F11", {fn(11)}, {0x8500}},
        {"F12", {fn(12)}, {0x8600}},
        {"Shift+F1", {fn(13)}, {0x5400}},
        {"Ctrl+F10", {fn(34)}, {0x6700}},
        {"Ctrl+Shift+F1 has no PC key", {fn(37)}, {}},
        {"Alt+F1", {fn(49)}, {0x6800}},
        {"Home", {key(TermKey::Home)}, {0x4700}},
        {"End", {key(TermKey::End)}, {0x4F00}},
        {"Up", {key(TermKey::Up)}, {0x4800}},
        {"Down", {key(TermKey::Down)}, {0x5000}},
        {"Left", {key(TermKey::Left)}, {0x4B00}},
        {"Right", {key(TermKey::Right)}, {0x4D00}},
        {"PgUp", {key(TermKey::PgUp)}, {0x4900}},
        {"PgDn", {key(TermKey::PgDn)}, {0x5100}},
        {"Ins", {key(TermKey::Ins)}, {0x5200}},
        {"Del", {key(TermKey::Del)}, {0x5300}},
        {"Alt+D", {ch(0x1B), ch('d')}, {0x2000}},
        {"Alt+Shift+D", {ch(0x1B), ch('D')}, {0x2000}},
        {"Alt+1", {ch(0x1B), ch('1')}, {0x7800}},
        {"Alt+0", {ch(0x1B), ch('0')}, {0x8100}},
        {"Esc then a sign", {ch(0x1B), ch('+')}, {0x011B, 0x0D2B}},
        {"Esc Esc", {ch(0x1B), ch(0x1B)}, {0x011B, 0x011B}},
        {"Esc then Up", {ch(0x1B), key(TermKey::Up)}, {0x011B, 0x4800}},
        {"Esc at the end of a batch", {ch('x'), ch(0x1B)}, {0x2D78, 0x011B}},
        {"undecoded Home", {ch(0x1B), ch('['), ch('1'), ch('~')}, {0x4700}},
        {"undecoded F6", {ch(0x1B), ch('['), ch('1'), ch('7'), ch('~')}, {0x4000}},
        {"undecoded Ctrl+Up", {ch(0x1B), ch('['), ch('1'), ch(';'), ch('5'), ch('A')}, {0x4800}},
        {"undecoded F1", {ch(0x1B), ch('O'), ch('P')}, {0x3B00}},
        {"unknown sequence dropped", {ch(0x1B), ch('['), ch('9'), ch('9'), ch('~'), ch('z')}, {0x2C7A}},
        {"Alt+O", {ch(0x1B), ch('O')}, {0x1800}},
        {"accented letter in code page 437", {ch(U'é')}, {0x0082}},
        {"character without a byte", {ch(U'€'), ch('a')}, {0x1E61}},
    };
    // The batch is decoded as a whole: Esc O is Alt+O, but with a P behind it the three are F1.
    for (const Case& c : cases) EXPECT_EQ(pc::decodeTerminalInput(c.batch), c.words) << c.name;
}

TEST(TtyKeys, TheKitsSysopKeysComeOutAsItExpects) {
    // Key codes of the door's input: 256 + scan code for keys without a character.
    auto code = [](uint16_t word) { return (word & 0xFF) ? (word & 0xFF) : 256 + (word >> 8); };
    // F6 is 0x4000: its low byte is zero, so the code is 256 + 0x40 = 256 + 64 = 320.
    EXPECT_EQ(code(pc::keyWordForKey(host::functionKey(6))), 320);
    EXPECT_EQ(code(pc::keyWordForKey(host::functionKey(10))), 324);
    EXPECT_EQ(code(pc::keyWordForKey(TermKey::Home)), 327);
    // Alt+D carries no character either, so 0x2000 gives 256 + 32 = 288 and not the code of a
    // plain d.
    EXPECT_EQ(code(pc::altKeyWord('d')), 288);
}

}  // namespace
