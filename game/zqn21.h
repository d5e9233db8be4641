#pragma once
// Zarquin: the game's routines and program-wide state.
#include <cstddef>
#include <cstdint>
#include <string>

namespace crt {
struct DosFile;
}


// ---- Entry, commands and shutdown
int ZqnMain(int argc, char** argv);
void SetupTDoor(int argc, char** argv);
void exit_fn1();
namespace zqn {
void randomize();
int16_t random(int16_t num);
extern uint32_t RandomState;

// The sysop's command words; None when the first argument is none of them (whole words,
// letter case ignored).
enum class Command { None, Config, Reset, Scores, League };
Command MatchCommand(const char* word);

// Folds a-z to A-Z and leaves every other value (extended key codes included) alone.
int UpperKey(int key);
// Equal when the letters A-Z are compared without regard to case, all else exactly.
bool EqualIgnoringCase(const char* a, const char* b);

// Called once this start has made the in-use flag (`flag`, the held file, crt/files.h): removes
// the temporary files a killed run left behind, and removes the flag at every end of the
// program while it is still this run's. Without a handle, the flag that stands is held by
// its name.
void HoldDirectory(int flag);
void HoldDirectory();
// The held flag's handle, or -1.
int FlagHandle();

// After the question files are extracted at a session's start: says in the log which of the
// game's screens and question files are missing, where, and what callers will see for it.
void ReportMissingGameFiles(bool archiveWasThere);

// The sysop's check of the current directory (zqn21 --check): one line per finding on standard
// output; 0 when a caller could play, 1 otherwise. Touches nothing.

// Puts the game's program-wide state back to its image at program load (tests).
void ResetGameState();
void ResetCleanup();  // forgets that a session's door kit was up (tests)
// Whether the door kit's start-up has completed: the top ten is shown to a caller only then.
extern bool DoorSessionUp;
}  // namespace zqn

// ---- In-use flag: after its first line, which start holds the game
namespace zqn {
struct FlagHolder {
    long process = 0;  // 0: the flag says nothing about its holder
    bool hasNode = false;
    int node = 0;
    std::string host, since, command;
};
// The flag as this start makes it: "Zarquin is in use." and, a line each, this process, this
// host, the time now, and the command word when a sysop's command holds the flag (DOS text).
std::string FlagText(const char* command);
// The lines after "Zarquin is in use." written to an open flag.
void WriteFlagDetails(crt::DosFile* flag, const char* command);
// Adds the node once the door's start-up has read it from the drop file.
void NoteFlagNode(int node);
// What a flag says (at most its first kilobyte is read).
FlagHolder ParseFlag(const std::string& bytes);
FlagHolder ReadFlag(crt::DosFile* flag);
FlagHolder ReadFlagFile();
// Whether a flag that nobody holds locked was left behind by a run of this host that is gone
// (killed, crashed, or gone with a reboot): the next start takes it over.
bool FlagLeftBehind(const FlagHolder& holder);
// "inuse.flg left by process 4123 on this host since 2027-01-02 14:02 (gone): taken over"
std::string TakeOverLine(const FlagHolder& holder);
// "the game is in use, held by node 3, process 4123, since 14:02; that process is gone:
// remove inuse.flg to free the game"
std::string DescribeHolder(const FlagHolder& holder);
}  // namespace zqn

// ---- Session log: one key=value line per session in the machine's log
namespace zqn {
void BeginSessionLog();                 // the session starts: the clock of its length
void NoteScoreBefore(int32_t score);    // the caller's record is loaded
void NoteQuestionAsked();
void NoteAnsweredRight();
void WriteSessionLog();                 // once, in the clean-up
// A session that failed before the door kit started: its line, with end=startup-error.
void LogStartupError(const char* which);
// The clean-up ranks and shows the top ten (false when the game is not set up).
extern bool TopTenAtEnd;
}  // namespace zqn

// ---- Control file
extern char SysOpName[81];
extern char BBSName[81];
extern int16_t MaxTurns;
extern int16_t TimesPerDay;
void ReadControl();
void SetupZQN();
void WriteCTL();
void Reset();

// ---- User base
#pragma pack(push, 1)
struct UserRecords {
    int16_t RecNum;
    int16_t Used;
    char Name[81];
    int16_t TimesOnToday;
    int32_t Score;
    struct {
        int16_t da_year;
        int8_t da_day;
        int8_t da_mon;
    } LastPlay;
    int16_t LastQues1, LastQues2, LastQues3, LastQues4, LastQues5, LastQues6;
};
#pragma pack(pop)
static_assert(sizeof(UserRecords) == 107, "a user record is 107 bytes");

constexpr int kUserRecords = 100;
constexpr size_t kUserRecordSize = 107;
extern UserRecords UserBase[100];
extern UserRecords User;
void ReadUserBase();
void OpenNewUserBase();
int16_t CheckForUser();
void AssignUser(int x);
void UserToBase(int x);
int16_t WriteUserBase();
namespace zqn {
// The record's bytes in "userbase.dat": fields in order, little-endian, no padding.
void PackUserRecord(const UserRecords& r, uint8_t out[kUserRecordSize]);
UserRecords UnpackUserRecord(const uint8_t in[kUserRecordSize]);
// Whether UserBase holds what the user base file (or a fresh table) gave in this run.
extern bool UserBaseLoaded;
// Loads the stored user base to rank it, or a fresh table in memory when there is none; no
// file is written.
void LoadUserBaseForRanking();
}  // namespace zqn

// ---- Play session
int RunGame(int argc, char** argv);
void Menu();
int PressEnter();
void Instructions();

// ---- Reels
extern int16_t roll1, roll2, roll3;
extern int16_t cat[7];
void Spin();
int d7();
void PrintSlot1(int roll);
void PrintSlot2(int roll);
void PrintSlot3(int roll);
void GetChoices();
void Light1();
void Light2();
void Light3();
void Light4();
void Light5();
void Light6();
void LightAll();

// ---- Questions
extern char Ques[255];
extern char Ans[50];
void GetQues1();
void GetQues2();
void GetQues3();
void GetQues4();
void GetQues5();
void GetQues6();
namespace zqn {
// Draws the next pair of `fileName` for the position `position` into Ques and Ans and
// moves the position on; false (and nothing read) when the file cannot be opened.
bool DrawQuestion(const char* fileName, int16_t& position);
}  // namespace zqn

// ---- Category choice, question screen and answering
extern int16_t QuesValue;
extern char Ques1[68], Ques2[68], Ques3[68], Ques4[68];
extern char TheirAnswer[50];
void DisplayPossibles();
void GetUserChoice();
void DisplayQues();
int GetAns();
void DrawTheBox(int fore, int back);
namespace zqn {
// Breaks a question (line end included) into the box's four lines of at most 64 characters.
void BreakQuestion(const char* text, char* line1, char* line2, char* line3, char* line4);
// The shape of an answer: letters as '*', digits as '#', everything else as itself.
std::string AnswerMask(const char* answer);
}  // namespace zqn

// ---- Scores
struct ScoreKeeper {
    char Name[81];
    char ScrStr[11];
    int32_t Score;
};
extern ScoreKeeper Top10[11];
extern std::string SCOREFILE;
void GetTop10Info(int where);
namespace zqn {
// The top ten's screen up to its heading: the screen cleared, the title art in bright blue
// (shared with the league's standings).
std::string TitleArt();
// Whether the command line named a drop file (-D): set from the parsed command line before
// the program runs.
extern bool DropFileNamed;
// For a session from a drop file named on the command line: tells the door kit so, and gives
// it the board's and the sysop's names from the control file. Called once, at the program's
// start, before the door kit starts; does nothing without a drop file named.
void PrepareDropFileSession();

}  // namespace zqn
void PrintScores(int where);
void ScoresBull(int argc, char** argv);
