#pragma once
// The door kit's internal state and routines shared between its files.
#include <cstdint>
#include <string>

#include "door/tdoor.h"
#include "crt/files.h"

// ---- Start-up and configuration readers
extern crt::DosFile* gfile;
extern char gline[256];
extern char gfilename[256];
extern int tdArgc;
extern char** tdArgv;
void ReadDoorConfig();
char* NextLine();
void DoorShutdown();
// Copies at most 80 characters of `src` into an 81-byte field.
void CopyField(char* field, const char* src);

// ---- Start-up errors
// Ends the program with exit code 1 after a start-up error whose message already stands on
// the console: notes it as the way the call ended (`which`, a short name for the session
// log) and tells the sysop in one line (`what`, with the real host path of any file it
// names) on standard error and in the log.
[[noreturn]] void StartupError(const char* which, const std::string& what);
// Keeps the names as the sysop wrote them (the configuration file's argument, the drop-file
// directory of its line 2) before the kit upper-cases them, for HostPathOf.
void KeepNamesAsWritten(const char* configName, const char* dropDirectory);
// The host path of a file that the start-up names in its DOS form.
std::string HostPathOf(const char* dosName);

// The caller's line as the drop file gives it, against what stands behind the machine's COM
// ports: a remote call on a port without a line is a start-up error; a local session on a
// board that has a line behind a port is noted in the log.
void CheckCallersLine();
// After the port is opened: a line that cannot carry the caller (a board that does not
// listen for the door's connection) is a start-up error that says why.
void CheckLineOpened();

// ---- Drop files
int FileExists(const char* name);
char* TrimBlanks(char* text);
void ReadDoorSys();
void ReadDorinfoDef();
void ReadCallinfoBbs();
void ReadSfdoorsDat();
void ReadPcboardSys();
void ReadChainTxt();
void ReadTribbsSys();
void ReadDoor32Sys();
// The drop file named on the command line (TDDropFileOnCommandLine): its directory becomes
// `doorfilepath`, its name selects the reader.
void ReadNamedDropFile();

// ---- Input and time
extern int16_t timeonh, timeonm, timeons;
int ReadLocalKey();
// Sends `ch` to the caller when the carrier is there (1), else nothing (0), with one look at
// the line for both.
int TDCommPutchWithCarrier(int ch);
// TDGetch, and whose key it is: `sysop` is set for a key from the sysop's keyboard and for
// any key returned after a sysop key was carried out (it counts as the sysop's).
int TDGetchFrom(bool& sysop);

// ---- Status line
void DrawStatusLine();

// ---- Chat and shell
void ChatMode();
void SysopShell();

// ---- Output and the local emulator
extern int16_t ansistate;
extern char buffer[255];
extern int16_t crow, ccol;
void EmulateANSI(int c);
void EmulateANSIString(const char* s);
void SetLocalColor(int fore, int back);
const char* ParseANSINumber(const char* p, int* value);

// ---- Terminal detection
int TimedCommGetch(int seconds);
// The caller's character set, after the ANSI check (`ansi`: its answer), where the machine
// leaves it to the door; the machine's line then carries the door's output in it.
void TDFindCharset(int ansi);
// The column of a cursor position report ("ESC [ row ; column R") at the end of `reply`,
// or -1 when it holds none.
int CursorReportColumn(const unsigned char* reply, int length);
// 1 when the cursor's column after the UTF-8 mark written from column 1 says the terminal
// decodes UTF-8, else 0.
int ColumnMeansUtf8(int column);

// Resets the session record and the readers' state to their values at program load (tests).
void TDResetSession();

// Puts the emulator's state and the call's start time back to their values at program load
// (tests).
void TDResetDoorIO();

// The whole kit as at program load: the session record, the readers, the emulator and the
// call's start time, how the call ended, the comm state, the local screen's and cursor's state, the multitasker,
// the saved screens (tests start each case from it).
void TDResetKit();
