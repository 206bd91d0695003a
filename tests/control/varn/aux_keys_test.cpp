// The auxiliary keys on the co-simulated card: the table built from the
// parameters by the console's panel code, the poll (one panel key change
// a poll, direct entries, the PLC-bit inputs while restricted, an exclusive
// handler keeping others out), part zero of one axis (absolute,
// incremental, rotated, refused while the card moves) and X, Y and Z set.
#include <cmath>
#include <numbers>
#include <vector>

#include "control/motion/varnmodl.h"
#include "control/motion/varnxfrm.h"
#include "control/run/e2e_fixture.h"
#include "control/varn/varn.h"
#include "control/varn/varnauxf.h"
#include "mpx5/card.h"
#include "shared/config/varncons.h"
#include "shared/msg/tmsg.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/keys/keyqueue.h"

namespace {

std::vector<int> g_calls;  // 100 x entry + state of each recorded handler call

void record_on(int entry) { g_calls.push_back(100 * entry + 1); }
void record_off(int entry) { g_calls.push_back(100 * entry); }

class AuxKeysTest : public e2e_test {
protected:
    void SetUp() override
    {
        e2e_test::SetUp();
        varnauxf_reset();
        aux_keys_restricted = 0;
        g_calls.clear();
        key_queue_clear();
        for (int n = 124; n <= 127; ++n)
            machine_info->p[n] = 0;
        for (int n = 188; n <= 199; ++n)
            machine_info->p[n] = 0;
        panel(1);
    }
    void TearDown() override
    {
        aux_keys_restricted = 0;
        varnauxf_reset();
        e2e_test::TearDown();
    }
    // The console row of a panel code.
    static void panel(int code)
    {
        for (int i = 0; console_table[i].name; ++i)
            if (console_table[i].panel_code == code) {
                cfg_general.console = static_cast<uint8_t>(i);
                return;
            }
        FAIL() << "no console with panel code " << code;
    }
    // The handlers of an entry recorded in place of the function's own.
    static void record(int entry)
    {
        aux_key_table[entry].on = record_on;
        aux_key_table[entry].off = record_off;
    }
    static void input(int bit, bool on)
    {
        mpx5_set_plc_input(bit, on);
        run_ms(5);
    }
    static std::vector<int> queued()
    {
        std::vector<int> v;
        for (int i = 0; i < key_queue_count(); ++i)
            v.push_back(key_queue_slot(i));
        return v;
    }
    static double origin(int axis) { return cur.context_block->origin(cur.context_block->wcs(), axis); }
};

TEST_F(AuxKeysTest, TheTableByPanelCode)
{
    const int counts[] = {10, 4, 0, 0, 5, 12, 12};
    for (int code = 1; code <= 7; ++code) {
        SCOPED_TRACE(code);
        panel(code);
        for (int i = 0; i < 12; ++i)
            machine_info->p[188 + i] = i + 1;  // key i carries function i + 1
        aux_keys_init();
        EXPECT_EQ(aux_key_count, counts[code - 1]);
        for (int i = 0; i < aux_key_count; ++i) {
            EXPECT_EQ(aux_key_table[i].on, aux_function_table[i + 1].on) << i;
            EXPECT_EQ(aux_function_key_code[i + 1], 561 + i) << i;
        }
        for (int f = aux_key_count + 1; f <= 12; ++f)
            EXPECT_EQ(aux_function_key_code[f], 0) << f;
        EXPECT_EQ(aux_keys_ready, 1);
    }
}

TEST_F(AuxKeysTest, MacroEntryKeyAndPlcBitInputOfOnePanel)
{
    panel(2);
    machine_info->p[188] = 1111;
    machine_info->p[189] = 4;
    machine_info->p[190] = 44;  // remainders of 44 or more: no function
    machine_info->p[191] = 99;
    machine_info->p[124] = 5216;
    machine_info->p[125] = 24000 + 15;  // bit 240 is no input
    aux_keys_init();
    ASSERT_EQ(aux_key_count, 4);
    EXPECT_EQ(aux_key_table[0].on, aux_function_table[11].on);
    EXPECT_EQ(aux_macro_number[0], 11);
    EXPECT_EQ(aux_key_edit_codes[0], 562);
    EXPECT_EQ(aux_key_edit_codes[1], 0);
    EXPECT_EQ(aux_key_table[2].on, aux_function_table[0].on);
    EXPECT_EQ(aux_key_table[3].on, aux_function_table[0].on);
    EXPECT_EQ(aux_plc_bits[0], 52);
    EXPECT_EQ(aux_key_table[4].on, aux_function_table[16].on);
    EXPECT_EQ(aux_function_key_code[16], 565);
    EXPECT_EQ(aux_plc_bits[1], 0);
    EXPECT_EQ(aux_function_of(44), 0);
    EXPECT_EQ(aux_function_of(99), 0);
    EXPECT_EQ(aux_function_of(-5), 0);

    // Rebuilt without function 4, its key no longer ends field edits.
    machine_info->p[189] = 1;
    aux_keys_init();
    EXPECT_EQ(aux_function_key_code[4], 0);
    EXPECT_EQ(aux_key_edit_codes[0], 0);
    aux_keys_restricted = 1;
    EXPECT_EQ(aux_key_allowed(1), 0);
}

TEST_F(AuxKeysTest, PollHandlesOnePanelKeyChangeAtATime)
{
    aux_keys_init();
    input(49, true);
    input(50, true);
    aux_keys_poll();
    EXPECT_EQ(queued(), (std::vector<int>{561}));
    aux_keys_poll();
    EXPECT_EQ(queued(), (std::vector<int>{562, 561}));
    aux_keys_poll();
    EXPECT_EQ(key_queue_count(), 2);
    // A release queues nothing.
    input(49, false);
    aux_keys_poll();
    EXPECT_EQ(key_queue_count(), 2);
    // Before the table is built the poll reads nothing.
    varnauxf_reset();
    key_queue_clear();
    input(51, true);
    aux_keys_poll();
    EXPECT_EQ(key_queue_count(), 0);
}

TEST_F(AuxKeysTest, DirectEntriesGetEveryChangeAndQueueNothing)
{
    machine_info->p[188] = 21;
    aux_keys_init();
    record(0);
    input(49, true);
    aux_keys_poll();
    input(49, false);
    aux_keys_poll();
    EXPECT_EQ(g_calls, (std::vector<int>{1, 0}));
    EXPECT_EQ(key_queue_count(), 0);
}

TEST_F(AuxKeysTest, RestrictedKeysOnlyTheEntryKeysQueueAndPlcBitsStillAct)
{
    machine_info->p[188] = 1;     // key 1: part zero of X
    machine_info->p[189] = 5;     // key 2: the incremental entry key
    machine_info->p[124] = 5216;  // PLC bit 52
    aux_keys_init();
    record(aux_key_count);
    aux_keys_restricted = 1;
    input(49, true);
    aux_keys_poll();
    EXPECT_EQ(key_queue_count(), 0);
    input(50, true);
    aux_keys_poll();
    EXPECT_EQ(queued(), (std::vector<int>{562}));
    input(52, true);
    aux_keys_poll();
    EXPECT_EQ(g_calls, (std::vector<int>{1001}));
    // Key 1's press was taken while restricted: it does not act afterwards.
    aux_keys_restricted = 0;
    key_queue_clear();
    aux_keys_poll();
    EXPECT_EQ(key_queue_count(), 0);
}

TEST_F(AuxKeysTest, AnExclusiveHandlerKeepsOtherExclusiveKeysOut)
{
    machine_info->p[188] = 12;  // exclusive
    machine_info->p[189] = 13;  // exclusive
    machine_info->p[190] = 14;  // shared
    aux_keys_init();
    record(1);
    record(2);
    aux_key_table[0].on = [](int) {
        aux_key_call(1, 1);
        aux_key_call(2, 1);
        aux_key_hotkey(562);
    };
    aux_key_call(0, 1);
    EXPECT_EQ(g_calls, (std::vector<int>{201}));
    EXPECT_EQ(aux_key_busy, 0);
    aux_key_call(1, 1);
    EXPECT_EQ(g_calls, (std::vector<int>{201, 101}));
}

TEST_F(AuxKeysTest, HotKeyUsesTheKeysStateAndTriggerOnlyPlainPanelKeys)
{
    machine_info->p[188] = 12;
    machine_info->p[189] = 21;  // direct
    machine_info->p[124] = 5212;
    aux_keys_init();
    for (int e : {0, 1, aux_key_count})
        record(e);
    aux_key_hotkey(561);  // key 1 is up
    aux_key_hotkey(560);
    aux_key_hotkey(577);
    EXPECT_EQ(g_calls, (std::vector<int>{0}));
    g_calls.clear();
    aux_key_trigger(1);             // direct
    aux_key_trigger(aux_key_count);  // a PLC-bit input
    EXPECT_TRUE(g_calls.empty());
    aux_key_table[0].off = aux_handler_empty;
    aux_key_trigger(0);
    EXPECT_EQ(g_calls, (std::vector<int>{1}));
}

class AuxPartZeroTest : public AuxKeysTest {
protected:
    void SetUp() override
    {
        AuxKeysTest::SetUp();
        machine_info->p[188] = 2;  // key 1: part zero of Y
        machine_info->p[189] = 4;  // key 2: absolute
        machine_info->p[190] = 5;  // key 3: incremental
        machine_info->p[191] = 16;
        aux_keys_init();
        ASSERT_EQ(run("G90 G0 X1.5 Y-3.0 Z-1\n", 0), CS_FILE_END);
    }
    // "text" typed into the entry box, ended by the key code.
    static void type(const char* text, int end)
    {
        // key_push puts each code first: pushed in reverse.
        key_queue_clear();
        key_push(static_cast<key_code>(end));
        for (size_t i = std::strlen(text); i-- > 0;)
            key_push(static_cast<key_code>(text[i]));
    }
    void here(double out[5]) { machine_position_now(out); }
};

TEST_F(AuxPartZeroTest, AbsoluteAndIncrementalEntries)
{
    double m[5];
    here(m);
    ASSERT_NEAR(m[1], -3.0 + 0.25, 1e-6);  // G54's Y shift
    box_recorder boxes;
    type("2.5", 562);
    part_zero_axis(1);
    EXPECT_NEAR(origin(1), m[1] - 2.5, 1e-9);
    EXPECT_EQ(key_queue_count(), 0);
    ASSERT_FALSE(boxes.events.empty());
    EXPECT_EQ(boxes.events.back().text, tmsg("@MSG_PART_ZERO_ACCEPT"));
    EXPECT_EQ(boxes.events.back().value, 1000);
    // The reading 2.5 grows by 1.
    type("1", 563);
    part_zero_axis(1);
    EXPECT_NEAR(origin(1), m[1] - 3.5, 1e-9);
    // Enter does not end the entry; Esc leaves the origin.
    type("7", 13);
    key_push(27);
    part_zero_axis(1);
    EXPECT_NEAR(origin(1), m[1] - 3.5, 1e-9);
    EXPECT_NEAR(origin_table[0][1], m[1] - 3.5, 1e-9);  // the globals follow
}

TEST_F(AuxPartZeroTest, RotatedSystemAndABusyCard)
{
    rotation_table[0] = std::numbers::pi / 6;
    modal_update_rotation();
    ASSERT_EQ(cur.context_block->i32(CB_ROT_ACTIVE), 1);
    double m[5];
    here(m);
    double before[5], after[5];
    machine_to_part(m, before, 5, *cur.context_block);
    type("2.5", 562);
    part_zero_axis(0);
    machine_to_part(m, after, 5, *cur.context_block);
    EXPECT_NEAR(after[0], 2.5, 1e-9);
    EXPECT_NEAR(after[1], before[1], 1e-9);
    box_recorder boxes;
    xyz_position_set();
    ASSERT_FALSE(boxes.events.empty());
    EXPECT_EQ(boxes.events.back().text, "XYZ Position Set");
    machine_to_part(m, after, 5, *cur.context_block);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(after[a], 0.0, 1e-9) << a;
    rotation_table[0] = 0;
    modal_update_rotation();

    // While the card's status byte is not 0 nothing is asked or set.
    dp_set_status(1);
    type("9", 562);
    const double y = origin(1);
    part_zero_axis(1);
    xyz_position_set();
    EXPECT_EQ(origin(1), y);
    EXPECT_EQ(key_queue_count(), 2);
    dp_set_status(0);
}

}  // namespace
