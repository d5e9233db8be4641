#pragma once
// The UART driver: comm state, receive ring, interrupt service and character routines.
#include <cstdint>

#include "pc/memory.h"

extern uint16_t base;
extern uint16_t irq;
extern uint16_t pic_address;
extern uint16_t pic_mask;
extern int16_t ATIRQ;
extern pc::FarPtr oldvect;
extern int16_t port_open;
extern uint8_t inbuff[1024];
extern volatile uint16_t sibuff;
extern volatile uint16_t eibuff;
extern int16_t tx_rts;
extern int16_t tx_xon;
extern volatile int16_t tx_xonoff;

void handler();
int TDCommGetch8250();
void TDCommPutch8250(int ch);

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
