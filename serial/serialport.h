#pragma once
// The interrupt-driven driver for the PC serial ports COM1 and COM2.
#include <stdint.h>

#include "platform/hw/uart8250.h"
#include "platform/ports.h"
#include "ticks/timebase.h"

// PortTxWait: the transmitter's time ran out: the port does not respond.
const int16_t kPortSilent = -3;

// A circular byte buffer. Empty when in == out, so it holds size - 1 bytes.
//
// Each position has one writer: the main code moves transmit in and receive
// out, the interrupt handler moves transmit out and receive in. A position
// is one machine word stored by its writer in one store, so the other side
// always reads a position that was true at some instant.
struct ByteRing {
    uint8_t* volatile out;  // next byte to leave the ring
    uint8_t* volatile in;   // next free byte
    uint8_t* start;
    uint8_t* end;  // one past the last byte
    int16_t size;
};

struct SerialPort {
    uint16_t base;                 // UART I/O address, 3F8h or 2F8h
    uint16_t number;               // the BIOS slot PortOpen was given: COM1 or COM2
    ByteRing tx;                   // out designates the byte in the holding register
    ByteRing rx;                   // out designates the next byte for PortRead
    volatile uint32_t rxTime;      // TickCount of the last received byte
    volatile uint16_t rxOverflow;  // bytes dropped because the ring was full
    // Line errors since the open, as LSR flagged them with a received byte:
    // indexed by kLineOverrun, kLineParity, kLineFraming and kLineBreak.
    volatile uint16_t lineErrors[4];
    uint16_t handlerSlot;       // 0 or 1, in HandlerTable()
    IntVector handler;          // the interrupt entry for that slot
    uint16_t vector;            // 0Ch or 0Bh
    uint16_t enableMask;        // ANDed into the 8259 mask to enable the IRQ
    IntVector previousHandler;  // the vector's former contents
    uint16_t divisor;           // of the bit rate, as PortSetup programmed it
    uint8_t txStalled;          // a transmitter wait ran out: the port does not respond
    uint8_t uartFlags;          // what PortSetup found at the address: kUartFifo, kUartFifoFound
    // The modem-status input of a pulse per second (an MSR bit; 0 none),
    // set before PortSetup. The handler stamps both its edges and tells
    // the pulse's leading edge by them (interrupts.cpp); the count of
    // pulses and the last one's leading edge.
    uint8_t ppsLine;
    volatile uint16_t pulses;
    volatile uint32_t pulseTicks;
    volatile uint16_t pulseCycles;
    // The handler's own: the line as it last saw it (ppsLine's bit or 0),
    // the last edge taken into each level (0 dropped, 1 asserted; bit n of
    // edgesSeen when there is one), the later of the two, and the width of
    // the last pulse it placed, in input cycles.
    uint8_t ppsLevel;
    uint8_t edgesSeen;
    uint8_t lastEdgeLevel;
    Instant edgeAt[2];
    int32_t pulseWidth;
};

// The kinds of line error, in the order of their LSR bits (LSR_OE << kind).
const uint8_t kLineOverrun = 0;
const uint8_t kLineParity = 1;
const uint8_t kLineFraming = 2;
const uint8_t kLineBreak = 3;

// A 16550A: its FIFOs run from PortSetup to PortClose.
const uint8_t kUartFifo = 0x01;
// IIR said the FIFOs were on before PortSetup touched FCR: PortClose leaves
// them on.
const uint8_t kUartFifoFound = 0x02;

// The one open port, which the dialogue and reception functions use.
extern SerialPort* gCurrentPort;

SerialPort* PortOpen(int16_t portNumber, int16_t rxSize, int16_t txSize);
// PortSetup's parity codes.
const int16_t kParityNone = 0;
const int16_t kParityOdd = 1;
const int16_t kParityEven = 2;
const int16_t kParitySpace = 3;
const int16_t kParityMark = 4;
int16_t PortSetup(SerialPort* port, int16_t speedCode, int16_t dataBits, int16_t stopBits,
                  int16_t parity);
// Speed code k is 150 x 2^k bit/s up to 38,400 (k = 8); 9 is 115,200 and
// 10 is 57,600. A rate between two of the doubling steps takes the higher
// one; every rate above 38,400 but 57,600 gives 9.
const int16_t kSpeed57600 = 10;
int16_t BaudCode(uint32_t bitsPerSecond);
void PortClose(SerialPort* port);
int16_t PortRead(SerialPort* port, uint8_t* buffer, int16_t n);
// Returns when all n bytes are in the transmit ring, or when the port turns
// out not to respond (see PortTxWait); the rest is then dropped.
void PortWrite(SerialPort* port, const uint8_t* data, int16_t n);
// Waits until the transmit ring holds at most `left` bytes, for as long as
// the bytes above that need at the line rate and a margin. Done: the
// count then, at most `left` (so 0 for a drain); kStoppedByKey a key was
// found waiting (only when `keys`, and only while bytes were still in the
// ring); kPortSilent the time ran out: the port does not respond. That is
// reported here, once, and every later wait of the port gives kPortSilent
// at once.
int16_t PortTxWait(SerialPort* port, int16_t left, bool keys);
int16_t PortRxCount(SerialPort* port);
int16_t PortTxCount(SerialPort* port);
uint8_t PortModemStatus(SerialPort* port);  // the UART's MSR: MSR_DSR, MSR_DCD, ...
// The count of ppsLine's pulses since the open, and the last one's leading
// edge in *at. Interrupts stay on: bytes may be streaming in.
uint16_t PortLastPulse(const SerialPort* port, Instant* at);

// When the port has seen line errors, a line that counts them by kind
// ("Line errors: 2 overrun, 1 framing"); nothing otherwise. For the
// messages of a failed call.
void PortShowLineErrors(const SerialPort* port);
