#include "platform/sim/uart8250.h"

namespace sim {

namespace {

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace

Uart8250::Uart8250(uint16_t base, const uint64_t* now, uint64_t* changes,
                   std::function<void(bool)> irqLine)
    : base_(base), now_(now), changes_(changes), irqLine_(std::move(irqLine)) {
    lcr_ = 0x03;  // 8 data bits, 1 stop bit, no parity: what a BIOS leaves
}

// Rounds up to whole cycles. A divisor of 0 counts as 65536, the full range of a 16-bit down
// counter.
uint64_t Uart8250::BitCycles() const {
    uint64_t div = divisor() == 0 ? 65536 : divisor();
    return CeilDiv(div * kCyclesPerSecond, UART_BASE_BIT_RATE);
}

// Counts in half bits so that 1.5 stop bits stay exact. 8 data bits, no parity and 1 stop bit give
// 2 * 9 + 2 = 20 halves, or 10 bits.
uint64_t Uart8250::CharCycles() const {
    uint64_t div = divisor() == 0 ? 65536 : divisor();
    uint64_t dataBits = 5 + (lcr_ & LCR_WLS);
    uint64_t halfBits = 2 * (1 + dataBits + ((lcr_ & LCR_PEN) ? 1 : 0));
    if (lcr_ & LCR_STB) {
        // With LCR_STB set, 5-bit characters get 1.5 stop bits and longer ones 2.
        halfBits += dataBits == 5 ? 3 : 4;
    } else {
        halfBits += 2;
    }
    return CeilDiv(halfBits * div * kCyclesPerSecond, 2 * UART_BASE_BIT_RATE);
}

uint8_t Uart8250::RxTriggerLevel() const {
    static const uint8_t kLevels[] = {1, 4, 8, 14};
    return FifoMode() ? kLevels[fcr_ >> 6] : 1;
}

uint8_t Uart8250::PendingCause() const {
    if ((ier_ & IER_ELSI) && (lsr_ & LSR_ERRORS)) return IIR_LINE_STATUS;
    if (ier_ & IER_ERBFI) {
        if (timeoutPending_) return IIR_RX_DATA | IIR_TIMEOUT;
        if (rxHold_.size() >= RxTriggerLevel()) return IIR_RX_DATA;
    }
    if ((ier_ & IER_ETBEI) && thrIpending_) return IIR_THR_EMPTY;
    if ((ier_ & IER_EDSSI) && msrDeltas_) return IIR_MODEM_STATUS;
    return IIR_NO_INT;
}

uint8_t Uart8250::PeekIir() const {
    uint8_t fifo = 0;
    if (FifoEnabled()) fifo = kind == UartKind::Ns16550A ? IIR_FIFO_16550A : IIR_FIFO_16550;
    return static_cast<uint8_t>(PendingCause() | fifo);
}

uint8_t Uart8250::PeekLsr() const { return lsr_; }

uint8_t Uart8250::ModemInputs() const {
    if (!(mcr_ & MCR_LOOP)) return externalInputs_;
    // Loopback wires the outputs back to the inputs inside the chip.
    uint8_t in = 0;
    if (mcr_ & MCR_RTS) in |= MSR_CTS;
    if (mcr_ & MCR_DTR) in |= MSR_DSR;
    if (mcr_ & MCR_OUT1) in |= MSR_RI;
    if (mcr_ & MCR_OUT2) in |= MSR_DCD;
    return in;
}

uint8_t Uart8250::PeekMsr() const { return static_cast<uint8_t>(msrDeltas_ | ModemInputs()); }

// The one place that decides the interrupt output, after every change of
// a cause, of IER or of MCR.
void Uart8250::UpdateIrq() {
    bool level = PendingCause() != IIR_NO_INT && (mcr_ & MCR_OUT2) && !(mcr_ & MCR_LOOP);
    if (level == irqLevel_) return;
    irqLevel_ = level;
    Changed();
    if (irqLine_) irqLine_(level);
}

// Takes the levels from before a change and compares them with the present ones, so the caller
// must save them first and then make the change.
void Uart8250::SetModemInputs(uint8_t before) {
    uint8_t after = ModemInputs();
    uint8_t changed = before ^ after;
    if (changed & MSR_CTS) msrDeltas_ |= MSR_DCTS;
    if (changed & MSR_DSR) msrDeltas_ |= MSR_DDSR;
    // RI sets its delta on the falling edge alone; the other three inputs do so on either edge.
    if ((before & MSR_RI) && !(after & MSR_RI)) msrDeltas_ |= MSR_TERI;
    if (changed & MSR_DCD) msrDeltas_ |= MSR_DDCD;
    if (changed) Changed();
}

void Uart8250::NotifyControlLines() {
    // In loopback the device sees both outputs as dropped, whatever MCR holds.
    bool loop = (mcr_ & MCR_LOOP) != 0;
    bool dtr = !loop && (mcr_ & MCR_DTR);
    bool rts = !loop && (mcr_ & MCR_RTS);
    if (dtr == lastDtr_ && rts == lastRts_) return;
    lastDtr_ = dtr;
    lastRts_ = rts;
    if (device_ != nullptr) device_->ControlLines(dtr, rts, *now_);
}

uint8_t Uart8250::Read(uint8_t offset) {
    if (!present) return 0xFF;
    switch (offset & 7) {
    case UART_RBR:
        if (lcr_ & LCR_DLAB) return dll_;
        if (!rxHold_.empty()) {
            rbr_ = rxHold_.front();
            rxHold_.pop_front();
            if (rxHold_.empty()) lsr_ &= static_cast<uint8_t>(~LSR_DR);
            // A read clears a timeout and starts its four character times anew.
            timeoutPending_ = false;
            RestartTimeout();
            Changed();
            UpdateIrq();
        }
        return rbr_;
    case UART_IER: return (lcr_ & LCR_DLAB) ? dlm_ : ier_;
    case UART_IIR: {
        uint8_t iir = PeekIir();
        if (PendingCause() == IIR_THR_EMPTY) {
            thrIpending_ = false;
            Changed();
            UpdateIrq();
        }
        return iir;
    }
    case UART_LCR: return lcr_;
    case UART_MCR: return mcr_;
    case UART_LSR: {
        uint8_t lsr = lsr_;
        if (lsr_ & (LSR_ERRORS | LSR_RXFE)) {
            lsr_ &= static_cast<uint8_t>(~(LSR_ERRORS | LSR_RXFE));
            Changed();
            UpdateIrq();
        }
        return lsr;
    }
    case UART_MSR: {
        uint8_t msr = PeekMsr();
        if (msrDeltas_) {
            msrDeltas_ = 0;
            Changed();
            UpdateIrq();
        }
        return msr;
    }
    default: return scr_;
    }
}

void Uart8250::Write(uint8_t offset, uint8_t value) {
    if (!present) return;
    Changed();
    switch (offset & 7) {
    case UART_THR:
        if (lcr_ & LCR_DLAB) {
            dll_ = value;
            break;
        }
        // A write while THR is still full replaces the byte waiting there;
        // one to a full transmitter FIFO is lost.
        if (!FifoMode() && !txHold_.empty()) {
            txHold_.back() = value;
        } else if (txHold_.size() < UART_FIFO_SIZE) {
            txHold_.push_back(value);
        }
        lsr_ &= static_cast<uint8_t>(~(LSR_THRE | LSR_TEMT));
        thrIpending_ = false;
        if (!tsrBusy_ && transferAt_ == UINT64_MAX) {
            // An idle transmitter picks the byte up at the next tick of
            // its 16x clock, so THRE (and INTR) drop before they rise.
            uint64_t delay = CeilDiv(BitCycles(), 16);
            transferAt_ = *now_ + (delay == 0 ? 1 : delay);
        }
        break;
    case UART_IER:
        if (lcr_ & LCR_DLAB) {
            dlm_ = value;
            break;
        }
        {
            uint8_t old = ier_;
            ier_ = value & IER_MASK;
            // Enabling ETBEI with THR already empty raises THRE at once.
            if (!(old & IER_ETBEI) && (ier_ & IER_ETBEI) && (lsr_ & LSR_THRE)) thrIpending_ = true;
        }
        break;
    case UART_FCR: WriteFcr(value); break;
    case UART_LCR: lcr_ = value; break;
    case UART_MCR: {
        uint8_t before = ModemInputs();
        mcr_ = value & MCR_MASK;
        SetModemInputs(before);
        NotifyControlLines();
        break;
    }
    case UART_LSR:
    case UART_MSR: break;  // factory test access on the real chip; nothing here
    default: scr_ = value; break;
    }
    UpdateIrq();
}

// FIXME: in FIFO mode the data sheet delays THRE by a character time less
// a stop bit when the transmitter FIFO has not held two bytes at once since
// THRE last rose; here THRE rises as the last byte moves to the shift
// register, as in 16450 mode.
void Uart8250::StartTransfer() {
    tsr_ = txHold_.front();
    txHold_.pop_front();
    tsrBusy_ = true;
    lsr_ &= static_cast<uint8_t>(~LSR_TEMT);
    if (txHold_.empty()) {
        lsr_ |= LSR_THRE;
        thrIpending_ = true;
    }
    txDoneAt_ = *now_ + CharCycles();
    Changed();
}

void Uart8250::Receive(uint8_t byte) {
    received_.push_back({byte, *now_});
    Changed();
    if (rxHold_.size() >= RxCapacity()) {
        lsr_ |= LSR_OE;
        // The 8250 has one receive buffer register: a byte that completes
        // while the previous one is unread takes its place. A full FIFO
        // keeps what it holds; the byte in the shift register is lost.
        if (FifoMode()) return;
        rxHold_.pop_front();
    }
    rxHold_.push_back(byte);
    lsr_ |= LSR_DR;
    RestartTimeout();
}

void Uart8250::RestartTimeout() {
    timeoutAt_ = FifoMode() && !rxHold_.empty() ? *now_ + 4 * CharCycles() : UINT64_MAX;
}

void Uart8250::ClearRxFifo() {
    rxHold_.clear();
    lsr_ &= static_cast<uint8_t>(~(LSR_DR | LSR_RXFE));
    timeoutPending_ = false;
    timeoutAt_ = UINT64_MAX;
}

void Uart8250::ClearTxFifo() {
    // The shift register finishes its byte.
    if (txHold_.empty()) return;
    txHold_.clear();
    transferAt_ = UINT64_MAX;
    lsr_ |= LSR_THRE;
    if (!tsrBusy_) lsr_ |= LSR_TEMT;
    thrIpending_ = true;
}

// The 16550A's data sheet: bit 0 must be set for the other bits to be
// programmed, and switching it either way clears both FIFOs. The 16550's
// FIFO gives up bytes out of order or twice (why the 16550A replaced it);
// the model only shows its enable in IIR and goes on as a 16450, which is
// what a program sees that takes IIR's 10b as "do not use".
void Uart8250::WriteFcr(uint8_t value) {
    if (kind == UartKind::Ins8250) return;  // no such register: the write goes nowhere
    const bool on = (value & FCR_FIFO_ENABLE) != 0;
    if (kind == UartKind::Ns16550) {
        fcr_ = on ? FCR_FIFO_ENABLE : 0;
        return;
    }
    if (on != FifoEnabled()) {
        ClearRxFifo();
        ClearTxFifo();
    }
    if (!on) {
        fcr_ &= static_cast<uint8_t>(~FCR_FIFO_ENABLE);
        return;
    }
    fcr_ = value & (FCR_FIFO_ENABLE | FCR_DMA_MODE | FCR_TRIGGER_MASK);
    if (value & FCR_RX_RESET) ClearRxFifo();
    if (value & FCR_TX_RESET) ClearTxFifo();
    RestartTimeout();
}

uint64_t Uart8250::NextEvent() const {
    uint64_t next = transferAt_;
    if (txDoneAt_ < next) next = txDoneAt_;
    if (rxDoneAt_ < next) next = rxDoneAt_;
    if (timeoutAt_ < next) next = timeoutAt_;
    if (device_ != nullptr) {
        uint64_t d = device_->NextEvent();
        if (d < next) next = d;
    }
    return next;
}

void Uart8250::Process() {
    uint64_t now = *now_;
    for (bool again = true; again;) {
        again = false;
        if (transferAt_ <= now) {
            transferAt_ = UINT64_MAX;
            StartTransfer();
            again = true;
        }
        if (timeoutAt_ <= now) {
            // Bytes below the trigger level, four character times untouched.
            timeoutAt_ = UINT64_MAX;
            timeoutPending_ = true;
            Changed();
            again = true;
        }
        if (txDoneAt_ <= now) {
            txDoneAt_ = UINT64_MAX;
            tsrBusy_ = false;
            Changed();
            if (mcr_ & MCR_LOOP) {
                Receive(tsr_);
            } else {
                sent_.push_back({tsr_, now});
                if (device_ != nullptr) device_->ReceivedFromPc(tsr_, now);
            }
            if (!txHold_.empty()) {
                StartTransfer();  // back to back, no idle bit between
            } else {
                lsr_ |= LSR_TEMT;
            }
            again = true;
        }
        if (rxDoneAt_ <= now) {
            rxDoneAt_ = UINT64_MAX;
            if (!rxQueue_.empty()) {
                uint8_t byte = rxQueue_.front();
                rxQueue_.pop_front();
                // In loopback the input pin is cut off from the receiver.
                if (!(mcr_ & MCR_LOOP)) Receive(byte);
                Changed();
            }
            if (!rxQueue_.empty()) rxDoneAt_ = now + CharCycles();
            again = true;
        }
        UpdateIrq();
    }
    if (device_ != nullptr) {
        device_->Advance(now);
        UpdateIrq();
    }
}

void Uart8250::SendToPc(uint8_t byte) {
    rxQueue_.push_back(byte);
    // Only an idle line starts timing here; while a byte is arriving, Process() starts the next
    // one as that completes.
    if (rxDoneAt_ == UINT64_MAX) rxDoneAt_ = *now_ + CharCycles();
    Changed();
}

void Uart8250::SetModemLines(bool dsr, bool cts, bool dcd, bool ri) {
    // In loopback the levels before and after are equal, so no delta is set; the new levels show
    // once loopback ends.
    uint8_t before = ModemInputs();
    externalInputs_ = static_cast<uint8_t>((dsr ? MSR_DSR : 0) | (cts ? MSR_CTS : 0) |
                                           (dcd ? MSR_DCD : 0) | (ri ? MSR_RI : 0));
    SetModemInputs(before);
    UpdateIrq();
}

void Uart8250::AttachDevice(SerialDevice* device) {
    device_ = device;
    if (device_ == nullptr) return;
    device_->Attach(this);
    bool loop = (mcr_ & MCR_LOOP) != 0;
    // Set directly, so the device hears the current levels once here and afterwards only changes.
    lastDtr_ = !loop && (mcr_ & MCR_DTR);
    lastRts_ = !loop && (mcr_ & MCR_RTS);
    device_->ControlLines(lastDtr_, lastRts_, *now_);
}

std::string Uart8250::SentText() const {
    std::string text;
    for (const SentByte& s : sent_) text += static_cast<char>(s.byte);
    return text;
}

void Uart8250::InjectReceived(const std::string& bytes) {
    for (char c : bytes) SendToPc(static_cast<uint8_t>(c));
}

void Uart8250::InjectReceivedNow(uint8_t byte) {
    Receive(byte);
    UpdateIrq();
}

void Uart8250::InjectLineErrors(uint8_t lsrBits) {
    lsr_ |= lsrBits & (LSR_OE | LSR_PE | LSR_FE | LSR_BI);
    if (FifoMode() && (lsrBits & (LSR_PE | LSR_FE | LSR_BI))) lsr_ |= LSR_RXFE;
    Changed();
    UpdateIrq();
}

// DLAB is no interrupt cause, so the line needs no update.
void Uart8250::SetDlab(bool on) {
    lcr_ = on ? (lcr_ | LCR_DLAB) : (lcr_ & static_cast<uint8_t>(~LCR_DLAB));
    Changed();
}

}  // namespace sim
