/*
 * Models an 8250 UART on a simulated clock. Port reads and writes change the registers at once,
 * while character timing runs through transferAt_, txDoneAt_ and rxDoneAt_, where UINT64_MAX means
 * nothing is due. The caller moves the clock, for instance to NextEvent(), and then calls
 * Process(), which carries sent bytes from THR through the shift register to the device and queued
 * bytes into RBR. Interrupt causes are held as state, and UpdateIrq() derives the line level from
 * them after a change. Changed() bumps a counter owned by the caller.
 */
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

// The order of the tests is the interrupt priority. A cause that IER masks stays recorded and
// shows up once it is enabled. Nothing is cleared here; Read() does that.
uint8_t Uart8250::PeekIir() const {
    if ((ier_ & IER_ELSI) && (lsr_ & LSR_ERRORS)) return IIR_LINE_STATUS;
    if ((ier_ & IER_ERBFI) && (lsr_ & LSR_DR)) return IIR_RX_DATA;
    if ((ier_ & IER_ETBEI) && thrIpending_) return IIR_THR_EMPTY;
    if ((ier_ & IER_EDSSI) && msrDeltas_) return IIR_MODEM_STATUS;
    return IIR_NO_INT;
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
    bool level = PeekIir() != IIR_NO_INT && (mcr_ & MCR_OUT2) && !(mcr_ & MCR_LOOP);
    // Further calls at an unchanged level do nothing, so irqLine_ sees edges alone and callers may
    // call this freely.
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
        if (lsr_ & LSR_DR) {
            // The byte stays in rbr_, so a second read returns it again. Overrun and the other
            // errors stay until LSR is read.
            lsr_ &= static_cast<uint8_t>(~LSR_DR);
            Changed();
            UpdateIrq();
        }
        return rbr_;
    case UART_IER: return (lcr_ & LCR_DLAB) ? dlm_ : ier_;
    case UART_IIR: {
        uint8_t iir = PeekIir();
        // The request is cleared only when it is the cause reported. If received data outranks it,
        // it stays pending for a later IIR read.
        if (iir == IIR_THR_EMPTY) {
            thrIpending_ = false;
            Changed();
            UpdateIrq();
        }
        return iir;
    }
    case UART_LCR: return lcr_;
    case UART_MCR: return mcr_;
    case UART_LSR: {
        // Copied before the clearing below, so the caller still gets the error bits.
        uint8_t lsr = lsr_;
        if (lsr_ & LSR_ERRORS) {
            lsr_ &= static_cast<uint8_t>(~LSR_ERRORS);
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
        // A write while THR is still full replaces the byte waiting there.
        thr_ = value;
        lsr_ &= static_cast<uint8_t>(~(LSR_THRE | LSR_TEMT));
        thrIpending_ = false;
        // A second write before the pickup must not push the deadline back. With the shift
        // register busy, Process() takes the byte when the current one ends.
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
            // Only a change of ETBEI from 0 to 1 counts, so rewriting the same IER does not bring
            // back a request already cleared.
            uint8_t old = ier_;
            ier_ = value & IER_MASK;
            // Enabling ETBEI with THR already empty raises THRE at once.
            if (!(old & IER_ETBEI) && (ier_ & IER_ETBEI) && (lsr_ & LSR_THRE)) thrIpending_ = true;
        }
        break;
    case UART_FCR: break;  // an 8250 has no FIFO
    case UART_LCR: lcr_ = value; break;
    case UART_MCR: {
        // Taken before MCR changes, as entering or leaving loopback can itself move the inputs and
        // set deltas.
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

// The request is raised even with ETBEI off, since PeekIir() does the masking. The character time
// is fixed here, so a later divisor change does not affect the byte under way.
void Uart8250::StartTransfer() {
    tsr_ = thr_;
    tsrBusy_ = true;
    lsr_ |= LSR_THRE;
    lsr_ &= static_cast<uint8_t>(~LSR_TEMT);
    thrIpending_ = true;
    txDoneAt_ = *now_ + CharCycles();
    Changed();
}

// Leaves the interrupt line alone; the caller must run UpdateIrq() afterwards.
void Uart8250::Receive(uint8_t byte) {
    // The 8250 has one receive buffer register: a byte that completes
    // while the previous one is unread takes its place and flags overrun.
    if (lsr_ & LSR_DR) lsr_ |= LSR_OE;
    rbr_ = byte;
    lsr_ |= LSR_DR;
    received_.push_back({byte, *now_});
    Changed();
}

uint64_t Uart8250::NextEvent() const {
    uint64_t next = transferAt_;
    if (txDoneAt_ < next) next = txDoneAt_;
    if (rxDoneAt_ < next) next = rxDoneAt_;
    if (device_ != nullptr) {
        uint64_t d = device_->NextEvent();
        if (d < next) next = d;
    }
    return next;
}

void Uart8250::Process() {
    uint64_t now = *now_;
    // One step can make another due, so the loop runs until a pass finds nothing. Bytes are
    // stamped with the clock as it stands, not with their deadline.
    for (bool again = true; again;) {
        again = false;
        if (transferAt_ <= now) {
            transferAt_ = UINT64_MAX;
            StartTransfer();
            again = true;
        }
        if (txDoneAt_ <= now) {
            // Cleared before StartTransfer() below can set the next deadline, which would
            // otherwise be lost.
            txDoneAt_ = UINT64_MAX;
            tsrBusy_ = false;
            Changed();
            if (mcr_ & MCR_LOOP) {
                Receive(tsr_);
            } else {
                sent_.push_back({tsr_, now});
                if (device_ != nullptr) device_->ReceivedFromPc(tsr_, now);
            }
            if (!(lsr_ & LSR_THRE)) {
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
                // The byte leaves the queue even in loopback, where it is lost.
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
    // The mask keeps a caller from setting DR or the transmitter bits.
    lsr_ |= lsrBits & (LSR_OE | LSR_PE | LSR_FE | LSR_BI);
    Changed();
    UpdateIrq();
}

// DLAB is no interrupt cause, so the line needs no update.
void Uart8250::SetDlab(bool on) {
    lcr_ = on ? (lcr_ | LCR_DLAB) : (lcr_ & static_cast<uint8_t>(~LCR_DLAB));
    Changed();
}

}  // namespace sim
