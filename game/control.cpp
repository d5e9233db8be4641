// The control file "zqn.ctl" and the sysop's set-up commands, all on the local console.
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "pc/dos.h"
#include "pc/fs.h"
#include "pc/log.h"
#include "pc/runtime.h"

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
bool ReadFileLine(pc::DosFile* f, std::string& line, size_t& budget) {
    line.clear();
    bool any = false;
    while (budget > 0) {
        const int c = pc::fgetc(f);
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

// Line input at the console; an ended input leaves `field` as it was.
void AskName(const char* prompt, char* field) {
    pc::con::printf("%s", prompt);
    char line[512];
    if (pc::con::gets(line, sizeof line)) StoreName(field, line);
}

// A number and its Enter: the whole line is taken, and a line that holds no number leaves
// the value as it was.
void AskNumber(int16_t& value) {
    char line[128];
    if (pc::con::gets(line, sizeof line)) ParseNumber(line, value);
}

// Echoed keys, folded to upper case, until Y or N. The end of console input counts as
// `atEnd`, so the loop never waits on input that cannot come.
char AskYesNo(char atEnd) {
    for (;;) {
        const int key = pc::con::getche();
        if (key < 0) return atEnd;
        const int up = zqn::UpperKey(key);
        if (up == 'Y' || up == 'N') return static_cast<char>(up);
    }
}

void SetupDialogue() {
    for (;;) {
        AskName("\nEnter the SYSOP's name: ", SysOpName);
        AskName("\nEnter the BBS NAME: ", BBSName);
        pc::con::printf("\nEnter the number of questions a player can");
        pc::con::printf("\nattempt each time they enter the game: ");
        AskNumber(MaxTurns);
        pc::con::printf("\nEnter the number of times the user can enter the door each day: ");
        AskNumber(TimesPerDay);
        pc::con::printf("\n\nYou entered___________________________________________________");
        pc::con::printf("\nSysOp Name       : %s", SysOpName);
        pc::con::printf("\nBBS Name         : %s", BBSName);
        pc::con::printf("\nTurns per play   : %d", MaxTurns);
        pc::con::printf("\nPlays per day    : %d", TimesPerDay);
        pc::con::printf("\n\nIs this correct? (Y/n)");
        if (AskYesNo('Y') == 'Y') return;
    }
}

// No sysop at the console to answer the set-up questions (an unattended node): a control file
// written from no answers, of empty names and no turns, would turn every caller away from
// then on. The file is left unwritten; a caller is told and the session ends.
void NotSetUp() {
    pc::log::alert(std::string(kControlFile) + " is missing: run zqn21 CONFIG in " + pc::hostPath("."));
    if (!zqn::DoorSessionUp) return;  // the bulletin command: it does not need the settings
    TDSetColor(14, 0);
    TDPrintf("\nZarquin is not set up yet: please call again later.\n");
    pc::delay(1000);
    TDNoteEnd(TDEnd::StartupError, "not-set-up");
    zqn::TopTenAtEnd = false;  // nothing was played, and the game has no settings to rank by
    pc::exit(1);
}

}  // namespace

void ReadControl() {
    pc::DosFile* f = pc::fopen(kControlFile, "rt");
    if (!f) {
        if (pc::con::inputEnded()) {
            NotSetUp();
            return;
        }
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
    pc::fclose(f);
}

void SetupZQN() {
    SetupDialogue();
    WriteCTL();
}

void WriteCTL() {
    // Replaced as a whole: a failed write leaves the previous file as it was.
    pc::DosFile* f = pc::fopenReplace(kControlFile, "wt");
    if (!f) {
        pc::con::puts("*** File Write ERROR!! ***");
        return;
    }
    pc::fprintf(f, "%s\n", SysOpName);
    pc::fprintf(f, "%s\n", BBSName);
    pc::fprintf(f, "%d\n", MaxTurns);
    pc::fprintf(f, "%d\n", TimesPerDay);
    if (pc::fclose(f) != 0) pc::con::puts("*** File Write ERROR!! ***");
}

void Reset() {
    pc::fcloseall();
    pc::remove("USERBASE.DAT");
    pc::remove("SCORES.DAT");
    pc::con::printf("\nDo you want to change anything in your setup?");
    if (AskYesNo('N') == 'Y') SetupZQN();
    pc::con::printf("\nThe game has now been reset!");
}
