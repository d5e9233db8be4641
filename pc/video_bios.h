#pragma once
// The video BIOS's own state beside what it keeps in the BIOS data area.
#include "pc/machine.h"

namespace pc {

class VideoBios {
public:
    Adapter adapter = Adapter::VGA;
    bool setUp = false;  // the program has set up the local screen (first int 10h call)
    uint32_t entry = 0;  // the linear address of the BIOS's int 10h routine
};

}  // namespace pc
