// The serial interface: every operation chooses, on each call, between a local session (no
// serial traffic), a resident FOSSIL driver reached through int 14h, and the kit's own UART
// driver.
#include <cstdint>

#include "door/serial.h"
#include "door/tdoor.h"
#include "crt/dos.h"
#include "pc/interrupts.h"
#include "pc/memory.h"

namespace {

constexpr int kFossilInt = 0x14;
constexpr uint16_t kFossilSignature = 0x1954;

bool Local() { return TDBaudRate == 0; }
bool Fossil() { return TDFOSSIL == 1; }

// One FOSSIL call for port `dx`; the driver's registers come back in the result.
pc::REGS FossilCall(uint8_t function, uint8_t al, int dx) {
    pc::REGS r;
    r.setAH(function);
    r.setAL(al);
    r.dx = uint16_t(dx);
    pc::int86(kFossilInt, r);
    return r;
}
pc::REGS FossilCall(uint8_t function, uint8_t al = 0) {
    return FossilCall(function, al, TDSerialPort - 1);
}

// The FOSSIL rate code: the rate in bits 7-5, 8 data bits, no parity, 1 stop bit; 0 when
// the driver has no code for the rate.
uint8_t FossilRateCode(int32_t baud) {
    switch (baud) {
        case 300: return 0x43;
        case 1200: return 0x83;
        case 2400: return 0xA3;
        case 4800: return 0xC3;
        case 9600: return 0xE3;
        case 19200: return 0x03;
        case 38400: return 0x23;
        default: return 0;
    }
}

}  // namespace

int TDDetectFOSSIL() {
    pc::FarPtr entry = pc::getvect(kFossilInt);
    TDFOSSIL = pc::peek(entry.seg, uint16_t(entry.off + 6)) == kFossilSignature ? 1 : 0;
    return TDFOSSIL;
}

void TDCommOpen(int port) {
    if (!Fossil()) {
        UartCommOpen(port);
        return;
    }
    if (port_open != 0 || port < 1 || port > 4) return;
    FossilCall(0x04, 0, port - 1);     // BX = 0; the driver's answer is not examined
    FossilCall(0x0F, 0x03, port - 1);  // XON/XOFF on transmit and CTS/RTS
    port_open = 1;
}

void TDCommClose() {
    if (!Fossil()) {
        UartCommClose();
        return;
    }
    if (port_open != 1) return;
    port_open = 0;
    FossilCall(0x05);
}

void TDCommSetBaudRate(int32_t baud) {
    if (!Fossil()) {
        UartCommSetBaudRate(baud);
        return;
    }
    if (uint8_t code = FossilRateCode(baud)) FossilCall(0x00, code);
}

// The FOSSIL rate code fixes the line format, so these two have nothing to do there.
void TDCommSetDataFormat(int databits, int parity, int stopbits) {
    if (!Fossil()) UartCommSetDataFormat(databits, parity, stopbits);
}

void TDCommSetFIFO(int trigger) {
    if (!Fossil()) UartCommSetFIFO(trigger);
}

void TDCommSetPort(int32_t baud, int databits, int parity, int stopbits) {
    if (port_open != 1) return;
    TDCommSetBaudRate(baud);
    TDCommSetDataFormat(databits, parity, stopbits);
}

int TDCommGetch() {
    if (Local()) return 0;
    if (!Fossil()) return TDCommGetch8250();
    pc::REGS r = FossilCall(0x02);
    return (r.ah() & 0x80) ? 0 : r.al();  // an error or time-out reads as a NUL
}

void TDCommPutch(int ch) {
    if (Local()) return;
    if (Fossil())
        FossilCall(0x01, uint8_t(ch));
    else
        TDCommPutch8250(ch);
}

int TDCommPutchWithCarrier(int ch) {
    if (Local()) return 0;
    if (!Fossil()) return UartCommPutchWithCarrier(ch);
    if (!TDCommIsCarrier()) return 0;
    FossilCall(0x01, uint8_t(ch));
    return 1;
}

int TDCommKeyPressed() {
    if (Local()) return 0;
    if (!Fossil()) return UartCommKeyPressed();
    return (FossilCall(0x03).ah() & 0x01) ? 1 : 0;
}

int TDCommIsCarrier() {
    if (Local()) return 1;
    if (!Fossil()) return UartCommIsCarrier();
    return (FossilCall(0x03).al() & 0x80) ? 1 : 0;
}

void TDCommSetDTR(int on) {
    if (Local()) return;
    if (Fossil())
        FossilCall(0x06, on != 0 ? 1 : 0);
    else
        UartCommSetDTR(on);
}

void TDCommPuts(const char* s) {
    while (*s) TDCommPutch(static_cast<unsigned char>(*s++));
}

// "~" waits half a second, "^c" sends the control code c - 64, anything else is sent as it
// stands; every sent character is followed by 50 ms, which modems need between command bytes.
void TDCommModemString(const char* s) {
    if (Local()) return;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '~') {
            crt::delay(500);
            continue;
        }
        if (*p == '^') {
            if (p[1] == '\0') {
                crt::delay(50);
                break;
            }
            ++p;
            TDCommPutch((*p - 64) & 0xFF);
        } else {
            TDCommPutch(*p);
        }
        crt::delay(50);
    }
}
