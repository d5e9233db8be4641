// The I/O port bus: one slot per port address, so an access costs an array look-up.
#include "pc/ports.h"

#include <array>

#include "pc/core.h"
#include "pc/service.h"

namespace pc {
namespace {
std::array<PortDevice*, 0x10000> g_ports{};
}

void claimPorts(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) g_ports[p] = device;
}

void releasePorts(PortDevice* device) {
    for (auto& slot : g_ports)
        if (slot == device) slot = nullptr;
}

uint8_t inportb(uint16_t port) {
    PortDevice* d = g_ports[port];
    uint8_t value = d ? d->portRead(port) : 0xFF;
    servicePoint();  // interrupts raised by the access come after it
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    if (PortDevice* d = g_ports[port]) d->portWrite(port, value);
    servicePoint();
}

void core::resetPorts() { g_ports.fill(nullptr); }

}  // namespace pc
