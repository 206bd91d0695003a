// The serial port driver on the UART stand-in: divisors, the interrupt
// controller's mask and vectors, a port without a UART, the FIFO results,
// received bytes in order, the full ring, close and open again, the memory
// locks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "control/machine/varnser.h"
#include "pc/bios/clock.h"
#include "pc/dpmi/dpmi.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/uart/uart.h"
#include "support/spindle_drive.h"

namespace {

void other_handler(void*) {}

class serial_driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        serial_ports_power_on();
        varnser_reset();
        dpmi_reset();
    }
    void TearDown() override
    {
        varnser_reset();
        uart_reset();
        dpmi_fail_locks(false);
    }
    // A peer on a port, as a drive on its wire.
    void join(int com)
    {
        peer_ = drive.peer();
        uart_set_peer(com, &peer_);
    }
    std::string take_all()
    {
        std::string s;
        while (serial_available() > 0)
            s += static_cast<char>(serial_get());
        return s;
    }
    sim_spindle_drive drive;

private:
    uart_peer peer_;
};

}  // namespace

TEST_F(serial_driver, divisor_from_the_baud_and_the_line_format)
{
    join(0);
    ASSERT_EQ(serial_open(0), 0);
    struct {
        long baud;
        int divisor;
    } rows[] = {{9600, 12}, {19200, 6}, {115200, 1}, {2400, 48}, {0, 48}};  // 0 leaves it
    for (const auto& r : rows) {
        serial_set_baud(r.baud, 3);
        EXPECT_EQ(uart_divisor(0), r.divisor) << r.baud;
        EXPECT_EQ(uart_line_control(0), 3) << r.baud;  // the divisor latch closed again
    }
    serial_set_modem(3);
    EXPECT_EQ(uart_modem_control(0), 0x0B);  // DTR, RTS and OUT2
}

TEST_F(serial_driver, com3_takes_irq4_and_its_close_sets_only_mask_bit_10h)
{
    join(2);
    intc_port_out(0x21, 0xA0);
    intc_set_vector(0x0C, {other_handler, nullptr});
    ASSERT_EQ(serial_open(2), 0);
    EXPECT_EQ(serial_port_open, 1);
    EXPECT_EQ(intc_port_in(0x21), 0xA0);  // IRQ 4 was open already; nothing else changed
    EXPECT_NE(intc_get_vector(0x0C).fn, other_handler);
    EXPECT_EQ(intc_get_vector(0x0B).fn, nullptr);
    EXPECT_TRUE(uart_joined(2));
    serial_close();
    EXPECT_EQ(intc_port_in(0x21), 0xB0);
    EXPECT_EQ(intc_get_vector(0x0C).fn, other_handler);
    EXPECT_FALSE(uart_joined(2));
    EXPECT_EQ(uart_modem_control(2) & 0x08, 0);
}

TEST_F(serial_driver, a_port_without_a_uart_leaves_everything_as_it_was)
{
    // COM2 has no endpoint: its registers read FFh.
    const uint8_t mask = intc_port_in(0x21);
    intc_set_vector(0x0B, {other_handler, nullptr});
    EXPECT_EQ(serial_open(1), 1);
    EXPECT_EQ(serial_port_open, 0);
    EXPECT_EQ(intc_port_in(0x21), mask);
    EXPECT_EQ(intc_get_vector(0x0B).fn, other_handler);
    serial_close();  // not open: nothing
    EXPECT_EQ(intc_port_in(0x21), mask);
}

TEST_F(serial_driver, fifo_of_the_16550_and_none_on_the_8250)
{
    join(0);
    ASSERT_EQ(serial_open(0), 0);
    EXPECT_EQ(serial_fifo_setup(), 0);
    serial_close();
    uart_set_model(0, UART_8250);
    ASSERT_EQ(serial_open(0), 0);
    EXPECT_EQ(serial_fifo_setup(), 2);
}

TEST_F(serial_driver, received_bytes_in_order_on_both_models)
{
    for (uart_model model : {UART_16550, UART_8250}) {
        uart_reset();
        varnser_reset();
        drive = sim_spindle_drive{};
        uart_set_model(0, model);
        join(0);
        ASSERT_EQ(serial_open(0), 0);
        serial_fifo_setup();
        EXPECT_EQ(serial_get(), 0);  // empty
        drive.send_bytes(std::string("ready\0at 40 rpm", 15) + "\r");
        pc_pump();
        EXPECT_EQ(serial_available(), 16) << model;
        EXPECT_EQ(take_all(), std::string("ready\0at 40 rpm\r", 16)) << model;
        EXPECT_EQ(serial_available(), 0);
        // Sending: each byte reaches the peer.
        for (char c : std::string("V10\r"))
            EXPECT_EQ(serial_put(c), 0);
        EXPECT_EQ(drive.commands.back(), "V10");
        serial_close();
    }
}

TEST_F(serial_driver, a_full_ring_keeps_32767_bytes_and_counts_the_rest)
{
    join(0);
    ASSERT_EQ(serial_open(0), 0);
    serial_fifo_setup();
    std::string bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    drive.send_bytes(bytes);
    while (!drive.out.empty())
        pc_pump();
    EXPECT_EQ(serial_available(), SERIAL_RING_SIZE - 1);
    EXPECT_EQ(serial_dropped, 40000u - (SERIAL_RING_SIZE - 1));
    const std::string got = take_all();
    EXPECT_EQ(got, bytes.substr(0, SERIAL_RING_SIZE - 1));
    // Room again: new bytes come in after the old ones.
    drive.send_bytes("more");
    pc_pump();
    EXPECT_EQ(take_all(), "more");
}

TEST_F(serial_driver, close_and_open_again)
{
    join(0);
    ASSERT_EQ(serial_open(0), 0);
    drive.send_bytes("old");
    pc_pump();
    EXPECT_EQ(serial_available(), 3);
    serial_close();
    EXPECT_FALSE(uart_joined(0));
    drive.send_bytes("new");  // nobody listens while closed
    pc_pump();
    ASSERT_EQ(serial_open(0), 0);
    EXPECT_EQ(serial_available(), 0);  // the ring starts empty
    pc_pump();
    EXPECT_EQ(take_all(), "new");  // the bytes that waited on the wire, not the old ring
    EXPECT_EQ(dpmi_locked_regions(), 7);  // locked once for the program
}

TEST_F(serial_driver, a_failed_lock_is_reported_and_the_port_opens)
{
    join(0);
    dpmi_fail_locks(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(serial_open(0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error in locking memory\n!"), std::string::npos);
}

TEST_F(serial_driver, a_port_that_takes_nothing_times_out)
{
    join(0);
    ASSERT_EQ(serial_open(0), 0);
    drive.taking = false;
    EXPECT_EQ(serial_put('V'), 0);  // into the empty register, where it stays
    const uint64_t t0 = pc_clock_elapsed_us();
    EXPECT_EQ(serial_put('W'), 1);  // the register never empties: not written
    // 100 ms by the millisecond clock, which moves in BIOS ticks of 55 ms.
    EXPECT_GE(pc_clock_elapsed_us() - t0, uint64_t{SERIAL_PUT_TIMEOUT_MS - 55} * 1000);
    drive.taking = true;  // the held byte goes at the next look
    EXPECT_EQ(serial_put('X'), 0);
    EXPECT_EQ(drive.received, "VX");
}
