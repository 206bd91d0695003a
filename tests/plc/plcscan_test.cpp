// Tests of the scan engine: stack, arithmetic, stages, pulses, timers and
// the I/O exchange with the card's image.
#include <gtest/gtest.h>

#include "plc_fixture.h"
#include "proto/plcrun_area.h"

namespace {

using plcscan_test = plc_fixture;

// "IF 1 THEN W<n> = <words>" as the compiler lays it out.
std::vector<qplc_word> assign_w(int n, std::vector<qplc_word> value)
{
    std::vector<qplc_word> p = {k(1), op(QPLC_THEN), w_dest(n)};
    p.insert(p.end(), value.begin(), value.end());
    p.push_back(op(QPLC_ASSIGN));
    return p;
}

TEST_F(plcscan_test, arithmetic_into_w_registers)
{
    struct row {
        const char* name;
        std::vector<qplc_word> value;
        int32_t w;
        uint32_t flags;
    };
    const row rows[] = {
        {"7 / 0", {k(7), k(0), op(QPLC_DIV)}, 0x7FFFFFFF, PLC_FLAG_DIVIDE},
        {"min / -1", {k(0x40000000), k(2), op(QPLC_MUL), op(QPLC_NEG), k(1), op(QPLC_NEG), op(QPLC_DIV)},
         INT32_MIN, 0},
        {"-7 / 2 truncates", {k(7), op(QPLC_NEG), k(2), op(QPLC_DIV)}, -3, 0},
        {"sum wraps", {k(0x7FFFFFFF), k(1), op(QPLC_ADD)}, INT32_MIN, 0},
        {"difference", {k(3), k(5), op(QPLC_SUB)}, -2, 0},
        {"and or xor", {k(12), k(10), op(QPLC_AND), k(1), op(QPLC_OR), k(3), op(QPLC_XOR)}, 10, 0},
        {"not", {k(0), op(QPLC_NOT), k(5), op(QPLC_NOT), op(QPLC_ADD)}, 1, 0},
        {"signed less", {k(1), op(QPLC_NEG), k(1), op(QPLC_LT)}, 1, 0},
        {"compares", {k(2), k(2), op(QPLC_EQ), k(2), k(3), op(QPLC_GE), op(QPLC_ADD), k(3), k(2), op(QPLC_GT),
                      op(QPLC_ADD), k(2), k(2), op(QPLC_LE), op(QPLC_ADD), k(2), k(2), op(QPLC_NE), op(QPLC_ADD)},
         3, 0},
        {"undefined opcode", {qplc_instruction(0x35, 0), k(4)}, 4, PLC_FLAG_OPCODE},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        plcscan_reset();
        plcscan_set_card(card_);
        plcscan_set_area(area_);
        plc_clear_tables();
        load(assign_w(1, r.value));
        plc_scan();
        EXPECT_EQ(plc_w(0), r.w);
        EXPECT_EQ(plc_regs.flags, r.flags);
        EXPECT_EQ(plc_regs.depth, 0);
    }
}

TEST_F(plcscan_test, bcd_and_bin)
{
    struct row {
        int32_t in;
        qplc_opcode o;
        int32_t out;
    };
    const row rows[] = {
        {12345678, QPLC_BCD, 0x12345678},
        {0x12345678, QPLC_BIN, 12345678},
        {0x0000000F, QPLC_BIN, 15},
        {123456789, QPLC_BCD, 0x23456789},  // the lowest eight digits
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        plc_regs.rung = 1;
        load({op(r.o), ins(QPLC_W, 2)});
        plc_w_set(1, r.in);
        plc_scan();
        EXPECT_EQ(plc_w(1), r.out);
    }
}

TEST_F(plcscan_test, the_stack_limits)
{
    // Sixty-five pushes: the last is lost with flag 1.
    std::vector<qplc_word> p(65, k(9));
    load(p);
    plc_scan();
    EXPECT_EQ(plc_regs.depth, 64);
    EXPECT_EQ(plc_regs.flags, PLC_FLAG_STACK);

    // A THEN on an empty stack: flag 1, the rung false.
    plcscan_reset();
    plcscan_set_card(card_);
    plcscan_set_area(area_);
    plc_regs.rung = 1;
    load({op(QPLC_THEN)});
    plc_scan();
    EXPECT_EQ(plc_regs.rung, 0);
    EXPECT_EQ(plc_regs.flags, PLC_FLAG_STACK);
    EXPECT_EQ(plc_regs.depth, 0);
}

TEST_F(plcscan_test, a_timer_over_64_scans_and_its_reset)
{
    // IF INP1 THEN (TMR1); TMRP1 = 25 set once; IF T1 THEN (OUT2)
    load({k(1), op(QPLC_THEN), ins(QPLC_TMRP, 1), k(25), op(QPLC_ASSIGN),
          inp(1), op(QPLC_THEN), dest(QPLC_TMR, 1),
          ins(QPLC_T, 1), op(QPLC_THEN), out_coil(2)});
    set_image_bit(0, 0, true);
    scans(63);
    EXPECT_EQ(plc_timer_elapsed(0), 24u);
    EXPECT_EQ(image(10) & 2, 0);
    plc_scan();
    EXPECT_EQ(plc_timer_count(0), 64u);
    EXPECT_EQ(plc_timer_elapsed(0), 25u);
    EXPECT_EQ(image(10) & 2, 2);  // T1 true in that scan
    set_image_bit(0, 0, false);
    plc_scan();
    EXPECT_EQ(plc_timer_count(0), 0u);
    EXPECT_EQ(plc_timer_elapsed(0), 0u);
    EXPECT_EQ(plc_timer_preset(0), 25u);
}

TEST_F(plcscan_test, a_pulse_reads_1_in_the_first_true_scan_only)
{
    // IF INP1 THEN (PD1); IF PD1 THEN W1 = W1 + 1
    load({inp(1), op(QPLC_THEN), dest(QPLC_PD, 1),
          ins(QPLC_PD, 1), op(QPLC_THEN), w_dest(1), w_reg(1), k(1), op(QPLC_ADD), op(QPLC_ASSIGN)});
    std::vector<int> pd;
    for (int scan = 1; scan <= 12; ++scan) {
        set_image_bit(0, 0, scan >= 3 && scan <= 10);
        plc_scan();
        pd.push_back(plc_pd_state(0));
    }
    EXPECT_EQ(pd, (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(plc_w(0), 1);
}

TEST_F(plcscan_test, a_rung_true_from_the_first_scan_gives_no_pulse)
{
    load({k(1), op(QPLC_THEN), dest(QPLC_PD, 1)});
    scans(3);
    EXPECT_EQ(plc_pd_state(0), 0);
}

TEST_F(plcscan_test, jmp_from_stage_2_to_5_runs_the_rest_of_stage_2)
{
    // STG2: IF 1 THEN JMP STG5; IF 1 THEN (OUT1).  STG5: IF 1 THEN (OUT2)
    load({ins(QPLC_STAGE, 2), k(1), op(QPLC_THEN), op(QPLC_JMP), ins(QPLC_STG, 5),
          k(1), op(QPLC_THEN), out_coil(1),
          ins(QPLC_STAGE, 5), k(1), op(QPLC_THEN), out_coil(2)});
    // Only STG1 is active after the clearing: make it stage 2.
    plc_w_set(0, 0);
    area_[PLCRUN_AREA_STAGES + 2] = 1;
    plc_scan();
    EXPECT_EQ(plc_stage_state(1), 0);
    EXPECT_EQ(plc_stage_state(4), 1);
    EXPECT_EQ(image(10) & 3, 3);  // OUT1 from the rest of stage 2, OUT2 in stage 5
}

TEST_F(plcscan_test, an_inactive_stage_resets_its_coils)
{
    // STG3: IF 1 THEN (OUT3), IF 1 THEN (TMR2), IF 1 THEN (PD1), IF 1 THEN W1 = 5
    load({ins(QPLC_STAGE, 3), k(1), op(QPLC_THEN), out_coil(3), k(1), op(QPLC_THEN), dest(QPLC_TMR, 2),
          k(1), op(QPLC_THEN), w_dest(1), k(5), op(QPLC_ASSIGN)});
    area_[PLCRUN_AREA_STAGES + 4] = 1;
    scans(10);
    EXPECT_EQ(image(10) & 4, 4);
    EXPECT_EQ(plc_timer_count(1), 10u);
    EXPECT_EQ(plc_w(0), 5);
    area_[PLCRUN_AREA_STAGES + 4] = 0;
    plc_w_set(0, 0);
    plc_scan();
    EXPECT_EQ(image(10) & 4, 0);
    EXPECT_EQ(plc_timer_count(1), 0u);
    EXPECT_EQ(plc_timer_elapsed(1), 0u);
    EXPECT_EQ(plc_w(0), 0);  // nothing else of the section runs
}

TEST_F(plcscan_test, out100_by_coil_has_no_lasting_effect_but_a_bit_service_write_does)
{
    load({k(1), op(QPLC_THEN), out_coil(100)});
    plc_scan();
    EXPECT_EQ(plc_bit_get(1, 99), 0);
    plc_bit_set_next(1, 99, 1);
    plc_scan();
    EXPECT_EQ(plc_bit_get(1, 99), 1);
    // The program's own write of an input above 80 is set back at the scan's end.
    plc_bit_set_next(0, 200, 0);
    plc_scan();
    EXPECT_EQ(plc_bit_get(0, 200), 0);
}

TEST_F(plcscan_test, the_io_exchange_writes_exactly_its_bytes)
{
    load({});
    for (int b = 0; b < 30; ++b)
        card_[DP_PLC_IMAGE + b] = 0x5A;
    plc_scan();  // unpacks the image, packs it back unchanged
    for (int b = 0; b < 30; ++b)
        card_[DP_PLC_IMAGE + b] = 0xFF;
    for (int e = 0; e < 256; ++e) {
        plc_bit_set_next(0, e, 0);
        plc_bit_set_next(1, e, 0);
        plc_bit_set_next(2, e, 0);
    }
    plc_io_pack();
    const std::vector<int> written = {10, 11, 13, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    for (int b = 0; b < 30; ++b) {
        bool w = std::find(written.begin(), written.end(), b) != written.end();
        EXPECT_EQ(image(b), w ? 0 : 0xFF) << "byte " << b;
    }
    // The working copy follows the area: its first two bytes are in the 7556 copied.
    EXPECT_EQ(area_[PLCRUN_AREA_WORK_COPY + 10], 0);
}

TEST_F(plcscan_test, inputs_and_the_first_scan)
{
    load({});
    set_image_bit(0, 0, true);
    set_image_bit(9, 7, true);
    plc_scan();
    EXPECT_EQ(plc_bit_get(0, 0), 1);
    EXPECT_EQ(plc_bit_get(0, 1), 0);
    EXPECT_EQ(plc_bit_get(0, 79), 1);
    // Inputs 81-256 start at 1, outputs at 0.
    EXPECT_EQ(plc_bit_get(0, 80), 1);
    EXPECT_EQ(plc_bit_get(0, 255), 1);
    EXPECT_EQ(plc_bit_get(1, 200), 0);
}

TEST_F(plcscan_test, sample_program_out1_follows_inp1_and_wtb_copies_lp0)
{
    load(pc_plc_sample());
    plc_lp_word_set(0, 165);
    set_image_bit(0, 0, true);
    scans(2);
    EXPECT_EQ(image(10) & 1, 1);
    EXPECT_EQ(image(11), 0xA5);
    set_image_bit(0, 0, false);
    scans(2);
    EXPECT_EQ(image(10) & 1, 0);
}

TEST_F(plcscan_test, set_rst_wtb_and_the_loads)
{
    card_[DP_LDT_SOURCE] = 0x42;
    card_[DP_MOTION_STATE] = 0x0B;
    plc_regs.activation[0] = -2;
    plc_lp_word_set(9, 0xFFFF);
    load({k(1), op(QPLC_THEN), op(QPLC_SET), ins(QPLC_MEM, 5), op(QPLC_SET), ins(QPLC_STG, 9),
          op(QPLC_RST), ins(QPLC_STG, 1), op(QPLC_LDT), ins(QPLC_W, 2), op(QPLC_LSR), ins(QPLC_W, 3),
          op(QPLC_LTS), ins(QPLC_W, 4), op(QPLC_LP9), ins(QPLC_W, 5), op(QPLC_MSG), ins(QPLC_W, 4),
          k(0), op(QPLC_THEN), op(QPLC_SET), ins(QPLC_MEM, 6)});
    plc_scan();
    EXPECT_EQ(plc_bit_get(2, 4), 1);
    EXPECT_EQ(plc_bit_get(2, 5), 0);
    EXPECT_EQ(plc_stage_state(8), 1);
    EXPECT_EQ(plc_stage_state(0), 0);
    EXPECT_EQ(plc_w(1), 0x42);
    EXPECT_EQ(plc_w(2), 0x0B);
    EXPECT_EQ(plc_w(3), -2);
    EXPECT_EQ(plc_w(4), 0xFFFF);
    EXPECT_EQ(plc_msg_value(), -2);
    // An LDT byte of FFh keeps the last value.
    card_[DP_LDT_SOURCE] = 0xFF;
    plc_scan();
    EXPECT_EQ(plc_regs.ldt, 0x42);
}

TEST_F(plcscan_test, the_counter_never_leaves_the_store)
{
    // A checksum-valid file whose last loaded word is a next-word opcode.
    std::vector<qplc_word> p(4093, qplc_instruction(QPLC_NOP17, 0));
    p[4092] = op(QPLC_WTB);
    load(p);
    // The end word and checksum follow; put a non-zero word in the last slot too.
    plc_program[4093] = op(QPLC_NOP17);
    plc_program[4094] = op(QPLC_WTB);
    plc_program[4095] = op(QPLC_BCD);
    plc_regs.rung = 1;
    plc_scan();
    EXPECT_EQ(plc_regs.pc, QPLC_STORE_WORDS);
}

}  // namespace
