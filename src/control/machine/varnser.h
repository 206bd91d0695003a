// varnser.h - the serial port driver: one 8250-family UART on COM1 to COM4,
// received bytes taken by the interrupt handler into a 32 KB ring, sending
// by polling.  The serial spindle drive (varnspin) is its user.
//
// The ring: 32768 bytes, a write index that only the handler advances and a
// read index that only the program advances, both 0..32767 and wrapping.
// Bytes available = (write - read) mod 32768.  The handler keeps at most
// 32767 unread bytes: a byte that would make a full ring look empty is
// dropped and counted.
//
// One port is open at a time.  Opening installs the handler at the port's
// vector and locks the memory the handler touches; the locks and the port
// are released by exit handlers registered at the first open.
#pragma once

#include <cstdint>

constexpr int SERIAL_RING_SIZE = 32768;
constexpr int SERIAL_PUT_TIMEOUT_MS = 100;

// The port table: I/O base, IRQ, vector and the mask bit of the interrupt
// controller.  A port number outside 0-3 is taken as COM4.
struct serial_port_info {
    uint16_t base;
    int irq;
    int vector;
    uint8_t mask_bit;
};
extern const serial_port_info serial_ports[4];

// 0 when the UART answered and the port is open, 1 when there is no UART
// (nothing is left installed then).
int serial_open(int port);
// 0 FIFO on with a receive trigger of 4 bytes; 1 no FIFO; 2 no scratch
// register (an 8250 without FIFO).
int serial_fifo_setup();
// Nothing for baud 0; divisor = 115200 / baud; format the line control
// (3: 8 data bits, no parity, 1 stop bit).
void serial_set_baud(long baud, int format);
// Modem control = bits | 08h (OUT2 stays on).
void serial_set_modem(int bits);
// Waits up to SERIAL_PUT_TIMEOUT_MS for the transmit holding register, then
// writes the byte: 0, or 1 when the register stayed full (the byte is not
// written).
int serial_put(int byte);
// The next received byte, 0 when the ring is empty (test serial_available
// first: a NUL byte reads the same).
int serial_get();
int serial_available();
// When open: the IRQ masked, the UART's interrupts and OUT2 off, the old
// vector back.
void serial_close();

// The driver's state, for tests.
extern int serial_port_open;
extern uint32_t serial_dropped;  // bytes the full ring dropped

void varnser_reset();
