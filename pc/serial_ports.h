#pragma once
// The machine's serial ports: the caller's line and the UART of each configured COM port.
#include <array>
#include <memory>

#include "pc/host/line.h"
#include "pc/uart.h"

namespace pc {

class SerialPorts {
public:
    struct Port {
        std::unique_ptr<host::Line> line;
        std::unique_ptr<Uart> uart;  // declared after its line: goes before it
    };
    std::array<Port, 4> ports;
};

}  // namespace pc
