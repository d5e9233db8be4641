// Input from both keyboards, the caller's time and inactivity limits, carrier, and the
// sysop's function keys. All of the door's waiting happens in TDGetch.
#include <cstring>

#include "door/slice.h"
#include "door/tdoor/internal.h"
#include "door/ttasm.h"
#include "door/video.h"
#include "crt/dos.h"
#include "crt/runtime.h"

int16_t timeonh = 0, timeonm = 0, timeons = 0;

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kIdlePeriod = 60;  // seconds without a key before a period counts
constexpr int kIdlePeriodsAllowed = 3;
// A caller's key that is waiting is taken without a look at the time; once the time has
// been up this long, it is not: keys that never stop coming do not keep the call going.
constexpr int32_t kOverdueSeconds = 5;

constexpr int kBell = 7, kBackspace = 8, kEnter = 13, kEsc = 27, kDelete = 127;
// A caller's escape sequence comes in one burst: one that has brought no byte for this
// many ticks of the run time's clock (about a quarter of a second) has ended, and one
// longer than this is not a terminal's.
constexpr long kSequenceGapTicks = 5;
constexpr int kSequenceLimit = 32;

// Local keys without a character code: 256 + the BIOS scan code.
constexpr int kAltD = 256 + 32, kF6 = 256 + 64, kF7 = 256 + 65, kF9 = 256 + 67,
              kF10 = 256 + 68, kHome = 256 + 71;

int32_t SecondsOfDay() {
    struct crt::time t;
    crt::gettime(&t);
    return int32_t(t.ti_hour) * 3600 + int32_t(t.ti_min) * 60 + int32_t(t.ti_sec);
}

bool Remote() { return TDBaudRate != 0; }

void EndOnCarrierLoss() {
    if (Remote() && !TDCommIsCarrier()) { TDNoteEnd(TDEnd::CarrierLost); crt::exit(0); }
}

[[noreturn]] void EndCall(TDEnd how, const char* message) {
    TDNoteEnd(how);
    TDSetColor(14, 0);
    TDPrintf("%s", message);
    crt::delay(1000);
    crt::exit(0);
}

bool KeyReady() { return UIKeyPressed() != 0 || (Remote() && TDCommKeyPressed() != 0); }

int32_t SecondsOn() {
    const int32_t start = int32_t(timeonh) * 3600 + int32_t(timeonm) * 60 + int32_t(timeons);
    int32_t now = SecondsOfDay();
    if (now < start) now += kSecondsPerDay;
    return now - start;
}

bool Overdue() { return SecondsOn() - int32_t(TDMinutesLeft) * 60 >= kOverdueSeconds; }

// The next key, and whether it came from the sysop's keyboard; `carriedOut` is set when a
// sysop key was carried out on the way to it.
int NextKey(bool& local, bool* carriedOut = nullptr) {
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
            if (k != 0) {
                local = true;
                return k;
            }
            if (carriedOut) *carriedOut = true;
            continue;
        }
        if (Overdue()) EndCall(TDEnd::TimeLimit, "\nSorry, your time has expired!\n");
        local = false;
        return TDCommGetch();
    }
}

// Whether a byte from the caller comes within `ticks` of the run time's clock; a local key
// ends the look at once (it is taken first anyway).
bool CallerByteWithin(long ticks) {
    const long start = crt::clock();
    while (TDCommKeyPressed() == 0) {
        if (UIKeyPressed() != 0 || TDCommIsCarrier() == 0 || crt::clock() - start >= ticks) return false;
        timeslice();
    }
    return true;
}

// An escape sequence from the caller's terminal (a cursor or function key: ESC [ D, ESC O A,
// ESC [ 1 ; 5 C, ESC d for Alt+D; a string such as ESC ] ... BEL or ESC P ... ESC \),
// followed byte by byte so that it is taken whole. A byte that cannot belong to one (CR,
// most other control characters) ends it and counts as itself, and so does a byte that comes
// after the burst is over.
class CallerSequence {
public:
    bool open() const { return state_ != None; }
    void start() {
        state_ = Escape;
        length_ = 1;
    }
    void close() { state_ = None; }
    // Takes `k` into the sequence, or false when it is not part of one.
    bool take(int k) {
        const bool parameter = k >= 0x30 && k <= 0x3F, intermediate = k >= 0x20 && k <= 0x2F;
        switch (state_) {
        case None:
            return false;
        case Escape:
            if (k == '[') state_ = Csi;
            else if (k == 'O') state_ = Ss3;
            else if (k == ']' || k == 'P' || k == '_' || k == '^' || k == 'X') state_ = String;
            else if (intermediate) state_ = Intermediate;
            else if (k >= 0x30 && k <= 0x7E) state_ = None;  // a two-byte one: ESC d
            else return Abandon();
            break;
        case Csi:
            if (k == '[' && length_ == 2) {  // the Linux console's F1 to F5: ESC [ [ A
                state_ = Ss3;
                break;
            }
            [[fallthrough]];
        case Ss3:
            if (k >= 0x40 && k <= 0x7E) state_ = None;
            else if (!parameter && !(state_ == Csi && intermediate)) return Abandon();
            break;
        case Intermediate:
            if (k >= 0x30 && k <= 0x7E) state_ = None;
            else if (!intermediate) return Abandon();
            break;
        case String:  // up to BEL or ESC \ (the string terminator)
            if (k == kBell) state_ = None;
            else if (k == kEsc) state_ = StringEscape;
            else if (k < 0x20) return Abandon();
            break;
        case StringEscape:
            if (k != '\\') {
                state_ = Escape;  // another sequence begins
                return take(k);
            }
            state_ = None;
            break;
        }
        if (++length_ >= kSequenceLimit) state_ = None;
        return true;
    }

private:
    enum State { None, Escape, Csi, Ss3, Intermediate, String, StringEscape };
    bool Abandon() {
        state_ = None;
        return false;
    }
    State state_ = None;
    int length_ = 0;
};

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
        crt::exit(0);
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
// is returned without any test (but a caller's key once the time has been up for a while).
// A sysop key starts the wait afresh, idle count included.
int TDGetch() {
    bool local = false;
    return NextKey(local);
}

int TDGetchFrom(bool& sysop) {
    bool local = false, carriedOut = false;
    const int k = NextKey(local, &carriedOut);
    sysop = local || carriedOut;
    return k;
}

// DEL is a Backspace as BS is (today's clients send it for the key). From the caller's
// side, escape sequences and the other control characters are neither echoed nor stored;
// the sysop's keys keep their meanings.
char* TDGets(char* buf, int size) {
    // A buffer without room even for the terminator is never written; keys are only read.
    const std::size_t capacity = size > 0 ? std::size_t(size) : 0;
    if (capacity > 0) buf[0] = '\0';
    CallerSequence sequence;
    for (;;) {
        if (sequence.open() && !CallerByteWithin(kSequenceGapTicks)) sequence.close();
        bool local = false;
        const int k = NextKey(local);
        if (!local) {
            if (sequence.take(k)) continue;
            if (k == kEsc) {
                sequence.start();
                continue;
            }
            if (k < 0x20 && k != kBackspace && k != kEnter) continue;
        }
        const std::size_t length = capacity > 0 ? std::strlen(buf) : 0;
        if (k == kBackspace || k == kDelete) {
            if (length > 0) {
                buf[length - 1] = '\0';
                TDPrintf("\b \b");
            }
        } else if (k == kEnter) {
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

int TDTimeOn() { return int16_t(SecondsOn() / 60); }

int TDTimeLeft() { return TDMinutesLeft - TDTimeOn(); }
