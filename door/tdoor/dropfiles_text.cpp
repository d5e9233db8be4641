// The six text drop files. Each reader takes the lines in order up to the last one it needs
// (a missing line ends the program inside NextLine) and never reads past it, since boards
// add lines at the end.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"

namespace {

int16_t Number16(const char* line) { return Low16(LeadingNumber(line)); }

// The leading decimal value of a line as LeadingNumber reads it, but without wrapping: a
// value beyond any range the door uses stays beyond it.
int64_t LeadingValue(const char* line) {
    constexpr int64_t kBeyond = int64_t(1) << 40;
    const char* p = line;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), kBeyond);
    return negative ? -value : value;
}

// Time left, held at the edge of its 16-bit field: a board that gives more time than the
// field can carry gives the caller the most it can carry, never a count that has wrapped
// round to negative and ends the call at once.
int16_t HeldTime(int64_t value) { return int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }
int16_t Minutes(const char* line) { return HeldTime(LeadingValue(line)); }
int16_t Word(const char* line, const char* word) { return std::strcmp(line, word) == 0 ? 1 : 0; }
void SetIf(int16_t& field, const char* line, const char* word) {
    if (std::strcmp(line, word) == 0) field = 1;
}

// Reads lines 1 to `last` of the drop file `name`, handing each to `take` with its number.
template <typename Take>
void ReadLines(const char* name, int last, Take take) {
    OpenDropFile(name, "rt");
    for (int n = 1; n <= last; ++n) {
        ReadingLine(n, last);
        take(n, NextLine());
    }
    ReadingLine(0, 0);
}

}  // namespace

void ReadDoorSys() {
    ReadLines("DOOR.SYS", 36, [](int n, const char* line) {
        CheckDoorSysLine(n, line);
        switch (n) {
        case 1: TDSerialPort = PortNumber(line); break;
        case 2: TDBaudRate = TDSerialPort == 0 ? 0 : LeadingNumber(line); break;
        case 4: TDNode = Number16(line); break;
        case 10: CopyField(TDUserName, line); break;
        case 11: CopyField(TDCityState, line); break;
        case 12: CopyField(TDPhoneNumber, line); break;
        case 15: TDSecurityLevel = Number16(line); break;
        case 19: TDMinutesLeft = Minutes(line); break;
        case 20: TDAnsiColor = Word(line, "GR"); break;
        case 36: CopyField(TDAlias, line); break;
        }
    });
    CloseReadFile();
}

void ReadDorinfoDef() {
    ReadLines("DORINFO1.DEF", 12, [](int n, const char* line) {
        switch (n) {
        case 4: TDSerialPort = PortNumber(line); break;
        case 5: TDBaudRate = LeadingNumber(line); break;  // "2400 BAUD,N,8,1"
        case 7: CopyField(TDUserName, line); break;
        case 8: {
            // The last name joins the first after a blank, as far as the field has room.
            std::size_t used = std::strlen(TDUserName);
            if (used < 80) {
                TDUserName[used++] = ' ';
                std::size_t n = std::strlen(line);
                if (n > 80 - used) n = 80 - used;
                std::memcpy(TDUserName + used, line, n);
                TDUserName[used + n] = '\0';
            }
            break;
        }
        case 9: CopyField(TDCityState, line); break;
        case 10: TDAnsiColor = Word(line, "1"); break;
        case 11: TDSecurityLevel = Number16(line); break;
        case 12: TDMinutesLeft = Minutes(line); break;
        }
    });
    CopyField(TDAlias, TDUserName);
    CloseReadFile();
}

void ReadCallinfoBbs() {
    ReadLines("CALLINFO.BBS", 35, [](int n, const char* line) {
        switch (n) {
        case 1: CopyField(TDUserName, line); break;
        case 2:
            switch (Number16(line)) {
            case 0: TDBaudRate = 2400; break;
            case 1: TDBaudRate = 300; break;
            case 2: TDBaudRate = 1200; break;
            case 3: TDBaudRate = 9600; break;
            case 4: TDBaudRate = 19200; break;
            case 5: TDBaudRate = 0; break;  // local
            }
            break;
        case 3: CopyField(TDCityState, line); break;
        case 4: TDSecurityLevel = Number16(line); break;
        case 5: TDMinutesLeft = Minutes(line); break;
        case 6: TDAnsiColor = Word(line, "COLOR"); break;
        case 17: CopyField(TDPhoneNumber, line); break;
        case 29: TDSerialPort = PortNumber(line); break;
        case 33: SetIf(TDErrorCorrecting, line, "MNP/ARQ Connection"); break;
        case 35: TDNode = Number16(line); break;
        }
    });
    CopyField(TDAlias, TDUserName);
    CloseReadFile();
}

void ReadSfdoorsDat() {
    ReadLines("SFDOORS.DAT", 24, [](int n, const char* line) {
        switch (n) {
        case 2: CopyField(TDUserName, line); break;
        case 5: TDBaudRate = LeadingNumber(line); break;
        case 6: TDSerialPort = Number16(line); break;
        case 7: TDMinutesLeft = Minutes(line); break;
        case 10: TDAnsiColor = Word(line, "TRUE"); break;
        case 11: TDSecurityLevel = Number16(line); break;
        case 21: SetIf(TDErrorCorrecting, line, "TRUE"); break;
        case 24: TDNode = Number16(line); break;
        }
    });
    CopyField(TDAlias, TDUserName);
    CloseReadFile();
}

void ReadChainTxt() {
    ReadLines("CHAIN.TXT", 21, [](int n, const char* line) {
        switch (n) {
        case 2: CopyField(TDAlias, line); break;
        case 3: CopyField(TDUserName, line); break;
        case 11: TDSecurityLevel = Number16(line); break;
        case 14: TDAnsiColor = Word(line, "1"); break;
        // Seconds left, counted in full (more than 32767 seconds is nine hours and more), in
        // whole minutes truncated toward zero.
        case 16: TDMinutesLeft = HeldTime(LeadingValue(line) / 60); break;
        case 20: TDBaudRate = LeadingNumber(line); break;
        case 21: TDSerialPort = Number16(line); break;
        }
    });
    CloseReadFile();
}

void ReadTribbsSys() {
    ReadLines("TRIBBS.SYS", 19, [](int n, const char* line) {
        switch (n) {
        case 2: CopyField(TDUserName, line); break;
        case 4: TDSecurityLevel = Number16(line); break;
        case 6: TDAnsiColor = Word(line, "Y"); break;
        case 7: TDMinutesLeft = Minutes(line); break;
        case 8: CopyField(TDPhoneNumber, line); break;
        case 11: TDNode = Number16(line); break;
        case 12: TDSerialPort = Number16(line); break;
        case 13: TDBaudRate = LeadingNumber(line); break;
        case 16: SetIf(TDErrorCorrecting, line, "Y"); break;
        case 19: CopyField(TDAlias, line); break;
        }
    });
    CloseReadFile();
}
