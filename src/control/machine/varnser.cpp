// varnser.cpp - the serial port driver: the receive ring and its handler,
// open, line set-up, polled sending, close.
#include "control/machine/varnser.h"

#include <cstdio>
#include <cstdlib>

#include "pc/dpmi/dpmi.h"
#include "pc/intc/intc.h"
#include "pc/uart/uart.h"
#include "shared/bcshim.h"
#include "shared/varntime.h"

const serial_port_info serial_ports[4] = {
    {0x3F8, 4, 0x0C, 0x10},
    {0x2F8, 3, 0x0B, 0x08},
    {0x3E8, 4, 0x0C, 0x10},
    {0x2E8, 3, 0x0B, 0x08},
};

int serial_port_open = 0;
uint32_t serial_dropped = 0;

namespace {

// UART registers (offsets from the base).
enum : int {
    REG_DATA = 0,   // receive buffer / transmit holding / divisor low
    REG_IER = 1,    // interrupt enable / divisor high
    REG_IIR = 2,    // interrupt identification / FIFO control
    REG_LCR = 3,
    REG_MCR = 4,
    REG_LSR = 5,
    REG_MSR = 6,
    REG_SCRATCH = 7,
};
constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t MCR_OUT2 = 0x08;
constexpr uint8_t LSR_DATA_READY = 0x01;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t PIC_EOI = 0x20;

// ---- shared with the handler (locked while the program runs) ----
// The register numbers it reads, the ring and its write index; the read
// index and the drop count too, for the full-ring rule.
uint16_t ser_rbr = 0;
uint16_t ser_lsr = 0;
uint32_t ser_write = 0;
uint32_t ser_read = 0;
uint8_t ser_ring[SERIAL_RING_SIZE];

// ---- the program's side ----
serial_port_info ser_port = serial_ports[0];
intc_vector ser_saved_vector;
bool ser_locked = false;
bool ser_exit_registered = false;

uint8_t reg_in(int reg) { return uart_port_in(static_cast<uint16_t>(ser_port.base + reg)); }
void reg_out(int reg, int v) { uart_port_out(static_cast<uint16_t>(ser_port.base + reg), static_cast<uint8_t>(v)); }

// The receive handler: the waiting bytes into the ring, then the end of
// interrupt.
void serial_irq(void*)
{
    while (uart_port_in(ser_lsr) & LSR_DATA_READY) {
        const uint8_t b = uart_port_in(ser_rbr);
        const uint32_t next = (ser_write + 1) % SERIAL_RING_SIZE;
        if (next == ser_read) {
            ++serial_dropped;  // a full ring would look empty
            continue;
        }
        ser_ring[ser_write] = b;
        ser_write = next;
    }
    intc_port_out(0x20, PIC_EOI);
}

const dpmi_region k_regions[] = {
    {&ser_rbr, sizeof ser_rbr},
    {&ser_lsr, sizeof ser_lsr},
    {&ser_write, sizeof ser_write},
    {ser_ring, sizeof ser_ring},
    {reinterpret_cast<const void*>(&serial_irq), 4096},
    {&ser_read, sizeof ser_read},
    {&serial_dropped, sizeof serial_dropped},
};
constexpr int k_region_count = static_cast<int>(sizeof k_regions / sizeof k_regions[0]);

void unlock_memory()
{
    if (!ser_locked)
        return;
    dpmi_unlock_regions(k_regions, k_region_count);
    ser_locked = false;
}

void at_exit()
{
    serial_close();
    unlock_memory();
}

void mask_set(bool masked)
{
    const uint8_t m = intc_port_in(0x21);
    intc_port_out(0x21, static_cast<uint8_t>(masked ? (m | ser_port.mask_bit) : (m & ~ser_port.mask_bit)));
}

void ring_clear()
{
    ser_write = 0;
    ser_read = 0;
}

}  // namespace

int serial_open(int port)
{
    // 1.
    ser_port = serial_ports[port >= 0 && port <= 3 ? port : 3];
    ser_rbr = static_cast<uint16_t>(ser_port.base + REG_DATA);
    ser_lsr = static_cast<uint16_t>(ser_port.base + REG_LSR);
    ring_clear();
    // 2. The handler's memory, locked once for the life of the program.
    if (!ser_locked) {
        lock_handler_memory(k_regions, k_region_count);
        ser_locked = true;
    }
    if (!ser_exit_registered) {
        ser_exit_registered = true;
        std::atexit(at_exit);
    }
    // 3.
    reg_out(REG_MCR, reg_in(REG_MCR) & ~MCR_OUT2);
    ser_saved_vector = intc_get_vector(ser_port.vector);
    intc_set_vector(ser_port.vector, {serial_irq, nullptr});
    // 4.
    mask_set(false);
    // 5. A UART keeps the 0 written to its interrupt enable register.
    reg_out(REG_LCR, reg_in(REG_LCR) & ~LCR_DLAB);
    reg_out(REG_IER, 0);
    if (reg_in(REG_IER) != 0) {
        intc_set_vector(ser_port.vector, ser_saved_vector);
        mask_set(true);
        serial_port_open = 0;
        return 1;
    }
    // 6.
    reg_out(REG_IER, 0x01);
    // 7.
    do {
        reg_in(REG_DATA);
        reg_in(REG_LSR);
        reg_in(REG_MSR);
    } while (!(reg_in(REG_IIR) & 0x01));
    // 8.
    reg_out(REG_MCR, reg_in(REG_MCR) | MCR_OUT2);
    serial_port_open = 1;
    ring_clear();
    return 0;
}

int serial_fifo_setup()
{
    reg_out(REG_SCRATCH, 0x55);
    if (reg_in(REG_SCRATCH) != 0x55)
        return 2;
    reg_out(REG_IIR, 0x0F);
    if (reg_in(REG_IIR) < 0xC0)
        return 1;
    reg_out(REG_IIR, 0x43);
    return 0;
}

void serial_set_baud(long baud, int format)
{
    if (baud == 0)
        return;
    const long divisor = 115200L / baud;
    reg_out(REG_LCR, format | LCR_DLAB);
    reg_out(REG_DATA, static_cast<int>(divisor & 0xFF));
    reg_out(REG_IER, static_cast<int>((divisor >> 8) & 0xFF));
    reg_out(REG_LCR, format & 0x7F);
}

void serial_set_modem(int bits)
{
    reg_out(REG_MCR, bits | MCR_OUT2);
}

int serial_put(int byte)
{
    const int32_t start = time_ms();
    while (!(reg_in(REG_LSR) & LSR_THR_EMPTY)) {
        if (time_since_ms(start) >= SERIAL_PUT_TIMEOUT_MS)
            return 1;
    }
    reg_out(REG_DATA, byte);
    return 0;
}

int serial_get()
{
    if (ser_read == ser_write)
        return 0;
    const int b = ser_ring[ser_read];
    ser_read = (ser_read + 1) % SERIAL_RING_SIZE;
    return b;
}

int serial_available()
{
    return static_cast<int>((ser_write + SERIAL_RING_SIZE - ser_read) % SERIAL_RING_SIZE);
}

void serial_close()
{
    if (!serial_port_open)
        return;
    serial_port_open = 0;
    mask_set(true);
    reg_out(REG_LCR, reg_in(REG_LCR) & ~LCR_DLAB);
    reg_out(REG_IER, 0);
    reg_out(REG_MCR, reg_in(REG_MCR) & ~MCR_OUT2);
    intc_set_vector(ser_port.vector, ser_saved_vector);
}

void varnser_reset()
{
    serial_close();
    unlock_memory();
    ring_clear();
    serial_dropped = 0;
    ser_port = serial_ports[0];
    ser_saved_vector = {};
}
