// The character set of the caller's terminal, found once the terminal check has found ANSI,
// where the machine leaves it to the door: one character whose UTF-8 form is three bytes is
// written at the start of the row, and the terminal is asked where the cursor stands. A
// terminal that decodes UTF-8 draws it in one cell (two, where it draws it wide); one that
// shows every byte as a character of code page 437 draws three. What it drew is blanked
// right after the question, and the line carries the door's code page 437 in the set found.
#include "door/tdoor/internal.h"
#include "crt/dos.h"
#include "crt/line_charset.h"
#include "crt/runtime.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
// U+2824, a braille pattern: three bytes in UTF-8, none of them a C1 control (80h-9Fh) that
// an 8-bit terminal might act on, and one cell wide on every terminal that decodes it.
constexpr unsigned char kMark[] = {0xE2, 0xA0, 0xA4};
constexpr unsigned char kAsk[] = {kEsc, '[', '6', 'n'};
// The start of the row, the mark's cells blanked (three at most), the start of the row.
constexpr unsigned char kBlank[] = {'\r', ' ', ' ', ' ', '\r'};
// The report ("ESC [ 25 ; 2 R") is read for at most this many bytes and about a second.
constexpr int kReportLimit = 16;
constexpr long kReportTicks = 19;

void Send(const unsigned char* bytes, int length) {
    for (int i = 0; i < length; ++i) TDCommPutch(bytes[i]);
}

// The next byte from the caller until the tick count `deadline`, or -1.
int ByteBefore(long deadline) {
    for (;;) {
        if (!TDCommIsCarrier()) {
            TDNoteEnd(TDEnd::CarrierLost);
            crt::exit(0);
        }
        if (TDCommKeyPressed()) return TDCommGetch();
        if (crt::clock() >= deadline) return -1;
    }
}

}  // namespace

int CursorReportColumn(const unsigned char* reply, int length) {
    // The last ESC [ in the reply starts the report (a key typed just before it comes first).
    int start = -1;
    for (int i = 0; i + 1 < length; ++i)
        if (reply[i] == kEsc && reply[i + 1] == '[') start = i + 2;
    if (start < 0) return -1;
    int values[2] = {0, 0}, n = 0, digits = 0;
    for (int i = start; i < length; ++i) {
        const unsigned char c = reply[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 4) return -1;
            values[n] = values[n] * 10 + (c - '0');
        } else if (c == ';' && n == 0 && digits > 0) {
            n = 1;
            digits = 0;
        } else if (c == 'R' && n == 1 && digits > 0) {
            return values[1];
        } else {
            return -1;
        }
    }
    return -1;
}

int ColumnMeansUtf8(int column) {
    // The mark was written from column 1: one cell (or two, drawn wide) is one character.
    return column == 2 || column == 3 ? 1 : 0;
}

void TDFindCharset(int ansi) {
    const crt::LineCharset known = crt::lineCharset(TDSerialPort);
    if (TDBaudRate == 0 || known.decided) return;
    if (!ansi) {
        // No cursor report to be had: a plain terminal gets the PC's own characters.
        crt::decideLineCharset(TDSerialPort, crt::TerminalCharset::Cp437, "no-ansi");
        return;
    }
    for (int n = 0; n < 4096 && TDCommIsCarrier() && TDCommKeyPressed(); ++n) TDCommGetch();
    // The blank goes with the question: the terminal reports where the cursor stood when it
    // read the question, and the connection carries nothing more of the check after it (a
    // write of its own would wait for the report's acknowledgement on a TCP connection).
    TDCommPutch('\r');
    Send(kMark, int(sizeof kMark));
    Send(kAsk, int(sizeof kAsk));
    Send(kBlank, int(sizeof kBlank));
    const long deadline = crt::clock() + kReportTicks;
    unsigned char reply[kReportLimit];
    int length = 0;
    int column = -1;
    while (length < kReportLimit) {
        const int c = ByteBefore(deadline);
        if (c < 0) break;
        reply[length++] = static_cast<unsigned char>(c);
        if (c == 'R' && (column = CursorReportColumn(reply, length)) >= 0) break;
    }
    if (column < 0) {
        crt::decideLineCharset(TDSerialPort, crt::TerminalCharset::Cp437, "no-answer");
        return;
    }
    crt::decideLineCharset(TDSerialPort, ColumnMeansUtf8(column) ? crt::TerminalCharset::Utf8 : crt::TerminalCharset::Cp437,
                          "cursor");
}
