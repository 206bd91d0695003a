// The serial ports and the interrupt controller: endpoint settings, a port
// without an endpoint, the registers of the two models, the received-data
// interrupt through the controller's mask and end of interrupt, a held
// transmit byte, a TCP endpoint without and with a listener.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "pc/bios/clock.h"
#include "pc/kbd/kbd.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/uart/uart.h"
#include "support/spindle_drive.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;

struct fake_wire {
    bool taking = true;
    std::string sent;
    std::deque<uint8_t> incoming;
};

bool wire_take(void* ctx, uint8_t b)
{
    auto& w = *static_cast<fake_wire*>(ctx);
    if (!w.taking)
        return false;
    w.sent += static_cast<char>(b);
    return true;
}

int wire_give(void* ctx, uint8_t* out, int max)
{
    auto& w = *static_cast<fake_wire*>(ctx);
    int n = 0;
    while (n < max && !w.incoming.empty()) {
        out[n++] = w.incoming.front();
        w.incoming.pop_front();
    }
    return n;
}

// A receive handler as a driver installs it: every waiting byte, then EOI
// (unless told not to).
std::string g_handled;
bool g_send_eoi = true;
int g_calls = 0;
void rx_handler(void*)
{
    ++g_calls;
    while (uart_port_in(COM1 + 5) & 0x01)
        g_handled += static_cast<char>(uart_port_in(COM1));
    if (g_send_eoi)
        intc_port_out(0x20, 0x20);
}

class uart_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        serial_ports_power_on();
        kbd_reset();
        g_handled.clear();
        g_send_eoi = true;
        g_calls = 0;
        peer.take = wire_take;
        peer.give = wire_give;
        peer.ctx = &wire;
    }
    void TearDown() override { uart_reset(); }
    // COM1 open with the received-data interrupt on IRQ 4.
    void open_com1()
    {
        uart_set_peer(0, &peer);
        intc_set_vector(0x0C, {rx_handler, nullptr});
        intc_port_out(0x21, intc_port_in(0x21) & ~0x10);
        uart_port_out(COM1 + 1, 0x01);
        uart_port_out(COM1 + 4, 0x0B);
    }
    fake_wire wire;
    uart_peer peer;
};

}  // namespace

TEST_F(uart_test, endpoint_settings)
{
    struct {
        const char* text;
        bool ok;
        uart_endpoint_kind kind;
        const char* path;
        const char* host;
        const char* port;
    } rows[] = {
        {nullptr, true, UART_END_NONE, "", "", ""},
        {"", true, UART_END_NONE, "", "", ""},
        {"none", true, UART_END_NONE, "", "", ""},
        {"tty:/dev/ttyUSB0", true, UART_END_TTY, "/dev/ttyUSB0", "", ""},
        {"pty:/tmp/drive", true, UART_END_PTY, "/tmp/drive", "", ""},
        {"tcp:localhost:5000", true, UART_END_TCP, "", "localhost", "5000"},
        {"tcp:[::1]:7", true, UART_END_TCP, "", "::1", "7"},
        {"tcp:5000", false, UART_END_NONE, "", "", ""},
        {"tty:", false, UART_END_NONE, "", "", ""},
        {"serial", false, UART_END_NONE, "", "", ""},
    };
    for (const auto& r : rows) {
        uart_endpoint_setting s;
        EXPECT_EQ(uart_endpoint_parse(r.text, &s), r.ok) << (r.text ? r.text : "(unset)");
        EXPECT_EQ(s.kind, r.kind);
        EXPECT_EQ(s.path, r.path);
        EXPECT_EQ(s.host, r.host);
        EXPECT_EQ(s.port, r.port);
    }
}

TEST_F(uart_test, a_port_without_an_endpoint_reads_ffh)
{
    for (int off = 0; off < 8; ++off)
        EXPECT_EQ(uart_port_in(COM1 + off), 0xFF) << off;
    uart_port_out(COM1 + 1, 0);
    EXPECT_EQ(uart_port_in(COM1 + 1), 0xFF);
    setenv("VARN_COM2", "none", 1);
    uart_reset();
    EXPECT_EQ(uart_port_in(0x2F8 + 1), 0xFF);
}

TEST_F(uart_test, registers_of_the_16550_and_the_8250)
{
    uart_set_peer(0, &peer);
    EXPECT_EQ(uart_port_in(COM1 + 1), 0);       // interrupts off at power-on
    uart_port_out(COM1 + 1, 0xFF);
    EXPECT_EQ(uart_port_in(COM1 + 1), 0x0F);    // four enable bits
    uart_port_out(COM1 + 3, 0x83);              // divisor latch open
    uart_port_out(COM1, 0x34);
    uart_port_out(COM1 + 1, 0x12);
    EXPECT_EQ(uart_port_in(COM1), 0x34);
    EXPECT_EQ(uart_port_in(COM1 + 1), 0x12);
    uart_port_out(COM1 + 3, 0x03);
    EXPECT_EQ(uart_divisor(0), 0x1234);
    EXPECT_EQ(uart_port_in(COM1 + 1), 0x0F);    // the enable register again
    EXPECT_EQ(uart_port_in(COM1 + 2), 0x01);    // nothing pending, FIFO off
    uart_port_out(COM1 + 2, 0x01);
    EXPECT_EQ(uart_port_in(COM1 + 2), 0xC1);
    uart_port_out(COM1 + 7, 0x55);
    EXPECT_EQ(uart_port_in(COM1 + 7), 0x55);
    EXPECT_EQ(uart_port_in(COM1 + 5) & 0x60, 0x60);  // transmitter empty
    uart_set_model(0, UART_8250);
    EXPECT_EQ(uart_port_in(COM1 + 2), 0x01);
    uart_port_out(COM1 + 2, 0x0F);
    EXPECT_EQ(uart_port_in(COM1 + 2), 0x01);
    uart_port_out(COM1 + 7, 0x55);
    EXPECT_EQ(uart_port_in(COM1 + 7), 0xFF);
}

TEST_F(uart_test, received_bytes_raise_irq4_through_the_controller)
{
    open_com1();
    EXPECT_TRUE(uart_joined(0));
    wire.incoming = {'a', 'b', 'c'};
    pc_pump();
    EXPECT_EQ(g_handled, "abc");
    // Masked: the bytes wait in the UART and on the wire.
    intc_port_out(0x21, intc_port_in(0x21) | 0x10);
    wire.incoming = {'d', 'e'};
    pc_pump();
    EXPECT_EQ(g_handled, "abc");
    EXPECT_EQ(uart_port_in(COM1 + 2), 0x04);  // received data pending
    intc_port_out(0x21, intc_port_in(0x21) & ~0x10);
    pc_pump();
    EXPECT_EQ(g_handled, "abcde");
    // A handler that does not end its interrupt gets no second one.
    g_send_eoi = false;
    wire.incoming = {'f'};
    pc_pump();
    wire.incoming = {'g'};
    pc_pump();
    EXPECT_EQ(g_handled, "abcdef");
    EXPECT_EQ(intc_port_in(0x20), 0x10);  // IRQ 4 in service
    intc_port_out(0x20, 0x64);            // the specific end of IRQ 4
    g_send_eoi = true;
    pc_pump();
    EXPECT_EQ(g_handled, "abcdefg");
    // Bytes also come in as the clock runs, without a poll.
    wire.incoming = {'h'};
    pc_clock_read_us();
    EXPECT_EQ(g_handled, "abcdefgh");
    // OUT2 off: the port is closed, nothing is taken from the wire.
    uart_port_out(COM1 + 4, 0x03);
    EXPECT_FALSE(uart_joined(0));
    wire.incoming = {'i'};
    pc_pump();
    EXPECT_EQ(wire.incoming.size(), 1u);
}

TEST_F(uart_test, the_keyboard_shares_the_controller)
{
    open_com1();
    // The keyboard's IRQ 1 in service holds the lower-priority IRQ 4.
    std::vector<uint8_t> codes;
    kbd_set_irq1({[](void* ctx) { static_cast<std::vector<uint8_t>*>(ctx)->push_back(kbd_port_in(0x60)); },
                  &codes});
    kbd_feed_scan(0x1E);
    kbd_deliver();
    ASSERT_EQ(codes.size(), 1u);
    wire.incoming = {'x'};
    pc_pump();
    EXPECT_EQ(g_handled, "");
    kbd_port_out(0x20, 0x20);  // the keyboard's end of interrupt through the controller
    pc_pump();
    EXPECT_EQ(g_handled, "x");
    // IRQ 1 masked at port 21h: scan codes wait in the controller.
    intc_port_out(0x21, intc_port_in(0x21) | 0x02);
    kbd_feed_scan(0x9E);
    kbd_deliver();
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_EQ(kbd_waiting(), 1);
    intc_port_out(0x21, intc_port_in(0x21) & ~0x02);
    kbd_deliver();
    EXPECT_EQ(codes.size(), 2u);
}

TEST_F(uart_test, a_byte_the_endpoint_does_not_take_stays_in_the_register)
{
    open_com1();
    wire.taking = false;
    uart_port_out(COM1, 'A');
    EXPECT_EQ(uart_port_in(COM1 + 5) & 0x20, 0);
    EXPECT_EQ(uart_port_in(COM1 + 5) & 0x20, 0);
    wire.taking = true;
    EXPECT_EQ(uart_port_in(COM1 + 5) & 0x20, 0x20);  // the read tried again
    EXPECT_EQ(wire.sent, "A");
}

TEST_F(uart_test, a_tcp_endpoint_joins_at_each_open)
{
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string setting = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    setenv("VARN_COM1", setting.c_str(), 1);
    uart_reset();
    intc_set_vector(0x0C, {rx_handler, nullptr});
    intc_port_out(0x21, intc_port_in(0x21) & ~0x10);
    uart_port_out(COM1 + 1, 0x01);
    // Nobody listens: the port is there and takes no bytes.
    uart_port_out(COM1 + 4, 0x0B);
    uart_port_out(COM1, 'A');
    EXPECT_EQ(uart_port_in(COM1 + 5) & 0x20, 0);
    uart_port_out(COM1 + 4, 0x03);
    // A listener: the next open connects.
    ASSERT_EQ(listen(lfd, 1), 0);
    uart_port_out(COM1 + 4, 0x0B);
    pollfd f{lfd, POLLIN, 0};
    ASSERT_EQ(poll(&f, 1, 5000), 1);
    const int c = accept(lfd, nullptr, nullptr);
    ASSERT_GE(c, 0);
    for (int i = 0; i < 100 && (uart_port_in(COM1 + 5) & 0x20) == 0; ++i)
        usleep(1000);
    uart_port_out(COM1, 'B');
    char buf[8] = {};
    pollfd r{c, POLLIN, 0};
    ASSERT_EQ(poll(&r, 1, 5000), 1);
    EXPECT_EQ(read(c, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "AB");  // the held byte first
    ASSERT_EQ(write(c, "ok\r", 3), 3);
    for (int i = 0; i < 200 && g_handled.size() < 3; ++i) {
        usleep(1000);
        pc_pump();
    }
    EXPECT_EQ(g_handled, "ok\r");
    uart_port_out(COM1 + 4, 0x03);
    EXPECT_EQ(read(c, buf, sizeof buf), 0);  // closed with the port
    close(c);
    close(lfd);
    unsetenv("VARN_COM1");
}
