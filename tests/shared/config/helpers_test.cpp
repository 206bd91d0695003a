// Console table look-ups, unit and axis helpers, the reporters.
#include <cstdio>

#include "shared/config/cfg_fixture.h"
#include "shared/config/varncons.h"
#include "shared/config/varnunit.h"

namespace {

TEST(console_table, rows_and_invariants)
{
    console_info_check();
    int rows = 0;
    // A null name ends the table, and the rows before it must agree with CONSOLE_MODEL_COUNT.
    while (console_table[rows].name)
        ++rows;
    EXPECT_EQ(rows, CONSOLE_MODEL_COUNT);
    EXPECT_STREQ(console_table[2].name, "Q-2  10.4\"");
    EXPECT_EQ(console_table[14].panel_code, 5);
    EXPECT_EQ(console_table[19].key_click, 1);
    EXPECT_EQ(console_table[21].pc_keyboard, 1);
    EXPECT_STREQ(console_table[20].start_key_name, "Alt-S");
    EXPECT_STREQ(console_table[18].cancel_key_name, "CANCEL");
}

// A short name takes the first row that begins with it, so "Q-2" gives row 1 and "Q-2  10" row 2.
// OMNIPAD in capitals is found anywhere in the text. No match, an empty name or the wrong case
// gives row 0.
TEST(console_table, find_by_name)
{
    struct row {
        const char* name;
        int expect;
        const char* back;
    } rows[] = {
        {"Q-2", 1, "Q-2  9.4\""},
        {"", 0, "Q-1"},
        {"Q-2  10", 2, "Q-2  10.4\""},
        {"BIG OMNIPAD", 14, "Omnipad"},
        {"X OMNIPAD 2", 14, "Omnipad"},
        {"Unknown", 0, "Q-1"},
        {"Omnipad-2", 15, "Omnipad-2"},
        {"Keyboard", 21, "Keyboard"},
        {"q-2", 0, "Q-1"},
    };
    for (const auto& r : rows) {
        // The look-up writes the full name of the chosen row back, so the buffer must be writable
        // and of the full CONSOLE_NAME_SIZE.
        char name[CONSOLE_NAME_SIZE] = {};
        std::snprintf(name, sizeof name, "%s", r.name);
        EXPECT_EQ(console_find_by_name(name), r.expect) << r.name;
        EXPECT_STREQ(name, r.back) << r.name;
    }
}

// The code can decide where the name doesn't: "Unknown" with 5 gives row 14, whose panel_code is
// 5, while 9 matches nothing and gives row 0. The name is again replaced by that of the chosen
// row.
TEST(console_table, find_by_name_and_code)
{
    struct row {
        const char* name;
        int code, expect;
    } rows[] = {
        {"Q-8", 2, 10}, {"Unknown", 5, 14}, {"Unknown", 9, 0}, {"Q-2", 4, 1},
        {"Q-1", 2, 4},  {"R-8  10", 2, 13}, {"Q", 0x104, 1},
    };
    for (const auto& r : rows) {
        char name[CONSOLE_NAME_SIZE] = {};
        std::snprintf(name, sizeof name, "%s", r.name);
        EXPECT_EQ(console_find_by_name_and_code(name, r.code), r.expect) << r.name << " " << r.code;
        EXPECT_STREQ(name, console_table[r.expect].name);
    }
}

class helpers : public cfg_test {};

// From 20 to 21 the factor is 25.4, the millimetres in an inch, and the way back is its
// reciprocal. Equal codes, or a code of 0, leave the value unchanged. The factors are compared
// exactly, the computed temperatures within rounding.
TEST_F(helpers, unit_factors_and_temperatures)
{
    EXPECT_EQ(unit_factor(20, 21), 25.4);
    EXPECT_EQ(unit_factor(21, 20), 0.03937007874015748);
    EXPECT_EQ(unit_factor(20, 20), 1.0);
    EXPECT_EQ(unit_factor(21, 21), 1.0);
    EXPECT_EQ(unit_factor(0, 21), 1.0);
    EXPECT_DOUBLE_EQ(convert_temperature(212, 20, 21), 100.0);
    EXPECT_DOUBLE_EQ(convert_temperature(100, 21, 20), 212.0);
    EXPECT_EQ(convert_temperature(50, 20, 20), 50.0);
    EXPECT_EQ(convert_temperature(50, 0, 21), 50.0);
    // With machine units 20 and display units 21, a length is multiplied by 25.4 for display and
    // by the reciprocal on its way back.
    cfg_general.machine_units = 20;
    cfg_general.dro_units = 21;
    EXPECT_EQ(unit_factor_to_display(), 25.4);
    EXPECT_EQ(unit_factor_to_machine(), 0.03937007874015748);
}

TEST_F(helpers, axis_factors_rotary_axes_and_axes_in_use)
{
    init_setp();
    machine_info->p[35] = 12;   // spindle on slot 4
    machine_info->p[93] = 3.7;  // axis 2: bit 0 of 3
    machine_info->p[166] = 2;   // axis 4: bit 0 clear
    machine_info->p[70] = 0.003;
    cfg_general.machine_units = 21;
    cfg_general.dro_units = 20;
    const char* labels = "XM@SB";
    for (int i = 0; i < 5; ++i) {
        axis_table[i].label = labels[i];
        axis_table[i].counts_per_unit = 100.0 * (i + 1);
    }
    double values[5], factors[5];
    axis_unit_factors(values, factors);
    EXPECT_EQ(values[4], 500.0);
    // Axes 0 and 4 get the factor from 21 to 20, while axis 2, whose parameter has bit 0 set,
    // keeps 1.0 because an angle has no inch or millimetre form.
    EXPECT_EQ(factors[0], 0.03937007874015748);
    EXPECT_EQ(factors[2], 1.0);
    EXPECT_EQ(factors[4], 0.03937007874015748);
    // Either output may be null when the caller doesn't need it.
    axis_unit_factors(nullptr, nullptr);
    axis_unit_factors(values, nullptr);
    EXPECT_TRUE(axis_param_bit0(2));
    EXPECT_FALSE(axis_param_bit0(4));
    // Index 5 is past the five axes and must give false.
    EXPECT_FALSE(axis_param_bit0(5));
    // Slots 1 to 3 are out because of their labels M, @ and S. Slot 4 is labelled B but is out
    // because P35 makes it the spindle.
    bool in_use[5] = {true, false, false, false, false};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(axis_in_use(i), in_use[i]) << i;
    // Moving the spindle to slot 0 swaps the two results: X is no longer in use and B now is.
    machine_info->p[35] = 0;
    axis_table[4].label = 'B';
    EXPECT_FALSE(axis_in_use(0));
    EXPECT_TRUE(axis_in_use(4));
    // The spindle slot is P35 rounded, low three bits: 2.6 is slot 3, 12 is slot 4.
    axis_table[3].label = 'A';
    machine_info->p[35] = 2.6;
    EXPECT_EQ(spindle_axis_slot(), 3);
    EXPECT_FALSE(axis_in_use(3));
    EXPECT_FALSE(axis_in_use(2));  // still labelled @
    axis_table[3].label = 'N';
    EXPECT_TRUE(axis_present(3));  // the spindle slot is present whatever its label
    EXPECT_FALSE(axis_present(5));
    // With the spindle back on slot 4, slot 3 has nothing but its label N, so it is no longer
    // present.
    machine_info->p[35] = 12;
    EXPECT_EQ(spindle_axis_slot(), 4);
    EXPECT_FALSE(axis_present(3));
    EXPECT_EQ(param70_get(), 0.003);
}

// A positive distance moves the segment to the left of its direction, a negative one to the right.
// Going up from (0,0) to (0,3), a distance of 2 gives x = -2. A segment of zero length has no
// direction, so its points come back unchanged.
TEST_F(helpers, offset_segment)
{
    struct row {
        double p1[2], p2[2], d, q1[2], q2[2];
    } rows[] = {
        {{0, 0}, {2, 0}, 1, {0, 1}, {2, 1}},
        {{0, 0}, {2, 0}, -1, {0, -1}, {2, -1}},
        {{1, 1}, {1, 1}, 5, {1, 1}, {1, 1}},
        {{0, 0}, {0, 3}, 2, {-2, 0}, {-2, 3}},
    };
    for (const auto& r : rows) {
        double q1[2], q2[2];
        offset_segment(r.p1, r.p2, q1, q2, r.d);
        EXPECT_DOUBLE_EQ(q1[0], r.q1[0]);
        EXPECT_DOUBLE_EQ(q1[1], r.q1[1]);
        EXPECT_DOUBLE_EQ(q2[0], r.q2[0]);
        EXPECT_DOUBLE_EQ(q2[1], r.q2[1]);
    }
}

// A box with time 0 is not printed, and area lines are not printed at all. The 500 box is printed
// without counting as an error; 2000 is recorded and the later 3000 doesn't replace it.
TEST(reporters, conv_message_records_the_first_error_time)
{
    FILE* out = std::tmpfile();
    conv_reporter conv(out);
    conv.box("@LOADING_WCS_MESSAGE", {}, 0);
    EXPECT_EQ(conv.conv_error, 0);
    conv.box("@SOMETHING", {}, 500);
    EXPECT_EQ(conv.conv_error, 0);
    conv.box("@READ_ERROR_LOADING_WCS_MESSAGE", {}, 2000);
    conv.box("@OTHER", {}, 3000);
    conv.area("@AREA_ONLY", {});
    EXPECT_EQ(conv.conv_error, 2000);
    // The stream was just written, and C requires a reposition before reading from it.
    std::rewind(out);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, n), "@SOMETHING\n@READ_ERROR_LOADING_WCS_MESSAGE\n@OTHER\n");
}

// An area line that repeats the box just shown is dropped, so the user sees the message once,
// while a different area line is printed. A box with time 0 stays hidden, and console text goes
// out as report_key builds it.
TEST(reporters, console_reporter_prints_a_box_and_its_area_line_once)
{
    FILE* out = std::tmpfile();
    console_reporter con(out);
    con.box("Could not read VARN.PRM", {}, 3000);
    con.area("Could not read VARN.PRM", {});
    con.area("Using defaults", {});
    con.box("@HIDDEN", {}, 0);
    con.console("@CHANGE_ATTRIBUTES_FMT", {"VARN.CFG"});
    std::rewind(out);
    char buf[256] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buf, n),
              "Could not read VARN.PRM\nUsing defaults\n" + report_key("@CHANGE_ATTRIBUTES_FMT", {"VARN.CFG"}) + "\n");
}

}  // namespace
