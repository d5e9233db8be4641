// The UART driver: the comm state, the receive ring filled by the interrupt service, the
// polled transmitter with RTS/CTS and XON/XOFF, and the UART branch of the port operations.
#include "door/serial.h"

#include <cstring>

#include "door/tdoor.h"
#include "door/video.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "crt/runtime.h"

uint16_t base = 0;
uint16_t irq = 0;
uint16_t pic_address = 0;
uint16_t pic_mask = 0;
int16_t ATIRQ = 0;
pc::FarPtr oldvect{};
int16_t port_open = 0;
uint8_t inbuff[1024] = {};
volatile uint16_t sibuff = 0;
volatile uint16_t eibuff = 0;
int16_t tx_rts = 1;
int16_t tx_xon = 1;
volatile int16_t tx_xonoff = 0;
int16_t tx_stalled = 0;

namespace {

// Register offsets from `base`.
constexpr uint16_t kData = 0;        // receive buffer / transmit holding; divisor low
constexpr uint16_t kIntEnable = 1;   // interrupt enable; divisor high
constexpr uint16_t kIntIdent = 2;    // interrupt identification / FIFO control
constexpr uint16_t kLineCtl = 3;
constexpr uint16_t kModemCtl = 4;
constexpr uint16_t kLineStatus = 5;
constexpr uint16_t kModemStatus = 6;

constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRaised = 0x0B;  // DTR, RTS, OUT2
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kLcrDlab = 0x80;

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr uint8_t kEoi = 0x20;

constexpr uint16_t kRingMask = sizeof inbuff - 1;

// The transmit time-out in BIOS clock ticks (about 119 seconds).
constexpr int kTransmitBudget = 2160;

constexpr uint16_t kPortBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kPortIrq[4] = {4, 3, 4, 3};

uint8_t Reg(uint16_t offset) { return pc::inportb(uint16_t(base + offset)); }
void SetReg(uint16_t offset, uint8_t value) { pc::outportb(uint16_t(base + offset), value); }

// No port has been opened yet: its registers are not known, and writing at base 0 would
// reach the DMA controller.
bool NoPort() { return base == 0; }

// The low word of the BIOS tick counter, spent tick by tick as the transmitter waits. The
// counter is first noted when the transmitter has to wait at all: a character that goes out at
// once costs no look at the clock.
class TickBudget {
public:
    // Notes a change of the counter; false once the budget is used up.
    bool Left() {
        uint16_t now = pc::peek(0, 0x46C);
        if (!started_) {
            started_ = true;
            last_ = now;
        } else if (now != last_) {
            last_ = now;
            --ticks_;
        }
        return ticks_ > 0;
    }

private:
    bool started_ = false;
    uint16_t last_ = 0;
    int ticks_ = kTransmitBudget;
};

}  // namespace

void handler() {
    if ((Reg(kIntIdent) & 0x07) == 0x04) {
        // Received data (or the FIFO's character time-out): take everything the UART holds,
        // so that its interrupt line falls and the next byte brings a fresh edge.
        do {
            uint8_t b = Reg(kData);
            if (tx_xon == 1 && b == kXoff) {
                tx_xonoff = 1;
            } else if (tx_xon == 1 && b == kXon) {
                tx_xonoff = 0;
            } else {
                tx_xonoff = 0;
                uint16_t next = uint16_t((eibuff + 1) & kRingMask);
                if (next != sibuff) {  // a full ring drops the new byte
                    inbuff[eibuff] = b;
                    eibuff = next;
                }
            }
        } while (Reg(kLineStatus) & kLsrDataReady);
    }
    if (ATIRQ == 1) pc::outportb(0xA0, kEoi);
    pc::outportb(0x20, kEoi);
}

int TDCommGetch8250() {
    if (sibuff == eibuff) return -1;
    int b = inbuff[sibuff];
    sibuff = uint16_t((sibuff + 1) & kRingMask);
    return b;
}

namespace {

// While the transmitter waits, the rest of the door cannot run. What it would act on (the
// caller's time used up, a key of the sysop's: F9, or F7 for more time) ends the wait, and
// TDGetch does the rest. A wait that ends so, or spends the character's budget, stalls the
// transmitter: the characters after it do not wait, so that a caller who holds the line
// (XOFF without XON, or never reading) costs the door one budget, not one per character.
// A character that goes out without waiting ends the stall, except in the exit steps: the
// door's last words do not hold the node.
bool GiveUp(TickBudget& budget) {
    if (tx_stalled == 0 && budget.Left() && UIKeyPressed() == 0 && TDTimeLeft() >= 1) return false;
    tx_stalled = 1;
    return true;
}

}  // namespace

namespace {

void RaiseModemControl() { SetReg(kModemCtl, uint8_t(Reg(kModemCtl) | kMcrRaised)); }

// The character's transmission once DTR, RTS and OUT2 are raised again, with the modem status
// read last (its CTS bit is the CTS wait's first look).
void Transmit(int ch, uint8_t msr) {
    TickBudget budget;
    bool waited = false;
    if (tx_rts == 1) {
        for (; !(msr & kMsrCts); msr = Reg(kModemStatus)) {
            waited = true;
            if (!(msr & kMsrDcd) || GiveUp(budget)) return;
        }
    }
    if (tx_xon == 1) {
        // Held by the remote's XOFF until any other byte arrives or the carrier is lost, or
        // for the character's budget at most; the character then goes anyway.
        while (tx_xonoff == 1 && (Reg(kModemStatus) & kMsrDcd)) {
            waited = true;
            if (GiveUp(budget)) break;
        }
    }
    while (!(Reg(kLineStatus) & kLsrThre)) {
        waited = true;
        if (!(Reg(kModemStatus) & kMsrDcd) || GiveUp(budget)) return;
    }
    pc::disable();
    SetReg(kData, uint8_t(ch));
    pc::enable();
    if (tx_stalled != 0 && !waited && !crt::exiting()) tx_stalled = 0;
}

}  // namespace

void TDCommPutch8250(int ch) {
    if (NoPort()) return;
    RaiseModemControl();
    Transmit(ch, Reg(kModemStatus));
}

int UartCommPutchWithCarrier(int ch) {
    // One look at the modem status tells the carrier and is the CTS wait's first look.
    const uint8_t msr = Reg(kModemStatus);
    if (!(msr & kMsrDcd)) return 0;
    if (NoPort()) return 1;
    RaiseModemControl();
    Transmit(ch, msr);
    return 1;
}

void UartCommOpen(int port) {
    if (port_open == 1 || port < 1 || port > 4) return;
    if (TDNonStandardIRQ < 0 || TDNonStandardIRQ > 15) return;  // no such interrupt line
    ATIRQ = TDNonStandardIRQ > 7 ? 1 : 0;
    pic_address = ATIRQ == 1 ? 0xA0 : 0x20;
    base = kPortBase[port - 1];
    int line = TDNonStandardIRQ != 0 ? TDNonStandardIRQ : kPortIrq[port - 1];
    irq = uint16_t(line <= 7 ? line + 0x08 : line + 0x68);
    pic_mask = uint16_t(1 << (line % 8));

    // Stale conditions from before the open are cleared by reading them away.
    (void)Reg(kData);
    (void)Reg(kIntIdent);

    pc::disable();
    oldvect = pc::getvect(irq);
    pc::setvect(irq, handler);
    sibuff = 0;
    eibuff = 0;
    SetReg(kModemCtl, uint8_t(Reg(kModemCtl) | kMcrRaised));
    SetReg(kIntEnable, 0x01);
    uint16_t picMaskPort = uint16_t(pic_address + 1);
    pc::outportb(picMaskPort, uint8_t(pc::inportb(picMaskPort) & ~pic_mask));
    pc::enable();

    UartCommSetFIFO(14);
    port_open = 1;
}

void UartCommClose() {
    if (port_open == 0) return;
    port_open = 0;
    UartCommSetFIFO(0);
    pc::disable();
    uint16_t picMaskPort = uint16_t(pic_address + 1);
    pc::outportb(picMaskPort, uint8_t(pc::inportb(picMaskPort) | pic_mask));
    SetReg(kIntEnable, 0);
    SetReg(kModemCtl, uint8_t(Reg(kModemCtl) & 0xF7));
    pc::setvect(irq, oldvect);
    pc::enable();
    // RTS falls; DTR stays, so that closing does not hang up the modem.
    SetReg(kModemCtl, uint8_t(Reg(kModemCtl) & 0xFD));
}

void UartCommSetBaudRate(int32_t baud) {
    if (baud == 0 || NoPort()) return;
    int32_t quotient = 115200 / baud;
    if (quotient == 0) return;  // faster than the UART's clock allows: no divisor
    uint16_t divisor = uint16_t(quotient);
    pc::disable();
    uint8_t lcr = Reg(kLineCtl);
    SetReg(kLineCtl, uint8_t(lcr | kLcrDlab));
    SetReg(kData, uint8_t(divisor & 0xFF));
    SetReg(kIntEnable, uint8_t(divisor >> 8));
    SetReg(kLineCtl, lcr);
    pc::enable();
}

void UartCommSetDataFormat(int databits, int parity, int stopbits) {
    if (databits < 5 || databits > 8 || parity < 0 || parity > 2 || stopbits < 1 || stopbits > 2)
        return;
    if (NoPort()) return;
    uint8_t lcr = uint8_t(databits - 5);
    if (stopbits == 2) lcr |= 0x04;
    if (parity == 1) lcr |= 0x18;
    if (parity == 2) lcr |= 0x08;
    pc::disable();
    SetReg(kLineCtl, lcr);
    pc::enable();
}

void UartCommSetFIFO(int trigger) {
    if (NoPort()) return;
    uint8_t fcr = 0x00;
    switch (trigger) {
        case 1: fcr = 0x01; break;
        case 4: fcr = 0x41; break;
        case 8: fcr = 0x81; break;
        case 14: fcr = 0xC1; break;
        default: break;
    }
    SetReg(kIntIdent, fcr);
}

void UartCommSetDTR(int on) {
    if (NoPort()) return;
    uint8_t mcr = Reg(kModemCtl);
    SetReg(kModemCtl, uint8_t(on != 0 ? (mcr | kMcrDtr) : (mcr & ~kMcrDtr)));
}

int UartCommIsCarrier() { return (Reg(kModemStatus) & kMsrDcd) ? 1 : 0; }

int UartCommKeyPressed() { return sibuff != eibuff ? 1 : 0; }

void ResetCommState() {
    base = 0;
    irq = 0;
    pic_address = 0;
    pic_mask = 0;
    ATIRQ = 0;
    oldvect = pc::FarPtr{};
    port_open = 0;
    std::memset(inbuff, 0, sizeof inbuff);
    sibuff = 0;
    eibuff = 0;
    tx_rts = 1;
    tx_xon = 1;
    tx_xonoff = 0;
    tx_stalled = 0;
}
