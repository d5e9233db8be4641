#pragma once
// The two cascaded 8259A interrupt controllers, master at 20h/21h and slave at A0h/A1h on the
// master's IR2, in fixed-priority, edge-triggered mode as the BIOS programs them, and the
// bus's interrupt lines between the devices and the controllers: several devices may share
// one line (two serial ports on IRQ 4), which is high while any of them drives it.
#include <bit>
#include <cstdint>

#include "pc/interrupts.h"
#include "pc/ports.h"

namespace pc {

class PortBus;

namespace pic8259 {

// The command words' bits, as the part defines them.
constexpr uint8_t kIcw1 = 0x10;        // on the command port: initialisation begins
constexpr uint8_t kIcw1Icw4 = 0x01;    // an ICW4 follows
constexpr uint8_t kIcw1Single = 0x02;  // no cascade: no ICW3
constexpr uint8_t kOcw3 = 0x08;        // on the command port without kIcw1: OCW3, else OCW2
constexpr uint8_t kOcw3Poll = 0x04;
constexpr uint8_t kOcw3ReadRegister = 0x02, kOcw3ReadIsr = 0x01;  // which register reads return
constexpr int kOcw2CommandShift = 5;   // OCW2's command in bits 5-7, its level in bits 0-2
constexpr uint8_t kOcw2Level = 0x07;
constexpr int kOcw2NonSpecificEoi = 1, kOcw2RotateNonSpecificEoi = 5, kOcw2SpecificEoi = 3,
              kOcw2RotateSpecificEoi = 7;
constexpr uint8_t kIcw2VectorBase = 0xF8;
constexpr uint8_t kIcw4AutoEoi = 0x02;
constexpr uint8_t kPollAnswered = 0x80;  // a poll's answer: a request was there, its level below

// One 8259A.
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
            return uint8_t(kPollAnswered | level);
        }
        return readIsr_ ? isr_ : irr_;
    }

    void write(bool commandPort, uint8_t value) {
        if (commandPort) {
            if (value & kIcw1) {  // initialisation; a line already high must go
                icw1_ = value;     // low and high again to request
                imr_ = irr_ = isr_ = 0;
                readIsr_ = false;
                autoEoi_ = false;
                initStep_ = 2;
            } else if (value & kOcw3) {
                if (value & kOcw3Poll) pollPending_ = true;
                if (value & kOcw3ReadRegister) readIsr_ = value & kOcw3ReadIsr;
            } else {  // OCW2
                switch (value >> kOcw2CommandShift) {
                case kOcw2NonSpecificEoi: case kOcw2RotateNonSpecificEoi: nonSpecificEoi(); break;
                case kOcw2SpecificEoi: case kOcw2RotateSpecificEoi: endOfInterrupt(value & kOcw2Level); break;
                default: break;  // priority rotation is not modelled; fixed priority stays
                }
            }
            return;
        }
        switch (initStep_) {
        case 2:  // ICW2: vector base
            base_ = uint8_t(value & kIcw2VectorBase);
            initStep_ = (icw1_ & kIcw1Single) ? (icw1_ & kIcw1Icw4 ? 4 : 0) : 3;
            break;
        case 3:  // ICW3: cascade wiring (fixed on this board)
            initStep_ = (icw1_ & kIcw1Icw4) ? 4 : 0;
            break;
        case 4:  // ICW4
            autoEoi_ = value & kIcw4AutoEoi;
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

}  // namespace pic8259

class InterruptController final : public Pic, public PortDevice {
public:
    InterruptController();

    // Claims the controllers' ports (20h/21h, A0h/A1h).
    void install(PortBus& bus);

    // A pin of the bus driven by one anonymous source (tests, a device of its own wiring).
    void setLine(int irq, bool high) override;
    uint8_t mask(int controller) const override { return at(controller).imr(); }
    uint8_t requests(int controller) const override;
    uint8_t inService(int controller) const override { return at(controller).isr(); }

    uint8_t portRead(uint16_t port) override;
    void portWrite(uint16_t port, uint8_t value) override;

    // Takes the highest-priority deliverable request (IRR -> ISR): its vector and IRQ.
    bool take(int& vector, int& irq);
    // Ends the service of `irq` as its EOI would (a handler left by the program's end).
    void forceEnd(int irq);
    // Whether any request is latched at all: what service points test, in place.
    bool latched = false;

    // The wired OR of the bus: `sources` devices drive `irq` high.
    void sourceChanged(int irq, bool high);

private:
    void drivePin(int irq);
    void noteRequests() { latched = master_.irr() || slave_.irr(); }
    bool takeRequest(int& vector, int& irq);
    uint8_t cascadeRequest() const;
    const pic8259::Controller& at(int controller) const { return controller ? slave_ : master_; }
    pic8259::Controller& pick(uint16_t port) { return (port & 0xF0) == 0xA0 ? slave_ : master_; }

    pic8259::Controller master_, slave_;
    uint8_t sources_[16] = {};  // devices driving each pin high
    bool direct_[16] = {};      // the anonymous source of setLine
};

// A device's interrupt output wired to a line of the bus: it raises and lowers its own part
// of the line; the controller sees the line high while any device on it drives it.
class InterruptLine {
public:
    InterruptLine(InterruptController& pic, int irq) : pic_(pic), irq_(irq) {}
    ~InterruptLine() { set(false); }
    InterruptLine(const InterruptLine&) = delete;
    InterruptLine& operator=(const InterruptLine&) = delete;

    void set(bool high) {
        if (high == high_) return;
        high_ = high;
        pic_.sourceChanged(irq_, high);
    }
    bool high() const { return high_; }

private:
    InterruptController& pic_;
    int irq_;
    bool high_ = false;
};

}  // namespace pc
