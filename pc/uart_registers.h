#pragma once
// The 8250/16550 UART's registers and the meaning of their bits, as the part defines them.
#include <cstdint>

namespace pc {

// Register offsets from the base address.
namespace uartreg {
constexpr int kData = 0;   // RBR (read) / THR (write); divisor low byte with DLAB
constexpr int kIer = 1;    // interrupt enable; divisor high byte with DLAB
constexpr int kIir = 2;    // interrupt identification (read) / FIFO control (write)
constexpr int kLcr = 3;
constexpr int kMcr = 4;
constexpr int kLsr = 5;
constexpr int kMsr = 6;
constexpr int kScratch = 7;
}  // namespace uartreg

namespace uartbits {
// Interrupt enable (IER).
constexpr uint8_t kIerReceive = 0x01, kIerThre = 0x02, kIerLine = 0x04, kIerModem = 0x08;
constexpr uint8_t kIerWritable = 0x0F;

// Interrupt identification (IIR): the pending cause of the highest priority, and the bits that
// say the FIFOs are on.
constexpr uint8_t kIirNone = 0x01, kIirLineStatus = 0x06, kIirReceived = 0x04, kIirTimeout = 0x0C,
                  kIirThre = 0x02, kIirModemStatus = 0x00;
constexpr uint8_t kIirFifosOn = 0xC0;

// FIFO control (FCR, written where IIR is read).
constexpr uint8_t kFcrEnable = 0x01, kFcrClearReceive = 0x02, kFcrClearTransmit = 0x04;
constexpr uint8_t kFcrTrigger = 0xC0;  // the receiver's trigger level: 1, 4, 8 or 14 bytes
constexpr int kFcrTriggerShift = 6;

// Line control (LCR).
constexpr uint8_t kLcrWordLength = 0x03;  // 5 + this many data bits
constexpr uint8_t kLcrTwoStopBits = 0x04, kLcrParity = 0x08, kLcrEvenParity = 0x10;
constexpr uint8_t kLcrDlab = 0x80;  // the divisor latch is behind the data and IER registers

// Modem control (MCR).
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;
constexpr uint8_t kMcrWritable = 0x1F;

// Line status (LSR).
constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40;

// Modem status (MSR): the changes since the last read in the low half, the inputs in the high.
constexpr uint8_t kMsrDeltaCts = 0x01, kMsrDeltaDsr = 0x02, kMsrTrailingRi = 0x04, kMsrDeltaDcd = 0x08;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
}  // namespace uartbits

}  // namespace pc
