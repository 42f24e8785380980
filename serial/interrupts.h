#pragma once
// The interrupt side of the serial driver: what only the handlers
// (interrupts.cpp) and the port's set-up and writes (serialport.cpp) share.
#include <stdint.h>

#include "serial/serialport.h"

// The port each handler slot serves; PortSetup fills its slot.
SerialPort** HandlerTable();

// Makes newIn the transmit ring's in, and starts an idle transmitter on the
// first new byte.
void TxKick(SerialPort* port, uint8_t* newIn);

void SerialEntry0();  // slot 0: the port at 3F8h, IRQ4
void SerialEntry1();  // slot 1: the port at 2F8h, IRQ3
