#pragma once
// The 8250/16450 UART and the 16550A's FIFO additions: register offsets
// from the port's base address and their bits, under the data sheets'
// names. The driver, the simulated UART and the tests all take them from
// here.
#include <stdint.h>

const uint8_t UART_RBR = 0;  // read, DLAB 0: receive buffer
const uint8_t UART_THR = 0;  // write, DLAB 0: transmit holding
const uint8_t UART_DLL = 0;  // DLAB 1: divisor latch, low byte
const uint8_t UART_IER = 1;  // DLAB 0: interrupt enable
const uint8_t UART_DLM = 1;  // DLAB 1: divisor latch, high byte
const uint8_t UART_IIR = 2;  // read: interrupt identification
const uint8_t UART_FCR = 2;  // write: FIFO control (16550 only; an 8250 ignores it)
const uint8_t UART_LCR = 3;  // line control
const uint8_t UART_MCR = 4;  // modem control
const uint8_t UART_LSR = 5;  // line status
const uint8_t UART_MSR = 6;  // modem status
const uint8_t UART_SCR = 7;  // scratch

const uint8_t IER_ERBFI = 0x01;  // received data available
const uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
const uint8_t IER_ELSI = 0x04;   // receiver line status
const uint8_t IER_EDSSI = 0x08;  // modem status
const uint8_t IER_MASK = 0x0F;   // the upper bits read as 0

const uint8_t IIR_NO_INT = 0x01;        // bit 0 set: nothing pending
const uint8_t IIR_ID_MASK = 0x06;       // the pending cause, one of the four below
const uint8_t IIR_LINE_STATUS = 0x06;   // highest: OE, PE, FE or BI
const uint8_t IIR_RX_DATA = 0x04;       // DR
const uint8_t IIR_THR_EMPTY = 0x02;     // THRE
const uint8_t IIR_MODEM_STATUS = 0x00;  // lowest: a delta bit of MSR
// FIFO mode only: with IIR_RX_DATA, the character timeout (bytes below the
// trigger level, none in or out for four character times).
const uint8_t IIR_TIMEOUT = 0x08;
// Bits 7:6: 11b the FIFOs are on (a 16550A), 10b a 16550's FIFO, which
// does not work, 00b no FIFO (an 8250 or 16450, or the FIFOs off).
const uint8_t IIR_FIFO_MASK = 0xC0;
const uint8_t IIR_FIFO_16550A = 0xC0;
const uint8_t IIR_FIFO_16550 = 0x80;
const uint8_t IIR_RESERVED = 0x30;  // bits 5:4, which read 0

// FCR is write-only: nothing tells a program how it was set but IIR's
// bits 7:6. The other bits take effect only with FCR_FIFO_ENABLE set.
const uint8_t FCR_FIFO_ENABLE = 0x01;   // both FIFOs on; a change either way clears them
const uint8_t FCR_RX_RESET = 0x02;      // clears the receiver FIFO (not its shift register)
const uint8_t FCR_TX_RESET = 0x04;      // clears the transmitter FIFO (not its shift register)
const uint8_t FCR_DMA_MODE = 0x08;      // the RXRDY and TXRDY pins' mode 1
const uint8_t FCR_TRIGGER_MASK = 0xC0;  // the receiver FIFO's interrupt level:
const uint8_t FCR_TRIGGER_1 = 0x00;     //   1 byte
const uint8_t FCR_TRIGGER_4 = 0x40;     //   4 bytes
const uint8_t FCR_TRIGGER_8 = 0x80;     //   8 bytes
const uint8_t FCR_TRIGGER_14 = 0xC0;    //   14 bytes
const uint8_t UART_FIFO_SIZE = 16;      // bytes in each FIFO of a 16550A

const uint8_t LCR_WLS = 0x03;   // word length select: 5 + value data bits
const uint8_t LCR_STB = 0x04;   // 2 stop bits (1.5 with 5 data bits)
const uint8_t LCR_PEN = 0x08;   // parity enable
const uint8_t LCR_EPS = 0x10;   // even parity select
const uint8_t LCR_SP = 0x20;    // stick parity
const uint8_t LCR_SBRK = 0x40;  // set break
const uint8_t LCR_DLAB = 0x80;  // divisor latch access

const uint8_t MCR_DTR = 0x01;
const uint8_t MCR_RTS = 0x02;
const uint8_t MCR_OUT1 = 0x04;
const uint8_t MCR_OUT2 = 0x08;  // on a PC: connects INTR to the IRQ line
const uint8_t MCR_LOOP = 0x10;  // local loopback
const uint8_t MCR_MASK = 0x1F;

const uint8_t LSR_DR = 0x01;    // data ready
const uint8_t LSR_OE = 0x02;    // overrun error
const uint8_t LSR_PE = 0x04;    // parity error
const uint8_t LSR_FE = 0x08;    // framing error
const uint8_t LSR_BI = 0x10;    // break interrupt
const uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
const uint8_t LSR_TEMT = 0x40;  // holding and shift registers both empty
const uint8_t LSR_RXFE = 0x80;  // FIFO mode: a parity, framing or break error in the FIFO
const uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

const uint8_t MSR_DCTS = 0x01;  // delta clear to send
const uint8_t MSR_DDSR = 0x02;  // delta data set ready
const uint8_t MSR_TERI = 0x04;  // trailing edge of ring indicator
const uint8_t MSR_DDCD = 0x08;  // delta data carrier detect
const uint8_t MSR_CTS = 0x10;   // clear to send
const uint8_t MSR_DSR = 0x20;   // data set ready
const uint8_t MSR_RI = 0x40;    // ring indicator
const uint8_t MSR_DCD = 0x80;   // data carrier detect
const uint8_t MSR_DELTAS = 0x0F;

// The 1.8432 MHz crystal divided by 16: the speed with divisor 1.
const uint32_t UART_BASE_BIT_RATE = 115200;

// The PC's first two serial ports: the base address the BIOS data area
// lists, and the 8259 input each one's INTR (gated by OUT2) drives.
const uint16_t COM1_BASE = 0x3F8;
const uint16_t COM2_BASE = 0x2F8;
const uint8_t COM1_IRQ = 4;
const uint8_t COM2_IRQ = 3;
