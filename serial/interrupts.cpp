// The UART interrupt handlers and the transmitter start.
#include "serial/interrupts.h"
#include "platform/hw/pic8259.h"
#include "platform/ports.h"
#include "serial/shared.h"
#include "ticks/ticks.h"
#include "ticks/timebase.h"

namespace {

SerialPort* handlerTable[2] = {nullptr, nullptr};

// The handlers never nest (they run with interrupts off and never enable
// them), so the two entries can share this.
volatile uint16_t currentSlot = 0;

// LSR before RBR, as the Linux 8250 core reads them: the error bits belong
// to the byte in RBR, and the read clears them. A break also shows as a
// framing (often a parity) error of the NUL it delivers; it counts as a
// break alone.
void CountLineErrors(SerialPort* port, uint8_t lsr) {
    if (lsr & LSR_BI) lsr &= static_cast<uint8_t>(~(LSR_FE | LSR_PE));
    for (uint8_t kind = kLineOverrun; kind <= kLineBreak; kind++) {
        if (lsr & (LSR_OE << kind)) {
            port->lineErrors[kind] = static_cast<uint16_t>(port->lineErrors[kind] + 1);
        }
    }
}

void ReceiveStep(SerialPort* port) {
    ByteRing& r = port->rx;
    port->rxTime = ReadTickCountInterruptsOff();
    uint8_t lsr = InByte(port->base + UART_LSR);
    if (lsr & LSR_ERRORS) CountLineErrors(port, lsr);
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

// Edges are placed as gpsd places them: one less than 450 ms after the
// opposite one ends a pulse, which began there; one more than 555 ms after
// it begins one; between, a square wave, whose asserting edge is taken. So
// a pulse is found whichever way the cable drives the line (a MAX232
// inverts it). An edge sooner after the last one taken than half the last
// pulse's width is a glitch; and the first pulse of a second counts: one
// that begins within 900 ms of the last is not a new second's.
constexpr int32_t kTrailingCycles = kTimerCyclesPerSecond * 450 / 1000;
constexpr int32_t kLeadingCycles = (kTimerCyclesPerSecond * 555 + 500) / 1000;
constexpr int32_t kNextPulseCycles = kTimerCyclesPerSecond * 900 / 1000;

void TakeEdge(SerialPort* port, Instant now, uint8_t asserted) {
    const uint8_t seen = port->edgesSeen;
    if ((seen & (1 << port->lastEdgeLevel)) &&
        CyclesBetween(port->edgeAt[port->lastEdgeLevel], now) < port->pulseWidth / 2) {
        return;
    }
    const uint8_t other = static_cast<uint8_t>(asserted ^ 1);
    port->edgeAt[asserted] = now;
    port->lastEdgeLevel = asserted;
    port->edgesSeen = static_cast<uint8_t>(seen | 1 << asserted);
    if (!(seen & (1 << other))) return;  // nothing yet to place it by
    Instant lead = now;
    const int32_t since = CyclesBetween(port->edgeAt[other], now);
    if (since < kTrailingCycles) {
        lead = port->edgeAt[other];
        port->pulseWidth = since;
    } else if (since <= kLeadingCycles && !asserted) {
        return;  // a square wave's dropping edge
    }
    Instant last = {port->pulseTicks, port->pulseCycles};
    if (port->pulses != 0 && CyclesBetween(last, lead) < kNextPulseCycles) return;
    port->pulseTicks = lead.ticks;
    port->pulseCycles = lead.cycles;
    port->pulses = static_cast<uint16_t>(port->pulses + 1);
}

// Stamped first, as near the edge as the handler gets. A delta bit sits
// four below its input's bit. With the line back where it was, the pulse
// was over before the handler came: both its edges are stamped here, its
// leading one the nearer to the truth.
void PulseStep(SerialPort* port) {
    Instant now = ReadInstantInterruptsOff();
    uint8_t msr = InByte(port->base + UART_MSR);
    uint8_t line = port->ppsLine;
    if (!(msr & (line >> 4))) return;
    uint8_t level = msr & line;
    if (level == port->ppsLevel) TakeEdge(port, now, level ? 0 : 1);
    TakeEdge(port, now, level ? 1 : 0);
    port->ppsLevel = level;
}

void TransmitStep(SerialPort* port) {
    ByteRing& r = port->tx;
    uint8_t* out = r.out;
    if (out == LoadPosition(r.in)) return;
    // The byte at out has moved into the shift register: it leaves the ring.
    out++;
    if (out == r.end) out = r.start;
    StorePosition(r.out, out);
    if (out == LoadPosition(r.in)) return;  // ran empty: the transmitter goes idle
    OutByte(port->base + UART_THR, *out);
}

// The PC's 8259 takes the IRQ line on its rising edge, and the 8250 holds
// its INTR output high for as long as any enabled cause is pending. A
// handler that left with a second cause pending (a byte that came while it
// sent one) would leave the line high: no new edge, no further interrupt,
// a port that falls silent. So it takes causes until IIR says none is
// pending (bit 0 set; the line-status cause is never enabled). Each IIR
// value is acted on as read, as the read itself clears a transmitter-empty
// request. A 16550A's FIFO at a trigger level of one byte reports received
// data for as long as it holds a byte, so this loop also empties it. The
// mask drops its FIFO bits 7:6 and bit 3, with which it flags a character
// timeout: that reads as received data.
void InterruptBody() {
    SerialPort* port = handlerTable[currentSlot];
    for (;;) {
        uint8_t cause = InByte(port->base + UART_IIR) & (IIR_ID_MASK | IIR_NO_INT);
        if (cause == IIR_RX_DATA) {
            ReceiveStep(port);
        } else if (cause == IIR_THR_EMPTY) {
            TransmitStep(port);
        } else if (cause == IIR_MODEM_STATUS) {
            PulseStep(port);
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
