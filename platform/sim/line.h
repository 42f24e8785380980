#pragma once
// The far end of the simulated serial line, and the far end of a call.
// Times are virtual machine time in PIT cycles (machine.h).
#include <stddef.h>
#include <stdint.h>

namespace sim {

// What a device on the far end of the cable (the modem) uses of the UART.
class SerialWire {
public:
    virtual ~SerialWire() = default;
    // Queues a byte towards the PC; the UART receives queued bytes one
    // character time apart at its programmed speed and format.
    virtual void SendToPc(uint8_t byte) = 0;
    virtual size_t PendingToPc() const = 0;
    // The receiver can take no byte more until the PC reads one: its
    // buffer register (in FIFO mode its FIFO) is full.
    virtual bool ReceiverHoldsByte() const { return false; }
    // Data set ready, clear to send, carrier detect, ring indicator as the
    // device drives them; the UART's modem status register follows.
    virtual void SetModemLines(bool dsr, bool cts, bool dcd, bool ri) = 0;
    virtual uint64_t Now() const = 0;
};

// The device on the far end of the cable.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    virtual void Attach(SerialWire* wire) = 0;
    // A byte the UART finished shifting out onto the line.
    virtual void ReceivedFromPc(uint8_t byte, uint64_t now) = 0;
    // The UART's DTR and RTS outputs changed (or were first set).
    virtual void ControlLines(bool dtr, bool rts, uint64_t now) = 0;
    // Virtual time has reached `now`: do whatever was due by then.
    virtual void Advance(uint64_t now) = 0;
    // The next time the device acts on its own; UINT64_MAX for never.
    virtual uint64_t NextEvent() const = 0;
};

// What the remote side of a connected call uses of the modem.
class CallLine {
public:
    virtual ~CallLine() = default;
    // Data from the remote side to the caller; the modem passes it on to
    // the PC at the PC's line speed.
    virtual void SendToCaller(uint8_t byte) = 0;
    // Bytes handed over but not yet passed on to the PC.
    virtual size_t PendingToCaller() const = 0;
    // The remote side hangs up.
    virtual void Drop() = 0;
    virtual uint64_t Now() const = 0;
};

// The remote side of a call: the time service, for instance.
class RemoteService {
public:
    virtual ~RemoteService() = default;
    virtual void Answered(CallLine* line, uint64_t now) = 0;
    virtual void ReceivedFromCaller(uint8_t byte, uint64_t now) = 0;
    // The call ended from the caller's side; `line` is no longer valid.
    virtual void CallerHungUp(uint64_t now) = 0;
    virtual void Advance(uint64_t now) = 0;
    virtual uint64_t NextEvent() const = 0;
};

}  // namespace sim
