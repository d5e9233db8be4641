// DOOR32.SYS: eleven lines, with the caller's connection inherited by its descriptor number
// (the comm handle). Boards do not write the comm type and handle reliably, so the handle is
// trusted over the type: a handle that leads to a caller is the caller's line whatever the
// type says; one that leads nowhere means the standard streams, or a local session when the
// type is 0 and they lead nowhere either. A file that does not hold what its lines must hold
// stops the door with a message naming the file and the line.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"
#include "crt/console.h"
#include "crt/handover.h"
#include "crt/runtime.h"

namespace {

constexpr int kPort = 1;                 // the caller's line is COM1's
constexpr int32_t kNominalRate = 38400;  // a connection whose rate the board left at 0
constexpr long long kNumberLimit = 1000000000000LL;  // digits beyond it change nothing

[[noreturn]] void Fault(int line, const char* what) {
    CloseReadFile();
    crt::con::printf("\xfe ERROR: %s, line %d: %s!\a\a\n", gfilename, line, what);
    StartupError("bad-drop-file", HostPathOf(gfilename) + ", line " + std::to_string(line) + ": " + what);
}

// Line `n` without its line end; a missing line, or one longer than the reader's buffer, is
// a fault of the file.
const char* ReadLine(int n) {
    if (crt::feof(gfile) || !crt::fgets(gline, sizeof gline, gfile)) Fault(n, "the line is missing");
    std::size_t length = std::strlen(gline);
    if (length > 0 && gline[length - 1] == '\n')
        gline[--length] = '\0';
    else if (!crt::feof(gfile))
        Fault(n, "the line is longer than 255 characters");
    return gline;
}

// A line that holds one decimal integer and nothing else (blanks around it allowed). Values
// beyond the limit are held at it.
bool WholeNumber(const char* text, long long& value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) v = v >= kNumberLimit ? kNumberLimit : v * 10 + (*p - '0');
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') return false;
    value = negative ? -v : v;
    return true;
}

long long NumberLine(int n, const char* what) {
    long long value = 0;
    if (!WholeNumber(ReadLine(n), value)) {
        char message[128];
        std::snprintf(message, sizeof message, "%s is not a number", what);
        Fault(n, message);
    }
    return value;
}

long long Held(long long value, long long low, long long high) {
    return value < low ? low : value > high ? high : value;
}

}  // namespace

void ReadDoor32Sys() {
    OpenDropFile("DOOR32.SYS", "rt");
    const long long commType = NumberLine(1, "the comm type");
    if (commType < 0 || commType > 2) Fault(1, "the comm type is not 0 (local), 1 (serial) or 2 (telnet)");
    const long long handle = NumberLine(2, "the comm handle");
    const long long rate = NumberLine(3, "the rate");
    if (rate < 0) Fault(3, "the rate is negative");
    ReadLine(4);  // the board's name and version
    ReadLine(5);  // the caller's record number in the board's user file
    CopyField(TDUserName, ReadLine(6));
    CopyField(TDAlias, ReadLine(7));
    const long long security = NumberLine(8, "the security level");
    const long long minutes = NumberLine(9, "the time left");
    const long long emulation = NumberLine(10, "the emulation");
    const long long node = NumberLine(11, "the node number");
    // Either name stands for the other where a board writes only one.
    if (TDUserName[0] == '\0') CopyField(TDUserName, TDAlias);
    if (TDUserName[0] == '\0') Fault(6, "the caller has no name (nor an alias on line 7)");
    if (TDAlias[0] == '\0') CopyField(TDAlias, TDUserName);
    CloseReadFile();

    TDSecurityLevel = Low16(int32_t(Held(security, INT32_MIN, INT32_MAX)));
    // More minutes than the field holds are as many as it holds, never a wrapped count.
    TDMinutesLeft = int16_t(Held(minutes, INT16_MIN, INT16_MAX));
    TDAnsiColor = emulation != 0 ? 1 : 0;  // ANSI, Avatar, RIP and beyond all take ANSI
    TDNode = Low16(int32_t(Held(node, INT32_MIN, INT32_MAX)));

    if (crt::attachHandedOverLine(kPort, handle) == crt::Handover::None) {
        if (commType != 0) {
            char message[160];
            std::snprintf(message, sizeof message,
                          "comm type %lld needs a caller, but handle %lld leads to none, nor do the "
                          "standard streams",
                          commType, handle);
            Fault(2, message);
        }
        TDSerialPort = 0;  // a local session
        TDBaudRate = 0;
        return;
    }
    TDSerialPort = kPort;
    TDBaudRate = rate > 0 ? int32_t(Held(rate, 1, INT32_MAX)) : kNominalRate;
}
