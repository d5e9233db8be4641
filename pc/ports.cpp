// The free functions of the port bus, on the current machine. Every access is a service
// point, taken once the device's register handler has returned.
#include "pc/ports.h"

#include "pc/core.h"
#include "pc/wait_point.h"
#include "pc/service.h"
#include "pc/uart_quick.h"

namespace pc {
namespace {

// Marks a device's register handler at work: whatever it reaches (an idle poll, a nested
// access) delivers no interrupt until the outermost access has returned.
struct InsideAccess {
    explicit InsideAccess(PortBus& bus) : bus_(bus) { bus_.enter(); }
    ~InsideAccess() { bus_.leave(); }
    InsideAccess(const InsideAccess&) = delete;
    InsideAccess& operator=(const InsideAccess&) = delete;
    PortBus& bus_;
};

}  // namespace

void PortBus::noteRecent(Slot s) {
    const uint32_t base = s.uart->base();
    if (base + 7 >= kSlots) return;
    for (uint32_t p = base; p < base + 8; ++p)
        if (low_[p].uart != s.uart) return;  // a register taken over by another device
    recent_ = Recent{uint16_t(base), s.uart};
    recentDevice_ = s.device;
}

void claimPorts(uint16_t first, uint16_t last, PortDevice* device) { machine().ports.claim(first, last, device); }

void releasePorts(PortDevice* device) { machine().ports.release(device); }

uint8_t inportb(uint16_t port) {
    Machine& m = machine();
    uint8_t value = 0xFF;
    const PortBus::Slot slot = m.ports.uartFirst(port);
    if (slot.uart && slot.uart->quickRead(port, value)) {
        // answered inline; a sleep it found due came after the answer, as a deferred one does
    } else if (slot.device) {
        InsideAccess inside(m.ports);
        value = slot.device->portRead(port);
    }
    m.service.afterAccess(m);  // interrupts raised by the access come after it
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    Machine& m = machine();
    const PortBus::Slot slot = m.ports.uartFirst(port);
    if (slot.uart && slot.uart->quickWrite(port, value)) {
        // taken inline
    } else if (slot.device) {
        InsideAccess inside(m.ports);
        slot.device->portWrite(port, value);
    }
    m.service.afterAccess(m);
}

}  // namespace pc
