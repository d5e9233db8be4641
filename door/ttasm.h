#pragma once
// Colour translation and the small text routines of the kit.
extern const char AnsiDigit[9];          // "04261537"
extern const unsigned char AnsiToFore[8];
extern const unsigned char AnsiToBack[8];

int SetTextAttribute(int attr, int code);
char* ibmtoansi(int attr, char* buffer);  // buffer holds at least 15 bytes
char* StrChar(char* s, int ch);
int bindigit(int ch);
