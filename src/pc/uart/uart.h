// uart.h - the serial ports COM1 to COM4: 8250-family UART registers, their
// interrupts through the interrupt controller, and the host endpoint each
// port is joined to.
//
// Each port is a 16550 (receive FIFO of 16 bytes, FIFO control, scratch
// register) unless a test makes it an 8250 (one holding byte, no FIFO, no
// scratch register).  Registers (offset from the base): 0 receive buffer /
// transmit holding / divisor low, 1 interrupt enable / divisor high, 2
// interrupt identification / FIFO control, 3 line control (bit 7 divisor
// latch), 4 modem control (bit 3 OUT2 gates the IRQ line), 5 line status
// (bit 0 data ready, bits 5 and 6 transmitter empty), 6 modem status, 7
// scratch.  Only the received-data interrupt is raised.
//
// The endpoint of a port is the platform setting VARN_COM1 .. VARN_COM4:
//   tty:DEVICE      a serial device of the host, set raw to the baud of the
//                   divisor (115200 / divisor) and the line format;
//   pty:PATH        a new pseudo-terminal whose other side is linked at the
//                   host path PATH while the port is open, for a peer
//                   program to open;
//   tcp:HOST:PORT   a connection to a listening peer, made at each open;
//                   while none listens the port takes no bytes;
//   none or unset   no UART: every register reads FFh.
// A test joins an in-process peer instead (uart_set_peer).  The port is
// open while OUT2 is set: setting it joins the endpoint, clearing it leaves.
//
// A byte written to the transmit register goes to the endpoint at once when
// the endpoint takes it; otherwise the register stays full and every read
// of the line status tries again, so an endpoint that takes nothing keeps
// it full.  Received bytes enter the FIFO at the poll point (pc_pump) and
// as the clock runs (a reading of the clock that finds 1 ms passed since the
// last look), as bytes come in on a wire; while OUT2 and the received-data
// enable are set, each batch raises the port's IRQ (COM1 and COM3: IRQ 4,
// vector 0Ch; COM2 and COM4: IRQ 3, vector 0Bh) through pc/intc.
#pragma once

#include <cstdint>
#include <string>

constexpr int UART_PORTS = 4;
constexpr uint16_t UART_BASE[UART_PORTS] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int UART_IRQ[UART_PORTS] = {4, 3, 4, 3};

enum uart_model {
    UART_16550 = 0,
    UART_8250 = 1,
};

// An in-process peer on the far end of the wire (tests).
struct uart_peer {
    // One byte the port sends: true when the peer took it.
    bool (*take)(void* ctx, uint8_t byte) = nullptr;
    // Up to max bytes the peer sends now into out; how many.
    int (*give)(void* ctx, uint8_t* out, int max) = nullptr;
    void* ctx = nullptr;
};

// The registers of every port, by I/O port number (other ports read FFh).
uint8_t uart_port_in(uint16_t port);
void uart_port_out(uint16_t port, uint8_t value);

// The model of port com (0-3).
void uart_set_model(int com, uart_model model);
// Joins port com to an in-process peer in place of its setting (null: back
// to the setting).  The peer must outlive its use.
void uart_set_peer(int com, const uart_peer* peer);

// Received bytes into the FIFOs and their interrupts (the poll point's
// handler; tests may call it).
void uart_poll();

// What a test may look at: the divisor, line control and modem control of a
// port, and whether its endpoint is joined.
int uart_divisor(int com);
int uart_line_control(int com);
int uart_modem_control(int com);
bool uart_joined(int com);

// The endpoint settings.
enum uart_endpoint_kind {
    UART_END_NONE = 0,
    UART_END_TTY = 1,
    UART_END_PTY = 2,
    UART_END_TCP = 3,
};
struct uart_endpoint_setting {
    uart_endpoint_kind kind = UART_END_NONE;
    std::string path;  // tty device, pty link
    std::string host;  // tcp
    std::string port;  // tcp
};
// Parses one setting text; false (and none) for a text of no known form.
bool uart_endpoint_parse(const char* text, uart_endpoint_setting* out);

// Every port left and back to power-on: 16550 registers, no peer, the
// settings read again at the next use; vectors 0Bh and 0Ch without a
// handler, IRQ 3 and 4 not in service.
void uart_reset();
