#pragma once
// The 8250/16450 UART as the data sheet describes it: no FIFO, one
// receive buffer register, one transmit holding register in front of a
// shift register, four interrupt causes in fixed priority, and the
// interrupt output gated onto the PC's IRQ line by OUT2. As variants, the
// 16550A with its two 16-byte FIFOs, and the 16550 before it, whose FIFO
// does not work.
#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/hw/uart8250.h"
#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

enum class UartKind {
    Ins8250,   // an 8250 or 16450: no FCR, IIR bits 7:6 always 00b
    Ns16550,   // FCR bit 0 shows as IIR bits 7:6 = 10b; runs as a 16450 (see WriteFcr)
    Ns16550A,  // FCR, 16-byte receiver and transmitter FIFOs, the character timeout
};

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
    // In FIFO mode: the FIFO is full.
    bool ReceiverHoldsByte() const override { return rxHold_.size() >= RxCapacity(); }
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
    // Line errors (OE, PE, FE, BI) flagged in LSR at once (in FIFO mode
    // with LSR_RXFE for PE, FE or BI, not tied to a byte in the FIFO).
    void InjectLineErrors(uint8_t lsrBits);
    void ForceModemLines(bool dsr, bool cts, bool dcd, bool ri) {
        SetModemLines(dsr, cts, dcd, ri);
    }
    void SetDlab(bool on);

    uint8_t ier() const { return ier_; }
    uint8_t lcr() const { return lcr_; }
    uint8_t mcr() const { return mcr_; }
    uint8_t scr() const { return scr_; }
    // FCR's enable bit as last programmed (a 16550's too).
    bool FifoEnabled() const { return (fcr_ & FCR_FIFO_ENABLE) != 0; }
    uint8_t RxTriggerLevel() const;
    size_t RxHeld() const { return rxHold_.size(); }
    uint16_t divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
    uint8_t PeekLsr() const;
    uint8_t PeekMsr() const;
    uint8_t PeekIir() const;
    bool Intr() const { return PendingCause() != IIR_NO_INT; }
    bool IrqLine() const { return irqLevel_; }
    // Line timing at the current divisor and format, in PIT cycles.
    uint64_t BitCycles() const;
    uint64_t CharCycles() const;

    // An absent UART floats the bus: reads give FFh, writes do nothing.
    bool present = true;
    // The chip on the card; set before the program runs.
    UartKind kind = UartKind::Ins8250;

private:
    void Changed() { ++*changes_; }
    bool FifoMode() const { return kind == UartKind::Ns16550A && FifoEnabled(); }
    size_t RxCapacity() const { return FifoMode() ? UART_FIFO_SIZE : 1; }
    uint8_t PendingCause() const;  // IIR bits 3:0
    void WriteFcr(uint8_t value);
    void ClearRxFifo();
    void ClearTxFifo();
    void RestartTimeout();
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

    // The receive buffer register, or the receiver FIFO in FIFO mode; DR
    // in lsr_ says whether it holds a byte. rbr_ is the last byte read,
    // what a read of an empty buffer gives.
    std::deque<uint8_t> rxHold_;
    uint8_t rbr_ = 0;
    // The transmit holding register, or the transmitter FIFO.
    std::deque<uint8_t> txHold_;
    uint8_t tsr_ = 0;
    uint8_t fcr_ = 0;  // FCR_FIFO_ENABLE, FCR_DMA_MODE and the trigger level as programmed
    uint64_t timeoutAt_ = UINT64_MAX;  // FIFO mode: the character timeout falls due
    bool timeoutPending_ = false;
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
    uint64_t rxDoneAt_ = UINT64_MAX;  // the byte now arriving is complete
    bool irqLevel_ = false;
    bool lastDtr_ = false, lastRts_ = false;
    std::vector<SentByte> sent_;
    std::vector<SentByte> received_;
};

}  // namespace sim
