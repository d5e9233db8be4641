// The top ten: ranked from the user base and written as an ANSI screen, shown to the
// caller at the end of a play or kept as the board's bulletin.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/tdoor.h"
#include "game/zqn21.h"
#include "crt/console.h"
#include "crt/files.h"
#include "crt/runtime.h"

ScoreKeeper Top10[11];
std::string SCOREFILE;

namespace {

void SetPlace(ScoreKeeper& place, const char* name, int32_t score) {
    std::memset(place.Name, 0, sizeof place.Name);
    std::strncpy(place.Name, name, sizeof place.Name - 1);
    place.Score = score;
}

// The title art in bright blue, code page 437 double lines: a large Z and T with the rest
// of each word on the middle row.
//   row 1 from column 18:  ════╗         ══╦══
//   row 2 from column 20:    ╔═╝ arquin    ║  rivia
//   row 3 from column 20:    ╚════         ╨
// Row 1 places itself: a terminal of the VT100 family leaves the cursor where it was on the
// ESC [2J before it (the terminals of the BBS family home it), and rows 2 and 3 follow row 1.
const char kArtRow1[] = "\x1b[1;18H\xCD\xCD\xCD\xCD\xBB\x1b[9C\xCD\xCD\xCB\xCD\xCD";
const char kArtRow2[] = "\xC9\xCD\xBC arquin\x1b[4C\xBA\x1b[2Crivia";
const char kArtRow3[] = "\xC8\xCD\xCD\xCD\xCD\x1b[9C\xD0";

const char kHeading[] =
    "\x1b[5;26H\x1b[31mT\x1b[3Cp \x1b[2C1\x1b[C0\x1b[C \x1b[CS\x1b[Cc\x1b[Co\x1b[Cr\x1b[Ce"
    "\x1b[Cs\x1b[23Do\x1b[2D \x1b[C \x1b[3C \x1b[C \x1b[3C \x1b[C \x1b[C \x1b[C \x1b[C "
    "\x1b[C \x1b[27D   \x1b[6C \x1b[4C";

void WriteScreen(crt::DosFile* f) {
    crt::fputs(zqn::TitleArt().c_str(), f);
    crt::fputs(kHeading, f);
    for (int p = 1; p <= 10; ++p) {
        const int row = p + 8;
        crt::fprintf(f, "\x1b[%d;14H\x1b[%dm%s", row, p == 1 ? 33 : 36, Top10[p].Name);
        // The score's own text, whole: ScrStr keeps at most 10 characters, and a score
        // of ten digits and a sign would take 11.
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(Top10[p].Score));
        crt::fprintf(f, "\x1b[%d;%dH%s%s", row, 60 - static_cast<int>(std::strlen(text)), text,
                    p == 10 ? "\x1b[0m" : "");
    }
}

}  // namespace

std::string zqn::TitleArt() {
    return std::string("\n\x1b[?7h\x1b[40m\x1b[2J\x1b[17C\x1b[0;1;34m") + kArtRow1 + "\n\x1b[19C" + kArtRow2 +
           "\n\x1b[19C" + kArtRow3;
}

void GetTop10Info(int where) {
    if (where == 0) {
        // A play that ended before the user base was loaded ranks the stored base, not the
        // empty table of a program that has just started.
        if (!zqn::UserBaseLoaded) zqn::LoadUserBaseForRanking();
        if (User.Used == 1 && User.RecNum >= 0 && User.RecNum < kUserRecords) {
            // The caller's name goes with the score: a caller new to the base whose play
            // ended early still has the free record's placeholder name there.
            UserRecords& r = UserBase[User.RecNum];
            r.Score = User.Score;
            std::memset(r.Name, 0, sizeof r.Name);
            std::memcpy(r.Name, User.Name, strnlen(User.Name, sizeof r.Name - 1));
        }
    }
    for (ScoreKeeper& place : Top10) SetPlace(place, "ZQN v2.13", -100000000);
    for (int j = 0; j < kUserRecords; ++j) {
        const UserRecords& r = UserBase[j];
        for (int k = 10; k >= 1 && r.Score > Top10[k].Score; --k) {
            if (k < 10) Top10[k + 1] = Top10[k];
            SetPlace(Top10[k], r.Name, r.Score);
        }
    }
    PrintScores(where);
}

void PrintScores(int where) {
    for (ScoreKeeper& place : Top10) {
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(place.Score));
        std::memset(place.ScrStr, 0, sizeof place.ScrStr);
        std::memcpy(place.ScrStr, text, std::min(std::strlen(text), sizeof place.ScrStr - 1));
    }
    if (where == 0) SCOREFILE = "scores.dat";

    // "scores.dat" is replaced as a whole, never written through a link: a full disk leaves
    // the last list, and the file stays the game's own. The bulletin goes where the sysop
    // names it.
    crt::DosFile* f = where == 0 ? crt::fopenReplace(SCOREFILE.c_str(), "wt") : crt::fopen(SCOREFILE.c_str(), "wt");
    if (!f && where == 0 && errno == ELOOP) crt::con::puts("scores.dat is a symbolic link: the top ten is not written through it\n");
    if (f) WriteScreen(f);
    if (!f || crt::fclose(f) != 0) crt::con::puts("Could not open SCOREFILE");

    // The bulletin command runs at the DOS prompt without a door session: nothing to show.
    // Nor when the kit's start-up failed: its message stays on the local screen, and with no
    // session there is no caller to show the list to and no time-on to measure a wait by.
    // Nor when nobody could answer the last wait: nobody would see it, and the wait for
    // Enter would only hold the node.
    if (where == 0 && zqn::DoorSessionUp && !crt::sessionEnd().unanswered) {
        TDDisplayFile("scores.dat");
        PressEnter();
    }
}

void ScoresBull(int argc, char** argv) {
    if (argc != 3) {
        crt::con::printf("A proper call to SCORES is:\n");
        crt::con::printf("ZQN21 SCORES C:\\BBS\\BULL\\SCORES.ZQN\n");
        crt::con::printf("where the third argument is the path\n");
        crt::con::printf("to the bulletin you want created.\n");
        crt::remove("inuse.flg");
        crt::exit(0);
    }
    SCOREFILE = argv[2];
    ReadUserBase();
    GetTop10Info(1);
}
