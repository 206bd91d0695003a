// Tests of the executor's service on the multiplex interrupt, its clock
// tick on the simulated clock and the logic analyser.
#include <gtest/gtest.h>

#include "pc/bios/clock.h"
#include "pc/intc/intc.h"
#include "pc/pump.h"
#include "pc/rtc/rtc.h"
#include "plc_fixture.h"
#include "proto/plcrun_area.h"

namespace {

// Exercises the executor as other programs and the hardware reach it: by register calls on the
// multiplex interrupt and by ticks of the real-time clock. call issues a service request and
// returns the registers; hook_clock puts rtc_tick on IRQ8; run_us moves simulated time and lets
// the pump deliver what is due. Scans then happen in those ticks, or directly when a test calls
// plc_scan. Clock, pump, interrupt controllers and clock chip are global, so the fixture resets
// them on both sides of a test.
class plcrun_test : public plc_fixture {
protected:
    void SetUp() override
    {
        // Must run first, because the base set-up resets the multiplex chain and would remove a
        // service installed before it.
        plc_fixture::SetUp();
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        pc_pump_reset();
        intc_reset();
        rtc_reset();
        mux_install(PLCRUN_MUX_AH, plcrun_service, nullptr);
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse; the service needs no removal here, since the base TearDown
        // resets the multiplex chain.
        rtc_reset();
        intc_reset();
        pc_pump_reset();
        pc_clock_reset();
        plc_fixture::TearDown();
    }
    mux_regs call(uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
    {
        // AH is fixed at F0 and al selects the function, so call(0x0A) sends AX = F00A.
        mux_regs r{static_cast<uint16_t>(0xF000 | al), bx, cx, dx};
        mux_call(r);
        return r;
    }
    // The clock's set-up of the installation (steps 5 to 7).
    void hook_clock()
    {
        // The old handler is saved before it is replaced, because the tick goes on to it; saved
        // afterwards, it would be rtc_tick itself.
        plcrun.previous_irq8 = rtc_get_irq8();
        rtc_set_irq8(rtc_irq_vector{rtc_tick, nullptr});
        // Rate 8 in the low four bits of register A gives 256 interrupts a second, one per 3906.25
        // microseconds. The upper four bits are kept as they were.
        cmos_write(CMOS_REG_A, static_cast<uint8_t>((cmos_read(CMOS_REG_A) & 0xF0) | 8));
        rtc_irq_enable();
    }
    // Simulated time in steps of one period, polling after each.
    void run_us(uint64_t us, uint64_t step_us = 3906)
    {
        // Time moves in whole steps, so the total is rounded up: 100000 at the default step makes
        // 26 steps. The pump runs after each step, because a longer jump would merge several ticks
        // into one.
        for (uint64_t t = 0; t < us; t += step_us) {
            pc_clock_advance_us(step_us);
            pc_pump();
        }
    }
};

TEST_F(plcrun_test, service_rows)
{
    load({});
    plc_scan();  // inputs and outputs from a first exchange
    plc_msg_value_set(0x12345678);
    // Of the indices 16 to 23, those divisible by 3 are 18 and 21. Within byte 2 these are bits 2
    // and 5, and 0x04 + 0x20 is the 0x24 expected below.
    for (int e = 16; e < 24; ++e)
        area_[PLCRUN_AREA_OUT_BITS + e] = (e % 3 == 0) ? 1 : 0;  // outputs 17 to 24
    struct row {
        const char* name;
        mux_regs in;
        mux_regs out;
    };
    // The rows run in order and share state: reading the message clears it for the next row, and
    // the status changes from FD to FA after activation. Out-of-range requests differ by function:
    // eight outputs returns 0 in DX, while get bit leaves DX at the caller's 9.
    const row rows[] = {
        {"presence", {0xF000, 1, 2, 3}, {0xF0FF, PLCRUN_AREA_SEGMENT, 2, 3}},
        {"address", {0xF001, 1, 2, 3}, {PLCRUN_AREA_SEGMENT, PLCRUN_AREA_OFFSET, 2, 3}},
        {"status off", {0xF00B, 1, 2, 3}, {0xF0FD, 1, 2, 3}},
        {"eight outputs", {0xF009, 1, 2, 7}, {0xF009, 1, 2, 0x24}},  // outputs 19 and 22
        {"eight of byte 32", {0xF009, 1, 32, 7}, {0xF009, 1, 32, 0}},
        {"eight of area 3", {0xF009, 3, 0, 7}, {0xF009, 3, 0, 0}},
        {"get bit", {0xF008, 1, 18, 9}, {0xF008, 1, 18, 1}},
        {"get bit 256", {0xF008, 1, 256, 9}, {0xF008, 1, 256, 9}},
        {"get bit area 5", {0xF008, 5, 1, 9}, {0xF008, 5, 1, 9}},
        {"message", {0xF010, 0, 0, 0}, {0x5678, 0x1234, 0, 0}},
        {"message taken", {0xF010, 0, 0, 0}, {0, 0, 0, 0}},
        {"activate", {0xF00A, 0xFFFE, 2, 3}, {0xF0FA, 0xFFFE, 2, 3}},
        {"status on", {0xF00B, 0, 0, 0}, {0xF0FA, 0, 0, 0}},
        {"deactivate", {0xF00D, 0, 0, 0}, {0xF0FD, 0, 0, 0}},
        {"single scan", {0xF005, 4, 0, 0}, {0xF0FF, 4, 0, 0}},
        {"other function", {0xF0EE, 1, 2, 3}, {0xF0EE, 1, 2, 3}},
        {"other AH", {0xF100, 1, 2, 3}, {0xF100, 1, 2, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        mux_regs x = r.in;
        mux_call(x);
        EXPECT_EQ(x.ax, r.out.ax);
        EXPECT_EQ(x.bx, r.out.bx);
        EXPECT_EQ(x.cx, r.out.cx);
        EXPECT_EQ(x.dx, r.out.dx);
    }
    // BX is taken as a signed word, so FFFE is stored as -2. The single scan is still pending
    // because no clock is hooked in this test.
    EXPECT_EQ(plc_regs.activation[0], -2);
    EXPECT_TRUE(plcrun.single_scan);
}

TEST_F(plcrun_test, lp_words_and_bit_writes)
{
    call(0x06, 3, 0xBEEF);
    // The words are numbered 0 to 9, so 10 is the first index to be refused.
    call(0x06, 10, 7);  // ignored
    EXPECT_EQ(plc_lp_word(3), 0xBEEF);
    for (int k2 = 0; k2 < 10; ++k2) {
        if (k2 != 3) {
            EXPECT_EQ(plc_lp_word(k2), 0);
        }
    }
    // The whole area is copied, so a stray write at any place in it would be noticed, not just one
    // at the addressed bit.
    uint8_t before[PLCRUN_AREA_BYTES];
    std::copy(std::begin(area_), std::end(area_), before);
    call(0x07, 1, 256, 1);  // above 255: ignored
    call(0x07, 3, 1, 1);    // other area: ignored
    EXPECT_TRUE(std::equal(std::begin(area_), std::end(area_), before));
    // OUT100 from the next scan on.
    load({});
    plc_scan();
    // A write to an output is held until the next scan: the read just after it still gives 0. The
    // write to area 2 further down can be read back at once.
    call(0x07, 1, 99, 1);
    EXPECT_EQ(call(0x08, 1, 99).dx, 0);
    plc_scan();
    EXPECT_EQ(call(0x08, 1, 99).dx, 1);
    call(0x07, 2, 4, 1);
    EXPECT_EQ(call(0x08, 2, 4).dx, 1);
}

TEST_F(plcrun_test, a_single_scan_runs_once_at_the_next_tick_even_after_deactivate)
{
    // The program adds 1 to W1 whenever it is scanned, so W1 counts the scans.
    load({k(1), op(QPLC_THEN), w_dest(1), w_reg(1), k(1), op(QPLC_ADD), op(QPLC_ASSIGN)});
    hook_clock();
    run_us(100000);
    EXPECT_EQ(plc_w(0), 0);  // nothing scans before activation
    call(0x05);
    // Deactivating does not cancel the requested scan, and the 25 ticks that follow must not
    // repeat it.
    call(0x0D);
    run_us(100000);
    EXPECT_EQ(plc_w(0), 1);
}

TEST_F(plcrun_test, one_simulated_second_runs_256_scans)
{
    load({k(1), op(QPLC_THEN), dest(QPLC_TMR, 1)});
    hook_clock();
    call(0x0A);
    // The step of 500 microseconds is far below the tick period, so no two ticks fall between
    // polls. The timer, enabled throughout, counts hundredths of a second: 100 for one second.
    run_us(1000000, 500);
    EXPECT_EQ(plcrun.scans, 256);
    EXPECT_EQ(plc_timer_elapsed(0), 100u);
}

TEST_F(plcrun_test, a_late_tick_runs_one_scan)
{
    load({});
    hook_clock();
    call(0x0A);
    run_us(3906 * 2, 500);
    const int before = plcrun.scans;
    // Ten periods pass before a single poll. Missed ticks are not made up for, so the count grows
    // by one and not by ten.
    pc_clock_advance_us(3906 * 10);
    pc_pump();
    EXPECT_EQ(plcrun.scans, before + 1);
}

TEST_F(plcrun_test, the_clock_interrupt_is_enabled_at_the_clock_and_both_controllers)
{
    // BC has bit 2 set, which masks IRQ2, the line that carries the second controller. Clearing
    // that bit alone gives B8.
    intc_port_out(0x21, 0xBC);  // IRQ2 masked too
    cmos_write(CMOS_REG_B, 0x02);
    rtc_irq_enable();
    // 0x40 enables the clock chip's periodic interrupt; the 0x02 set before must survive.
    EXPECT_EQ(cmos_read(CMOS_REG_B), 0x42);
    EXPECT_EQ(intc_port_in(0x21), 0xB8);  // only IRQ2 unmasked
    EXPECT_EQ(intc_port_in(0xA1), 0xFE);  // only IRQ8 unmasked
    // A second call must change nothing in either mask.
    rtc_irq_enable();
    EXPECT_EQ(intc_port_in(0x21), 0xB8);
    EXPECT_EQ(intc_port_in(0xA1), 0xFE);
}

void no_end_of_interrupt(void*) {}

TEST_F(plcrun_test, the_tick_ends_its_interrupt_through_the_previous_handler)
{
    // 100 ms activated: 25 ticks when each tick's interrupt is ended.
    struct row {
        const char* name;
        rtc_irq_vector previous;
        int scans;
    };
    const row rows[] = {
        {"the BIOS's handler", {rtc_bios_irq8, nullptr}, 25},
        {"none", {nullptr, nullptr}, 25},
        {"one that ends nothing", {no_end_of_interrupt, nullptr}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        pc_clock_reset();
        pc_clock_set_mode(PC_CLOCK_SIMULATED, false);
        rtc_reset();
        intc_reset();
        plcrun_reset();
        load({});
        rtc_set_irq8(r.previous);
        hook_clock();
        EXPECT_EQ(plcrun.previous_irq8.fn, r.previous.fn);
        call(0x0A);
        run_us(100000, 500);
        EXPECT_EQ(plcrun.scans, r.scans);
        // After the blocked run the second controller still shows IRQ8 (0x01) and the first one
        // IRQ2 (0x04) as in service.
        EXPECT_EQ(intc_port_in(0xA0), r.scans == 1 ? 0x01 : 0x00);
        EXPECT_EQ(intc_port_in(0x20), r.scans == 1 ? 0x04 : 0x00);
    }
}

TEST_F(plcrun_test, no_scans_while_irq8_or_the_cascade_is_masked)
{
    load({});
    hook_clock();
    call(0x0A);
    run_us(100000, 500);
    EXPECT_EQ(plcrun.scans, 25);
    for (uint16_t port : {uint16_t{0xA1}, uint16_t{0x21}}) {
        SCOPED_TRACE(port);
        // Bit 0 at A1 masks IRQ8 itself; bit 2 at 21 masks the cascade, which cuts off the second
        // controller as a whole.
        const uint8_t bit = port == 0xA1 ? 0x01 : 0x04;
        intc_port_out(port, static_cast<uint8_t>(intc_port_in(port) | bit));
        const int before = plcrun.scans;
        run_us(100000, 500);
        EXPECT_EQ(plcrun.scans, before);  // no tick runs to enable it again
        rtc_irq_enable();
        run_us(100000, 500);
        // Unmasking can fall anywhere within a period, so 25 or 26 ticks may fit.
        EXPECT_NEAR(plcrun.scans - before, 25, 1);  // 25.6 periods
    }
}

TEST_F(plcrun_test, the_bit_list_file)
{
    // Six of these entries are valid, I1 to T6, in either case. With the 34 M entries that makes
    // 40, of which the list takes the first 32.
    std::string words = "#BITS I1 o2 M3 P4 S5 T6 I0 I257 I Q7 I12x";
    for (int i = 0; i < 34; ++i)
        words += " M" + std::to_string(i + 10);
    root_.write("C/PLC/qplc.la", words + "\r\n");
    la_load_bits();
    EXPECT_EQ(dpr_get16(area_, PLCRUN_AREA_WATCH_COUNT), 32);
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH], 0);
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 1], 'I');
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 2], 1);
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 3], 'O');
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 2 * 6 + 1], 'M');  // I0, I257, I, Q7 and I12x ignored
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 2 * 6], 9);
    // An entry is two bytes, the zero-based number and then the letter. Slot 31 holds the 26th M
    // entry, M35, and so the number 34.
    EXPECT_EQ(area_[PLCRUN_AREA_WATCH + 2 * 31], 9 + 25);
}

TEST_F(plcrun_test, the_analyser_stores_changes_only_and_wraps)
{
    root_.write("C/PLC/qplc.la", "I1\r\n");
    la_load_bits();
    load({});
    // A ring entry is 8 bytes: the number of the scan, then the watched bits.
    auto ring = [&](int i) { return std::make_pair(dpr_get32(area_, PLCRUN_AREA_LA_RING + 8 * i),
                                                   dpr_get32(area_, PLCRUN_AREA_LA_RING + 8 * i + 4)); };
    plc_scan();  // input 1 off: the first all-zero sample is not stored
    EXPECT_EQ(dpr_get16(area_, PLCRUN_AREA_LA_INDEX), 0);
    set_image_bit(0, 0, true);
    // Input 1 turns on in scan 2 and stays on, so three scans store one entry. The index moves
    // before the store, which puts the first entry in slot 1.
    scans(3);
    EXPECT_EQ(dpr_get16(area_, PLCRUN_AREA_LA_INDEX), 1);
    EXPECT_EQ(ring(1), std::make_pair(2u, 1u));
    for (int i = 0; i < 64; ++i) {
        set_image_bit(0, 0, i % 2 == 1);
        plc_scan();
    }
    // The ring has 64 slots, so change 65 lands in slot 1 again and overwrites the first entry.
    // Its scan number is 68, from 4 scans before the loop and 64 in it.
    EXPECT_EQ(dpr_get16(area_, PLCRUN_AREA_LA_INDEX), 1);  // 65 changes: wrapped once
    EXPECT_EQ(ring(1).first, 4u + 64u);
}

}  // namespace
