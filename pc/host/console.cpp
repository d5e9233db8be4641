// The machine's console back-end, chosen by the configuration.
#include "pc/boot_parts.h"

namespace pc::parts {
void installConsole(const MachineConfig&) {}
void shutdownConsole() {}
}  // namespace pc::parts
