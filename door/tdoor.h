#pragma once
// The door kit's public interface: the session record, output, input, file display, the
// serial interface and terminal detection.
#include <cstdint>

// ---- Session record
extern char TDUserName[81];
extern char TDUserFirstName[81];
extern char TDAlias[81];
extern char TDCityState[81];
extern char TDPhoneNumber[81];
extern char TDBBSName[81];
extern char TDSysopName[81];
extern char TDDoorName[81];
extern int16_t TDAnsiColor;       // 1
extern int16_t TDSecurityLevel;   // 0
extern int16_t TDMinutesLeft;     // 60
extern int16_t TDNode;            // 1
extern int16_t TDErrorCorrecting; // 0
extern int32_t TDBaudRate;        // 0: local session
extern int32_t TDLockedBaudRate;  // 0
extern int16_t TDSerialPort;      // 0
extern int16_t TDNonStandardIRQ;  // 0
extern int16_t TDFOSSIL;          // 0
extern void (*TDDropToDOS)();     // null
extern char doorfilepath[81];
// 1: the first command-line argument names the board's drop file itself, its kind taken from
// its name, instead of a door configuration file; the door program sets TDBBSName and
// TDSysopName before TDInitialize, and no rate is locked.
extern int16_t TDDropFileOnCommandLine;  // 0

// Status bar switches.
extern int16_t statusline;  // 1: the status bar is drawn
extern int16_t help;        // 1: the help bar is shown instead
extern int16_t chat;        // 1 while sysop chat runs

// ---- Start-up
void TDInitialize(int argc, char** argv);

// ---- Output
void TDPutch(int c);
void TDPuts(const char* s);
int TDPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TDSetColor(int fore, int back);
int TDGetForeground();
int TDGetBackground();
void TDClrScr();
void TDGotoXY(int x, int y);

// ---- Input and time
int TDGetch();
char* TDGets(char* buf, int size);
int TDKeyPressed();
void TDBeepRemote();
int TDTimeOn();
int TDTimeLeft();

// ---- Paged file display
int TDDisplayFile(const char* path);
int TDDisplayBreakableFile(const char* path);

// ---- Serial interface
int TDDetectFOSSIL();
void TDCommOpen(int port);
void TDCommClose();
void TDCommSetBaudRate(int32_t baud);
void TDCommSetDataFormat(int databits, int parity, int stopbits);
void TDCommSetFIFO(int trigger);
void TDCommSetPort(int32_t baud, int databits, int parity, int stopbits);
int TDCommGetch();
void TDCommPutch(int ch);
int TDCommKeyPressed();
int TDCommIsCarrier();
void TDCommSetDTR(int on);
void TDCommPuts(const char* s);
void TDCommModemString(const char* s);

// ---- Terminal detection and hang-up
int TDDetectANSI();
int TDDetectRIPScrip();
void TDHangUp();

// ---- How the call ended: noted at each of the kit's ways out, and by the door program at
// its own, for the session log. The first note of a session stands.
enum class TDEnd {
    None,          // nothing noted (yet)
    Normal,        // the door program's own end of the session
    SysopKey,      // the sysop's F9
    CarrierLost,   // the caller hung up (or the board did)
    TimeLimit,     // the caller's time was used up
    Inactivity,    // no key for three idle periods
    StartupError,  // the door could not start; the detail says which error
};
void TDNoteEnd(TDEnd how, const char* detail = nullptr);
TDEnd TDEndReason();
const char* TDEndDetail();  // "" when none
void TDClearEnd();          // a new session in the same process (tests)
