#pragma once
// What the sysop's terminal delivers: typed characters and the keys the terminal library
// decoded, named here without it.
#include <cstdint>
#include <span>
#include <vector>

namespace host {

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

}  // namespace host
