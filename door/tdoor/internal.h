#pragma once
// The door kit's internal state and routines shared between its files.
#include <cstdint>

#include "door/tdoor.h"
#include "pc/fs.h"

// ---- Start-up and configuration readers
extern pc::DosFile* gfile;
extern char gline[256];
extern char gfilename[256];
extern int tdArgc;
extern char** tdArgv;
void ReadDoorConfig();
char* NextLine();
void DoorShutdown();
// Copies at most 80 characters of `src` into an 81-byte field.
void CopyField(char* field, const char* src);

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

// Resets the session record and the readers' state to their values at program load (tests).
void TDResetSession();

// Puts the emulator's state and the call's start time back to their values at program load
// (tests).
void TDResetDoorIO();
