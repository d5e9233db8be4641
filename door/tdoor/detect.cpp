// Terminal detection and hang-up. Until the serial side is in, every session is local.
#include "door/tdoor.h"

int TDDetectANSI() { return 1; }
int TDDetectRIPScrip() { return 0; }
void TDHangUp() {}
