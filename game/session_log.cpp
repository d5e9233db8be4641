// The session log: one line per session in the machine's log, as key=value fields that a
// sysop can grep: node, caller, line and rate, the score before and after, the questions
// asked and answered right, how the session ended, and how long it took.
#include <string>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "crt/port.h"
#include "crt/dos.h"
#include "crt/line_charset.h"
#include "crt/log.h"
#include "crt/runtime.h"

namespace {

struct Tally {
    long started = -1;  // crt::time() at the session's start
    bool hasRecord = false;
    int32_t scoreBefore = 0;
    int asked = 0;
    int right = 0;
    bool written = false;
};
Tally g;

// How the session ended, in one word. The kit notes its own ways out; the machine's end of a
// wait that nobody could answer, and a hang-up that no wait of the kit saw, are found here.
std::string EndWord() {
    // A fault of the program's own is never a caller's hang-up, whatever it left behind.
    if (!crt::internalError().empty()) return "internal-error";
    switch (TDEndReason()) {
    case TDEnd::Normal: return "normal";
    case TDEnd::SysopKey: return "f9";
    case TDEnd::CarrierLost: return "carrier-lost";
    case TDEnd::TimeLimit: return "time-limit";
    case TDEnd::Inactivity: return "inactivity";
    case TDEnd::StartupError: return "startup-error";
    case TDEnd::None: break;
    }
    const crt::SessionEnd end = crt::sessionEnd();
    if (end.hungUp) return "carrier-lost";  // the board's hang-up signal
    if (end.unanswered) return "unanswered";
    if (TDBaudRate != 0 && !TDCommIsCarrier()) return "carrier-lost";
    return "unknown";
}

// A value of the machine's own: as it is when it is a plain word, else quoted.
std::string Value(const std::string& text) {
    if (text.empty()) return "\"\"";
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("._:,/[]-+@").find(c) != std::string_view::npos;
        if (!plain) return crt::log::quoted(text);
    }
    return text;
}

}  // namespace

namespace zqn {

bool TopTenAtEnd = true;

void BeginSessionLog() {
    g = Tally{};
    g.started = crt::time();
    TopTenAtEnd = true;
}

void LogStartupError(const char* which) {
    BeginSessionLog();
    TDNoteEnd(TDEnd::StartupError, which);
    WriteSessionLog();
}

void NoteScoreBefore(int32_t score) {
    g.hasRecord = true;
    g.scoreBefore = score;
}

void NoteQuestionAsked() { ++g.asked; }
void NoteAnsweredRight() { ++g.right; }

void WriteSessionLog() {
    if (g.written || g.started < 0) return;
    g.written = true;
    std::string r = "session node=" + std::to_string(TDNode) + " caller=" + crt::log::quoted(TDUserName);
    if (TDBaudRate == 0) {
        r += " port=none transport=local";
    } else {
        const std::string setting = crt::portSetting(TDSerialPort).value;
        r += " port=COM" + std::to_string(TDSerialPort) + " transport=" + (setting.empty() ? "none" : Value(setting));
        if (TDFOSSIL == 1) r += " driver=fossil";
        // The caller's character set, and how it was found; a call that ended before the
        // terminal was asked went on in code page 437.
        const crt::LineCharset charset = crt::lineCharset(TDSerialPort);
        if (!charset.decided) r += " charset=cp437 by=unchecked";
        else r += std::string(" charset=") + (charset.charset == crt::TerminalCharset::Utf8 ? "utf8" : "cp437") +
                  " by=" + Value(charset.by);
    }
    r += " rate=" + std::to_string(TDBaudRate);
    if (g.hasRecord)
        r += " score_before=" + std::to_string(g.scoreBefore) + " score_after=" + std::to_string(User.Score);
    r += " asked=" + std::to_string(g.asked) + " right=" + std::to_string(g.right);
    r += " end=" + EndWord();
    if (!crt::internalError().empty())
        r += " error=" + crt::log::quoted(crt::internalError());
    else if (TDEndReason() == TDEnd::StartupError)
        r += " error=" + Value(TDEndDetail());
    r += " length=" + std::to_string(crt::time() - g.started);
    crt::log::record(r);
}

}  // namespace zqn
