// The serial side of the machine: a UART per configured COM port and the FOSSIL driver.
#include "pc/boot_parts.h"

namespace pc::parts {
void installSerial(const MachineConfig&) {}
void shutdownSerial() {}
}  // namespace pc::parts
