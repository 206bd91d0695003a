// The CMOS clock's periodic interrupt on IRQ8 of the second interrupt
// controller, on the simulated clock: the controllers' masks, the
// acknowledgement by register C and by the end of interrupt, the BIOS's
// handler.
#include <gtest/gtest.h>

#include "pc/bios/clock.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/rtc/rtc.h"

namespace {

// A handler of vector 70h as a program installs it; what it acknowledges.
struct tick_handler {
    int calls = 0;
    bool read_c = true;
    bool eoi = true;
    uint8_t last_c = 0;
};

void on_tick(void* ctx)
{
    auto& h = *static_cast<tick_handler*>(ctx);
    ++h.calls;
    if (h.read_c) {
        rtc_port_out(0x70, CMOS_REG_C);
        h.last_c = rtc_port_in(0x71);
    }
    if (h.eoi) {
        intc_port_out(0xA0, 0x20);
        intc_port_out(0x20, 0x20);
    }
}

class rtc_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_pump_reset();
        intc_reset();
        rtc_reset();
    }
    void TearDown() override
    {
        rtc_reset();
        intc_reset();
        pc_pump_reset();
        pc_clock_reset();
    }
    static void cmos(uint8_t reg, uint8_t v)
    {
        rtc_port_out(0x70, reg);
        rtc_port_out(0x71, v);
    }
    static uint8_t cmos(uint8_t reg)
    {
        rtc_port_out(0x70, reg);
        return rtc_port_in(0x71);
    }
    // 256 Hz, the periodic interrupt enabled at the clock; the masks as given.
    void start(uint8_t mask1, uint8_t mask2)
    {
        rtc_set_irq8({on_tick, &h});
        cmos(CMOS_REG_A, 0x28);
        cmos(CMOS_REG_B, 0x42);
        intc_port_out(0x21, mask1);
        intc_port_out(0xA1, mask2);
        pc_pump();  // the first period counts from here
    }
    // Periods of 3906.25 us, polled after each.
    void periods(int n)
    {
        for (int i = 0; i < n; ++i) {
            pc_clock_advance_us(3907);
            pc_pump();
        }
    }
    tick_handler h;
};

TEST_F(rtc_test, irq8_reaches_vector_70h_only_unmasked_at_both_controllers)
{
    struct row {
        const char* name;
        uint8_t mask1, mask2;
        int calls;
    };
    const row rows[] = {
        {"unmasked", 0xB8, 0xFE, 10},
        {"IRQ8 masked", 0xB8, 0xFF, 0},
        {"IRQ2 masked", 0xBC, 0xFE, 0},
        {"the power-on masks", INTC_POWER_ON_MASK, INTC2_POWER_ON_MASK, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rtc_reset();
        h = tick_handler{};
        start(r.mask1, r.mask2);
        periods(10);
        EXPECT_EQ(h.calls, r.calls);
        // The periodic flag rises all the same; a masked period is lost, not held.
        if (r.calls == 0) {
            EXPECT_EQ(cmos(CMOS_REG_C), CMOS_C_PERIODIC);
            intc_port_out(0x21, 0xB8);
            intc_port_out(0xA1, 0xFE);
            pc_pump();
            EXPECT_EQ(h.calls, 0);
            periods(3);
            EXPECT_EQ(h.calls, 3);
        } else {
            EXPECT_EQ(h.last_c, CMOS_C_PERIODIC | CMOS_C_IRQ);
        }
    }
}

TEST_F(rtc_test, an_interrupt_not_acknowledged_raises_no_second_one)
{
    struct row {
        const char* name;
        bool read_c, eoi;
        uint8_t in_service1, in_service2;  // after the periods
    };
    const row rows[] = {
        {"register C not read", false, true, 0x00, 0x00},
        {"no end of interrupt", true, false, 0x04, 0x01},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rtc_reset();
        intc_reset();
        h = tick_handler{};
        h.read_c = r.read_c;
        h.eoi = r.eoi;
        start(0xB8, 0xFE);
        periods(8);
        EXPECT_EQ(h.calls, 1);
        EXPECT_EQ(intc_port_in(0x20), r.in_service1);
        EXPECT_EQ(intc_port_in(0xA0), r.in_service2);
        // Acknowledged late: the next period interrupts again.
        cmos(CMOS_REG_C);
        intc_port_out(0xA0, 0x20);
        intc_port_out(0x20, 0x20);
        h.read_c = h.eoi = true;
        periods(2);
        EXPECT_EQ(h.calls, 3);
    }
}

TEST_F(rtc_test, the_bios_handler_reads_c_and_ends_the_interrupt_at_both)
{
    const rtc_irq_vector bios = rtc_get_irq8();
    EXPECT_EQ(bios.fn, rtc_bios_irq8);
    EXPECT_EQ(intc_get_vector(0x70).fn, rtc_bios_irq8);
    cmos(CMOS_REG_A, 0x28);
    cmos(CMOS_REG_B, 0x42);
    intc_port_out(0xA1, 0xFE);
    pc_pump();
    periods(5);
    EXPECT_EQ(intc_port_in(0x20) | intc_port_in(0xA0), 0x00);
    EXPECT_EQ(cmos(CMOS_REG_C), 0x00);
    // A handler of a program installed over it, and the reset puts it back.
    rtc_set_irq8({on_tick, &h});
    EXPECT_EQ(intc_get_vector(0x70).fn, on_tick);
    periods(2);
    EXPECT_EQ(h.calls, 2);
    rtc_reset();
    EXPECT_EQ(intc_get_vector(0x70).fn, rtc_bios_irq8);
}

TEST_F(rtc_test, without_the_enable_bit_only_the_flag_rises)
{
    start(0xB8, 0xFE);
    cmos(CMOS_REG_B, 0x02);
    periods(4);
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(cmos(CMOS_REG_C), CMOS_C_PERIODIC);
    EXPECT_EQ(cmos(CMOS_REG_C), 0x00);  // reading C cleared it
    EXPECT_EQ(intc_port_in(0x20) | intc_port_in(0xA0), 0x00);
}

}  // namespace
