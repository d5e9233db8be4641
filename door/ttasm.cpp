// Colour translation between PC text attributes and ANSI colour parameters, and the small
// text routines of the kit.
#include "door/ttasm.h"

#include <cstdint>

const char AnsiDigit[9] = "04261537";
const unsigned char AnsiToFore[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const unsigned char AnsiToBack[8] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};

int SetTextAttribute(int attr, int code) {
    if (code == 0) return 0x07;
    if (code == 1) return attr | 0x08;
    if (code == 5) return attr | 0x80;
    if (code >= 30 && code <= 37) return (attr & 0xF8) | AnsiToFore[code - 30];
    if (code >= 40 && code <= 47) return (attr & 0x8F) | AnsiToBack[code - 40];
    return attr;
}

// Every sequence starts with the reset parameter, so bright and blink are switched off on
// the remote terminal when the attribute has neither.
char* ibmtoansi(int attr, char* buffer) {
    char* p = buffer;
    *p++ = '\x1b';
    *p++ = '[';
    *p++ = '0';
    if (attr & 0x80) {
        *p++ = ';';
        *p++ = '5';
    }
    if (attr & 0x08) {
        *p++ = ';';
        *p++ = '1';
    }
    *p++ = ';';
    *p++ = '3';
    *p++ = AnsiDigit[attr & 7];
    *p++ = ';';
    *p++ = '4';
    *p++ = AnsiDigit[(attr >> 4) & 7];
    *p++ = 'm';
    *p = '\0';
    return buffer;
}

char* StrChar(char* s, int ch) {
    for (uint32_t i = 0; i < 0xFFFF; ++i) {
        if (s[i] == '\0') {
            s[i] = char(ch);
            s[i + 1] = '\0';
            break;
        }
    }
    return s;
}

int bindigit(int ch) {
    uint16_t c = uint16_t(ch);
    return (c >= 0x30 && c <= 0x39) ? 1 : 0;
}
