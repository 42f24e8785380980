#pragma once
// The 8250/16450 UART as the data sheet describes it: no FIFO, one
// receive buffer register, one transmit holding register in front of a
// shift register, four interrupt causes in fixed priority, and the
// interrupt output gated onto the PC's IRQ line by OUT2.
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

// Register offsets from the base address.
constexpr uint8_t UART_RBR = 0;  // read, DLAB 0: receive buffer
constexpr uint8_t UART_THR = 0;  // write, DLAB 0: transmit holding
constexpr uint8_t UART_DLL = 0;  // DLAB 1: divisor latch, low byte
constexpr uint8_t UART_IER = 1;  // DLAB 0: interrupt enable
constexpr uint8_t UART_DLM = 1;  // DLAB 1: divisor latch, high byte
constexpr uint8_t UART_IIR = 2;  // read: interrupt identification
constexpr uint8_t UART_FCR = 2;  // write: FIFO control (16550 only; an 8250 ignores it)
constexpr uint8_t UART_LCR = 3;
constexpr uint8_t UART_MCR = 4;
constexpr uint8_t UART_LSR = 5;
constexpr uint8_t UART_MSR = 6;
constexpr uint8_t UART_SCR = 7;

constexpr uint8_t IER_ERBFI = 0x01;  // received data available
constexpr uint8_t IER_ETBEI = 0x02;  // transmitter holding register empty
constexpr uint8_t IER_ELSI = 0x04;   // receiver line status
constexpr uint8_t IER_EDSSI = 0x08;  // modem status
constexpr uint8_t IER_MASK = 0x0F;   // the upper bits read as 0

constexpr uint8_t IIR_NO_INT = 0x01;       // bit 0 set: nothing pending
constexpr uint8_t IIR_LINE_STATUS = 0x06;  // highest: OE, PE, FE or BI
constexpr uint8_t IIR_RX_DATA = 0x04;      // DR
constexpr uint8_t IIR_THR_EMPTY = 0x02;    // THRE
constexpr uint8_t IIR_MODEM_STATUS = 0x00; // lowest: a delta bit of MSR

constexpr uint8_t LCR_WLS = 0x03;   // word length select: 5 + value data bits
constexpr uint8_t LCR_STB = 0x04;   // 2 stop bits (1.5 with 5 data bits)
constexpr uint8_t LCR_PEN = 0x08;   // parity enable
constexpr uint8_t LCR_EPS = 0x10;   // even parity select
constexpr uint8_t LCR_SP = 0x20;    // stick parity
constexpr uint8_t LCR_SBRK = 0x40;  // set break
constexpr uint8_t LCR_DLAB = 0x80;  // divisor latch access

constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t MCR_OUT1 = 0x04;
constexpr uint8_t MCR_OUT2 = 0x08;  // on a PC: connects INTR to the IRQ line
constexpr uint8_t MCR_LOOP = 0x10;  // local loopback
constexpr uint8_t MCR_MASK = 0x1F;

constexpr uint8_t LSR_DR = 0x01;    // data ready
constexpr uint8_t LSR_OE = 0x02;    // overrun error
constexpr uint8_t LSR_PE = 0x04;    // parity error
constexpr uint8_t LSR_FE = 0x08;    // framing error
constexpr uint8_t LSR_BI = 0x10;    // break interrupt
constexpr uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
constexpr uint8_t LSR_TEMT = 0x40;  // holding and shift registers both empty
constexpr uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

constexpr uint8_t MSR_DCTS = 0x01;  // delta clear to send
constexpr uint8_t MSR_DDSR = 0x02;  // delta data set ready
constexpr uint8_t MSR_TERI = 0x04;  // trailing edge of ring indicator
constexpr uint8_t MSR_DDCD = 0x08;  // delta data carrier detect
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = 0x0F;

// The 1.8432 MHz crystal divided by 16: the speed with divisor 1.
constexpr uint64_t kUartBaseBitRate = 115200;

class Uart8250 : public SerialWire {
public:
    // `now` is the machine's clock; `irqLine` receives the level of the
    // PC's IRQ line (INTR gated by OUT2) whenever it changes.
    Uart8250(uint16_t base, const uint64_t* now, uint64_t* changes,
             std::function<void(bool)> irqLine);

    uint16_t base() const { return base_; }

    // Port access, offset 0-7 from the base.
    uint8_t Read(uint8_t offset);
    void Write(uint8_t offset, uint8_t value);

    // The far-end device: Attach(this) and the current DTR/RTS at once.
    void AttachDevice(SerialDevice* device);
    SerialDevice* device() const { return device_; }

    // Machine use: the next time the UART or its device acts, and
    // processing of everything due by `now` (the clock already there).
    uint64_t NextEvent() const;
    void Process();

    // SerialWire, for the device.
    void SendToPc(uint8_t byte) override;
    size_t PendingToPc() const override { return rxQueue_.size(); }
    bool ReceiverHoldsByte() const override { return (lsr_ & LSR_DR) != 0; }
    void SetModemLines(bool dsr, bool cts, bool dcd, bool ri) override;
    uint64_t Now() const override { return *now_; }

    // Test backdoors. None of them has a read side effect.
    struct SentByte {
        uint8_t byte;
        uint64_t time;  // when its last stop bit was out
    };
    const std::vector<SentByte>& Sent() const { return sent_; }
    // Every byte complete in the receiver, when its stop bit was in.
    const std::vector<SentByte>& Received() const { return received_; }
    std::string SentText() const;
    void ClearSent() { sent_.clear(); }
    // Queues bytes as a device would: one character time apart.
    void InjectReceived(const std::string& bytes);
    // A byte complete in the receiver now (overrun if DR is still set).
    void InjectReceivedNow(uint8_t byte);
    // Line errors (OE, PE, FE, BI) flagged in LSR at once.
    void InjectLineErrors(uint8_t lsrBits);
    void ForceModemLines(bool dsr, bool cts, bool dcd, bool ri) { SetModemLines(dsr, cts, dcd, ri); }
    void SetDlab(bool on);

    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t scr() const { return scr_; }
    uint16_t divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
    uint8_t PeekLsr() const;
    uint8_t PeekMsr() const;
    uint8_t PeekIir() const;
    bool Intr() const { return PeekIir() != IIR_NO_INT; }
    bool IrqLine() const { return irqLevel_; }
    // Line timing at the current divisor and format, in PIT cycles.
    uint64_t BitCycles() const;
    uint64_t CharCycles() const;

    // An absent UART floats the bus: reads give FFh, writes do nothing.
    bool present = true;

private:
    void Changed() { ++*changes_; }
    void UpdateIrq();
    void StartTransfer();  // THR -> shift register
    void Receive(uint8_t byte);
    uint8_t ModemInputs() const;  // CTS/DSR/RI/DCD as MSR bits 4-7
    void SetModemInputs(uint8_t inputs);
    void NotifyControlLines();

    uint16_t base_;
    const uint64_t* now_;
    uint64_t* changes_;
    std::function<void(bool)> irqLine_;
    SerialDevice* device_ = nullptr;

    uint8_t rbr_ = 0;
    uint8_t thr_ = 0;
    uint8_t tsr_ = 0;
    uint8_t ier_ = 0;
    uint8_t lcr_ = 0;
    uint8_t mcr_ = 0;
    uint8_t lsr_ = LSR_THRE | LSR_TEMT;  // DR and error bits live here too
    uint8_t msrDeltas_ = 0;
    uint8_t externalInputs_ = 0;  // what the device drives, MSR bits 4-7
    uint8_t scr_ = 0;
    uint8_t dll_ = 0x0C;  // 9600 bit/s until programmed
    uint8_t dlm_ = 0;
    bool thrIpending_ = false;
    bool tsrBusy_ = false;
    uint64_t transferAt_ = UINT64_MAX;  // idle transmitter picking up THR
    uint64_t txDoneAt_ = UINT64_MAX;    // last stop bit of the shift register out
    std::deque<uint8_t> rxQueue_;
    uint64_t rxDoneAt_ = UINT64_MAX;    // the byte now arriving is complete
    bool irqLevel_ = false;
    bool lastDtr_ = false, lastRts_ = false;
    std::vector<SentByte> sent_;
    std::vector<SentByte> received_;
};

}  // namespace sim
