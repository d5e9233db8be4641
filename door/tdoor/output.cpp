// Door output: every character goes first to the local screen through the emulator, then,
// on a remote call with carrier, to the caller.
#include <cstdarg>
#include <cstdio>
#include <new>

#include "door/tdoor/internal.h"
#include "door/ttasm.h"
#include "door/video.h"

namespace {
constexpr int kPrintfBuffer = 1024;
constexpr int kColourSequence = 82;
}  // namespace

void TDPutch(int c) {
    c &= 0xFF;
    EmulateANSI(c);
    if (TDBaudRate == 0) return;
    // Only with carrier; the carrier's test is the transmission's first look at the line.
    if (!TDCommPutchWithCarrier(c)) return;
    if (c == 10) TDCommPutch(13);  // the caller's terminal gets every line feed as LF, CR
}

void TDPuts(const char* s) {
    while (*s) TDPutch(static_cast<unsigned char>(*s++));
}

// The text is formatted into the call's work buffer and cut at its size: at most 1023
// characters are shown and sent (up to the first NUL), whatever the arguments. The result is
// the count that formatting produced, cut to what the buffer held; -1 when nothing could be
// formatted or no buffer was to be had (nothing is shown then).
int TDPrintf(const char* format, ...) {
    char* work = new (std::nothrow) char[kPrintfBuffer];
    if (!work) return -1;
    va_list args;
    va_start(args, format);
    int produced = std::vsnprintf(work, kPrintfBuffer, format, args);
    va_end(args);
    if (produced < 0) {
        delete[] work;
        return -1;
    }
    if (produced > kPrintfBuffer - 1) produced = kPrintfBuffer - 1;
    for (int i = 0; i < produced && work[i] != '\0'; ++i) TDPutch(static_cast<unsigned char>(work[i]));
    delete[] work;
    return produced;
}

void TDSetColor(int fore, int back) {
    if (TDAnsiColor == 0) return;
    SetLocalColor(fore, back);
    if (TDBaudRate != 0) {
        // Sent whole, past TDPutch: no carrier test for the colour.
        char sequence[kColourSequence];
        TDCommPuts(ibmtoansi(fore + 16 * back, sequence));
    }
}

int TDGetForeground() { return UIFore; }

int TDGetBackground() { return UIBack; }

void TDClrScr() {
    if (TDAnsiColor != 0)
        TDPrintf("\x1b[2J");
    else
        TDPutch(12);
    DrawStatusLine();
}

// The row goes first in the sequence.
void TDGotoXY(int x, int y) {
    if (TDAnsiColor != 0) TDPrintf("\x1b[%d;%dH", y, x);
}
