// Terminal detection and hang-up: short dialogues with the remote side, timed on the run
// time's tick clock.
#include "door/tdoor/internal.h"
#include "crt/dos.h"
#include "crt/runtime.h"

namespace {

constexpr unsigned char kEsc = 0x1B;

// A query, then one backspace-space-backspace for each of its visible characters, so that a
// terminal that does not understand it prints it and erases it again at once.
constexpr unsigned char kAnsiProbe[] = {kEsc, '[', '6', 'n', 8, ' ', 8, 8, ' ', 8,
                                        8,    ' ', 8,   8,   ' ', 8};
constexpr unsigned char kRipProbe[] = {kEsc, '[', '!', 8, ' ', 8, 8, ' ', 8, 8, ' ', 8};

// Keys waiting before a probe are thrown away, but a caller whose bytes never stop does not
// hold the probe: at most this many go.
constexpr int kDiscardLimit = 4096;
// A reply is swallowed until a second passes without a byte, but at most this many bytes and
// for about this long in all: an answer trickled without end does not hold the door.
constexpr int kReplyLimit = 64;
constexpr double kReplySeconds = 3.0;

constexpr float kHangUpWait = 10.0f;
constexpr const char* kHangUpString = "~~~+++~~~ATH0^M";

double SecondsSince(long start) { return double(crt::clock() - start) / crt::CLK_TCK; }

void DiscardPendingInput() {
    for (int n = 0; n < kDiscardLimit && TDCommIsCarrier() && TDCommKeyPressed(); ++n) TDCommGetch();
}

// Sends the probe and waits for a reply that begins with `expected`; the rest of a reply is
// swallowed until a second passes without a byte, within the reply's bounds. A slow line
// gets twice the time to answer.
int Probe(const unsigned char* probe, int length, int expected) {
    DiscardPendingInput();
    for (int i = 0; i < length; ++i) TDCommPutch(probe[i]);
    int first = TimedCommGetch(TDBaudRate >= 2400 ? 3 : 6);
    if (first != expected) return 0;
    const long start = crt::clock();
    for (int taken = 1; taken < kReplyLimit && SecondsSince(start) < kReplySeconds; ++taken)
        if (!TDCommIsCarrier() || TimedCommGetch(1) == -1) break;
    return 1;
}

// Waits the given time or until the carrier is gone, whichever comes first.
void WaitForCarrierLoss(float seconds) {
    long start = crt::clock();
    while (SecondsSince(start) < seconds && TDCommIsCarrier()) {
    }
}

}  // namespace

int TimedCommGetch(int seconds) {
    long start = crt::clock();
    for (;;) {
        if (!TDCommIsCarrier()) { TDNoteEnd(TDEnd::CarrierLost); crt::exit(0); }
        if (TDCommKeyPressed()) return TDCommGetch();
        if (SecondsSince(start) >= seconds) return -1;
    }
}

int TDDetectANSI() {
    if (TDBaudRate == 0) return 1;
    const int ansi = Probe(kAnsiProbe, int(sizeof kAnsiProbe), kEsc);
    TDFindCharset(ansi);
    return ansi;
}

int TDDetectRIPScrip() {
    if (TDBaudRate == 0) return 0;
    return Probe(kRipProbe, int(sizeof kRipProbe), 'R');
}

void TDHangUp() {
    if (TDBaudRate == 0 || !TDCommIsCarrier()) return;
    TDCommSetDTR(0);
    WaitForCarrierLoss(kHangUpWait);
    TDCommSetDTR(1);
    if (!TDCommIsCarrier()) return;
    TDCommModemString(kHangUpString);
    WaitForCarrierLoss(kHangUpWait);
}
