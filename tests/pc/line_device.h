#pragma once
// A device for the tests: writing 1 or 0 to its port raises or lowers its interrupt line;
// it notes whether an interrupt handler ran while one of its registers was being accessed.
#include <vector>

#include "pc/interrupts.h"
#include "pc/ports.h"

namespace pctest {

class LineDevice : public pc::PortDevice {
public:
    LineDevice(uint16_t port, int irq) : port_(port), irq_(irq) { pc::claimPorts(port, port, this); }
    ~LineDevice() override { pc::releasePorts(this); }

    uint8_t portRead(uint16_t) override { return 0x42; }
    void portWrite(uint16_t, uint8_t value) override {
        inside = true;
        pc::pic().setLine(irq_, value & 1);
        // Anything delivered now would run here, inside the register access.
        touch();
        inside = false;
    }
    void touch() { (void)pc::inportb(0x80); }

    bool inside = false;

private:
    uint16_t port_;
    int irq_;
};

// What the test handlers saw.
struct HandlerLog {
    std::vector<int> order;           // handler ids in the order they ran
    bool ranInsideAccess = false;
    bool flagSetInside = false;
    uint8_t masterIsr = 0, slaveIsr = 0;
};
inline HandlerLog& handlerLog() {
    static HandlerLog log;
    return log;
}

}  // namespace pctest
