// The two interrupt controllers: the second one's power-on mask, IRQ 8-15
// cascaded through IRQ2 of the first (masks, priorities, the end of
// interrupt at both), its vectors 70h-77h.
#include <gtest/gtest.h>

#include <vector>

#include "pc/intc/intc.h"

namespace {

// A handler that records its IRQ and the in-service registers it sees, and
// ends nothing.
std::vector<int> g_seen;
void record(void* ctx) { g_seen.push_back(static_cast<int>(reinterpret_cast<intptr_t>(ctx))); }

class intc_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        intc_reset();
        g_seen.clear();
        for (int irq = 0; irq < 16; ++irq)
            intc_set_vector(vector_of(irq), {record, reinterpret_cast<void*>(static_cast<intptr_t>(irq))});
    }
    void TearDown() override
    {
        for (int irq = 0; irq < 16; ++irq)
            intc_set_vector(vector_of(irq), {});
        intc_reset();
    }
    static int vector_of(int irq) { return irq < 8 ? 0x08 + irq : 0x70 + irq - 8; }
    static void unmask(uint16_t port, uint8_t bits)
    {
        intc_port_out(port, static_cast<uint8_t>(intc_port_in(port) & ~bits));
    }
};

TEST_F(intc_test, the_second_controller_comes_up_masked)
{
    EXPECT_EQ(intc_port_in(0x21), 0xB8);
    EXPECT_EQ(intc_port_in(0xA1), 0xFF);
    EXPECT_EQ(intc_port_in(0xA0), 0x00);
    EXPECT_FALSE(intc_raise(8));
    EXPECT_TRUE(g_seen.empty());
    // Both controllers' masks are written and read back apart.
    intc_port_out(0xA1, 0x5A);
    EXPECT_EQ(intc_port_in(0xA1), 0x5A);
    EXPECT_EQ(intc_port_in(0x21), 0xB8);
    EXPECT_EQ(intc_port_in(0xA2), 0xFF);
}

TEST_F(intc_test, irq8_passes_only_unmasked_at_both_and_ahead_of_irq3)
{
    struct row {
        const char* name;
        uint8_t mask1, mask2;
        int busy;  // an IRQ raised before and not ended, -1 none
        bool passes;
    };
    const row rows[] = {
        {"unmasked at both", 0xB8, 0xFE, -1, true},
        {"IRQ8 masked at A1h", 0xB8, 0xFF, -1, false},
        {"IRQ2 masked at 21h", 0xBC, 0xFE, -1, false},
        {"IRQ1 in service ranks above", 0xB8, 0xFE, 1, false},
        {"IRQ3 in service ranks below", 0x30, 0xFE, 3, true},
        {"IRQ9 in service holds the cascade", 0xB8, 0xFC, 9, false},
        {"IRQ8 in service", 0xB8, 0xFE, 8, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        intc_reset();
        intc_port_out(0x21, r.mask1);
        intc_port_out(0xA1, r.mask2);
        if (r.busy >= 0) {
            ASSERT_TRUE(intc_raise(r.busy));
        }
        g_seen.clear();
        EXPECT_EQ(intc_irq_ready(8), r.passes);
        EXPECT_EQ(intc_raise(8), r.passes);
        EXPECT_EQ(g_seen, r.passes ? std::vector<int>{8} : std::vector<int>{});
    }
}

TEST_F(intc_test, irq8_is_in_service_at_both_until_each_ends_it)
{
    unmask(0xA1, 0x01);
    unmask(0x21, 0x10);
    ASSERT_TRUE(intc_raise(8));
    EXPECT_EQ(intc_port_in(0xA0), 0x01);
    EXPECT_EQ(intc_port_in(0x20), 0x04);  // the cascade
    // The end at the second controller alone: the cascade still holds it,
    // and every IRQ of the first below IRQ2.
    intc_port_out(0xA0, 0x20);
    EXPECT_EQ(intc_port_in(0xA0), 0x00);
    EXPECT_FALSE(intc_irq_ready(8));
    EXPECT_TRUE(intc_irq_ready(1));
    EXPECT_FALSE(intc_irq_ready(4));
    intc_port_out(0x20, 0x20);
    EXPECT_EQ(intc_port_in(0x20), 0x00);
    EXPECT_TRUE(intc_raise(8));
    // The specific end of IRQ8 (60h at A0h), then IRQ2's (62h at 20h).
    intc_port_out(0xA0, 0x60);
    intc_port_out(0x20, 0x62);
    EXPECT_EQ(intc_port_in(0xA0) | intc_port_in(0x20), 0x00);
    // The end at the first alone leaves IRQ8 in service at the second.
    EXPECT_TRUE(intc_raise(8));
    intc_port_out(0x20, 0x20);
    EXPECT_EQ(intc_port_in(0xA0), 0x01);
    EXPECT_FALSE(intc_raise(8));
    EXPECT_EQ(g_seen, (std::vector<int>{8, 8, 8}));
}

TEST_F(intc_test, vectors_of_the_second_controller)
{
    // Vectors 70h-77h are IRQ 8-15, apart from 08h-0Fh; 78h is none.
    EXPECT_EQ(intc_get_vector(0x70).ctx, reinterpret_cast<void*>(8));
    EXPECT_EQ(intc_get_vector(0x77).ctx, reinterpret_cast<void*>(15));
    EXPECT_EQ(intc_get_vector(0x08).ctx, reinterpret_cast<void*>(0));
    intc_set_vector(0x78, {record, nullptr});
    EXPECT_EQ(intc_get_vector(0x78).fn, nullptr);
    EXPECT_EQ(intc_get_vector(0x6F).fn, nullptr);
    // Without a handler the controllers end the interrupt at once, at both.
    intc_set_vector(0x70, {});
    unmask(0xA1, 0x01);
    EXPECT_TRUE(intc_raise(8));
    EXPECT_EQ(intc_port_in(0xA0) | intc_port_in(0x20), 0x00);
    // A device's reset ends its IRQ and the cascade once nothing else of the
    // second controller is in service.
    unmask(0xA1, 0x02);
    ASSERT_TRUE(intc_raise(9));
    intc_irq_clear(9);
    EXPECT_EQ(intc_port_in(0xA0) | intc_port_in(0x20), 0x00);
    EXPECT_FALSE(intc_raise(16));
    EXPECT_FALSE(intc_irq_ready(-1));
}

}  // namespace
