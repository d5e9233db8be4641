// The session record: what the kit knows about the caller and the line.
#include "door/tdoor.h"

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

int16_t statusline = 1;
int16_t help = 0;
int16_t chat = 0;
