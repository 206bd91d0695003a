// The modal values along a list: module start values, the defaults of the
// module and of a new operation, and what an operation leaves behind.
#include <gtest/gtest.h>

#include "pc/bios/clock.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsett.h"
#include "shared/varntime.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsm_core.h"

namespace {

// Works on the module's globals in the test's own process. Units and axis count are set before
// each test and put back after it, so that a test which changes them cannot affect the next.
class Walk : public tsl_module_test {
protected:
    Walk()
    {
        cfg_general.machine_units = 20;
        tsl_axis_count = 3;
        tsm_core_reset();
        sett_alloc();
    }
    ~Walk() override
    {
        cfg_general.machine_units = 20;
        tsl_axis_count = 3;
    }
    // A new operation of the type appended to slot 0 and given its defaults.
    tsl_op_node* insert(int type)
    {
        // The order matters: the node is linked behind the last one of slot 0, the modal values
        // are replayed up to it, and the defaults are then taken from them. The count already
        // includes the new node, so the first operation gets block 10.
        tsl_op_node* n = op_node_new(type);
        op_link_after(n, tsl_slot(0)->prev);
        tsl_modal_replay(n);
        op_inherit_positions(n, 10 * tsl_op_count(0));
        return n;
    }
};

TEST_F(Walk, ModuleStartValues)
{
    struct Case {
        double p8;
        int units;
        int coolant;
        int index;
    } cases[] = {{1, 20, 7, 0}, {2, 20, 1000, 0}, {0, 21, 8, 1}};
    for (const Case& c : cases) {
        param_set(machine_info.get(), 8, c.p8);
        cfg_general.machine_units = static_cast<int16_t>(c.units);
        // Set to 1 beforehand so that the 0 checked below can come from the reset alone.
        tsl_part_modified = 1;
        tsl_module_values_reset();
        EXPECT_EQ(tsl_coolant_code, c.coolant) << c.p8;
        EXPECT_EQ(tsl_units_index, c.index) << c.p8;
        EXPECT_EQ(tsl_part_modified, 0);
    }
}

TEST_F(Walk, AxisCountFromTheThirdAxis)
{
    struct Case {
        char label;
        int count;
    } cases[] = {{'Z', 3}, {'@', 2}, {'M', 3}, {'N', 2}};
    for (const Case& c : cases) {
        axis_table[2].label = c.label;
        tsl_axis_count_set();
        EXPECT_EQ(tsl_axis_count, c.count) << c.label;
    }
    // The destructor does not restore the label, so the test does it itself.
    axis_table[2].label = 'Z';
}

TEST_F(Walk, ModalDefaultsByUnits)
{
    param_set(machine_info.get(), 101, 0.2);
    param_set(machine_info.get(), 36, 1);
    param_set(machine_info.get(), 73, 0.01);
    param_set(machine_info.get(), 83, 0.05);
    for (int units : {20, 21}) {
        cfg_general.machine_units = static_cast<int16_t>(units);
        // A value other than the default shows that the reset really writes 0, on the second pass
        // too.
        tsl_modal_values.feed_rate = 99;
        tsl_modal_defaults_reset();
        const tsl_modal_record& m = tsl_modal_values;
        EXPECT_EQ(m.feed_rate, 0);
        EXPECT_EQ(m.clearance_height, 0.2);
        EXPECT_EQ(m.rapid_height, units == 20 ? 0.1 : 2.5);
        EXPECT_EQ(m.tap_dwell, units == 20 ? 0.1 : 2.5);
        // P36 chooses the tap head: 1 gives type 2 here, and 0 gives type 0 at the end of the
        // test.
        EXPECT_EQ(m.tap_head_type, 2);
        EXPECT_EQ(m.chip_break_clearance, 0.01);
        EXPECT_EQ(m.deep_hole_clearance, 0.05);
        EXPECT_EQ(m.drill_cycle, 81);
        EXPECT_EQ(m.holes, 1);
        EXPECT_EQ(m.bolt_holes, 0);
        EXPECT_EQ(m.copies, 1);
        EXPECT_EQ(m.repeat_start_block, 20);
        EXPECT_EQ(m.coolant, 8);
        EXPECT_EQ(m.cutter_comp, 40);
        EXPECT_EQ(m.frame_type, 1);
        EXPECT_EQ(m.incremental[3], 1);
    }
    param_set(machine_info.get(), 36, 0);
    tsl_modal_defaults_reset();
    EXPECT_EQ(tsl_modal_values.tap_head_type, 0);
}

TEST_F(Walk, NewOperationsTakeTheirDefaults)
{
    tsl_modal_defaults_reset();
    // The Header takes its date from the clock, which is fixed so that day number and text are
    // known.
    pc_clock_set_start(2004, 6, 25, 10, 0, 0);
    tsl_part_path_set("c:\\parts\\bracket_long.tsl");
    tsl_op_node* h = insert(OP_HEADER);
    // The name is the file name without folder and extension, in capitals and cut to 8 characters:
    // bracket_long gives BRACKET_.
    EXPECT_STREQ(op_rec_text(h, TF_HEADER_NAME), "BRACKET_");
    EXPECT_EQ(op_rec_i32(h, TF_HEADER_DAY), 731757);
    EXPECT_STREQ(op_rec_text(h, TF_HEADER_DATE_TEXT), "25-Jun-2004");
    // Set by hand to a point unlike 0, so that the Linear's start and absolute end can be seen to
    // come from the operation before it.
    h->end = {1, 2, 3};
    tsl_op_node* l = insert(OP_LINEAR);
    EXPECT_EQ(l->start.x, 1);
    EXPECT_EQ(op_rec_f64(l, TF_LINEAR_END_X), 1);  // absolute: at the start
    EXPECT_EQ(op_rec_u8(l, TF_LINEAR_ROTARY_INC), 1);
    // The drill takes the plunge rate, or 1.0 on a two-axis machine.
    tsl_modal_values.plunge_rate = 7;
    EXPECT_EQ(op_rec_f64(insert(OP_DRILL), TF_DRILL_PLUNGE), 7);
    tsl_axis_count = 2;
    tsl_op_node* d = op_node_new(OP_DRILL);
    op_link_after(d, tsl_slot(0)->prev);
    // Called directly, without the replay that insert does. The modal plunge rate is still 7, so
    // the 1.0 comes from the axis count.
    op_inherit_positions(d, 0);
    EXPECT_EQ(op_rec_f64(d, TF_DRILL_PLUNGE), 1.0);
    tsl_op_node* fr = op_node_new(OP_FRAME);
    op_link_after(fr, tsl_slot(0)->prev);
    op_inherit_positions(fr, 0);
    EXPECT_EQ(op_rec_u8(fr, TF_FRAME_PLUNGE_TYPE), 1);
    tsl_axis_count = 3;
    // The cleanout: its four unnamed values, its stepover from the tool's diameter.
    (*mill_tools)[4].d_number = 4;
    offset_lib->diameter_offset[4] = 0.5f;
    // The tool is set directly because the list holds no Tool Change. Its diameter of 0.5 gives
    // the stepover of 0.3, six tenths of it.
    tsl_modal_values.tool = 4;
    tsl_op_node* c = op_node_new(OP_CLEANOUT);
    op_link_after(c, tsl_slot(0)->prev);
    op_inherit_positions(c, 0);
    EXPECT_EQ(c->in_cleanout, 1);
    EXPECT_EQ(op_rec_i32(c, TF_CLEANOUT_W156), 1);
    EXPECT_EQ(op_rec_i32(c, TF_CLEANOUT_W160), 0);
    EXPECT_EQ(op_rec_i32(c, TF_CLEANOUT_W172), 1);
    EXPECT_EQ(op_rec_i32(c, TF_CLEANOUT_W176), 0);
    EXPECT_DOUBLE_EQ(op_rec_f64(c, TF_CLEANOUT_STEPOVER), 0.3);
    EXPECT_EQ(op_rec_i32(c, TF_CLEANOUT_TOOL), 4);
    // Inside the cleanout a Rapid stays at its height.
    tsl_op_node* r = op_node_new(OP_RAPID);
    // Linked behind the cleanout before the defaults are taken, since the Rapid learns from its
    // place in the list that it is inside one. Its Z is then incremental.
    op_link_after(r, tsl_slot(0)->prev);
    op_inherit_positions(r, 0);
    EXPECT_EQ(r->in_cleanout, 1);
    EXPECT_EQ(op_rec_u8(r, TF_RAPID_INC_Z), 1);
}

TEST_F(Walk, ToolChangeReadsOnlyRowsItHas)
{
    (*mill_tools)[7] = mill_tool_entry{};
    (*mill_tools)[7].d_number = 7;
    (*mill_tools)[7].h_number = 300;  // outside the offsets
    (*mill_tools)[7].spindle_speed = 1200;
    offset_lib->diameter_offset[7] = 0.25f;
    struct Case {
        int tool;
        double diameter, length;
        double speed;
    } cases[] = {{7, 0.25, 0, 1200}, {230, 0, 0, 0}};
    // Tool 7 runs first and leaves 0.25 and 1200 behind, so the zeros for 230 show that old values
    // are cleared. The H number 300 gives a length of 0, while the tool number itself is kept in
    // both cases.
    for (const Case& c : cases) {
        tsl_op_node* t = op_node_new(OP_TOOL_CHANGE);
        op_rec_set_u8(t, TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(c.tool));
        op_modal_state_set(t);
        EXPECT_EQ(tsl_modal_values.tool, c.tool);
        EXPECT_DOUBLE_EQ(tsl_modal_values.tool_diameter, c.diameter) << c.tool;
        EXPECT_EQ(tsl_modal_values.tool_length, c.length) << c.tool;
        EXPECT_EQ(tsl_modal_values.spindle_speed, c.speed) << c.tool;
        // The node was not linked into a slot, so the test has to free it.
        op_node_free(t);
    }
}

TEST_F(Walk, RateModesOfTheModalState)
{
    tsl_op_node* l = op_node_new(OP_LINEAR);
    op_rec_set_f64(l, TF_LINEAR_FEED, 15);
    op_rec_set_i16(l, TF_LINEAR_FEED_MODE, RATE_SET);
    op_modal_state_set(l);
    EXPECT_EQ(tsl_modal_feed, 15);
    EXPECT_EQ(tsl_modal_values.rate_set_here, 1);
    // The same node now has a rate for itself alone: 40 must leave the modal feed at 15, and the
    // two flags change over.
    op_rec_set_i16(l, TF_LINEAR_FEED_MODE, RATE_THIS_OP);
    op_rec_set_f64(l, TF_LINEAR_FEED, 40);
    op_modal_state_set(l);
    EXPECT_EQ(tsl_modal_feed, 15);
    EXPECT_EQ(tsl_modal_values.rate_set_here, 0);
    EXPECT_EQ(tsl_modal_values.rate_this_op, 1);
    op_node_free(l);
}

}  // namespace
