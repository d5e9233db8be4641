#pragma once
// DOS's own state between calls.
#include <cstdint>

namespace pc {

class DosServices {
public:
    uint16_t lastReturnCode = 0;  // function 4Dh
};

}  // namespace pc
