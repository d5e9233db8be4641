// The interrupt controllers and the bus's interrupt lines.
#include "pc/pic.h"

#include "pc/core.h"
#include "pc/port_bus.h"

namespace pc {
namespace {
constexpr int kCascade = 2;
}

// As a BIOS leaves them: timer, keyboard, cascade, floppy and the disk lines open; the serial
// and printer lines masked until a driver opens them.
InterruptController::InterruptController() : master_(0x08, 0xB8), slave_(0x70, 0x8F) {}

void InterruptController::install(PortBus& bus) {
    bus.claim(0x20, 0x21, this);
    bus.claim(0xA0, 0xA1, this);
}

void InterruptController::sourceChanged(int irq, bool high) {
    if (irq < 0 || irq > 15) return;
    sources_[irq] = uint8_t(high ? sources_[irq] + 1 : sources_[irq] - 1);
    drivePin(irq);
}

void InterruptController::setLine(int irq, bool high) {
    if (irq < 0 || irq > 15) return;
    direct_[irq] = high;
    drivePin(irq);
}

void InterruptController::drivePin(int irq) {
    // The bus's IRQ 2 is wired to the slave's IR1, where IRQ 9 arrives too.
    int pin = irq == kCascade ? 9 : irq;
    auto driven = [this](int line) { return sources_[line] > 0 || direct_[line]; };
    bool high = pin == 9 ? driven(kCascade) || driven(9) : driven(pin);
    if (pin < 8)
        master_.setLine(pin, high);
    else
        slave_.setLine(pin - 8, high);
    noteRequests();
}

uint8_t InterruptController::requests(int controller) const {
    return controller ? slave_.irr() : uint8_t(master_.irr() | cascadeRequest());
}

uint8_t InterruptController::portRead(uint16_t port) {
    uint8_t value = pick(port).read(!(port & 1));  // a poll command acknowledges
    noteRequests();
    return value;
}

void InterruptController::portWrite(uint16_t port, uint8_t value) {
    pick(port).write(!(port & 1), value);
    noteRequests();
}

bool InterruptController::take(int& vector, int& irq) {
    bool taken = takeRequest(vector, irq);
    noteRequests();
    return taken;
}

void InterruptController::forceEnd(int irq) {
    if (irq >= 8) {
        slave_.endOfInterrupt(irq - 8);
        master_.endOfInterrupt(kCascade);
    } else {
        master_.endOfInterrupt(irq);
    }
}

bool InterruptController::takeRequest(int& vector, int& irq) {
    int level = master_.deliverable(cascadeRequest());
    if (level < 0) return false;
    if (level == kCascade) {
        int slaveLevel = slave_.deliverable();
        if (slaveLevel < 0) return false;
        slave_.acknowledge(slaveLevel);
        master_.acknowledge(kCascade);
        vector = slave_.base() + slaveLevel;
        irq = 8 + slaveLevel;
        return true;
    }
    master_.acknowledge(level);
    vector = master_.base() + level;
    irq = level;
    return true;
}

// The slave's INT output, seen by the master as its IR2 request.
uint8_t InterruptController::cascadeRequest() const {
    return slave_.deliverable() >= 0 ? uint8_t(1u << kCascade) : 0;
}

Pic& pic() { return machine().pic; }

}  // namespace pc
