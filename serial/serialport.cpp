// Serial port record, UART set-up and the main code's buffered I/O.
#include "serial/serialport.h"

#include "platform/bios.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/hw/pic8259.h"
#include "serial/interrupts.h"
#include "serial/shared.h"
#include "ticks/durations.h"
#include "ticks/ticks.h"

SerialPort* gCurrentPort = nullptr;

namespace {

struct PortAssignment {
    uint16_t base;
    uint16_t slot;
    uint16_t vector;
    // A PIC mask with one zero bit, EFh for IRQ4. PortSetup ANDs it in to let the IRQ through, and
    // PortClose ORs in its complement.
    uint16_t enableMask;
};

// Chosen by the address the BIOS reports, not by the port number.
const PortAssignment kAssignments[] = {
    {COM1_BASE, 0, PIC_VECTOR_BASE + COM1_IRQ, static_cast<uint8_t>(~(1u << COM1_IRQ))},
    {COM2_BASE, 1, PIC_VECTOR_BASE + COM2_IRQ, static_cast<uint8_t>(~(1u << COM2_IRQ))},
};

// Speed code 0 is 150 bit/s; each code above doubles it.
const uint16_t kDivisor150 = UART_BASE_BIT_RATE / 150;

// PortOpen uses the block without a null check of its own.
void* AllocateOrDie(uint16_t n) {
    void* block = MemAlloc(n);
    if (block == nullptr) AbnormalTermination();
    return block;
}

// in == out means empty, so a ring holds at most size - 1 bytes. end is one past the last byte and
// not a valid position.
void InitRing(ByteRing* ring, uint8_t* buffer, int16_t size) {
    ring->start = buffer;
    ring->out = buffer;
    ring->in = buffer;
    ring->end = buffer + size;
    ring->size = size;
}

}  // namespace

// Allocates and fills in the record without touching the UART; PortSetup must follow before any
// I/O. Returns null if the BIOS address is neither of the two known ones.
SerialPort* PortOpen(int16_t portNumber, int16_t rxSize, int16_t txSize) {
    SerialPort* port = static_cast<SerialPort*>(AllocateOrDie(sizeof(SerialPort)));
    uint8_t* rx = static_cast<uint8_t*>(AllocateOrDie(static_cast<uint16_t>(rxSize)));
    InitRing(&port->rx, rx, rxSize);
    uint8_t* tx = static_cast<uint8_t*>(AllocateOrDie(static_cast<uint16_t>(txSize)));
    InitRing(&port->tx, tx, txSize);

    port->number = static_cast<uint16_t>(portNumber);
    // The BIOS table holds one word per port, so port 2 is 2 bytes in. Port numbers start at 1.
    port->base = BiosDataWord(static_cast<uint16_t>(BDA_RS232_BASE + 2 * (portNumber - 1)));
    for (const PortAssignment& a : kAssignments) {
        if (port->base == a.base) {
            port->handlerSlot = a.slot;
            port->handler =
                IsrEntry(static_cast<uint8_t>(a.slot), a.slot == 0 ? SerialEntry0 : SerialEntry1);
            port->vector = a.vector;
            port->enableMask = a.enableMask;
            return port;
        }
    }
    MemFree(rx);
    MemFree(tx);
    MemFree(port);
    return nullptr;
}

// Picks the first speed not below the request: 2000 passes 300, 600 and 1200 and stops at 2400,
// code 4. Anything up to 300 gives 1, and the loop bound stops the code at 9.
int16_t BaudCode(uint32_t bitsPerSecond) {
    if (bitsPerSecond == 57600) return kSpeed57600;
    int16_t code = 1;
    uint32_t rate = 300;
    while (code <= 8 && bitsPerSecond > rate) {
        code++;
        rate *= 2;
    }
    return code;
}

int16_t PortSetup(SerialPort* port, int16_t speedCode, int16_t dataBits, int16_t stopBits,
                  int16_t parity) {
    uint8_t format = stopBits == 2 ? LCR_STB : 0;
    format |= static_cast<uint8_t>((dataBits - 5) & 3);
    switch (parity) {
    case kParityOdd: format |= LCR_PEN; break;
    case kParityEven: format |= LCR_PEN | LCR_EPS; break;
    case kParitySpace: format |= LCR_PEN | LCR_EPS | LCR_SP; break;
    case kParityMark: format |= LCR_PEN | LCR_SP; break;
    default: break;
    }
    const uint16_t base = port->base;
    OutByte(base + UART_IER, 0);
    OutByte(base + UART_MCR, 0);
    OutByte(base + UART_LCR, LCR_DLAB);

    HandlerTable()[port->handlerSlot] = port;
    uint8_t vector = static_cast<uint8_t>(port->vector);
    port->previousHandler = DosGetVector(vector);
    DosSetVector(vector, port->handler);

    uint16_t divisor =
        static_cast<uint16_t>(speedCode == kSpeed57600 ? 2 : kDivisor150 >> speedCode);
    port->divisor = divisor;
    OutByte(base + UART_DLL, static_cast<uint8_t>(divisor & 0xFF));
    OutByte(base + UART_DLM, static_cast<uint8_t>(divisor >> 8));
    OutByte(base + UART_LCR, format);

    // Found as the 16550A's data sheet tells it from its forerunners: with
    // FCR bit 0 written, IIR bits 7:6 read 11b (bits 5:4 read 0, which a
    // port that floats high does not give). A 16550's FIFO (10b) does not
    // work and an 8250 or 16450 has none: those run as ever, one byte in
    // the receiver. The 16550A's FIFO at a trigger level of one byte
    // interrupts at each byte as they do, and keeps 15 more while an
    // interrupt is late.
    if (InByte(base + UART_IIR) & IIR_FIFO_MASK) port->uartFlags = kUartFifoFound;
    OutByte(base + UART_FCR, FCR_FIFO_ENABLE);
    if ((InByte(base + UART_IIR) & (IIR_FIFO_MASK | IIR_RESERVED)) == IIR_FIFO_16550A) {
        port->uartFlags |= kUartFifo;
        OutByte(base + UART_FCR, FCR_FIFO_ENABLE | FCR_RX_RESET | FCR_TX_RESET | FCR_TRIGGER_1);
    } else {
        OutByte(base + UART_FCR, 0);
    }

    // Clear whatever earlier software or line noise left pending.
    InByte(base + UART_RBR);
    port->ppsLevel = InByte(base + UART_MSR) & port->ppsLine;
    InByte(base + UART_LSR);
    InByte(base + UART_IIR);

    OutByte(PIC_DATA, static_cast<uint8_t>(InByte(PIC_DATA) & port->enableMask));
    OutByte(base + UART_MCR, MCR_DTR | MCR_RTS | MCR_OUT2);  // OUT2 gates the IRQ line
    OutByte(base + UART_IER, IER_ERBFI | IER_ETBEI | (port->ppsLine ? IER_EDSSI : 0));
    return 0;
}

void PortClose(SerialPort* port) {
    const uint16_t base = port->base;
    OutByte(PIC_DATA, static_cast<uint8_t>(InByte(PIC_DATA) | ~port->enableMask));
    OutByte(base + UART_MCR, 0);  // drops DTR: a modem set to &D2 hangs up
    OutByte(base + UART_IER, 0);
    // FCR cannot be read back: FIFOs found on are left on, at the trigger
    // level this run set, as the one that was there is not known.
    if (port->uartFlags & kUartFifoFound) {
        OutByte(base + UART_FCR, FCR_FIFO_ENABLE);
    } else if (port->uartFlags & kUartFifo) {
        OutByte(base + UART_FCR, 0);
    }
    DosSetVector(static_cast<uint8_t>(port->vector), port->previousHandler);
    MemFree(port->rx.start);
    MemFree(port->tx.start);
    MemFree(port);
}

// The handler moves in, hence LoadPosition for it; out belongs to the main code and is read
// plainly.
int16_t PortRxCount(SerialPort* port) {
    ByteRing& r = port->rx;
    return RingCount(LoadPosition(r.in), r.out, r.start, r.size);
}

// A byte waiting in THR still counts, as TransmitStep moves out only once it has passed to the
// shift register. A count of 0 can therefore mean that the last byte is still on the line.
int16_t PortTxCount(SerialPort* port) {
    ByteRing& r = port->tx;
    return RingCount(r.in, LoadPosition(r.out), r.start, r.size);
}

// Does not wait: returns what is there, up to n, and 0 for an empty ring.
int16_t PortRead(SerialPort* port, uint8_t* buffer, int16_t n) {
    int16_t count = PortRxCount(port);
    if (n < count) count = n;
    if (count <= 0) return 0;
    ByteRing& r = port->rx;
    uint8_t* out = r.out;
    for (int16_t i = 0; i < count; i++) {
        buffer[i] = *out++;
        if (out == r.end) out = r.start;
    }
    // Stored once after the copy, so the handler cannot reuse space that has not been read yet.
    StorePosition(r.out, out);
    return count;
}

namespace {

// A tick carries 527 bytes of 12 bits (the longest format) at divisor 1:
// 115,200 bit/s over 12 bits and 18.2065 ticks a second. Dividing by 512
// instead takes 3% longer, which the margin does not miss.
const uint8_t kLineShift = 9;

// Beyond the line time a transmitter wait allows this margin: an interrupt
// that comes at all comes long before.
const int32_t kTxMarginTicks = TicksFromSeconds(1);

}  // namespace

// Waits until at most left bytes remain and returns the count, or else kStoppedByKey or
// kPortSilent. One deadline covers the whole wait; progress does not extend it.
int16_t PortTxWait(SerialPort* port, int16_t left, bool keys) {
    TickDeadline deadline = kDeadlineNow;
    for (bool armed = false;; armed = true) {
        int16_t count = PortTxCount(port);
        if (count <= left) return count;
        if (port->txStalled) return kPortSilent;
        // Right after the count, as a drain wait that finds bytes in the
        // ring looks at the keyboard before anything else.
        if (keys && KeyPressed()) return kStoppedByKey;
        if (!armed) {
            // 1000 bytes to drain at divisor 12 give 12000 >> 9 = 23 ticks, before the margin.
            uint32_t lineTicks = static_cast<uint32_t>(count - left) * port->divisor >> kLineShift;
            deadline = TickDeadlineIn(static_cast<int32_t>(lineTicks) + kTxMarginTicks);
        } else if (TickExpired(deadline)) {
            // While this is set, a wait that would have to block gives up at once instead of
            // sitting out another deadline.
            port->txStalled = 1;
            ConPrintf("\nCOM%u (IRQ %u) does not respond\n", port->number,
                      static_cast<unsigned>(port->vector - PIC_VECTOR_BASE));
            PortShowLineErrors(port);
            return kPortSilent;
        }
    }
}

// Blocks while the ring is too full. If the port falls silent, the rest of the data is dropped and
// the caller is not told.
void PortWrite(SerialPort* port, const uint8_t* data, int16_t n) {
    ByteRing& r = port->tx;
    while (n > 0) {
        // Room for at least 10 bytes, and 2 always left free.
        int16_t count = PortTxWait(port, static_cast<int16_t>(r.size - 12), false);
        if (count < 0) return;
        // The count can only have fallen since.
        int16_t free = static_cast<int16_t>(r.size - count - 2);
        int16_t chunk = free < n ? free : n;
        n = static_cast<int16_t>(n - chunk);

        uint8_t* in = r.in;
        int16_t toEnd = static_cast<int16_t>(r.end - in);
        // A chunk that passes the end is split: with 5 bytes left there, 12 go in as 5 and 7.
        if (toEnd < chunk) {
            CopyBytes(in, data, static_cast<uint16_t>(toEnd));
            CopyBytes(r.start, data + toEnd, static_cast<uint16_t>(chunk - toEnd));
            in = r.start + (chunk - toEnd);
        } else {
            CopyBytes(in, data, static_cast<uint16_t>(chunk));
            in += chunk;
        }
        // A chunk that exactly fills the space to the end leaves in at end, which must wrap before
        // the handler sees it.
        if (in == r.end) in = r.start;
        data += chunk;
        // The bytes are in place before the handler can see the new in.
        TxKick(port, in);
    }
}

// The read also clears the delta bits, the same ones PulseStep tests.
uint8_t PortModemStatus(SerialPort* port) { return InByte(port->base + UART_MSR); }

// Returns the pulse count, which wraps at 65536, and the time of the latest pulse. If a pulse
// arrives during the copy the count differs and the copy is repeated, so ticks and cycles belong
// together.
uint16_t PortLastPulse(const SerialPort* port, Instant* at) {
    uint16_t n;
    do {
        n = port->pulses;
        at->ticks = port->pulseTicks;
        at->cycles = port->pulseCycles;
    } while (n != port->pulses);
    return n;
}

void PortShowLineErrors(const SerialPort* port) {
    // In the order of kLineOverrun to kLineBreak, which index it.
    static const char* const kKinds[] = {"overrun", "parity", "framing", "break"};
    const char* lead = "Line errors: ";
    bool any = false;
    for (uint8_t kind = kLineOverrun; kind <= kLineBreak; kind++) {
        uint16_t n = port->lineErrors[kind];
        if (n == 0) continue;
        // The lead goes before the first kind found and a comma before later ones, as in "Line
        // errors: 2 overrun, 1 break". With no errors nothing is printed.
        ConPrintf("%s%u %s", any ? ", " : lead, n, kKinds[kind]);
        any = true;
    }
    if (any) ConPrintf("\n");
}
