// The session record: what the kit knows about the caller and the line.
#include <cstring>
#include <initializer_list>

#include "door/serial.h"
#include "door/tdoor/internal.h"

char TDUserName[81];
char TDUserFirstName[81];
char TDAlias[81];
char TDCityState[81];
char TDPhoneNumber[81];
char TDBBSName[81];
char TDSysopName[81];
char TDDoorName[81];
int16_t TDAnsiColor = 1;
int16_t TDSecurityLevel = 0;
int16_t TDMinutesLeft = 60;
int16_t TDNode = 1;
int16_t TDErrorCorrecting = 0;
int32_t TDBaudRate = 0;
int32_t TDLockedBaudRate = 0;
int16_t TDSerialPort = 0;
int16_t TDNonStandardIRQ = 0;
int16_t TDFOSSIL = 0;
void (*TDDropToDOS)() = nullptr;
char doorfilepath[81];
int16_t TDDropFileOnCommandLine = 0;

int16_t statusline = 1;
int16_t help = 0;
int16_t chat = 0;

void TDResetSession() {
    ResetCommState();  // the port a session opened belongs to that session
    for (char* field : {TDUserName, TDUserFirstName, TDAlias, TDCityState, TDPhoneNumber,
                        TDBBSName, TDSysopName, TDDoorName, doorfilepath})
        std::memset(field, 0, 81);
    TDAnsiColor = 1;
    TDSecurityLevel = 0;
    TDMinutesLeft = 60;
    TDNode = 1;
    TDErrorCorrecting = 0;
    TDBaudRate = 0;
    TDLockedBaudRate = 0;
    TDSerialPort = 0;
    TDNonStandardIRQ = 0;
    TDFOSSIL = 0;
    TDDropToDOS = nullptr;
    TDDropFileOnCommandLine = 0;
    statusline = 1;
    help = 0;
    chat = 0;

    // The readers' state. A file left open belongs to a machine that has since been reset.
    gfile = nullptr;
    std::memset(gline, 0, sizeof gline);
    std::memset(gfilename, 0, sizeof gfilename);
    tdArgc = 0;
    tdArgv = nullptr;
}
