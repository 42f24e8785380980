// What the simulated PC costs the host and what the program holds on it:
// the virtual-to-host time ratio of a whole run and of a 540-tick wait, the
// heap's high-water mark over a whole run, and the serial driver's receive
// figures at 115200 bit/s. Prints one "key value" line per figure, for
// scripts/report.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/benchpc.h"
#include "serial/serialport.h"
#include "ticks/ticks.h"

namespace {

using bench::CyclesToMs;
using Clock = std::chrono::steady_clock;

double HostMs(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Ratio {
    double virtualMs = 0, hostMs = 0;
    double Value() const { return hostMs > 0 ? virtualMs / hostMs : 0; }
};

void WholeRuns(int n) {
    Ratio r;
    size_t peakBytes = 0;
    int peakBlocks = 0, failed = 0;
    for (int i = 0; i < n; i++) {
        sim::TimeServiceOptions service;
        service.phase = TestPc::kFirstPhase;
        TestPc pc(sim::HayesScenario(), service);
        sim::DelayedLine line(&pc.service, 0);
        pc.ReachServiceThrough(&line);
        const uint64_t v0 = pc.machine.Now();
        const Clock::time_point h0 = Clock::now();
        if (pc.Run() != 0) failed++;
        r.hostMs += HostMs(h0);
        r.virtualMs += CyclesToMs(static_cast<double>(pc.machine.Now() - v0));
        peakBytes = std::max(peakBytes, pc.machine.HeapPeakBytes());
        peakBlocks = std::max(peakBlocks, pc.machine.HeapPeakBlocks());
    }
    printf("whole_run_virtual_ms %.1f\n", r.virtualMs / n);
    printf("whole_run_host_ms %.3f\n", r.hostMs / n);
    printf("whole_run_ratio %.0f\n", r.Value());
    printf("whole_run_failed %d\n", failed);
    printf("heap_peak_bytes %zu\n", peakBytes);
    printf("heap_peak_blocks %d\n", peakBlocks);
    printf("serial_port_record_bytes %zu\n", sizeof(SerialPort));
}

void Waits(int n) {
    Ratio r;
    for (int i = 0; i < n; i++) {
        sim::Machine m;
        const uint64_t v0 = m.Now();
        const Clock::time_point h0 = Clock::now();
        m.Run([] { return WaitTicks(540); });
        r.hostMs += HostMs(h0);
        r.virtualMs += CyclesToMs(static_cast<double>(m.Now() - v0));
    }
    printf("wait540_virtual_ms %.1f\n", r.virtualMs / n);
    printf("wait540_host_ms %.3f\n", r.hostMs / n);
    printf("wait540_ratio %.0f\n", r.Value());
}

// 64 KiB at 115200 bit/s read by a main loop that takes what is there,
// then the point at which the ring overflows when that loop stops.
void Throughput() {
    const int total = 65536;
    sim::Machine m;
    SerialPort* port = PortOpen(1, 5000, 5000);
    if (port == nullptr) return;
    PortSetup(port, 9, 8, 1, 0);
    std::string data;
    for (int i = 0; i < total; i++) data += static_cast<char>(i * 31 + i / 251);
    const uint64_t start = m.Now();
    m.com1.InjectReceived(data);
    int got = 0, peak = 0, mismatched = 0;
    uint8_t buffer[256];
    const Clock::time_point h0 = Clock::now();
    while (got < total && m.Now() - start < 10 * sim::kCyclesPerSecond) {
        peak = std::max<int>(peak, PortRxCount(port));
        int16_t k = PortRead(port, buffer, sizeof buffer);
        for (int j = 0; j < k; j++) {
            if (buffer[j] != static_cast<uint8_t>(data[got + j])) mismatched++;
        }
        got += k;
        if (k == 0) CpuRelax();
    }
    const double hostMs = HostMs(h0);
    const double virtualMs = CyclesToMs(static_cast<double>(m.Now() - start));
    printf("rx115200_bytes %d\n", got);
    printf("rx115200_dropped %u\n", port->rxOverflow);
    printf("rx115200_overrun %d\n", (m.com1.PeekLsr() & LSR_OE) ? 1 : 0);
    printf("rx115200_mismatched %d\n", mismatched);
    printf("rx115200_virtual_ms %.1f\n", virtualMs);
    printf("rx115200_bytes_per_s %.0f\n", got / (virtualMs / 1000));
    printf("rx115200_peak_ring %d\n", peak);
    printf("rx115200_irq4 %llu\n", static_cast<unsigned long long>(m.IrqsDelivered(4)));
    printf("rx115200_host_ms %.1f\n", hostMs);
    // The main code stops: the ring fills in 4999 character times.
    const uint64_t c = m.com1.CharCycles();
    m.com1.InjectReceived(std::string(6000, 'x'));
    const uint64_t stop = m.Now();
    m.AdvanceBy(4999 * c + c / 2);
    printf("ring_full_after_ms %.1f\n", CyclesToMs(static_cast<double>(m.Now() - stop)));
    printf("ring_full_count %d\n", PortRxCount(port));
    printf("ring_full_dropped %u\n", port->rxOverflow);
    m.AdvanceBy(1001 * c + c);
    printf("ring_after_6000_count %d\n", PortRxCount(port));
    printf("ring_after_6000_dropped %u\n", port->rxOverflow);
    PortClose(port);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? atoi(argv[1]) : 20;
    if (n < 1) {
        fprintf(stderr, "Usage: horalink-speed [REPEATS]\n");
        return 2;
    }
    WholeRuns(n);
    Waits(n);
    Throughput();
    return 0;
}
