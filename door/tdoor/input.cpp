// Input from both keyboards, the caller's time and inactivity limits, carrier, and the
// sysop's function keys. All of the door's waiting happens in TDGetch.
#include <cstring>

#include "door/slice.h"
#include "door/tdoor/internal.h"
#include "door/ttasm.h"
#include "door/video.h"
#include "pc/dos.h"
#include "pc/runtime.h"

int16_t timeonh = 0, timeonm = 0, timeons = 0;

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kIdlePeriod = 60;  // seconds without a key before a period counts
constexpr int kIdlePeriodsAllowed = 3;

// Local keys without a character code: 256 + the BIOS scan code.
constexpr int kAltD = 256 + 32, kF6 = 256 + 64, kF7 = 256 + 65, kF9 = 256 + 67,
              kF10 = 256 + 68, kHome = 256 + 71;

int32_t SecondsOfDay() {
    struct pc::time t;
    pc::gettime(&t);
    return int32_t(t.ti_hour) * 3600 + int32_t(t.ti_min) * 60 + int32_t(t.ti_sec);
}

bool Remote() { return TDBaudRate != 0; }

void EndOnCarrierLoss() {
    if (Remote() && !TDCommIsCarrier()) { TDNoteEnd(TDEnd::CarrierLost); pc::exit(0); }
}

[[noreturn]] void EndCall(TDEnd how, const char* message) {
    TDNoteEnd(how);
    TDSetColor(14, 0);
    TDPrintf("%s", message);
    pc::delay(1000);
    pc::exit(0);
}

bool KeyReady() { return UIKeyPressed() != 0 || (Remote() && TDCommKeyPressed() != 0); }

}  // namespace

int ReadLocalKey() {
    const int k = UIGetKey();
    if (k < 256) return k;
    switch (k) {
    case kAltD:
        SysopShell();
        return 0;
    case kF6:
        TDMinutesLeft = int16_t(TDMinutesLeft - 5);
        DrawStatusLine();
        return 0;
    case kF7:
        TDMinutesLeft = int16_t(TDMinutesLeft + 5);
        DrawStatusLine();
        return 0;
    case kF9:
        TDNoteEnd(TDEnd::SysopKey);
        pc::exit(0);
    case kF10:
        if (!chat) ChatMode();
        return 0;
    case kHome:
        help = help == 0 ? 1 : 0;
        DrawStatusLine();
        return 0;
    default:
        return k;
    }
}

// The limits are tested only while there is nothing to read: a key that is already waiting
// is returned without any test. A sysop key starts the wait afresh, idle count included.
int TDGetch() {
    for (;;) {
        int32_t mark = SecondsOfDay();
        int idlePeriods = 0;
        DrawStatusLine();
        EndOnCarrierLoss();
        while (!KeyReady()) {
            EndOnCarrierLoss();
            int32_t now = SecondsOfDay();
            if (now < mark) now += kSecondsPerDay;  // the call has passed midnight
            if (now - mark > kIdlePeriod) {
                DrawStatusLine();
                mark = SecondsOfDay();
                if (++idlePeriods >= kIdlePeriodsAllowed)
                    EndCall(TDEnd::Inactivity, "\nKeyboard input time has expired!\n");
            }
            if (TDTimeLeft() < 1) EndCall(TDEnd::TimeLimit, "\nSorry, your time has expired!\n");
            timeslice();
        }
        // The sysop's keyboard wins when both sides have a key.
        if (UIKeyPressed()) {
            const int k = ReadLocalKey();
            if (k != 0) return k;
            continue;
        }
        return TDCommGetch();
    }
}

char* TDGets(char* buf, int size) {
    // A buffer without room even for the terminator is never written; keys are only read.
    const std::size_t capacity = size > 0 ? std::size_t(size) : 0;
    if (capacity > 0) buf[0] = '\0';
    for (;;) {
        const int k = TDGetch();
        const std::size_t length = capacity > 0 ? std::strlen(buf) : 0;
        if (k == 8) {
            if (length > 0) {
                buf[length - 1] = '\0';
                TDPrintf("\b \b");
            }
        } else if (k == 13) {
            TDPutch(10);
            return buf;
        } else if (length + 1 < capacity) {
            StrChar(buf, k & 0xFF);
            TDPutch(k);
        }
    }
}

int TDKeyPressed() {
    if (UIKeyPressed()) return 1;
    if (Remote()) return TDCommKeyPressed();
    return 0;
}

void TDBeepRemote() {
    if (Remote()) TDCommPutch(7);
}

int TDTimeOn() {
    const int32_t start = int32_t(timeonh) * 3600 + int32_t(timeonm) * 60 + int32_t(timeons);
    int32_t now = SecondsOfDay();
    if (now < start) now += kSecondsPerDay;
    return int16_t((now - start) / 60);
}

int TDTimeLeft() { return TDMinutesLeft - TDTimeOn(); }
