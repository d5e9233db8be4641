// Keyboard BIOS (int 16h) and the BIOS keyboard buffer.
#include "pc/boot_parts.h"

namespace pc::parts {
void installKeyboard(const MachineConfig&) {}
}  // namespace pc::parts
