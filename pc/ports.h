#pragma once
// The I/O port bus. Devices claim port ranges; an unclaimed port reads FFh.
#include <cstdint>

namespace pc {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t portRead(uint16_t port) = 0;
    virtual void portWrite(uint16_t port, uint8_t value) = 0;
};

void claimPorts(uint16_t first, uint16_t last, PortDevice* device);
void releasePorts(PortDevice* device);

// Every access is a service point: hardware interrupts that became pending during the
// access are delivered after it has returned.
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

}  // namespace pc
