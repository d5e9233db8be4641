#pragma once
// DOS's own state between calls.
#include <cstdint>

namespace pc {

class DosServices {
public:
    uint16_t lastReturnCode = 0;  // function 4Dh
    // The last readings of the clocks: a program that reads one over and over, waiting for it
    // to move, is idle.
    long lastTicks = -1;
    long lastSeconds = -1;
    uint32_t lastTimeOfDay = 0xFFFFFFFF;
};

}  // namespace pc
