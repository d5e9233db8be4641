// Sysop chat and the sysop's shell: not there yet, the keys do nothing.
#include "door/tdoor/internal.h"

void ChatMode() {}
void SysopShell() {}
