#pragma once
// The machine's serial ports: the caller's line and the UART of each configured COM port.
#include <array>
#include <memory>

#include "host/line.h"
#include "pc/uart.h"

namespace pc {

// What a caller's line needs of the machine: its clock and timer list, the service loop's
// look, the input watch.
class MachineLineHost : public host::LineHost {
public:
    int64_t nowMicros() const override;
    bool virtualClock() const override;
    int64_t nextTickMicros() const override;
    std::unique_ptr<host::Deadline> deadline(const char* what, host::DeadlineKind kind) override;
    host::InputWatch& inputWatch() override;
    void requestLook() override;
};

class SerialPorts {
public:
    MachineLineHost lineHost;
    struct Port {
        std::unique_ptr<host::Line> line;
        std::unique_ptr<Uart> uart;  // declared after its line: goes before it
    };
    std::array<Port, 4> ports;
};

}  // namespace pc
