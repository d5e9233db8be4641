// Video BIOS (int 10h) and the display adapter's ports.
#include "pc/boot_parts.h"

namespace pc::parts {
void installVideo(const MachineConfig&) {}
}  // namespace pc::parts
