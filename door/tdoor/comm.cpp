// The serial interface. Until the UART and FOSSIL branches are in, only the local session
// is served: nothing is sent, carrier counts as present, remote input is never ready.
#include "door/tdoor.h"

int TDDetectFOSSIL() { TDFOSSIL = 0; return 0; }
void TDCommOpen(int) {}
void TDCommClose() {}
void TDCommSetBaudRate(int32_t) {}
void TDCommSetDataFormat(int, int, int) {}
void TDCommSetFIFO(int) {}
void TDCommSetPort(int32_t, int, int, int) {}
int TDCommGetch() { return 0; }
void TDCommPutch(int) {}
int TDCommKeyPressed() { return 0; }
int TDCommIsCarrier() { return 1; }
void TDCommSetDTR(int) {}
void TDCommPuts(const char* s) { while (*s) TDCommPutch(static_cast<unsigned char>(*s++)); }
void TDCommModemString(const char*) {}
