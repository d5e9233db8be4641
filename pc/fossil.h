#pragma once
// The resident FOSSIL driver (int 14h) on the callers' lines: the same line as the UART
// of that COM port (DX = port - 1). Its entry's code bytes hold the signature word 1954h
// six bytes past the entry and the highest function number right after it, where the
// programs that look for a FOSSIL driver read them.
#include <array>
#include <cstdint>
#include <deque>

#include "pc/memory.h"

namespace pc {

// The driver's state of each port.
class FossilDriver {
public:
    struct Port {
        bool active = false;
        uint8_t flowControl = 0;
        std::deque<uint8_t> received;  // taken in from the line; XON and XOFF out when obeyed
        bool held = false;             // the caller's XOFF holds the output
        int64_t heldSince = 0;
        bool stalled = false;  // a transmit timed out: no waiting until the line is empty
    };
    std::array<Port, 4> ports;
};

}  // namespace pc

namespace pc::fossil {

constexpr uint16_t kSignature = 0x1954;
constexpr uint8_t kMaxFunction = 0x1B;
constexpr uint8_t kRevision = 5;
// Function 01h gives up on a line that takes nothing for this long (machine time); after
// that it does not wait again until the line has sent all it holds.
constexpr int kTransmitTimeoutMs = 5'000;
// With XON/XOFF on transmit (function 0Fh, AL bit 0), the caller's XOFF holds the output
// until XON, or for this long at most: an XON that never comes is taken as lost.
constexpr int kHoldLimitMs = 120'000;
// Received bytes the driver keeps; the line holds the rest until there is room.
constexpr int kReceiveBuffer = 4096;

// Installs the driver and points int 14h at it; returns its entry.
FarPtr install();
void shutdown();

}  // namespace pc::fossil
