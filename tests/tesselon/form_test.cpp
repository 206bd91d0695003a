// The operation form's shared behaviours (Z home, rates, blocks, thread
// pitch, degrees-minutes-seconds, skip list, split text rows), the linked
// values of the forms (end point, rotate angles, arcs), the Tool Change's
// library copy and its checks, and the window with its keys and softkeys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tesselon/form_fixture.h"
#include "tesselon/tsl_mh.h"
#include "tesselon/tsl_pics.h"
#include "tesselon/tsl_scrn.h"

namespace {

// Reads the whole file in binary mode, so two results can be compared byte for byte. A file that
// cannot be opened gives an empty string and no error. Two missing files would therefore compare
// as equal, so a caller has to check first that the text is not empty.
std::string host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(OpFormTest, ZHomeRows)
{
    tsl_op_node* n = place(OP_LINEAR);
    // Values set in the operation before build are the ones the form starts from. What the keys
    // and entries change afterwards is read from copy.
    op_rec_set_f64(n, TF_LINEAR_END_Z, TSL_Z_HOME);
    build(n);
    EXPECT_EQ(shown(102), "Home");
    press(102, KEY_F1);
    EXPECT_EQ(op_rec_u8(copy, TF_LINEAR_INC_Z), 0) << "F1 leaves the mark of Home";
    // A typed number replaces Home, and only then does F1 switch the mark to incremental. F2 below
    // has to undo both: it puts TSL_Z_HOME back and clears the mark that F1 has just set to 1.
    enter(102, 1.5);
    press(102, KEY_F1);
    EXPECT_EQ(op_rec_u8(copy, TF_LINEAR_INC_Z), 1);
    EXPECT_EQ(shown(102, TSL_F_INC), "INC");
    press(102, KEY_F2);
    EXPECT_EQ(op_rec_f64(copy, TF_LINEAR_END_Z), TSL_Z_HOME);
    EXPECT_EQ(op_rec_u8(copy, TF_LINEAR_INC_Z), 0);
    EXPECT_STREQ(menu_softkey_label(KEY_F2), "\\Z\\Home");
    EXPECT_STREQ(menu_softkey_label(KEY_F1), "\\Abs\\Inc");
}

TEST_F(OpFormTest, FeedRateMarks)
{
    tsl_op_node* n = place(OP_LINEAR);
    build(n);
    tsl_modal_feed = 10;
    tsl_prev_feed = 8;
    // The entry is compared with the modal feed: 10 equals it and gives RATE_MODAL, 12 differs and
    // gives RATE_SET.
    enter(-131, 10);
    EXPECT_EQ(op_rec_i16(copy, TF_LINEAR_FEED_MODE), RATE_MODAL);
    enter(-131, 12);
    EXPECT_EQ(op_rec_i16(copy, TF_LINEAR_FEED_MODE), RATE_SET);
    EXPECT_EQ(shown(-131, TSL_F_RATE_MARK), "\x07");
    // F3 moves the mark from RATE_SET to RATE_THIS_OP and leaves the feed at 12; only the mark
    // changes.
    press(-131, KEY_F3);
    EXPECT_EQ(op_rec_i16(copy, TF_LINEAR_FEED_MODE), RATE_THIS_OP);
    EXPECT_EQ(shown(-131, TSL_F_RATE_MARK), "\x02");
    EXPECT_EQ(op_rec_f64(copy, TF_LINEAR_FEED), 12);
    press(-131, KEY_SPACE);
    EXPECT_EQ(op_rec_i16(copy, TF_LINEAR_FEED_MODE), RATE_MODAL);
    EXPECT_EQ(op_rec_f64(copy, TF_LINEAR_FEED), 10) << "the empty mark puts the modal feed back";
    // A fixed rate of this operation: the modal feed goes back to its
    // previous value.
    press(-131, KEY_F3);
    // Space has left the mark at RATE_MODAL, from which an entry of 14 alone would give RATE_SET,
    // as 12 did above. The two presses of F3 are what bring the mark to RATE_THIS_OP, and the
    // entry then keeps it.
    press(-131, KEY_F3);
    enter(-131, 14);
    EXPECT_EQ(op_rec_i16(copy, TF_LINEAR_FEED_MODE), RATE_THIS_OP);
    EXPECT_EQ(tsl_modal_feed, 8);
}

TEST_F(OpFormTest, PlungeRateMarks)
{
    tsl_op_node* n = place(OP_DRILL);
    build(n);
    // One case: the modal and previous plunge rates and the mark before the entry, then the mark
    // and the modal rate expected after it. Entering 5 or 3 with modal 5 and previous 3 gives
    // RATE_MODAL, and 4 matches neither and gives RATE_SET. Under RATE_THIS_OP the mark stays, and
    // the modal rate drops from 5 to the previous 3.
    struct row {
        double modal, previous;
        int16_t mark_before;
        double entered;
        int16_t mark_after;
        double modal_after;
    } rows[] = {
        {5, 3, RATE_SET, 5, RATE_MODAL, 5},
        {5, 3, RATE_SET, 3, RATE_MODAL, 5},  // the previous plunge rate
        {5, 3, RATE_MODAL, 4, RATE_SET, 5},
        {5, 3, RATE_THIS_OP, 6, RATE_THIS_OP, 3},
    };
    // All rows run on one form, so each sets both rates and the mark again before its entry;
    // otherwise it would start from what the row before left.
    for (const auto& r : rows) {
        tsl_modal_plunge = r.modal;
        tsl_prev_plunge = r.previous;
        op_rec_set_i16(copy, TF_DRILL_PLUNGE_MODE, r.mark_before);
        // The mark was written straight into the record, past the form. The reload and the
        // watchers bring the form in step with it before the next entry.
        menu_reload_live();
        menu_run_watchers();
        enter(-460, r.entered);
        EXPECT_EQ(op_rec_i16(copy, TF_DRILL_PLUNGE_MODE), r.mark_after) << r.entered;
        EXPECT_EQ(tsl_modal_plunge, r.modal_after) << r.entered;
    }
}

TEST_F(OpFormTest, BlockReferences)
{
    tsl_op_node* n = place(OP_REPEAT);
    build(n);
    box_recorder boxes;
    const struct {
        int v;
        bool taken;
    } rows[] = {{25, false}, {0, false}, {-20, true}, {30, true}, {-5, false}};
    // The sign does not decide: -20 and 30 are taken, -5 and 25 are refused, and so is 0. A
    // refused number must show exactly one box, a taken one none.
    for (const auto& r : rows) {
        // The recorder lives across the rows, so it is emptied here to make the count below belong
        // to this entry alone.
        boxes.events.clear();
        enter(-390, r.v);
        EXPECT_EQ(checked, r.taken) << r.v;
        EXPECT_EQ(count(boxes, "Invalid block number"), r.taken ? 0 : 1) << r.v;
    }
    EXPECT_EQ(shown(-392, TSL_F_BLOCK_N), "N");
}

TEST_F(OpFormTest, ThreadPitchRows)
{
    // The record stores threads, and the pitch is their reciprocal: 20 threads give 1 / 20 = 0.05,
    // and a pitch of 0.125 gives 8 threads. Zero threads give a pitch of 0 instead of a division
    // by zero. With units 21 the threads row is hidden and the pitch row has another label.
    struct row {
        int units;
        int32_t row_id;
        double entered;
        double threads, pitch;
        bool threads_shown;
        const char* pitch_label;
    } rows[] = {
        {21, -281, 1.5, 1 / 1.5, 1.5, false, "mm / Thread"},
        {20, -282, 20, 20, 0.05, true, "Thread Pitch"},
        {20, -282, 0, 0, 0, true, "Thread Pitch"},
        {20, -281, 0.125, 8, 0.125, true, "Thread Pitch"},
    };
    for (const auto& r : rows) {
        // The units are set before the form is built, as the label and the hidden row checked
        // below depend on them. The operations and the slots are reset too, so each case starts
        // with a single tap.
        cfg_general.machine_units = r.units;
        tsl_op_reset();
        tsl_slots_init();
        tsl_op_node* n = place(OP_TAP);
        op_rec_set_f64(n, TF_TAP_THREADS, 4);
        build(n);
        // Each case starts from 4 stored threads, so the pitch is 1 / 4 = 0.25 in either unit
        // before anything is entered.
        EXPECT_DOUBLE_EQ(tsl_form_pitch, 0.25) << "from the stored threads";
        EXPECT_EQ(!hidden(-282), r.threads_shown);
        EXPECT_EQ(label(-281), r.pitch_label);
        enter(r.row_id, r.entered);
        EXPECT_NEAR(op_rec_f64(copy, TF_TAP_THREADS), r.threads, 1e-12) << r.entered;
        EXPECT_NEAR(tsl_form_pitch, r.pitch, 1e-12) << r.entered;
        close();
    }
}

TEST_F(OpFormTest, DegreesMinutesSeconds)
{
    // Worked for the first row: 0.5125 * 60 = 30.75 gives 30 minutes, and 0.75 * 60 gives 45
    // seconds. Only the degrees carry the sign, so -10.5125 has positive minutes and seconds. For
    // -0.5 the degrees compare equal to 0 and the three numbers no longer show that the value was
    // negative.
    struct row {
        double value;
        double d, m, s;
    } rows[] = {
        {10.5125, 10, 30, 45},
        {10 + 30 / 60.0 + 59 / 3600.0, 10, 30, 59},  // no 58 from a rounding below
        {-10.5125, -10, 30, 45},
        {-0.5, 0, 30, 0},
        {359.999722222222, 359, 59, 59},
    };
    for (const auto& r : rows) {
        double d = 0, m = 0, s = 0;
        tsl_dms_from_value(r.value, &d, &m, &s);
        EXPECT_EQ(d, r.d) << r.value;
        EXPECT_EQ(m, r.m) << r.value;
        EXPECT_EQ(s, r.s) << r.value;
    }
    // Every whole second of a few degrees reads back as entered.
    for (int t = 0; t < 4 * 3600; t += 7) {
        // The step of 7 shares no factor with 60, so t % 60 still takes each value from 0 to 59
        // while the loop stays short. The comparison is exact: a result one second too low after
        // rounding would fail.
        double d = 0, m = 0, s = 0;
        tsl_dms_from_value(tsl_dms_to_value(t / 3600, t / 60 % 60, t % 60, 0), &d, &m, &s);
        ASSERT_EQ(d * 3600 + m * 60 + s, t);
    }

    // The axis letter has to be in the table before the build, because the title looked for below
    // ends in it.
    axis_table[3].label = 'A';
    param_set(machine_info.get(), 94, 1);
    tsl_op_node* n = place(OP_ROTARY);
    op_rec_set_f64(n, TF_ROTARY_TARGET, 10.5125);
    build(n);
    EXPECT_EQ(value(-140), 10);
    EXPECT_EQ(value(-141), 30);
    EXPECT_EQ(value(-142), 45);
    // Changing one part recomputes the whole angle from all three: 10 + 30 / 60 + 59 / 3600 =
    // 10.51639, which the decimal row 143 then shows with four places.
    enter(-142, 59);
    EXPECT_NEAR(op_rec_f64(copy, TF_ROTARY_TARGET), 10.516388888, 1e-8);
    EXPECT_EQ(shown(143), "   10.5164");
    enter(143, -0.5);
    EXPECT_EQ(value(-140), 0);
    EXPECT_EQ(value(-141), 30);
    // The degrees row reads 0 here and cannot hold the sign, so the form has to take it from the
    // former value of -0.5. 45 minutes then give -0.75, not 0.75.
    enter(-141, 45);
    EXPECT_DOUBLE_EQ(op_rec_f64(copy, TF_ROTARY_TARGET), -0.75) << "the sign is kept";
    // Minutes count away from zero: -2 degrees with the 45 minutes still in place is -(2 + 0.75) =
    // -2.75.
    enter(-140, -2);
    EXPECT_DOUBLE_EQ(op_rec_f64(copy, TF_ROTARY_TARGET), -2.75);
    // The title names the axis; F1 steps the one mark of the four rows.
    bool title = false;
    // The title's row id is not fixed in this test, so each row's label is compared until one
    // matches.
    for (const form_row& r : menu_slot()->rows)
        title |= label(r.row_id) == "Rotary Axis A";
    EXPECT_TRUE(title);
    press(-141, KEY_F1);
    EXPECT_EQ(op_rec_u8(copy, TF_ROTARY_INC), 1);
    menu_reload_live();  // as the next refresh does
    EXPECT_EQ(shown(143, TSL_F_INC), "INC");
    param_set(machine_info.get(), 94, 0);
}

TEST_F(OpFormTest, SkipListAndTextRows)
{
    tsl_op_node* n = place(OP_ROTATE);
    build(n);
    const form_row* first = nullptr;
    int fields = 0;
    // The skip entries are recognised by their field ids, 21 to 26, because they are spread over
    // several rows. The first such row is kept, as the checks below address entries by their place
    // in it.
    for (const form_row& r : menu_slot()->rows)
        for (const form_field& f : r.fields)
            if (f.field_id > 20 && f.field_id < 27) {
                ++fields;
                if (!first)
                    first = &r;
            }
    EXPECT_EQ(fields, 24);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shown(first->row_id, 21), "---");
    enter(first->row_id, -3, 23);
    // Field 23 is the third entry of the first row, so its 32-bit number lies 2 * 4 = 8 bytes into
    // the list. The negative entry ends up as 0, and 12 is stored as typed.
    EXPECT_EQ(op_rec_i32(copy, TF_ROTATE_SKIP + 8), 0);
    enter(first->row_id, 12, 23);
    EXPECT_EQ(op_rec_i32(copy, TF_ROTATE_SKIP + 8), 12);
    close();

    // The Header's texts: a short one beside its label, greyed when not
    // editable; a 25-character one under its label, in "[" and "]".
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* h = place(OP_HEADER);
    op_rec_set_text(h, TF_HEADER_NAME, "FORM");
    build(h);
    const form_row* name = nullptr;
    const form_row* description = nullptr;
    const form_row* before = nullptr;
    const form_row* previous = nullptr;
    for (const form_row& r : menu_slot()->rows) {
        // The text rows are found by the address their value field edits inside the copy's record,
        // so the test does not depend on the row ids. The row just ahead of the description is
        // remembered too, since it carries that text's label.
        const form_field* f = menu_find_field(TSL_F_VALUE, r.row_id);
        if (f && f->variable == copy->record.get() + TF_HEADER_NAME)
            name = &r;
        if (f && f->variable == copy->record.get() + TF_HEADER_DESCRIPTION) {
            description = &r;
            before = previous;
        }
        previous = &r;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(label(name->row_id), "Program Name");
    EXPECT_TRUE(grey(name->row_id));
    EXPECT_EQ(shown(name->row_id), "FORM");
    EXPECT_EQ(label(description->row_id), "[");
    EXPECT_EQ(shown(description->row_id, TSL_F_UNIT), "]");
    EXPECT_EQ(label(before->row_id), "Program description");
    EXPECT_FALSE(grey(description->row_id));
    EXPECT_EQ(menu_find_field(TSL_F_VALUE, description->row_id)->width, 25);
}

TEST_F(OpFormTest, EndPointAngleAndLengthAreLinked)
{
    // Both cases make the same triangle. From 0,0 the entries 3 and 4 are absolute ends; from 1,1
    // with both marks incremental they are distances. Either way the length is 5 and the angle
    // about 53.13 degrees.
    struct row {
        tsl_point start;
        bool incremental;
    } rows[] = {{{0, 0, 0}, false}, {{1, 1, 0}, true}};
    for (const auto& r : rows) {
        tsl_op_reset();
        tsl_slots_init();
        tsl_op_node* n = place(OP_RAPID, r.start);
        build(n);
        if (r.incremental) {
            press(100, KEY_F1);
            press(101, KEY_F1);
        }
        enter(100, 3);
        enter(101, 4);
        EXPECT_NEAR(op_rec_f64(copy, TF_RAPID_ANGLE), 53.130102354, 1e-6);
        EXPECT_NEAR(op_rec_f64(copy, TF_RAPID_LENGTH), 5, 1e-12);
        // A new angle keeps the length and moves the end point: 5 at 90 degrees is X 0, Y 5. The
        // cosine of 90 degrees is not exactly 0 in floating point, so the absolute case checks
        // that the tiny remainder is gone from X.
        enter(120, 90);
        if (r.incremental) {
            EXPECT_NEAR(op_rec_f64(copy, TF_RAPID_END_X), 0, 1e-9);
        } else {
            EXPECT_EQ(op_rec_f64(copy, TF_RAPID_END_X), 0) << "snapped to 0";
        }
        EXPECT_NEAR(op_rec_f64(copy, TF_RAPID_END_Y), 5, 1e-12);
        close();
    }
    // A mark changed on its own moves the angle and the length.
    tsl_op_reset();
    tsl_slots_init();
    tsl_op_node* n = place(OP_LINEAR, {3, 0, 0});
    op_rec_set_f64(n, TF_LINEAR_END_X, 3);
    build(n);
    // The stored 3 is read differently under each mark. From a start at X 3, an absolute 3 is no
    // move and a length of 0, while an incremental 3 is a move of 3. The second press brings back
    // the 0.
    press(100, KEY_F1);
    EXPECT_NEAR(op_rec_f64(copy, TF_LINEAR_LENGTH), 3, 1e-12);
    press(100, KEY_F1);
    EXPECT_NEAR(op_rec_f64(copy, TF_LINEAR_LENGTH), 0, 1e-12);
}

TEST_F(OpFormTest, RotateAngles)
{
    tsl_op_node* n = place(OP_ROTATE);
    op_rec_set_f64(n, TF_ROTATE_START_ANGLE, 10);
    op_rec_set_f64(n, TF_ROTATE_ANGLE_INCREMENT, 30);
    op_rec_set_i16(n, TF_ROTATE_COPIES, 4);
    build(n);
    // Four copies have three steps between them, so the end angle is 10 + 3 * 30 = 100.
    EXPECT_DOUBLE_EQ(tsl_form_end_angle, 100);
    // Entering the end angle solves for the increment: (130 - 10) / 3 = 40. Entering the increment
    // in row 201 goes the other way: 10 + 3 * 20 = 70, with the start angle unchanged.
    enter(202, 130);
    EXPECT_DOUBLE_EQ(op_rec_f64(copy, TF_ROTATE_ANGLE_INCREMENT), 40);
    enter(201, 20);
    EXPECT_DOUBLE_EQ(tsl_form_end_angle, 70);
    box_recorder boxes;
    // A count of 0 is reported and replaced by 1. One copy has no step to divide the angle by, so
    // the increment becomes 0 and the end angle falls back to the start, 10.
    enter(-130, 0);
    ASSERT_EQ(boxes.events.size(), 1u);
    EXPECT_EQ(boxes.events[0].text, "Number of copies must be greater than 0");
    EXPECT_EQ(boxes.events[0].value, 2000);
    EXPECT_EQ(op_rec_i16(copy, TF_ROTATE_COPIES), 1);
    EXPECT_EQ(op_rec_f64(copy, TF_ROTATE_ANGLE_INCREMENT), 0);
    EXPECT_EQ(tsl_form_end_angle, 10);
}

TEST_F(OpFormTest, ArcRowsByTypeAndPlane)
{
    tsl_op_node* n = place(OP_ARC);
    // Expected state of some rows for an arc type and a plane; a row in neither set is not checked
    // in that case. For type 1 the greyed row among 180 to 182 follows the plane: 182 for 17, 181
    // for 18 and 180 for 19.
    struct row {
        uint8_t type, plane;
        std::set<int32_t> grey, enabled;
    } rows[] = {
        {0, 17, {160, 161, 162, 180, 181, 182, 120}, {170, 171, 172, 190, -194}},
        {1, 17, {160, 161, 162, 170, 171, 172, 182, 190, -194}, {180, 181, 120}},
        {1, 18, {181}, {180, 182}},
        {1, 19, {180}, {181, 182}},
        {2, 17, {160, 161, 162, 182, 120, 190, -194}, {170, 171, 172, 180, 181}},
        {3, 17, {162, 180, 181, 182, 120, 190, -194}, {160, 161, 170, 171, 172}},
        {3, 19, {160}, {161, 162}},
    };
    for (const auto& r : rows) {
        op_rec_set_u8(n, TF_ARC_ARC_TYPE, r.type);
        // The byte packs two values: the plane in the low five bits, where 17 to 19 fit, and a 2
        // in the bits above. Plane 17 is thus stored as 17 + 64 = 81. Writing the plane alone
        // would clear the upper part.
        op_rec_set_u8(n, TF_ARC_PLANE_DIR, static_cast<uint8_t>(r.plane | 2 << 5));
        build(n);
        for (int32_t id : r.grey)
            EXPECT_TRUE(grey(id)) << int(r.type) << "/" << int(r.plane) << " row " << id;
        for (int32_t id : r.enabled)
            EXPECT_FALSE(grey(id) || hidden(id)) << int(r.type) << "/" << int(r.plane) << " row " << id;
        close();
    }
    // A completion that fails masks the rows the arc type computes; a
    // good one unmasks them.
    op_rec_set_u8(n, TF_ARC_ARC_TYPE, 0);
    op_rec_set_u8(n, TF_ARC_PLANE_DIR, 17 | 2 << 5);
    op_rec_set_f64(n, TF_ARC_END_X, 2);
    build(n);
    arc_mark_rows();  // radius 0
    for (int32_t id : {160, 180, 181, 120})
        EXPECT_TRUE(flags(id) & FF_MASKED) << id;
    EXPECT_FALSE(flags(170) & FF_MASKED);
    // With radius 1 the end at X 2 is one diameter away, so the arc can be completed and its
    // centre lies at X 1.
    enter(190, 1);
    arc_mark_rows();
    for (int32_t id : {160, 180, 120})
        EXPECT_FALSE(flags(id) & FF_MASKED) << id;
    EXPECT_NEAR(op_rec_f64(copy, TF_ARC_CENTER_X), 1, 1e-9);
}

TEST_F(OpFormTest, ToolChangeRowsCopyTheLibrary)
{
    (*mill_tools)[5].d_number = 5;
    (*mill_tools)[5].h_number = 6;
    (*mill_tools)[5].spindle_speed = 1200;
    std::snprintf((*mill_tools)[5].description, 20, "%s", "END MILL");
    // The tool's two offset numbers differ, 5 for the diameter and 6 for the length, so a row that
    // read the wrong table or used the wrong number would show another value.
    offset_lib->diameter_offset[5] = 0.25f;
    offset_lib->length_offset[6] = 1.5f;
    tsl_op_node* n = place(OP_TOOL_CHANGE);
    op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, 5);
    build(n);
    EXPECT_EQ(shown(-210), "END MILL");
    EXPECT_FLOAT_EQ(menu_get_float(TSL_F_VALUE, -216), 0.25f);
    EXPECT_FLOAT_EQ(menu_get_float(TSL_F_VALUE, -214), 1.5f);
    EXPECT_TRUE(grey(-214));
    EXPECT_FALSE(grey(-216));
    // Tool 0 stands for no library row: the tool's rows turn grey and their values go empty or to
    // 0. Going back to tool 5 below must show 1200 again, so blanking the rows may not reach the
    // library.
    enter(-209, 0);
    for (int32_t id : {-210, -213, -214, -215, -216, -217, -218, -219})
        EXPECT_TRUE(grey(id)) << id;
    EXPECT_EQ(shown(-210), "");
    EXPECT_EQ(menu_get_int(TSL_F_VALUE, -217), 0);
    enter(-209, 5);
    EXPECT_FALSE(grey(-217));
    EXPECT_EQ(menu_get_int(TSL_F_VALUE, -217), 1200);
    // A damaged library's offset number outside the rows shows 0.
    close();
    (*mill_tools)[5].d_number = 230;
    build(n);
    EXPECT_FLOAT_EQ(menu_get_float(TSL_F_VALUE, -216), 0);
}

TEST_F(OpFormTest, ToolChangeChecks)
{
    tsl_op_node* n = place(OP_TOOL_CHANGE);
    // A tool other than 0 is needed first, because tool 0 greys the rows that are checked here.
    op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, 1);
    build(n);
    // The limits belong to the valid range: 200 and 64000 are taken, while 201, 64001 and -1 are
    // refused with the message given. A null message marks an entry that must be taken.
    struct row {
        int32_t row_id;
        double v;
        const char* message;
    } rows[] = {
        {-209, 201, "Tool number must be 0 to 200."},
        {-209, 200, nullptr},
        {-213, 201, "Tool offset index must be 0 to 200."},
        {-215, -1, "Tool offset index must be 0 to 200."},
        {-215, 200, nullptr},
        {-217, 64001, "Spindle speed must be 0 to 64000."},
        {-217, -1, "Spindle speed must be 0 to 64000."},
        {-217, 64000, nullptr},
    };
    for (const auto& r : rows) {
        // A new recorder for each row, so the exact count of one box covers this entry only.
        box_recorder boxes;
        enter(r.row_id, r.v);
        EXPECT_EQ(checked, r.message == nullptr) << r.row_id << " " << r.v;
        if (r.message) {
            ASSERT_EQ(boxes.events.size(), 1u) << r.row_id;
            EXPECT_EQ(boxes.events[0].text, r.message);
            EXPECT_EQ(boxes.events[0].value, 2000);
        }
    }
    close();
    // The cleanout's finish tool has the same check.
    tsl_op_reset();
    tsl_slots_init();
    build(place(OP_CLEANOUT));
    enter(-382, 201);
    EXPECT_FALSE(checked);
    enter(-382, 12);
    EXPECT_TRUE(checked);
}

TEST_F(OpFormTest, ToolChangeStoresTheLibrariesUnlessLeftWithEsc)
{
    (*mill_tools)[5].d_number = 5;
    (*mill_tools)[5].h_number = 5;
    // Both libraries are saved first so that there are files to compare with. The check for an
    // empty text below matters because host_file gives the same empty string for a missing file
    // each time, and the comparisons would then prove nothing.
    ASSERT_EQ(tool_file_save(home_dir), 1);
    ASSERT_EQ(offset_file_save(home_dir), 1);
    const std::string tl = root.path() + "/C/VARN/VARN.TL", ol = root.path() + "/C/VARN/VARN.OL";
    const std::string tl_before = host_file(tl), ol_before = host_file(ol);
    ASSERT_FALSE(tl_before.empty()) << tl;
    tsl_op_node* n = place(OP_TOOL_CHANGE);
    op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, 5);
    // One visit to the form: build it, change the diameter offset, leave with the given key and
    // store. The key has to be posted before menu_exit, and the store has to run before close,
    // while the form's rows and its exit key are still there.
    auto leave = [&](key_code key) {
        build(n);
        enter(-216, 0.5);
        menu_post_key(key);
        menu_exit();
        tool_rows_store();
        close();
    };
    leave(KEY_ESC);
    EXPECT_EQ(host_file(tl), tl_before);
    EXPECT_EQ(host_file(ol), ol_before);
    // The library in memory is unchanged too, so an edited row reaches it only through the store
    // and not while typing.
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[5], 0);

    // A failed save says so; the file keeps its bytes, memory the new value.
    box_recorder boxes;
    // The fault hits a single write of the offset file. The later visit that leaves with PgDn can
    // therefore save normally, and its changed bytes show that a failed save does not block the
    // next one.
    dos_fault_write_once("varn.ol");
    leave(KEY_F10);
    EXPECT_EQ(count(boxes, "@ERR_WRITE_FILE"), 1);
    EXPECT_EQ(host_file(ol), ol_before);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[5], 0.5f);

    boxes.events.clear();
    leave(KEY_PGDN);
    EXPECT_EQ(count(boxes, "@ERR_WRITE_FILE"), 0);
    EXPECT_NE(host_file(ol), ol_before);
    // Memory is cleared before the load, so the 0.5 found afterwards can only have come from the
    // file.
    offset_lib->diameter_offset[5] = 0;
    ASSERT_EQ(tool_library_load(MILL_OFFSET_LIBRARY, home_dir), 1);
    EXPECT_FLOAT_EQ(offset_lib->diameter_offset[5], 0.5f);

    // A tool number above the library's rows is never stored.
    offset_lib->diameter_offset[5] = 0;
    op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, 230);
    // The file has changed since ol_before was read, so its present bytes are taken as the new
    // reference.
    const std::string ol_now = host_file(ol);
    leave(KEY_F10);
    EXPECT_EQ(host_file(ol), ol_now);
}

TEST_F(OpFormTest, TheWindowRunsTheFormAndReturnsItsExitKey)
{
    tsl_modal_feed = 10;
    tsl_op_node* n = place(OP_RAPID);
    box_recorder boxes;
    // "3" Enter "4" Enter F2 F10: End X, End Y, Z Home, Accept.
    EXPECT_EQ(run(n, "text \"3\"\nkey Enter\ntext \"4\"\nkey Enter\nkey F2\nkey F10\n"), KEY_F10);
    EXPECT_EQ(op_rec_f64(copy, TF_RAPID_END_X), 3);
    EXPECT_EQ(op_rec_f64(copy, TF_RAPID_END_Y), 4);
    EXPECT_NEAR(op_rec_f64(copy, TF_RAPID_ANGLE), 53.1301, 1e-4);
    EXPECT_EQ(op_rec_f64(copy, TF_RAPID_LENGTH), 5);
    EXPECT_EQ(op_rec_f64(copy, TF_RAPID_END_Z), TSL_Z_HOME);
    EXPECT_EQ(tsl_window_count, 0) << "window 6 popped";
    EXPECT_FALSE(form_slots[TSL_WIN_FORM].open);

    // The End of Program has no selectable field: Up and Down page.
    tsl_op_reset();
    tsl_slots_init();
    add(OP_HEADER);
    tsl_op_node* end = add(OP_END_PROGRAM);
    // With no field to move between, the arrow keys end the form with the paging key's code, so
    // the caller sees the same result as for PgUp or PgDn.
    EXPECT_EQ(run(end, "key Up\n"), KEY_PGUP);
    EXPECT_EQ(run(end, "key Down\n"), KEY_PGDN);
    EXPECT_EQ(run(end, "key PgDn\n"), KEY_PGDN);
    EXPECT_EQ(run(end, "key Esc\n"), KEY_ESC);
}

TEST_F(OpFormTest, AcceptWaitsForAValidOperationAndEscAlwaysLeaves)
{
    // A Linear without a feed: Accept refused with the cursor on the feed.
    tsl_modal_feed = 0;
    // With no modal feed the new operation has none to take over, which makes it invalid until a
    // feed is typed.
    tsl_op_node* n = place(OP_LINEAR);
    box_recorder boxes;
    // The result KEY_ESC shows that F10 did not end the form; had Accept gone through, the run
    // would have returned KEY_F10 before reaching Esc.
    EXPECT_EQ(run(n, "key F10\nwait 2500\nkey Esc\n"), KEY_ESC);
    EXPECT_EQ(tsl_validate_row, -131);
    EXPECT_GE(boxes.events.size(), 1u);
    // With a feed typed where the cursor went, Accept ends the form.
    EXPECT_EQ(run(n, "key F10\nwait 2500\ntext \"10\"\nkey Enter\nkey F10\n"), KEY_F10);
    EXPECT_EQ(op_rec_f64(copy, TF_LINEAR_FEED), 10);
}

TEST_F(OpFormTest, Softkeys)
{
    tsl_op_node* n = place(OP_LINEAR);
    // The two states act on separate keys: a one-shot form loses F5 and an offline one loses F9,
    // while the other keys stay. A key that is not offered has a null label.
    struct row {
        int oneshot, offline;
        bool f5, f9;
    } rows[] = {{0, 0, true, true}, {1, 0, false, true}, {0, 1, true, false}};
    for (const auto& r : rows) {
        g_form_oneshot = r.oneshot;
        tsl_offline = r.offline;
        build(n);
        op_edit_softkeys();
        EXPECT_EQ(menu_softkey_label(KEY_F5) != nullptr, r.f5) << r.oneshot << r.offline;
        EXPECT_EQ(menu_softkey_label(KEY_F9) != nullptr, r.f9) << r.oneshot << r.offline;
        EXPECT_STREQ(menu_softkey_label(KEY_F10), "Accept");
        EXPECT_STREQ(menu_softkey_label(KEY_F8), "Graph");
        EXPECT_STREQ(menu_softkey_label(KEY_F6), "\\Math\\Help");
        close();
    }
    // Both flags are cleared again because the runs below need F5 and F9 to be present.
    tsl_offline = 0;
    g_form_oneshot = 0;
    // F5 and F9 open the help picture and the teach window (nothing is
    // "not available"); the form's Esc closes both.
    box_recorder boxes;
    EXPECT_EQ(run(n, "key F5\nwait 2500\nkey F9\nwait 2500\nkey Esc\n"), KEY_ESC);
    EXPECT_EQ(count(boxes, "@NOT_AVAILABLE_FMT"), 0);
    EXPECT_EQ(tsl_teach_is_open(), 0);
    EXPECT_STREQ(tsl_picture_name, "");
    // F6 opens math help beside the form; Esc there and Esc in the form.
    EXPECT_EQ(run(n, "key F6\nwait 500\nkey Esc\nwait 500\nkey Esc\n"), KEY_ESC);
    EXPECT_EQ(tsl_window_count, 0);
    EXPECT_FALSE(mh_shown());
}
