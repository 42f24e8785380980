// The UART interrupt handlers and the transmitter start.
#include "serial/interrupts.h"
#include "platform/hw/pic8259.h"
#include "platform/ports.h"
#include "serial/shared.h"
#include "ticks/ticks.h"

namespace {

SerialPort* handlerTable[2] = {nullptr, nullptr};

// The handlers never nest (they run with interrupts off and never enable
// them), so the two entries can share this.
volatile uint16_t currentSlot = 0;

void ReceiveStep(SerialPort* port) {
    ByteRing& r = port->rx;
    port->rxTime = ReadTickCountInterruptsOff();
    uint8_t byte = InByte(port->base + UART_RBR);
    uint8_t* in = r.in;
    *in = byte;
    uint8_t* next = in + 1;
    if (next == r.end) next = r.start;
    if (next == LoadPosition(r.out)) {
        port->rxOverflow = static_cast<uint16_t>(port->rxOverflow + 1);
        return;
    }
    StorePosition(r.in, next);
}

void TransmitStep(SerialPort* port) {
    ByteRing& r = port->tx;
    port->txTime = ReadTickCountInterruptsOff();
    uint8_t* out = r.out;
    if (out == LoadPosition(r.in)) return;
    // The byte at out has moved into the shift register: it leaves the ring.
    out++;
    if (out == r.end) out = r.start;
    StorePosition(r.out, out);
    if (out == LoadPosition(r.in)) return;  // ran empty: the transmitter goes idle
    OutByte(port->base + UART_THR, *out);
}

void InterruptBody() {
    SerialPort* port = handlerTable[currentSlot];
    for (;;) {
        uint8_t cause = InByte(port->base + UART_IIR) & IIR_ID_MASK;
        if (cause == IIR_RX_DATA) {
            ReceiveStep(port);
        } else if (cause == IIR_THR_EMPTY) {
            TransmitStep(port);
        } else {
            break;
        }
    }
    OutByte(PIC_COMMAND, PIC_EOI);
}

}  // namespace

SerialPort** HandlerTable() { return handlerTable; }

void SerialEntry0() {
    currentSlot = 0;
    InterruptBody();
}

void SerialEntry1() {
    currentSlot = 1;
    InterruptBody();
}

void TxKick(SerialPort* port, uint8_t* newIn) {
    ByteRing& r = port->tx;
    // A transmit step between the store of in and the read of out could
    // send the first new byte, and this function, finding out at the old
    // in, would send it a second time.
    InterruptsOff();
    uint8_t* old = r.in;
    StorePosition(r.in, newIn);
    uint8_t* current = LoadPosition(r.out);
    // An idle transmitter may still have a transmitter-empty request
    // pending (the one that enabling the UART raises, taken late). Taken
    // between the new in and this write, it would move out past a byte the
    // UART never got; the write clears that request first.
    if (current == old) {
        OutByte(port->base + UART_THR, *current);
    }
    InterruptsOn();
}
