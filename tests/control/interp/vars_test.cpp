// System variables: reads of each range, the write rules, stop-point
// requests; the program registry.
#include <cmath>

#include "control/run/cardstat.h"
#include "control/motion/varnxfrm.h"
#include "control/interp/interp_fixture.h"
#include "support/temp_root.h"

namespace {

// Thin wrappers over the three entry points for numbered variables, so that a test line can
// compare a value or a status directly. The local status starts at -1, a value no test expects, so
// a call that leaves it unwritten fails the comparison instead of passing as 0.
class sys_vars : public interp_test {
protected:
    double get(int n, int* st) { return sys_var_get(n, st); }
    int set(int n, double v)
    {
        int st = -1;
        sys_var_set(n, v, &st);
        return st;
    }
    int check(int n, double v)
    {
        int st = -1;
        sys_var_check(n, v, &st);
        return st;
    }
};

// Each source is filled with a value of its own before any read, so a number that is mapped to the
// wrong field or the wrong index shows as a wrong value.
TEST_F(sys_vars, reads_by_range)
{
    modal_state& m = *cur.modal;
    card_param_block& b = *cur.card_block;
    // The depth picks the row of macro_args that #1 to #33 read: at depth 2, #1 is
    // macro_args[2][0] and #33 is macro_args[2][32].
    m.depth = 2;
    m.macro_args[2][0] = 1.5;
    m.macro_args[2][32] = 33.5;
    // The index is the number less the start of its range: #149 is level_vars[49], counted from
    // 100, and #159 is user_vars[9], counted from 150.
    m.level_vars[49] = 149;
    job_record->user_vars[9] = 2.5f;
    // The table holds radians and the variable gives degrees, so pi/6 reads as 30. #2400 gives the
    // same 30 because system 1 is the one in effect here.
    rotation_table[0] = 3.141592653589793 / 6;
    // Origins are numbered 2500 + 100 * axis slot + system: system 1 slot 0 is #2501, system 1
    // slot 4 is #2901, and system 7 slot 2 is #2707.
    b.set_origin(1, 0, 11);
    b.set_origin(1, 4, 15);
    b.set_origin(7, 2, -7);
    job_file.part_count = 12;
    job_record->part_target = 40;
    m.motion_mode = 2;
    m.distance_mode = 91;
    m.units = 20;
    cfg_general.machine_units = 21;
    // The feed is kept in machine units and read in program units. With a millimetre machine and
    // an inch program, 254.0 reads through #4109 as 254 / 25.4 = 10.
    b.put_f64(CB_FEED, 254.0);
    b.put_f64(CB_SPINDLE, 1500.0);
    b.put_i32(CB_TOOL, 6);
    // Four bytes per axis slot, so + 8 is slot 2, the Z axis. This H number is what #4121 reports
    // and what #10000 uses as its index.
    b.put_i32(CB_H + 8, 8);
    m.d_number = 9;
    b.put_i32(CB_SEARCH, 2);
    dp_poke(DP_PLC_IMAGE + 0, 0x01);   // input 1
    // Eight bits to a byte, with outputs from byte 10 and memory bits from byte 20: number 80 is
    // bit 7 of the tenth byte, (80 - 1) / 8 = 9, hence bytes 19 and 29 with 0x80.
    dp_poke(DP_PLC_IMAGE + 19, 0x80);  // output 80
    dp_poke(DP_PLC_IMAGE + 29, 0x80);  // memory 80
    dp_poke(DP_PLC_IMAGE + 3, 0x5A);
    machine_info->p[1] = 7.25;
    machine_info->p[199] = -1;
    offset_lib->length_offset[1] = 0.5;
    offset_lib->length_offset[8] = 0.75;   // H8 in effect
    offset_lib->diameter_offset[9] = 0.25;  // D9 in effect
    (*mill_tools)[5] = mill_tool_entry{4, 3, 0, 7, 2000, 11, 12, 0, {}};  // H3 D4, coolant 0, direction 7
    (*mill_tools)[6].spindle_speed = 600;        // tool 6 in effect
    axis_table[0].max_rate = 200;
    axis_table[1].slow_jog_rate = 10;
    // #22001 reads the reciprocal of this word, so 4 gives 0.25.
    axis_pid_table[0].w[3] = 4;
    axis_drive_table[2].kp = 1.25;
    travel_limit_table[1][0] = 20;
    travel_limits_on[0] = true;
    job_file.ref_position[0] = 3.5;
    cfg_general.jog_option = 0;
    cfg_general.screen_blank_ms = 150000;
    sys_vars_reset();

    struct read_case {
        int n;
        double value;
    };
    const read_case cases[] = {
        {1, 1.5},        {33, 33.5},      {149, 149},     {159, 2.5},     {2401, 30},
        {2400, 30},      {2501, 11},      {2901, 15},     {2907, 0},      {2707, -7},
        {3901, 12},      {3902, 40},      {4001, 2},      {4003, 91},     {4006, 20},
        {4014, 54},      {4109, 10},      {4119, 1500},   {4120, 6},      {4121, 8},
        {4122, 9},       {4201, 0},       {4202, 2},      {6001, 1},      {6002, 0},
        {7080, 1},       {8080, 1},       {8079, 0},      {6903, 0x5A},   {9001, 7.25},
        {9199, -1},      {10001, 0.5},    {10000, 0.75},  {11000, 0.25},  {12005, 3},
        {13005, 4},      {14005, 9},      {15005, 7 > 5 ? 5 : 7}, {16005, 2000}, {16000, 600},
        {17005, 11},     {18005, 12},     {20001, 200},   {20102, 'Y'},   {20202, 10},
        {22001, 0.25},   {22703, 1.25},   {23501, 0},     {23601, 20},    {23701, 1},
        {24101, 3.5},    {25000, 20},     {25001, 21},    {25004, 1},     {25008, 2},
        {25014, 1},      {25017, 1},      {29000, 0},     {29999, 0},
    };
    (*mill_tools)[5].spindle_dir = 7;  // not 3, 4 or 5: reads as 5
    // The tolerance is for converted values such as the 30 degrees, which need not come out exact.
    // The status is checked as well, since an undefined number also returns 0.0 and would pass for
    // the entries that expect 0.
    for (const read_case& c : cases) {
        int st = -1;
        EXPECT_NEAR(get(c.n, &st), c.value, 1e-12) << "#" << c.n;
        EXPECT_EQ(st, 0) << "#" << c.n;
    }
    // #4014 is 53 plus the system, so system 7 gives 60, and #2700 now follows to the origin of
    // system 7 set above.
    b.put_i32(CB_WCS, 7);
    int st = -1;
    EXPECT_EQ(get(4014, &st), 60.0);
    EXPECT_EQ(get(2700, &st), -7.0);  // system 0: the one in effect
}

// Servo words 0, 3 and 5 (rows 17, 20 and 22) are unsigned gains.
TEST_F(sys_vars, servo_gain_words_read_unsigned)
{
    // 51200 does not fit a signed 16-bit word and is stored as -14336. Read unsigned and divided
    // by 256 it gives 200; a signed read would give -56.
    axis_pid_table[0].w[0] = static_cast<int16_t>(51200);
    axis_pid_table[0].w[3] = static_cast<int16_t>(40000);
    axis_pid_table[0].w[5] = static_cast<int16_t>(65535);
    axis_pid_table[0].w[1] = -2;
    sys_vars_reset();
    int st = -1;
    EXPECT_EQ(get(21701, &st), 200.0);
    EXPECT_DOUBLE_EQ(get(22001, &st), 1.0 / 40000);
    EXPECT_DOUBLE_EQ(get(22201, &st), 65535 / 256.0);
    EXPECT_EQ(get(21801, &st), -2.0);  // the integral limit is signed
}

TEST_F(sys_vars, undefined_numbers)
{
    // Mostly numbers just outside a range or in a gap between two: 34 follows the macro arguments,
    // 160 the user variables, 2419 the 18 work systems, 6081 the 80 inputs. Reads and writes must
    // agree that these do not exist.
    const int undefined[] = {0, -1, 34, 99, 160, 2399, 2419, 2519, 3000, 3900, 3903, 4002, 4110, 5020, 5026,
                             5046, 6000, 6081, 6910, 9200, 10201, 11201, 18201, 19000, 20000, 20007, 20106,
                             20206, 24201, 25018, 28999, 30000};
    for (int n : undefined) {
        int st = -1;
        EXPECT_EQ(get(n, &st), 0.0) << "#" << n;
        EXPECT_EQ(st, 5) << "#" << n;
        EXPECT_EQ(set(n, 1), 5) << "#" << n;
    }
}

TEST_F(sys_vars, numbers_in_effect_outside_the_tables)
{
    card_param_block& b = *cur.card_block;
    b.put_i32(CB_TOOL, 255);  // no tool
    b.put_i32(CB_H + 8, 201);
    cur.modal->d_number = -1;
    (*mill_tools)[1].h_number = 5;
    // The numbers ending in 000 index their table by the number in effect: 10000 by H, 11000 by D,
    // the rest by the tool. All three are out of range here, so reading and writing must both give
    // status 5 and not touch memory beside the tables.
    for (int n : {10000, 11000, 12000, 13000, 14000, 15000, 16000, 17000, 18000}) {
        int st = -1;
        get(n, &st);
        EXPECT_EQ(st, 5) << "#" << n;
        EXPECT_EQ(set(n, 7), 5) << "#" << n;
    }
    // number 0 in effect: a write is checked and stores nothing
    b.put_i32(CB_TOOL, 0);
    // The value is still checked against its range, so 3 passes and 300 is refused with 11. The
    // modified flag must stay off, as nothing was stored, and a read of tool 0 still gives status
    // 5.
    EXPECT_EQ(set(12000, 3), 0);
    EXPECT_EQ(set(12000, 300), 11);
    EXPECT_FALSE(tool_lib->tool_modified);
    int st = -1;
    get(12000, &st);
    EXPECT_EQ(st, 5);
}

TEST_F(sys_vars, write_rules)
{
    // Stands in for the drive during this test: the job file that the write of #150 saves is
    // looked for under it.
    temp_root root;
    modal_state& m = *cur.modal;
    card_param_block& b = *cur.card_block;
    EXPECT_EQ(set(1, 4), 0);
    EXPECT_EQ(m.macro_args[0][0], 4.0);
    EXPECT_EQ(set(149, 5), 0);
    EXPECT_EQ(m.level_vars[49], 5.0);
    EXPECT_EQ(set(150, 0.1), 0);
    // The user variables are floats, so the stored value is 0.1 rounded to float; comparing it
    // with the double 0.1 would fail.
    EXPECT_EQ(job_record->user_vars[0], 0.1f);
    EXPECT_TRUE(root.exists("C/VARN/VARN.JOB"));  // saved at once
    EXPECT_EQ(set(29500, -3), 0);
    int st = -1;
    EXPECT_EQ(get(29500, &st), -3.0);

    // 95 degrees is beyond the limit and must leave the table as it was, while -90 is still
    // accepted. Accepted angles are converted to radians, so 45 is stored as pi/4.
    EXPECT_EQ(set(2401, 95), 11);
    EXPECT_EQ(rotation_table[0], 0.0);
    EXPECT_EQ(set(2401, -90), 0);
    EXPECT_EQ(set(2401, 45), 0);
    EXPECT_NEAR(rotation_table[0], 3.141592653589793 / 4, 1e-15);
    EXPECT_NEAR(get(2401, &st), 45.0, 1e-12);
    EXPECT_TRUE(wcs_dirty);
    EXPECT_EQ(b.i32(CB_ROT_ACTIVE), 1);  // sine and cosine recomputed
    EXPECT_NEAR(b.f64(CB_ROT_SIN), std::sqrt(0.5), 1e-15);

    // Cleared first, so that the dirty range below shows this one store and not the earlier ones.
    b.mark_clean();
    EXPECT_EQ(set(2901, 2.5), 0);  // axis slot 4 of system 1
    EXPECT_EQ(b.origin(1, 4), 2.5);
    EXPECT_EQ(get(2901, &st), 2.5);
    // The origins start at byte 36 with eight bytes each, system 1 first, so its slot 4 begins at
    // byte 68.
    EXPECT_EQ(b.dirty_first(), 36 + 4 * 8);
    b.mark_clean();
    EXPECT_EQ(set(2901, 2.5), 0);  // the same value: nothing dirty
    EXPECT_EQ(b.dirty_end(), 0);
    EXPECT_EQ(set(2501, 3), 0);
    EXPECT_EQ(b.eff_origin(0), 3.0);  // the effective origin follows

    // Status 12 marks a number that can be read but not written; 5 marks one that does not exist,
    // such as 9200, just past the last parameter.
    EXPECT_EQ(set(9001, 1), 12);
    EXPECT_EQ(set(4001, 1), 12);
    EXPECT_EQ(set(5021, 1), 12);
    EXPECT_EQ(set(20001, 1), 12);
    EXPECT_EQ(set(25000, 1), 12);
    EXPECT_EQ(set(9200, 1), 5);

    struct tool_write {
        int n;
        double value;
        int status;
    };
    // The order matters: the writes go to the same tool, and a refused one must keep the last
    // accepted value. 12005 takes 200 and then refuses 201 and -1, so the H number ends at 200;
    // the speed 1234.6 is rounded to 1235.
    const tool_write writes[] = {
        {12005, 200, 0}, {12005, 201, 11}, {12005, -1, 11}, {13005, 0, 0},  {13005, 200.5, 11},
        {14005, 7, 0},   {14005, 9, 0},    {14005, 6, 11},  {14005, 10, 11}, {15005, 3, 0},
        {15005, 5, 0},   {15005, 2, 11},   {15005, 6, 11},  {16005, 1234.6, 0},
    };
    for (const tool_write& w : writes)
        EXPECT_EQ(set(w.n, w.value), w.status) << "#" << w.n << " = " << w.value;
    const mill_tool_entry& t5 = (*mill_tools)[5];
    EXPECT_EQ(t5.h_number, 200);
    EXPECT_EQ(t5.d_number, 0);
    EXPECT_EQ(t5.coolant, 9);
    EXPECT_EQ(t5.spindle_dir, 5);
    EXPECT_EQ(t5.spindle_speed, 1235);
    EXPECT_TRUE(tool_lib->tool_modified);

    EXPECT_EQ(set(10007, -0.125), 0);
    EXPECT_EQ(offset_lib->length_offset[7], -0.125);
    EXPECT_TRUE(tool_lib->offset_modified);
    EXPECT_EQ(set(11200, 0.5), 0);
    EXPECT_EQ(offset_lib->diameter_offset[200], 0.5);

    // a check stores nothing
    EXPECT_EQ(check(100, 9), 0);
    EXPECT_EQ(m.level_vars[0], 0.0);
    EXPECT_EQ(check(12005, 201), 11);
    EXPECT_EQ(check(9001, 1), 12);
}

TEST_F(sys_vars, parts_counts_only_in_the_machine_context)
{
    EXPECT_EQ(set(3901, 5), 0);
    EXPECT_EQ(job_file.part_count, 5);
    EXPECT_EQ(set(3902, 9), 0);
    EXPECT_EQ(job_record->part_target, 9);
    EXPECT_TRUE(job_dirty);
    // In the graph context the writes still report success, so a drawn program runs on, but the
    // machine's counts keep their values.
    ctx_select(1);
    EXPECT_EQ(set(3901, 7), 0);
    EXPECT_EQ(set(3902, 1), 0);
    EXPECT_EQ(job_file.part_count, 5);
    EXPECT_EQ(job_record->part_target, 9);
    int st = -1;
    EXPECT_EQ(sys_var_get(4201, &st), 1.0);
}

TEST_F(sys_vars, sync_values_ask_for_a_stop_point_once)
{
    dp_poke(DP_PLC_IMAGE + 0, 1);
    const int sync_numbers[] = {6001, 7001, 8001, 6900, 7909, 8905, 17001, 18001, 23201, 23301, 23401,
                                23801, 23901, 24001, 24101, 25009, 25010, 25011, 25012, 25013, 25015, 25016};
    // outside a run, nothing waits
    for (int n : sync_numbers) {
        int st = -1;
        sys_var_get(n, &st);
        EXPECT_EQ(st, 0) << "#" << n;
    }
    // From here a run is open, and the reads that passed straight through above must ask for a
    // stop point first.
    open_block_reader();
    for (int n : sync_numbers) {
        // Cleared for each number, because a flag left set by the one before would let the first
        // read through without asking.
        cur.parse->no_wait = 0;
        int st = -1;
        // The first read gives 0.0 with status 10 and sets no_wait; the repeated read finds the
        // flag set and delivers the value. A caller must therefore not use the value that comes
        // with status 10.
        EXPECT_EQ(sys_var_get(n, &st), 0.0);
        EXPECT_EQ(st, 10) << "#" << n;
        EXPECT_EQ(cur.parse->no_wait, 1);
        sys_var_get(n, &st);
        EXPECT_EQ(st, 0) << "#" << n;
    }
    cur.parse->no_wait = 0;
    int st = -1;
    EXPECT_EQ(sys_var_get(9001, &st), 0.0);  // not a sync value
    EXPECT_EQ(cur.parse->no_wait, 0);
    EXPECT_EQ(sys_var_get(6001, &st), 0.0);
    EXPECT_EQ(sys_var_get(6001, &st), 1.0);  // then the input's state

    // writes: the changer bins ask when stored, not when checked
    cur.parse->no_wait = 0;
    const int16_t bin_before = (*mill_tools)[5].atc_bin;
    // The check must not set no_wait; if it did, the set that follows would store at once instead
    // of returning 10.
    EXPECT_EQ(check(17005, 3), 0);
    EXPECT_EQ(set(17005, 3), 10);
    EXPECT_EQ((*mill_tools)[5].atc_bin, bin_before);  // nothing stored while it waits
    EXPECT_EQ(set(17005, 3), 0);
    EXPECT_EQ((*mill_tools)[5].atc_bin, 3);
    // a read-only sync value is refused without asking
    cur.parse->no_wait = 0;
    // The write rule is tested before the stop point is asked for, so a write that can never
    // succeed does not hold up the run.
    EXPECT_EQ(set(6001, 1), 12);
    EXPECT_EQ(cur.parse->no_wait, 0);

    // the graph context never waits
    ctx_select(1);
    ctx_set_kind(QUEUE_MODE_READER);
    cur.parse->no_wait = 0;
    sys_var_get(6001, &st);
    EXPECT_EQ(st, 0);

    // #25013 was read: the drive-word range starts again
    EXPECT_EQ(drive_word4_range[0][0], INT32_MAX);
    EXPECT_EQ(drive_word4_range[0][1], INT32_MIN);
}

// The card's values, read from the dual-port image (sync values: each is
// read twice, the first read may ask for a stop point).
TEST_F(sys_vars, card_values)
{
    // Low byte first: 0x30 * 256 + 0x39 = 12345. Axis 2 has the second drive block, one block size
    // on.
    dp_poke(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * 1 + 0, 0x39);  // axis 2 count 12345
    dp_poke(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * 1 + 1, 0x30);
    dp_poke(DP_DRIVE_BLOCK + DP_DRIVE_BLOCK_SIZE * 1 + 10, 150);  // drive load 22
    dp_poke(DP_AXIS_BITS, 0x01);                                  // axis 1 bit set
    dp_poke(DP_TIMER_WORD, 0xA0);                                 // 4000
    dp_poke(DP_TIMER_WORD + 1, 0x0F);
    dp_poke(DP_FEED_OVERRIDE, 80);
    dp_poke(DP_SPINDLE_OVERRIDE, 120);
    drive_word4_range[0][0] = 0;  // another test may have left the range empty
    drive_word4_range[0][1] = 0;
    // Column 0 is the minimum and column 1 the maximum: #23302 reads -40 and #23202 reads 75. Each
    // is read twice below, so a read of either must leave the range as it is, unlike #25013.
    drive_word4_range[1][0] = -40;
    drive_word4_range[1][1] = 75;
    spindle_rpm_measured = 1800;
    struct row {
        int n;
        double value;
    } rows[] = {
        {23802, 12345}, {23902, 22}, {23201, 0}, {23202, 75}, {23302, -40}, {23401, 0}, {23402, 1},
        {25009, 1800}, {25011, 1}, {25015, 80}, {25016, 120},
    };
    for (const row& r : rows) {
        int st = -1;
        cur.parse->no_wait = 0;
        get(r.n, &st);  // a stop point first where one is needed
        EXPECT_EQ(get(r.n, &st), r.value) << r.n;
        EXPECT_EQ(st, 0) << r.n;
    }
}

// Outside a run, positions come from the last status and the context block; in a run, from the
// modal state and the card block. #5041 is the position less the effective origin: 12 - 2 = 10,
// then 5 - 1 = 4. The first read in the run already gives the value, so positions ask for no stop
// point.
TEST_F(sys_vars, positions)
{
    machine_position[0] = 12.0;  // the card's positions of the last status read
    machine_position[1] = 3.0;
    cur.context_block->put_f64(CB_EFF_ORIGIN, 2.0);
    int st = -1;
    EXPECT_EQ(sys_var_get(5021, &st), 12.0);
    EXPECT_EQ(sys_var_get(5041, &st), 10.0);
    EXPECT_EQ(sys_var_get(5042, &st), 3.0);
    open_block_reader();
    cur.modal->position[0] = 5.0;
    cur.card_block->put_f64(CB_EFF_ORIGIN, 1.0);
    EXPECT_EQ(sys_var_get(5021, &st), 5.0);
    EXPECT_EQ(sys_var_get(5041, &st), 4.0);
}

// The value depends on when the test runs, so only its status and sign can be checked.
TEST_F(sys_vars, general_clock_value)
{
    int st = -1;
    double t = sys_var_get(25012, &st);
    EXPECT_EQ(st, 0);
    EXPECT_GE(t, 0.0);
}

// ---- program registry -------------------------------------------------------------------

class registry : public interp_test {
protected:
    temp_root root;
};

TEST_F(registry, numbers_of_files)
{
    // Files take numbers from 10000 in the order they are first asked for. Case and slash
    // direction do not make a new file, so the second spelling finds the first one's number.
    EXPECT_EQ(prog_number_of_file("C:\\WORK\\PART.CNC"), 10000);
    EXPECT_EQ(prog_number_of_file("c:/work/part.cnc"), 10000);
    EXPECT_EQ(prog_number_of_file("O1234.CNC"), 1234);  // in the job's folder
    EXPECT_EQ(prog_number_of_file("C:\\VARN\\NCFILES\\o0007.cnc"), 7);
    // An O number counts only in the job's folder, with digits alone after the O and the extension
    // CNC. This name and the next two each miss one condition and take an ordinary slot.
    EXPECT_EQ(prog_number_of_file("C:\\WORK\\O1234.CNC"), 10001);
    EXPECT_EQ(prog_number_of_file("O12A4.CNC"), 10002);
    EXPECT_EQ(prog_number_of_file("O1234.NC"), 10003);
    EXPECT_EQ(prog_number_of_file("SUB.CNC"), 10004);
    EXPECT_EQ(prog_number_of_file("\\VARN\\NCFILES\\SUB.CNC"), 10004);
    // A null name takes a slot too, and the two calls after it must come back to that slot instead
    // of using up more.
    EXPECT_EQ(prog_number_of_file(nullptr), 10005);
    EXPECT_EQ(prog_number_of_file(""), 10005);
    EXPECT_EQ(prog_number_of_file("*"), 10005);

    std::string name;
    prog_file_name(10004, &name);
    EXPECT_EQ(name, "C:\\VARN\\NCFILES\\SUB.CNC");
    prog_file_name(1, &name);
    EXPECT_EQ(name, "C:\\VARN\\NCFILES\\O0001.CNC");
    // From 10100 to 10190 the number less 10100 is the suffix, so 10190 gives M90; these names
    // need no registration.
    prog_file_name(10100, &name);
    EXPECT_EQ(name, "C:\\VARN\\VARN.M0");
    prog_file_name(10190, &name);
    EXPECT_EQ(name, "C:\\VARN\\VARN.M90");
    // The string still holds the previous result, so the call has to empty it for a number that
    // names no file.
    for (int n : {-1, 10051, 10099, 10191, 20000}) {
        prog_file_name(n, &name);
        EXPECT_EQ(name, "") << n;
    }
    prog_registry_clear();
    // The same file had 10004 before; after the clear, numbering starts again, so numbers must not
    // be kept across it.
    EXPECT_EQ(prog_number_of_file("SUB.CNC"), 10000);
}

TEST_F(registry, a_full_registry_gives_no_number)
{
    load_catalogue();
    for (int i = 0; i < PROG_REGISTRY_SLOTS; ++i)
        ASSERT_EQ(prog_number_of_file(("F" + std::to_string(i) + ".CNC").c_str()), 10000 + i);
    EXPECT_EQ(prog_number_of_file("F0.CNC"), 10000);  // a known file keeps its number
    // With every slot taken, a new file gets -1 and the error text names it by its full path,
    // although only the bare name was passed.
    EXPECT_EQ(prog_number_of_file("NEW.CNC"), -1);
    EXPECT_EQ(prog_registry_error, "Too many program files in one run: C:\\VARN\\NCFILES\\NEW.CNC");
    EXPECT_EQ(prog_number_of_file("O0002.CNC"), 2);  // O numbers need no slot
}

}  // namespace
