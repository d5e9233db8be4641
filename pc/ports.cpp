// The I/O port bus: one slot per port address, so an access costs an array look-up.
#include "pc/ports.h"

#include <array>

#include "pc/core.h"
#include "pc/service.h"

namespace pc {
namespace {
std::array<PortDevice*, 0x10000> g_ports{};
int g_accessDepth = 0;  // register handlers running now
bool g_idleDeferred = false;  // a handler found nothing new: idle once the access is done

// Marks a device's register handler at work: whatever it reaches (an idle poll, a nested
// access) delivers no interrupt until the outermost access has returned.
struct InsideAccess {
    InsideAccess() { ++g_accessDepth; }
    ~InsideAccess() { --g_accessDepth; }
    InsideAccess(const InsideAccess&) = delete;
    InsideAccess& operator=(const InsideAccess&) = delete;
};
// Interrupts raised by the access are delivered now that it has returned.
void afterAccess() {
    if (g_accessDepth == 0 && g_idleDeferred) {
        g_idleDeferred = false;
        idlePoll();
    }
    servicePoint();
}
}  // namespace

void claimPorts(uint16_t first, uint16_t last, PortDevice* device) {
    for (uint32_t p = first; p <= last; ++p) g_ports[p] = device;
}

void releasePorts(PortDevice* device) {
    for (auto& slot : g_ports)
        if (slot == device) slot = nullptr;
}

uint8_t inportb(uint16_t port) {
    uint8_t value = 0xFF;
    if (PortDevice* d = g_ports[port]) {
        InsideAccess inside;
        value = d->portRead(port);
    }
    afterAccess();  // interrupts raised by the access come after it
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    if (PortDevice* d = g_ports[port]) {
        InsideAccess inside;
        d->portWrite(port, value);
    }
    afterAccess();
}

bool core::insidePortAccess() { return g_accessDepth > 0; }
void core::deferIdlePoll() { g_idleDeferred = true; }

void core::resetPorts() {
    g_ports.fill(nullptr);
    g_idleDeferred = false;
}

}  // namespace pc
