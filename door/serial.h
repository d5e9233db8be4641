#pragma once
// The UART driver: comm state, receive ring, interrupt service and character routines.
// The interrupt service alone writes `eibuff`, the reader alone `sibuff`; the ring holds at
// most 1023 unread bytes, and a byte that arrives when it is full is dropped.
#include <cstdint>

#include "pc/memory.h"

extern uint16_t base;
extern uint16_t irq;            // the vector that serves the port (not an IRQ number)
extern uint16_t pic_address;    // 20h or A0h
extern uint16_t pic_mask;
extern int16_t ATIRQ;
extern pc::FarPtr oldvect;
extern int16_t port_open;       // shared with the FOSSIL branch
extern uint8_t inbuff[1024];
extern volatile uint16_t sibuff;
extern volatile uint16_t eibuff;
extern int16_t tx_rts;
extern int16_t tx_xon;
extern volatile int16_t tx_xonoff;
extern int16_t tx_stalled;     // a transmit wait gave up: characters do not wait until one goes freely

// The receive interrupt service, installed at vector `irq` while the port is open.
void handler();
// The next received byte, or -1 when the ring is empty.
int TDCommGetch8250();
// Sends one byte, waiting for CTS, for XON after an XOFF, and for the transmitter, with a
// budget of 2160 BIOS ticks (about 119 s) shared by the three waits. The caller's time used
// up or a sysop's key waiting ends a wait early, so that TDGetch can act on it; a byte that
// cannot go when a wait ends is dropped (after the XON wait it goes anyway).
void TDCommPutch8250(int ch);
// Sends `ch` when the carrier is there (1), else nothing (0): the carrier test and the
// transmission's first look at CTS are one read of the modem status.
int UartCommPutchWithCarrier(int ch);

// UART branches of the public serial operations (the comm interface chooses the branch).
void UartCommOpen(int port);
void UartCommClose();
void UartCommSetBaudRate(int32_t baud);
void UartCommSetDataFormat(int databits, int parity, int stopbits);
void UartCommSetFIFO(int trigger);
void UartCommSetDTR(int on);
int UartCommIsCarrier();
int UartCommKeyPressed();

// Resets the comm state to its initial values (tests).
void ResetCommState();
