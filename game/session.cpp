// One play session for one caller, the main menu, and the Enter prompt.
#include "door/tdoor.h"
#include "game/league.h"
#include "game/zqn21.h"

namespace {

void ScoreBox() {
    TDSetColor(10, 0);
    TDGotoXY(35, 8);
    TDPuts("S C O R E");
    TDGotoXY(35, 9);
    TDPuts("          ");
    TDGotoXY(35, 9);
    TDPrintf("%ld", static_cast<long>(User.Score));
}

// A full user base leaves no record for this caller: the caller may play, but nothing of
// the session can be kept, and is told so before the title screen clears the message.
void TellBaseFull() {
    TDPrintf("Userbase is full");
    TDPrintf("\nThere is no room for you in the user base: you may play, but your score "
             "will not be saved.\n");
    PressEnter();
}

}  // namespace

int RunGame(int argc, char** argv) {
    SetupTDoor(argc, argv);
    ReadControl();
    ReadUserBase();
    zqn::league::AtPlayStart();

    const int UserExist = CheckForUser();
    bool counted = false;
    if (UserExist == -1) {
        TellBaseFull();
    } else {
        AssignUser(UserExist);
        zqn::NoteScoreBefore(User.Score);
    }

    TDClrScr();
    TDDisplayFile("1.ans");
    PressEnter();
    TDClrScr();

    if (User.TimesOnToday < TimesPerDay) {
        int NumberOfTurns = 0;
        int Played = 0;
        char choice = 0;
        TDDisplayFile("3.ans");
        Menu();
        do {
            ScoreBox();
            // Kept as an 8-bit character: a local key without a character code (256 + its
            // scan code) counts by its low byte, so Del plays, PgUp shows the rules and PgDn
            // quits.
            choice = static_cast<char>(zqn::UpperKey(TDGetch()));
            if (choice == 'I') {
                Instructions();
                TDDisplayFile("3.ans");
                Menu();
            } else if (choice == 'S') {
                Played = 1;
                Spin();
                GetChoices();
                DisplayPossibles();
                GetUserChoice();
                ++NumberOfTurns;
            }
        } while (choice != 'Q' && NumberOfTurns < MaxTurns);
        if (Played == 1) ++User.TimesOnToday;
        counted = Played == 1;
    } else {
        TDDisplayFile("2.ans");
    }

    TDNoteEnd(TDEnd::Normal);
    // Without a record of its own the session is not stored: record 0 belongs to someone.
    if (UserExist == -1) return 0;
    UserToBase(User.RecNum);
    const int16_t written = WriteUserBase();
    if (written == 0) zqn::league::AfterStoredPlay(counted);
    return written;
}

void Menu() {
    TDSetColor(15, 0);
    TDGotoXY(22, 11);
    TDPuts("S          I                    Q   ");
    TDSetColor(12, 0);
    TDGotoXY(23, 11);
    TDPuts("pin");
    TDGotoXY(34, 11);
    TDPuts("nstructions");
    TDGotoXY(55, 11);
    TDPuts("uit");
    TDSetColor(8, 0);
    TDGotoXY(14, 12);
    TDPuts("People and Places   000     Fun Times           000");
    TDGotoXY(14, 13);
    TDPuts("Sci and Tech        000     Culture             000");
    TDGotoXY(14, 14);
    TDPuts("Nature              000     Games and Sports    000");
}

int PressEnter() {
    TDSetColor(9, 0);
    TDGotoXY(27, 19);
    TDPuts("Press [Enter] to Continue:");
    TDSetColor(15, 0);
    TDGotoXY(33, 19);
    TDPuts("[");
    TDGotoXY(39, 19);
    TDPuts("]");
    while (TDGetch() != 13) {
    }
    return 13;
}

void Instructions() { TDDisplayBreakableFile("instruct.txt"); }
