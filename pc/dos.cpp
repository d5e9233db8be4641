// DOS services (int 21h) and the run time's wrappers around them.
#include "pc/boot_parts.h"

namespace pc::parts {
void installDos(const MachineConfig&) {}
}  // namespace pc::parts
