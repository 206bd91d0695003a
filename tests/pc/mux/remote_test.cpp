// The multiplex interrupt's handler in another program: names by machine
// root, calls over the socket, the data area through conventional memory,
// and the answers when no server is there or none answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pc/dpmi/dpmi.h"
#include "pc/mux/mux.h"
#include "support/temp_root.h"

namespace {

constexpr uint32_t LINEAR = 0x90010;

void answer_f0(mux_regs& r, void* ctx)
{
    auto* calls = static_cast<int*>(ctx);
    ++*calls;
    if (mux_al(r) == 0x0A) {
        r.ax = 0xF0FA;
        r.dx = static_cast<uint16_t>(r.bx + r.cx);
    }
}

// The server's steps on a thread of their own, as another program's would be.
class server_thread {
public:
    server_thread()
        : t_([this] {
              while (!stop_)
                  mux_serve_poll(5);
          })
    {
    }
    ~server_thread()
    {
        stop_ = true;
        t_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread t_;
};

class mux_remote : public ::testing::Test {
protected:
    void SetUp() override
    {
        mux_reset();
        dpmi_reset();
    }
    void TearDown() override
    {
        mux_reset();
        dpmi_reset();
    }
    temp_root root;
};

}  // namespace

TEST(mux_names, one_machine_root_meets_itself_and_no_other)
{
    const std::string a = "/tmp/machine-a", b = "/tmp/machine-b";
    EXPECT_EQ(mux_socket_name(a, 0xF0), mux_socket_name(a, 0xF0));
    EXPECT_NE(mux_socket_name(a, 0xF0), mux_socket_name(b, 0xF0));
    EXPECT_NE(mux_socket_name(a, 0xF0), mux_socket_name(a, 0xD0));
    EXPECT_NE(mux_socket_name(a, 0xF0).find(a), std::string::npos);
    EXPECT_NE(mux_area_name(a, 0xF0), mux_area_name(b, 0xF0));
    // A shared-memory name has its one slash in front.
    EXPECT_EQ(mux_area_name(a, 0xF0).rfind('/'), 0u);

    // A root too long for a socket name is named by its hash, still apart.
    const std::string long_a(300, 'a'), long_b = long_a + "b";
    EXPECT_LT(mux_socket_name(long_a, 0xF0).size(), 108u);
    EXPECT_EQ(mux_socket_name(long_a, 0xF0).find(long_a), std::string::npos);
    EXPECT_NE(mux_socket_name(long_a, 0xF0), mux_socket_name(long_b, 0xF0));
}

TEST(conventional_memory, an_area_reads_at_its_address_and_nothing_else_does)
{
    dpmi_reset();
    const uint8_t area[4] = {1, 2, 3, 4};
    dpmi_conv_map(0x1000, area, sizeof area);
    uint8_t got[6] = {9, 9, 9, 9, 9, 9};
    dpmi_conv_read(0xFFF, got, sizeof got);
    const uint8_t want[6] = {0, 1, 2, 3, 4, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(dpmi_conv_byte(0), 0);
    dpmi_conv_unmap(0x1000);
    EXPECT_EQ(dpmi_conv_byte(0x1001), 0);
    dpmi_reset();
}

TEST_F(mux_remote, a_call_without_a_handler_here_reaches_the_server_of_the_machine_folder)
{
    int calls = 0;
    uint8_t* area = mux_serve(dos_root(), 0xF0, answer_f0, &calls, LINEAR, 7556);
    ASSERT_NE(area, nullptr);
    // A second server for the same folder and function is refused.
    EXPECT_EQ(mux_serve(dos_root(), 0xF0, answer_f0, &calls, LINEAR, 7556), nullptr);
    area[0] = 0x5A;
    area[7555] = 0xA5;
    mux_remove(0xF0);  // this program's own handler gone: the call goes out
    {
        server_thread server;
        mux_regs r{0xF00A, 2, 3, 0};
        mux_call(r);
        EXPECT_EQ(r.ax, 0xF0FA);
        EXPECT_EQ(r.dx, 5);
        EXPECT_EQ(calls, 1);
        // The area as the caller maps it, at the announced address.
        EXPECT_EQ(dpmi_conv_byte(LINEAR), 0x5A);
        EXPECT_EQ(dpmi_conv_byte(LINEAR + 7555), 0xA5);
        EXPECT_EQ(dpmi_conv_byte(LINEAR + 7556), 0);
        // Another function number than the served one comes back unchanged.
        mux_regs other{0xD000, 1, 2, 3};
        mux_call(other);
        EXPECT_EQ(other.ax, 0xD000);
        EXPECT_EQ(other.dx, 3);
    }
    // A server that does not answer: unchanged after the time-out.
    auto t0 = std::chrono::steady_clock::now();
    mux_regs late{0xF00A, 2, 3, 0};
    mux_call(late);
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(late.ax, 0xF00A);
    EXPECT_EQ(late.dx, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(MUX_REMOTE_TIMEOUT_MS - 5));
    EXPECT_LT(waited, std::chrono::milliseconds(10 * MUX_REMOTE_TIMEOUT_MS));
}

TEST_F(mux_remote, no_server_or_one_that_ended_leaves_the_registers_and_the_area_reads_zero)
{
    mux_regs none{0xF00A, 1, 2, 3};
    mux_call(none);
    EXPECT_EQ(none.ax, 0xF00A);
    EXPECT_EQ(none.bx, 1);

    int calls = 0;
    uint8_t* area = mux_serve(dos_root(), 0xF0, answer_f0, &calls, LINEAR, 7556);
    ASSERT_NE(area, nullptr);
    area[10] = 7;
    mux_remove(0xF0);
    {
        server_thread server;
        mux_regs r{0xF00A, 0, 0, 0};
        mux_call(r);
        EXPECT_EQ(r.ax, 0xF0FA);
    }
    EXPECT_EQ(dpmi_conv_byte(LINEAR + 10), 7);
    mux_serve_end();
    mux_regs gone{0xF00A, 4, 5, 6};
    mux_call(gone);
    EXPECT_EQ(gone.ax, 0xF00A);
    EXPECT_EQ(gone.dx, 6);
    EXPECT_EQ(dpmi_conv_byte(LINEAR + 10), 0);

    // Another machine folder does not see this one's server.
    temp_root other;  // dos_root() is now the other folder
    mux_serve(root.path(), 0xF0, answer_f0, &calls, LINEAR, 7556);
    mux_remove(0xF0);
    server_thread server;
    mux_regs apart{0xF00A, 0, 0, 0};
    mux_call(apart);
    EXPECT_EQ(apart.ax, 0xF00A);
}
