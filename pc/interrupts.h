#pragma once
// Interrupts: the vector table at 0000:0000, software interrupt calls with a register block,
// the CPU's interrupt flag, and synchronous delivery of hardware interrupts.
#include <cstdint>
#include <functional>
#include <span>

#include "pc/memory.h"

namespace pc {

// The register block of a software interrupt call.
struct REGS {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    uint16_t flags = 0;  // bit 0 carry, bit 6 zero

    static constexpr uint16_t kCarry = 0x0001;
    static constexpr uint16_t kZero = 0x0040;

    uint8_t al() const { return uint8_t(ax); }
    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t bl() const { return uint8_t(bx); }
    uint8_t bh() const { return uint8_t(bx >> 8); }
    uint8_t cl() const { return uint8_t(cx); }
    uint8_t ch() const { return uint8_t(cx >> 8); }
    uint8_t dl() const { return uint8_t(dx); }
    uint8_t dh() const { return uint8_t(dx >> 8); }
    void setAL(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
    void setAH(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
    void setBL(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
    void setBH(uint8_t v) { bx = uint16_t((bx & 0x00FF) | (v << 8)); }
    void setCL(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
    void setCH(uint8_t v) { cx = uint16_t((cx & 0x00FF) | (v << 8)); }
    void setDL(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
    void setDH(uint8_t v) { dx = uint16_t((dx & 0x00FF) | (v << 8)); }
    bool carry() const { return flags & kCarry; }
    bool zero() const { return flags & kZero; }
    void setCarry(bool on) { flags = uint16_t(on ? (flags | kCarry) : (flags & ~kCarry)); }
    void setZero(bool on) { flags = uint16_t(on ? (flags | kZero) : (flags & ~kZero)); }
};

// Runs whatever vector `intno` points to with the registers in place. A service point.
void int86(int intno, REGS& regs);

// A program's own interrupt routine (for example a UART receive service).
using InterruptHandler = void (*)();

FarPtr getvect(int intno);
void setvect(int intno, FarPtr vector);
// Installs the program's routine: it gets an entry point in memory (one per routine, in
// the program-code segment), and getvect returns it; a saved vector can be put back with
// the far-pointer form.
void setvect(int intno, InterruptHandler handler);

// The CPU's interrupt flag. enable() is a service point: interrupts pending meanwhile are
// delivered by it.
void disable();
void enable();
bool interruptsEnabled();

// A routine of the BIOS, of DOS or of a resident driver. `code` bytes are placed in memory at
// its entry point (a resident driver's signature stands there, where programs look for it);
// int86 on a vector that points to the entry runs `routine`. At boot every vector points to
// a bare IRET, and those of the hardware lines to routines that send the end of interrupt.
using ServiceRoutine = std::function<void(REGS&)>;
FarPtr installResident(ServiceRoutine routine, std::span<const uint8_t> code = {});

// Vector numbers of the hardware interrupt lines as the BIOS programs the two controllers.
constexpr int irqVector(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + (irq - 8); }

// The two cascaded 8259 controllers (20h/21h master, A0h/A1h slave on IRQ 2).
// Edge-triggered: a request is latched on a rising edge of the device's line. Requests are
// delivered at service points after the port access that raised them has returned, while
// the interrupt flag is set; the handler runs with the flag clear and sends its own EOI.
class Pic {
public:
    virtual ~Pic() = default;
    virtual void setLine(int irq, bool high) = 0;  // a device's interrupt line, 0..15
    virtual uint8_t mask(int controller) const = 0;  // 0 master, 1 slave
    virtual uint8_t requests(int controller) const = 0;   // IRR
    virtual uint8_t inService(int controller) const = 0;  // ISR
};
Pic& pic();

}  // namespace pc
