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

#include "platform/hw/uart8250.h"
#include "platform/sim/clock.h"
#include "platform/sim/line.h"

namespace sim {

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
    void ForceModemLines(bool dsr, bool cts, bool dcd, bool ri) {
        SetModemLines(dsr, cts, dcd, ri);
    }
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
    uint64_t rxDoneAt_ = UINT64_MAX;  // the byte now arriving is complete
    bool irqLevel_ = false;
    bool lastDtr_ = false, lastRts_ = false;
    std::vector<SentByte> sent_;
    std::vector<SentByte> received_;
};

}  // namespace sim
