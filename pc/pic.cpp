// Two cascaded 8259A interrupt controllers, master at 20h/21h and slave at A0h/A1h on the
// master's IR2, in fixed-priority, edge-triggered mode as the BIOS programs them.
#include <bit>

#include "pc/core.h"
#include "pc/interrupts.h"
#include "pc/ports.h"

namespace pc {
namespace {

class Controller {
public:
    explicit Controller(uint8_t biosBase, uint8_t biosMask) : biosBase_(biosBase), biosMask_(biosMask) {
        reset();
    }

    void reset() {
        irr_ = isr_ = 0;
        imr_ = biosMask_;
        base_ = biosBase_;
        lines_ = 0;
        initStep_ = 0;
        readIsr_ = false;
        autoEoi_ = false;
        pollPending_ = false;
    }

    // A device's request line. Only a low-to-high transition latches a request.
    void setLine(int level, bool high) {
        uint8_t bit = uint8_t(1u << level);
        if (high && !(lines_ & bit)) irr_ |= bit;
        lines_ = uint8_t(high ? (lines_ | bit) : (lines_ & ~bit));
    }

    // The highest-priority unmasked request that no equal or higher priority service
    // blocks, or -1. `extra` adds a request computed elsewhere (the cascade input).
    int deliverable(uint8_t extra = 0) const {
        uint8_t pending = uint8_t((irr_ | extra) & ~imr_);
        for (int level = 0; level < 8; ++level) {
            uint8_t bit = uint8_t(1u << level);
            if (isr_ & bit) return -1;
            if (pending & bit) return level;
        }
        return -1;
    }

    void acknowledge(int level) {
        uint8_t bit = uint8_t(1u << level);
        irr_ = uint8_t(irr_ & ~bit);
        if (!autoEoi_) isr_ |= bit;
    }

    void endOfInterrupt(int level) { isr_ = uint8_t(isr_ & ~(1u << level)); }
    void nonSpecificEoi() {
        if (isr_) endOfInterrupt(std::countr_zero(isr_));
    }

    uint8_t read(bool commandPort) {
        if (!commandPort) return imr_;
        if (pollPending_) {  // poll command: acknowledge as an INTA would
            pollPending_ = false;
            int level = deliverable();
            if (level < 0) return 0;
            acknowledge(level);
            return uint8_t(0x80 | level);
        }
        return readIsr_ ? isr_ : irr_;
    }

    void write(bool commandPort, uint8_t value) {
        if (commandPort) {
            if (value & 0x10) {  // ICW1: initialisation; a line already high must go
                icw1_ = value;     // low and high again to request
                imr_ = irr_ = isr_ = 0;
                readIsr_ = false;
                autoEoi_ = false;
                initStep_ = 2;
            } else if (value & 0x08) {  // OCW3
                if (value & 0x04) pollPending_ = true;
                if (value & 0x02) readIsr_ = value & 0x01;
            } else {  // OCW2
                switch (value >> 5) {
                case 1: case 5: nonSpecificEoi(); break;        // (rotate on) non-specific EOI
                case 3: case 7: endOfInterrupt(value & 7); break; // (rotate on) specific EOI
                default: break;  // priority rotation is not modelled; fixed priority stays
                }
            }
            return;
        }
        switch (initStep_) {
        case 2:  // ICW2: vector base
            base_ = uint8_t(value & 0xF8);
            initStep_ = (icw1_ & 0x02) ? (icw1_ & 0x01 ? 4 : 0) : 3;
            break;
        case 3:  // ICW3: cascade wiring (fixed on this board)
            initStep_ = (icw1_ & 0x01) ? 4 : 0;
            break;
        case 4:  // ICW4
            autoEoi_ = value & 0x02;
            initStep_ = 0;
            break;
        default:  // OCW1: mask register
            imr_ = value;
            break;
        }
    }

    uint8_t base() const { return base_; }
    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }

private:
    uint8_t biosBase_, biosMask_;
    uint8_t irr_ = 0, isr_ = 0, imr_ = 0, base_ = 0, lines_ = 0, icw1_ = 0;
    int initStep_ = 0;
    bool readIsr_ = false, autoEoi_ = false, pollPending_ = false;
};

constexpr int kCascade = 2;

class CascadedPic final : public Pic, public PortDevice {
public:
    // As a BIOS leaves them: timer, keyboard, cascade, floppy and the disk lines open; the
    // serial and printer lines masked until a driver opens them.
    CascadedPic() : master_(0x08, 0xB8), slave_(0x70, 0x8F) {}

    void reset() {
        master_.reset();
        slave_.reset();
        noteRequests();
    }

    void setLine(int irq, bool high) override {
        if (irq == kCascade) irq = 9;  // the bus's IRQ 2 pin is wired to the slave's IR1
        if (irq < 0 || irq > 15) return;
        if (irq < 8)
            master_.setLine(irq, high);
        else
            slave_.setLine(irq - 8, high);
        noteRequests();
    }
    uint8_t mask(int controller) const override { return at(controller).imr(); }
    uint8_t requests(int controller) const override {
        return controller ? slave_.irr() : uint8_t(master_.irr() | cascadeRequest());
    }
    uint8_t inService(int controller) const override { return at(controller).isr(); }

    uint8_t portRead(uint16_t port) override {
        uint8_t value = pick(port).read(!(port & 1));  // a poll command acknowledges
        noteRequests();
        return value;
    }
    void portWrite(uint16_t port, uint8_t value) override {
        pick(port).write(!(port & 1), value);
        noteRequests();
    }

    bool take(int& vector, int& irq) {
        bool taken = takeRequest(vector, irq);
        noteRequests();
        return taken;
    }

    void forceEnd(int irq) {
        if (irq >= 8) {
            slave_.endOfInterrupt(irq - 8);
            master_.endOfInterrupt(kCascade);
        } else {
            master_.endOfInterrupt(irq);
        }
    }

private:
    // Keeps the flag that service points test: whether any request is latched at all.
    void noteRequests() { core::picRequestLatched = master_.irr() || slave_.irr(); }

    bool takeRequest(int& vector, int& irq) {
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
    uint8_t cascadeRequest() const { return slave_.deliverable() >= 0 ? uint8_t(1u << kCascade) : 0; }
    const Controller& at(int controller) const { return controller ? slave_ : master_; }
    Controller& pick(uint16_t port) { return (port & 0xF0) == 0xA0 ? slave_ : master_; }

    Controller master_, slave_;
};

CascadedPic g_pic;

}  // namespace

Pic& pic() { return g_pic; }

void core::resetPic() {
    g_pic.reset();
    claimPorts(0x20, 0x21, &g_pic);
    claimPorts(0xA0, 0xA1, &g_pic);
}

bool core::picTakeRequest(int& vector, int& irq) { return g_pic.take(vector, irq); }
bool core::picRequestLatched = false;
bool core::picAnyRequest() { return picRequestLatched; }
void core::picForceEndOfInterrupt(int irq) { g_pic.forceEnd(irq); }

}  // namespace pc
