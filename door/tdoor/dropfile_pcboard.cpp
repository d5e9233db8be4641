// PCBOARD.SYS and the first record of the board's USERS file: fixed records read in byte mode.
#include <cstring>

#include "door/tdoor/internal.h"
#include "door/tdoor/reader_support.h"

namespace {

constexpr int kSysSize = 128;
constexpr int kUserSize = 400;

// Reads the first `size` bytes of the drop file `name` into `block`.
void ReadBlock(const char* name, unsigned char* block, int size) {
    OpenDropFile(name, "rb");
    if (crt::fread(block, 1, size, gfile) != static_cast<std::size_t>(size)) ReadError();
    CloseReadFile();
}

// A fixed-width text field: its characters appended one by one (a zero byte adds nothing),
// blanks trimmed at both ends.
void FixedText(char* out, const unsigned char* block, int offset, int size) {
    int n = 0;
    for (int i = 0; i < size; ++i)
        if (block[offset + i] != 0) out[n++] = static_cast<char>(block[offset + i]);
    out[n] = '\0';
    TrimBlanks(out);
}

}  // namespace

void ReadPcboardSys() {
    unsigned char sys[kSysSize];
    unsigned char user[kUserSize];
    ReadBlock("PCBOARD.SYS", sys, kSysSize);
    ReadBlock("USERS", user, kUserSize);

    char text[32];
    TDAnsiColor = sys[11] == 'Y' ? 1 : 0;
    FixedText(text, sys, 18, 5);
    TDBaudRate = LeadingNumber(text);  // "Local" gives 0
    FixedText(TDUserName, sys, 84, 25);
    TDMinutesLeft = static_cast<int16_t>(sys[109] | (sys[110] << 8));
    TDNode = static_cast<int8_t>(sys[111]);
    TDSerialPort = static_cast<int16_t>(static_cast<int8_t>(sys[125]) - '0');

    FixedText(TDCityState, user, 25, 24);
    FixedText(TDPhoneNumber, user, 61, 13);
    TDSecurityLevel = user[107];

    CopyField(TDAlias, TDUserName);
}
