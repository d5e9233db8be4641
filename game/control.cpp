// The control file "zqn.ctl" and the sysop's set-up commands, all on the local console.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "crt/dos.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/log.h"
#include "crt/runtime.h"

char SysOpName[81];
char BBSName[81];
int16_t MaxTurns = 0;
int16_t TimesPerDay = 0;

namespace {

const char kControlFile[] = "zqn.ctl";

// Stores at most 80 characters of `text` into an 81-byte name field.
void StoreName(char* field, const std::string& text) {
    const size_t n = text.size() < 80 ? text.size() : 80;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The control file holds four short lines. Of a longer line only its start is kept (a name
// is cut at 80 characters anyway), and reading stops after a bound that four lines never
// reach, so that a huge or endless file neither fills memory nor holds the start.
constexpr size_t kLineKept = 1024;
constexpr size_t kControlFileRead = 64 * 1024;

// Reads one text line, line end included when there is one; characters past kLineKept are
// read and dropped. False when nothing was left to read (or the bound is used up).
bool ReadFileLine(crt::DosFile* f, std::string& line, size_t& budget) {
    line.clear();
    bool any = false;
    while (budget > 0) {
        const int c = crt::fgetc(f);
        if (c == EOF) break;
        --budget;
        any = true;
        if (line.size() < kLineKept) line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return any;
}

// A signed decimal at the start of `text` (leading blanks skipped), kept as a 16-bit value
// as the DOS run time's %d would. False, and `value` unchanged, when there is no number.
bool ParseNumber(const char* text, int16_t& value) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(n)));
    return true;
}

// A dialogue of the sysop's is under way: until it is complete, nothing it asked for is
// written or deleted. Every way out of it before then (the end of the sysop's input, a
// hang-up or interrupt signal, an interrupt at the console that ends the program) leaves the
// files as they were and says so.
enum class Dialogue { None, Setup, Reset };
Dialogue g_open = Dialogue::None;

// Why the sysop's answers stopped coming, or nullptr while they come.
const char* WhyEnded() {
    if (crt::interruptRequested()) return "interrupted by Ctrl-C, Ctrl-\\ or a signal";
    if (crt::sessionEnd().hungUp) return "a hang-up signal came";
    if (crt::con::inputEnded()) return "the sysop's input ended";
    return nullptr;
}

// Said once, at the end of a program whose dialogue did not finish.
void SayUnfinished() {
    if (g_open == Dialogue::None) return;
    const char* why = WhyEnded();
    const std::string what = g_open == Dialogue::Reset
                                 ? "RESET was not finished: nothing was deleted, and zqn.ctl is left as it was"
                                 : "CONFIG was not finished: zqn.ctl is left as it was";
    g_open = Dialogue::None;
    crt::con::printf("\n");
    crt::log::sysop(what + " (" + (why ? why : "the program ended") + ")");
}

// Opens a sysop's command's dialogue (once a run); its end is said if it does not finish.
void OpenDialogue(Dialogue which) {
    crt::atexit(SayUnfinished);
    g_open = which;
}

void NotSetUp();

// The sysop's answer did not come: the program ends without writing anything of it (a
// command's at-exit step says so; a session's start is not set up).
[[noreturn]] void Unanswered() {
    if (zqn::DoorSessionUp) {
        crt::con::printf("\n");
        NotSetUp();
    }
    crt::exit(1);
}

void CheckAnswered(bool got) {
    if (!got || WhyEnded()) Unanswered();
}

// Line input at the console into `field`.
void AskName(const char* prompt, char* field) {
    crt::con::printf("%s", prompt);
    char line[512];
    const bool got = crt::con::gets(line, sizeof line);
    CheckAnswered(got);
    StoreName(field, line);
}

// A number and its Enter: the whole line is taken, and a line that holds no number leaves
// the value as it was.
void AskNumber(int16_t& value) {
    char line[128];
    const bool got = crt::con::gets(line, sizeof line);
    CheckAnswered(got);
    ParseNumber(line, value);
}

// Echoed keys, folded to upper case, until Y or N.
char AskYesNo() {
    for (;;) {
        const int key = crt::con::getche();
        CheckAnswered(key >= 0);
        const int up = zqn::UpperKey(key);
        if (up == 'Y' || up == 'N') return static_cast<char>(up);
    }
}

// The four settings as the sysop answers them; the settings in memory change only once the
// sysop has said that they are correct.
void SetupDialogue() {
    char sysop[81], board[81];
    int16_t turns, plays;
    for (;;) {
        std::memcpy(sysop, SysOpName, sizeof sysop);
        std::memcpy(board, BBSName, sizeof board);
        turns = MaxTurns;
        plays = TimesPerDay;
        AskName("\nEnter the SYSOP's name: ", sysop);
        AskName("\nEnter the BBS NAME: ", board);
        crt::con::printf("\nEnter the number of questions a player can");
        crt::con::printf("\nattempt each time they enter the game: ");
        AskNumber(turns);
        crt::con::printf("\nEnter the number of times the user can enter the door each day: ");
        AskNumber(plays);
        crt::con::printf("\n\nYou entered___________________________________________________");
        crt::con::printf("\nSysOp Name       : %s", sysop);
        crt::con::printf("\nBBS Name         : %s", board);
        crt::con::printf("\nTurns per play   : %d", turns);
        crt::con::printf("\nPlays per day    : %d", plays);
        crt::con::printf("\n\nIs this correct? (Y/n)");
        if (AskYesNo() == 'Y') break;
    }
    std::memcpy(SysOpName, sysop, sizeof sysop);
    std::memcpy(BBSName, board, sizeof board);
    MaxTurns = turns;
    TimesPerDay = plays;
}

// No sysop at the console to answer the set-up questions (an unattended node): a control file
// written from no answers, of empty names and no turns, would turn every caller away from
// then on. The file is left unwritten; a caller is told and the session ends.
void NotSetUp() {
    crt::log::alert(std::string(kControlFile) + " is missing: run zqn21 CONFIG in " + crt::hostPath("."));
    if (!zqn::DoorSessionUp) return;  // the bulletin command: it does not need the settings
    TDSetColor(14, 0);
    TDPrintf("\nZarquin is not set up yet: please call again later.\n");
    crt::delay(1000);
    TDNoteEnd(TDEnd::StartupError, "not-set-up");
    zqn::TopTenAtEnd = false;  // nothing was played, and the game has no settings to rank by
    crt::exit(1);
}

// Writes the control file; false (said on the console and, with the system's reason, in the
// log) when it could not be written.
bool WriteControl() {
    // Replaced as a whole: a failed write leaves the previous file as it was.
    crt::DosFile* f = crt::fopenReplace(kControlFile, "wt");
    int error = errno;
    bool ok = f != nullptr;
    if (f) {
        crt::fprintf(f, "%s\n", SysOpName);
        crt::fprintf(f, "%s\n", BBSName);
        crt::fprintf(f, "%d\n", MaxTurns);
        crt::fprintf(f, "%d\n", TimesPerDay);
        ok = crt::fclose(f) == 0;
        error = errno;
    }
    if (!ok) {
        crt::con::puts("*** File Write ERROR!! ***");
        crt::log::alert(crt::hostPath(kControlFile) + " cannot be written: " + std::strerror(error));
    }
    return ok;
}

}  // namespace

void ReadControl() {
    crt::DosFile* f = crt::fopen(kControlFile, "rt");
    if (!f) {
        if (crt::con::inputEnded()) {
            NotSetUp();
            return;
        }
        // The sysop at the console answers before the caller sees anything. Answers that do
        // not all come are no set-up: nothing is written, and the session is not played.
        SetupDialogue();
        WriteCTL();
        return;
    }
    std::string line;
    size_t budget = kControlFileRead;
    if (ReadFileLine(f, line, budget)) StoreName(SysOpName, line);
    if (ReadFileLine(f, line, budget)) StoreName(BBSName, line);
    if (ReadFileLine(f, line, budget)) ParseNumber(line.c_str(), MaxTurns);
    if (ReadFileLine(f, line, budget)) ParseNumber(line.c_str(), TimesPerDay);
    crt::fclose(f);
}

void SetupZQN() {
    OpenDialogue(Dialogue::Setup);
    SetupDialogue();
    g_open = Dialogue::None;  // complete: what it says is the sysop's
    if (!WriteControl()) crt::exit(1);
}

void WriteCTL() { WriteControl(); }

void Reset() {
    crt::fcloseall();
    // Nothing is deleted until the sysop has answered every question: a RESET whose input
    // ends half way changes nothing.
    OpenDialogue(Dialogue::Reset);
    crt::con::printf("\nDo you want to change anything in your setup?");
    const bool change = AskYesNo() == 'Y';
    if (change) SetupDialogue();
    g_open = Dialogue::None;
    crt::remove("USERBASE.DAT");
    crt::remove("SCORES.DAT");
    const bool written = !change || WriteControl();
    crt::con::printf("\nThe game has now been reset!");
    if (!written) crt::exit(1);
}
