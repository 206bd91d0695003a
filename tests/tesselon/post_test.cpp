// Posting in-process: the line formatter, the number formats, the output
// callbacks, the generation core's moves and the generators, each on the
// lines they post.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/interp/varnerr.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsett.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "tesselon/post_fixture.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsm_hole.h"
#include "tesselon/tsm_pock.h"
#include "tesselon/tsm_rept.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

const tsl_point ZH{0, 0, TSL_Z_HOME};

// Fixture for one posting at a time. The base class supplies add() and param(), and posted text
// collects in lines, so a test drives the core directly and then compares exactly what came out
// since its last look.
class Post : public posting_test {
protected:
    // A posting opened on a part of one Header, the text set chosen and
    // the state as at a posting's start, the tool at where.
    void open(tsl_point where = {1, 2, 0.1})
    {
        add(OP_HEADER);
        // A fatal assertion in a helper leaves only the helper. If the posting does not open, the
        // test body still runs on, with the state below not set up.
        ASSERT_EQ(tsl_post_open(), 0);
        // Set 0 writes text. Set 1, used by the capture test, stops at the first move instead, so
        // a test that needs it must select it after open().
        gen_output_select(0);
        gen_state_reset();
        // The position goes in after the reset, so that the tool starts from where whatever the
        // reset leaves behind.
        gen_state.position = where;
        // With motion 0 already stated, a rapid posts no G0 word: a move to Y3 gives just "
        // Y3.0". Tests that want the word to appear set another last motion after open().
        gen_state.last_motion = 0;
        // Any block but 20 will do: at block 20 the first move writes both X and Y even when they
        // are unchanged, which would spoil the short expected lines.
        post_block_number = 30;
    }
    // What the buffer posts.
    std::string flushed()
    {
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value; the text gathered so far is still returned for comparison.
        EXPECT_EQ(post_flush(), 0);
        std::string s = lines;
        // Emptied after each look, so the next expectation covers only what is posted from here
        // on.
        lines.clear();
        return s;
    }
};

// ---- the formatter ----------------------------------------------------------------------------

TEST_F(Post, FormatterShapesEveryLine)
{
    // The machine's axis count and parameter 100 are the two settings that decide whether comments
    // are kept; in is the raw text and out the formatted result.
    struct row {
        int axes, p100;
        std::string in, out;
    };
    // 3 characters and 97 more make a raw line of 100. The last row expects two spaces of indent
    // and the first 78 characters, so a posted line is cut at 80 columns with its indent counted.
    const std::string hundred = "G1 " + std::string(97, 'X');
    // The rules, row by row: a line starting with N or n keeps the margin and others get two
    // spaces; runs of blanks and tabs shrink to one space except in a comment line; empty lines
    // vanish; a missing line end is added; a space is put before a trailing comment. Parameter 100
    // at 0 drops comments on three axes, yet on two axes the comment line stays. Dropping a
    // trailing comment leaves the space that stood before it.
    const std::vector<row> rows{
        {3, 1, "N0020 G0 X1.0 Y2.0\n", "N0020 G0 X1.0 Y2.0\n"},
        {3, 1, "G1 X3.0\n", "  G1 X3.0\n"},
        {3, 1, "G0  \t  X1.0\t\tY2.0\n", "  G0 X1.0 Y2.0\n"},
        {3, 1, ":LABEL  1\n", "  :LABEL  1\n"},
        {3, 1, "; a   b\n", "; a   b\n"},
        {3, 0, "; a   b\nG1\n", "  G1\n"},
        {2, 0, "; a   b\n", "; a   b\n"},
        {3, 1, "\n\n  \nG1\n\n", "  G1\n"},
        {3, 1, "G1 X1", "  G1 X1\n"},
        {3, 1, "N0030 ", "N0030 \n"},
        {3, 0, "G0 X1.0 ; comment\n", "  G0 X1.0 \n"},
        {3, 1, "G0 X1.0 ; comment\n", "  G0 X1.0 ; comment\n"},
        {3, 1, "G0 X1.0;comment\n", "  G0 X1.0 ;comment\n"},
        {3, 1, "n10 x1\n", "n10 x1\n"},
        {3, 1, hundred + "\n", "  " + hundred.substr(0, 78) + "\n"},
    };
    open();
    // One opened posting serves all the rows, since flushed() leaves both the buffer and the
    // captured text empty for the next one.
    for (const row& r : rows) {
        tsl_axis_count = r.axes;
        param(100, r.p100);
        post_out(r.in);
        EXPECT_EQ(flushed(), r.out) << r.in;
    }
}

// A line the buffer's end cuts in two stays whole: the complete lines go
// out first, the state goes on with the rest.
TEST_F(Post, FullBufferKeepsTheIncompleteLine)
{
    open();
    // Eight characters raw and ten when posted, because of the two-space indent; the size check at
    // the end depends on both numbers.
    const std::string line = "G1 X1.0\n";
    size_t n = 0;
    // Stops with 11 to 18 characters of the buffer free. That is room for the 7 characters of "G1
    // X2.0" but not for the 36 that follow it.
    while (n + line.size() < POST_BUFFER_SIZE - 10) {
        post_out(line);
        n += line.size();
    }
    // Has no line end, so it is still an incomplete line in the buffer when the next call
    // overflows it.
    post_out("G1 X2.0");
    post_out(" Y3.0 ; a comment that does not fit\n");
    const std::string out = flushed();
    // Looks for the joined line with a single indent: had the first half been posted by itself, it
    // would have gained a line end and the rest a second indent.
    EXPECT_NE(out.find("\n  G1 X2.0 Y3.0 ; a comment that does not fit\n"), std::string::npos);
    // The total length shows that no complete line was lost or posted twice on the way: every raw
    // line of 8 counts as 10, plus the one long line.
    EXPECT_EQ(out.size(), (n / line.size()) * 10 + std::string("  G1 X2.0 Y3.0 ; a comment that does not fit\n").size());
}

// A flush inside post_out that fails is reported by the next flush and by
// the close, so a cut program is never a success.
TEST_F(Post, FailedFlushInsideTheBufferIsReported)
{
    // Without the capture the text goes to the NC file on disk, where the simulated full disk can
    // make the write fail.
    post_capture_lines(nullptr);
    add(OP_HEADER);
    tsl_part_path_set("C:\\TESSELON\\PLATE.TSL");
    ASSERT_EQ(tsl_post_open(), 0);
    dos_fault_disk_full(true);
    // 5000 lines of 13 characters are 65,000 characters, so the buffer is written out from inside
    // post_out, whose callers do not look at a result here.
    for (int i = 0; i < 5000; ++i)
        post_out("G1 X1.0 Y2.0\n");
    // The earlier failure is remembered rather than lost: this flush returns it, and the close
    // further down returns it again.
    EXPECT_EQ(post_flush(), TSL_ERR_OUTPUT);
    EXPECT_EQ(gen_error_text, tmsg("@DISK_FULL"));
    EXPECT_EQ(tsl_post_close(), TSL_ERR_OUTPUT);
    // Lifted only after the close, so that the close is still tested under the fault.
    dos_fault_disk_full(false);
    // After the failed close no partly written program is left under its final name.
    EXPECT_FALSE(root_.exists("C/VARN/NCFILES/PLATE.CNC"));
}

// ---- numbers and words ---------------------------------------------------------------------

TEST_F(Post, NumbersAsPosted)
{
    struct row {
        int units;
        double v;
        const char* text;
    };
    // Units index 0 gives four decimals and index 1 gives three: 1.23456 becomes 1.2346 or 1.235.
    // At index 0 the larger 123.4567 is also held to three decimals. Whole values keep one
    // decimal, as in 2.0, and a tiny negative value rounds to zero but keeps its sign.
    const row rows[] = {{0, 1.5, "1.5"},      {0, 2, "2.0"},        {0, 1.23456, "1.2346"}, {0, 123.4567, "123.457"},
                        {0, -0.00001, "-0.0"}, {1, 1.23456, "1.235"}, {1, 2, "2.0"},         {0, -3.25, "-3.25"}};
    for (const row& r : rows) {
        tsl_units_index = r.units;
        EXPECT_EQ(post_number(r.v), r.text) << r.v;
    }
}

// Each row opens its own posting with the tool at from, makes one move or one arc to to, and
// compares the whole text. The words depend on what the state says was already posted, so each row
// sets that state too.
TEST_F(Post, MoveAndArcWords)
{
    // last_motion is the motion code taken as already posted; 255 matches no code, so the word
    // must appear. p2 goes to parameter 2, which selects absolute arc centres when it is 1. centre
    // and plane matter only when arc is set.
    struct row {
        const char* what;
        tsl_point from;
        int axes, incremental, last_motion;
        double rotation, p2;
        bool arc;
        tsl_point centre, to;
        int plane;
        const char* out;
    };
    // Arc centres are written from the start point: starting at (1, 0) about (0, 0) gives I = 0 -
    // 1 = -1.0, and J is 0 and left out. With parameter 2 at 1 the centre itself is written, zeros
    // included: I0.0 J0.5. Incremental moves are differences, so (1, 2) to (1.5, 1) gives X0.5
    // Y-1.0. A move down from Z home is posted absolute with G90 even in incremental mode.
    const row rows[] = {
        {"to where it is", {1, 2, 0.1}, 3, 0, 0, 0, 0, false, {}, {1, 2, 0.1}, 17, ""},
        {"only Y", {1, 2, 0.1}, 3, 0, 0, 0, 0, false, {}, {1, 3, 0.1}, 17, "  Y3.0\n"},
        {"a new motion word", {1, 2, 0.1}, 3, 0, 1, 0, 0, false, {}, {1.5, 2, 0.1}, 17, "  G0 X1.5\n"},
        {"up to Z home", {1, 2, 0.1}, 3, 0, 0, 0, 0, false, {}, {1, 2, TSL_Z_HOME}, 17, "  M25 \n"},
        {"Z home and X", {1, 2, 0.1}, 3, 0, 0, 0, 0, false, {}, {2, 2, TSL_Z_HOME}, 17, "  M25 \n  X2.0\n"},
        {"incremental from Z home", {1, 2, TSL_Z_HOME}, 3, 1, 255, 0, 0, false, {}, {1, 2, -0.5}, 17,
         "  G0 G90 Z-0.5\n"},
        {"incremental", {1, 2, 0.1}, 3, 1, 0, 0, 0, false, {}, {1.5, 1, 0.1}, 17, "  G91 X0.5 Y-1.0\n"},
        {"Z by hand", {1, 2, 0.1}, 2, 0, 0, 0, 0, false, {}, {1, 2, -0.5}, 17, ""},
        {"arc", {1, 0, 0}, 3, 0, 1, 0, 0, true, {0, 0, 0}, {0, 1, 0}, 17, "  G3 X0.0 Y1.0 I-1.0\n"},
        {"arc, centre Z not the plane's", {1, 0, 0}, 3, 0, 1, 0, 0, true, {0, 0, 5}, {0, 1, 0}, 17,
         "  G3 X0.0 Y1.0 I-1.0\n"},
        {"arc on a two-axis machine", {1, 0, 0}, 2, 0, 1, 0, 0, true, {0, 0, 5}, {0, 1, 0}, 18,
         "  G3 G18 X0.0 Y1.0 I-1.0\n"},
        {"arc in a rotated plane", {1, 0, 0}, 3, 0, 3, 30, 0, true, {0, 0, 0}, {-1, 0, 0}, 18,
         "  G118 P30.000000 X-1.0 I-1.0\n"},
        {"arc in a rotated plane, no word", {1, 0, 0}, 3, 0, 3, 30, 0, true, {1, 0, 0}, {1, 0, 0}, 18,
         "  G118 P30.000000\n"},
        {"absolute centres", {1, 0, 0}, 3, 0, 3, 0, 1, true, {0, 0.5, 0}, {0, 1, 0}, 17, "  X0.0 Y1.0 I0.0 J0.5\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        open(r.from);
        tsl_axis_count = r.axes;
        gen_state.incremental = r.incremental;
        // Only the row leaving Z home pretends that G91 was already posted, so that the change
        // back to G90 has to be written. In the plain incremental row it is 0, and G91 itself must
        // appear.
        gen_state.last_incremental = r.incremental && r.from.z == TSL_Z_HOME ? 1 : 0;
        gen_state.last_motion = r.last_motion;
        gen_state.rotation_angle = r.rotation;
        param(2, r.p2);
        // The 3 is the arc's direction and comes out as G3, unless G3 was the last motion or the
        // rotated plane's G118 takes its place.
        if (r.arc)
            post_arc(r.centre, r.to, 0, 3, r.plane);
        else
            post_move(r.to.x, r.to.y, r.to.z);
        EXPECT_EQ(flushed(), r.out);
        // Abandons the posting instead of closing it, so the closing lines never enter the
        // comparison; clearing the slot then removes the Header that the next open() will add
        // again.
        tsl_post_abort();
        tsl_slot_clear(0);
    }
}

TEST_F(Post, ToolCallAndDwell)
{
    (*mill_tools)[1].d_number = 1;
    (*mill_tools)[1].h_number = 1;
    (*mill_tools)[1].coolant = 8;
    param(102, 0);  // no spindle and coolant delay
    struct row {
        int spindle;
        const char* out;
    };
    // A spindle direction of 3 is posted as M3 behind the speed, while 5 leaves the speed alone on
    // its line. The tool's own coolant 8 gives M8, and its D and H numbers give D1 and H1.
    const row rows[] = {{3, "  T1 M6\n  F20.0 S1200 M3\n  M8\n  G43 D1\n  G1 Z-0.5 H1\n"},
                        {5, "  T1 M6\n  F20.0 S1200\n  M8\n  G43 D1\n  G1 Z-0.5 H1\n"}};
    for (const row& r : rows) {
        (*mill_tools)[1].spindle_dir = static_cast<int16_t>(r.spindle);
        open({0, 0, 0.1});
        gen_state.spindle_speed = 1200;
        // No motion counts as stated, so the feed move after the tool call must write its G1.
        gen_state.last_motion = 255;
        post_feed_cb(20);  // pending: it goes behind the tool line
        EXPECT_EQ(gen_tool_call(1, 1, 1, 'Y'), 0);
        gen_state.motion_code = 1;
        // The length offset H1 is held back by the tool call and rides on this first Z move, while
        // D1 was already posted with G43.
        post_move(0, 0, -0.5);
        EXPECT_EQ(flushed(), r.out) << r.spindle;
        tsl_post_abort();
        tsl_slot_clear(0);
    }
    open();
    gen_dwell(1.5);
    EXPECT_EQ(flushed(), "  G4 P1.50 ; pause for dwell\n");
    // Parameter 2 at 4 switches the dwell from seconds with two decimals to whole thousandths: 1.5
    // is posted as P1500 instead of P1.50.
    param(2, 4);
    gen_dwell(1.5);
    EXPECT_EQ(flushed(), "  G4 P1500 ; pause for dwell\n");
    gen_state.pending_line = "M8";
    // A dwell of zero writes no G4, but it still sends out the line that was waiting.
    gen_dwell(0);
    EXPECT_EQ(flushed(), "  M8\n");
}

// With output set 1 the first move is reported by its status and not written. It lets a caller
// learn where an operation would begin without posting anything.
TEST_F(Post, CaptureSetTakesTheFirstMove)
{
    open({0, 0, 0.1});
    gen_output_select(1);
    EXPECT_EQ(gen_output_mode(), 1);
    // The status is not 0, so a generator that passes errors upward stops right here; the position
    // checked next holds the captured point.
    EXPECT_EQ(gen_z_move(3, 4, 0.1), TSL_ERR_CAPTURED);
    EXPECT_EQ(gen_state.position.x, 3);
    EXPECT_EQ(gen_state.position.y, 4);
    // A feed does not end the capture: it returns 0, so an operation that sets its feed before
    // moving still gets as far as its first move.
    EXPECT_EQ(gen_feed(0), 0);
    EXPECT_EQ(gen_state.current_feed, 0);
    EXPECT_EQ(flushed(), "");
}

// ---- the core ----------------------------------------------------------------------------------

TEST_F(Post, MirrorsTurnArcsAndCompensation)
{
    open({1, 0, 0});
    gen_state.last_motion = 1;
    const tsl_point o{};
    const tsl_point horizontal{0, 0, 0}, other{30, 0, -999};
    repeat_stack_push(OP_MIRROR, o, horizontal);
    // One mirror on the stack turns arc direction 2 into 3 and compensation 41 into 42. A second
    // one turns them back, so only an odd number of mirrors has an effect. The null pointer says
    // that no status is wanted.
    EXPECT_EQ(repeat_arc_direction(2, 17, nullptr), 3);
    EXPECT_EQ(repeat_comp_swap(41), 42);
    repeat_stack_push(OP_MIRROR, o, horizontal);
    EXPECT_EQ(repeat_arc_direction(2, 17, nullptr), 2);
    EXPECT_EQ(repeat_comp_swap(41), 41);
    // Compensation off has no side and is left as it is.
    EXPECT_EQ(repeat_comp_swap(40), 40);
    // Both mirrors come off, so that the 30 degree one below stands alone on the stack.
    repeat_stack_pop();
    repeat_stack_pop();
    // An XZ arc across an operator's mirror line.
    repeat_stack_push(OP_MIRROR, o, other);
    // Starts at 0 because the refusal is reported through this pointer; the returned direction is
    // ignored here.
    int status = 0;
    repeat_arc_direction(2, 18, &status);
    EXPECT_EQ(status, TSL_ERR_GENERATION);
    EXPECT_EQ(gen_error_text, "Mirroring is not allowed");
    // ... refuses the arc: nothing written.
    EXPECT_EQ(gen_arc_move(0, 0, 0, 0, 0, 1, 0, 2, 18), TSL_ERR_GENERATION);
    EXPECT_EQ(flushed(), "");
}

TEST_F(Post, CutterCompensationPassesThroughG40)
{
    // Changing sides goes through G40: from 41 to 42 an extra G40 without a plane word is written
    // first. Asking for 42 again writes nothing, so four calls give four lines, two of them from
    // the second call.
    open();
    gen_cutter_comp(41);
    gen_cutter_comp(42);
    gen_cutter_comp(42);
    gen_cutter_comp(40);
    EXPECT_EQ(flushed(), "  G41 G17 ; cutter compensation left\n"
                         "  G40 ; cutter compensation off\n"
                         "  G42 G17 ; cutter compensation right\n"
                         "  G40 G17 ; cutter compensation off\n");
}

TEST_F(Post, RepeatToDepthShiftsZ)
{
    // A free-standing node that was never linked into a slot, so the test has to free it itself at
    // the end.
    tsl_op_node* rep = op_node_new(OP_DEPTH_REPEAT);
    op_rec_set_f64(rep, TF_DEPTH_REPEAT_TOTAL_DEPTH, 1.0);
    // Copies go 0.3 further down each time, but the original pass already took the first 0.3 of
    // the total of 1.0. The shift therefore stops at 1.0 - 0.3 = 0.7: copy 0 gives 0.3, copy 1
    // gives 0.6 and copy 2 gives 0.7 instead of 0.9.
    op_rec_set_f64(rep, TF_DEPTH_REPEAT_INCREMENT, 0.3);
    open({0, 0, 0});
    gen_state.last_motion = 1;
    std::string out;
    for (int copy = 0; copy < 3; ++copy) {
        // Pushed and popped for each copy, so the shift comes from the copy number alone and does
        // not add up over the loop.
        ASSERT_EQ(repeat_stack_push_op(rep, copy), 0);
        gen_state.xy_stated = 1;
        // The same programmed point each time; the differing Z words come entirely from the repeat
        // on the stack.
        gen_feed_move(0, 0, 0);
        // Z home is never shifted; a skipped Z stays.
        EXPECT_EQ(repeat_stack_apply(0, 0, TSL_Z_HOME).z, TSL_Z_HOME);
        // The value 4 marks Z as skipped. It is set back to 0 below, or the next copy's move would
        // not be shifted.
        gen_axis_skip = 4;
        EXPECT_EQ(repeat_stack_apply(0, 0, 0).z, 0);
        gen_axis_skip = 0;
        repeat_stack_pop();
    }
    EXPECT_EQ(flushed(), "  Z-0.3\n  Z-0.6\n  Z-0.7\n");
    op_node_free(rep);
}

TEST_F(Post, MovesOfTheCore)
{
    // A machine whose Z moves by hand: down after the move at the old
    // height; up to Z home with its prompt, then M25.
    open({0, 0, 0.1});
    tsl_axis_count = 2;
    gen_state.xy_stated = 1;
    // The tool starts at height 0.1, so X and Y are written first and the downward prompt follows.
    // Going up, the next move, has the prompt ahead of M25.
    gen_z_move(1, 2, -0.5);
    EXPECT_EQ(flushed(), "  X1.0 Y2.0\n  @-0.5 M0 ; Two Axis Move Down\n");
    gen_z_move(1, 2, TSL_Z_HOME);
    EXPECT_EQ(flushed(), "  @0 M25 ; Two Axis Home\n  M25 \n");
    // At block 20 the first move writes both X and Y.
    tsl_axis_count = 3;
    // The same X and Y as in the move below, so only Z changes; the X and Y words can come only
    // from the rule for block 20.
    gen_state.position = {1, 2, 0.1};
    post_block_number = 20;
    gen_state.xy_stated = 1;
    gen_z_move(1, 2, 0.5);
    EXPECT_EQ(flushed(), "  X1.0 Y2.0 Z0.5\n");
    // An arc about the point where the tool is: a straight move.
    post_block_number = 30;
    gen_state.last_motion = 1;
    gen_state.motion_code = 1;
    // The centre (1, 2, 0.5) is exactly where the move above left the tool, so the radius is zero.
    // It goes straight to (3, 2, 0.5), and with G1 already stated only X3.0 is left to write.
    gen_arc_move(1, 2, 0.5, 3, 2, 0.5, 0, 3, 17);
    EXPECT_EQ(flushed(), "  X3.0\n");
}

// ---- the generators ---------------------------------------------------------------------------

class PostPart : public Post {
protected:
    // The part's path names the NC file, here PLATE.CNC, so it must be set before a part is
    // posted.
    PostPart() { tsl_part_path_set("C:\\TESSELON\\PLATE.TSL"); }
    // Appends a straight cut to an absolute end point. A radius above 0 asks for rounding where
    // this line meets the next one, so it needs a following line to have a meaning.
    tsl_op_node* linear(tsl_point to, double feed, double radius = 0)
    {
        tsl_op_node* n = add(OP_LINEAR);
        op_rec_set_f64(n, TF_LINEAR_END_X, to.x);
        op_rec_set_f64(n, TF_LINEAR_END_Y, to.y);
        op_rec_set_f64(n, TF_LINEAR_END_Z, to.z);
        op_rec_set_f64(n, TF_LINEAR_FEED, feed);
        op_rec_set_i16(n, TF_LINEAR_FEED_MODE, 1);
        op_rec_set_f64(n, TF_LINEAR_CONNECT_RADIUS, radius);
        return n;
    }
    tsl_op_node* rapid(tsl_point to, double rotary = 0)
    {
        tsl_op_node* n = add(OP_RAPID);
        op_rec_set_f64(n, TF_RAPID_END_X, to.x);
        op_rec_set_f64(n, TF_RAPID_END_Y, to.y);
        op_rec_set_f64(n, TF_RAPID_END_Z, to.z);
        op_rec_set_f64(n, TF_RAPID_ROTARY, rotary);
        return n;
    }
    // Builds an arc from its centre and end point; the start is wherever the operation before it
    // left the tool.
    tsl_op_node* arc(tsl_point centre, tsl_point to, int direction, bool centre_z_incremental = false)
    {
        tsl_op_node* n = add(OP_ARC);
        op_rec_set_u8(n, TF_ARC_ARC_TYPE, 2);
        op_rec_set_f64(n, TF_ARC_END_X, to.x);
        op_rec_set_f64(n, TF_ARC_END_Y, to.y);
        op_rec_set_f64(n, TF_ARC_END_Z, to.z);
        op_rec_set_f64(n, TF_ARC_CENTER_X, centre.x);
        op_rec_set_f64(n, TF_ARC_CENTER_Y, centre.y);
        op_rec_set_u8(n, TF_ARC_CENTER_INC_Z, centre_z_incremental ? 1 : 0);
        // Plane and direction share one byte: the plane 17 fills the low five bits and the
        // direction sits above them. Direction 3 gives 17 + 96 = 113.
        op_rec_set_u8(n, TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (direction << 5)));
        op_rec_set_f64(n, TF_ARC_FEED, 10);
        op_rec_set_i16(n, TF_ARC_FEED_MODE, 1);
        return n;
    }
    // Header first, End of Program last, the list walked, then posted.
    int post_part()
    {
        tsl_op_node* h = op_node_new(OP_HEADER);
        // Tests add their operations first, so the Header is linked directly behind the slot's
        // head to come before them all, while the End of Program is simply appended.
        op_link_after(h, tsl_slot(0));
        add(OP_END_PROGRAM);
        // Numbers the blocks in steps of 10 with the Header at 10. A test's first operation is
        // therefore N0020 and its second N0030, which the expected lines and the repeat ranges
        // count on.
        tsl_renumber(0, 10);
        return tsl_post();
    }
    // Matches a whole line, line ends included, so a longer line containing the text does not
    // count. The very first line of the output has no line end before it and cannot be found this
    // way.
    bool has(const std::string& line) const { return lines.find("\n" + line + "\n") != std::string::npos; }
};

TEST_F(PostPart, CollinearLinesWithARadiusPostOneStraightMove)
{
    rapid({0, 0, 0.1});
    // The radius belongs to the joint at (1, 0), but both lines run along X. There is no corner to
    // round, so the move must go all the way to X1.0 and no arc may appear.
    linear({1, 0, 0.1}, 10, 0.25);
    linear({2, 0, 0.1}, 10);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    EXPECT_TRUE(has("N0030 G1 X1.0 Y0.0 F10.0")) << lines;
    EXPECT_TRUE(has("N0040 X2.0 Y0.0")) << lines;
    // The space after the code matters: it keeps the search from matching other words that merely
    // begin with G3 or G2.
    EXPECT_EQ(lines.find("G3 "), std::string::npos);
    EXPECT_EQ(lines.find("G2 "), std::string::npos);
}

TEST_F(PostPart, FailuresNameTheirBlock)
{
    struct row {
        const char* what;
        int build;  // which part
        int status;
        const char* text;
    };
    // Each text ends with the number of the block that failed. The first two parts differ only in
    // the incremental centre Z, so that check comes before the one for an arc behind the Header.
    // The empty cleanout is reported at block 30, its end, and not at block 20 where it begins.
    const row rows[] = {
        {"arc after the header", 0, 320, "Arc cannot directly follow Header, block N0020"},
        {"incremental centre Z from Z home", 1, 320, "Cannot have incremental center value from Z home, block N0020"},
        {"radius too large", 2, 320, "Connecting radius too large, block N0030"},
        {"a cleanout of nothing", 3, 320, "The pocket defined in the cleanout has no area, block N0030"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A failed posting leaves its operations and text behind, and both must go before the next
        // part is built.
        tsl_slot_clear(0);
        lines.clear();
        switch (r.build) {
        case 0: arc({1, 0, 0}, {2, 0, 0}, 3); break;
        case 1: {
            tsl_op_node* a = arc({1, 0, 0}, {2, 0, 0}, 3, true);
            op_rec_set_u8(a, TF_ARC_CENTER_INC_Z, 1);
            break;
        }
        case 2:
            rapid({0, 0, 0.1});
            // The corner at (1, 0) turns by 90 degrees, where rounding uses up as much of each
            // line as the radius: 1.5 is more than the length of 1.
            linear({1, 0, 0.1}, 10, 1.5);
            linear({1, 1, 0.1}, 10);
            break;
        case 3:
            add(OP_CLEANOUT);
            add(OP_END_CLEANOUT);
            break;
        }
        EXPECT_EQ(post_part(), r.status);
        EXPECT_EQ(gen_error_text, r.text);
    }
}

TEST_F(PostPart, RotaryWordOnlyWhenItChanged)
{
    gen_rotary_enabled = 1;
    const char label = axis_table[3].label;
    // Gives the fourth axis the letter that its words are posted with; the old letter is kept and
    // put back after posting.
    axis_table[3].label = 'A';
    rapid({0, 0, 0.1}, 0);
    rapid({1, 0, 0.1}, 0);
    rapid({2, 0, 0.1}, 90);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    axis_table[3].label = label;
    // The first position is written even though it is 0, because nothing was posted for the axis
    // before. The second rapid stays at 0 and writes no A word, and the third changes to 90 and
    // does.
    EXPECT_TRUE(has("N0020 A0.0 G0 X0.0 Y0.0 Z0.1")) << lines;
    EXPECT_TRUE(has("N0030 X1.0 Y0.0")) << lines;
    EXPECT_TRUE(has("N0040 A90.0 X2.0 Y0.0")) << lines;
}

TEST_F(PostPart, OneShotHeaderAndOutputPaths)
{
    // The name ends at the first dot, so PLATE.A.TSL also gives PLATE.CNC. The two flags replace
    // the part's name altogether: the first for graph output, the second for a one-shot.
    EXPECT_EQ(post_output_path_for("C:\\TESSELON\\PLATE", false, false), "C:\\VARN\\NCFILES\\PLATE.CNC");
    EXPECT_EQ(post_output_path_for("C:\\TESSELON\\PLATE.A.TSL", false, false), "C:\\VARN\\NCFILES\\PLATE.CNC");
    EXPECT_EQ(post_output_path_for("C:\\TESSELON\\PLATE.TSL", true, false), "C:\\VARN\\NCFILES\\CONVGRAF.$NC");
    EXPECT_EQ(post_output_path_for("C:\\TESSELON\\PLATE.TSL", false, true), "C:\\VARN\\NCFILES\\ONESHOT.CNC");
    // Any posting started while this is connected counts as a one-shot.
    tsl_oneshot_kind_connect([] { return 1; });
    rapid({0, 0, 0.1});
    const int r = post_part();
    // Disconnected before the result is checked, so a failed assertion cannot leave the hook in
    // place for later tests.
    tsl_oneshot_kind_connect(nullptr);
    ASSERT_EQ(r, 0) << gen_error_text;
    // The first line of the output has no line end ahead of it, so has() would miss it; the
    // expected text is exactly 14 characters long.
    EXPECT_EQ(lines.substr(0, 14), "; TSL_PATH = \n");
    EXPECT_TRUE(has("; Program: ONESHOT.CNC")) << lines;
    EXPECT_EQ(post_output_path, "C:\\VARN\\NCFILES\\ONESHOT.CNC");
}

TEST_F(PostPart, GraphPostingLeavesSlotOneEmpty)
{
    // Both outcomes are posted, because slot 1 must be left empty after a failure just as after a
    // success.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        tsl_slot_clear(0);
        if (fails) {
            add(OP_CLEANOUT);
            add(OP_END_CLEANOUT);
        } else
            rapid({0, 0, 0.1});
        tsl_graphing = 1;
        const int r = post_part();
        // Reset straight after posting and before any check, so later postings are not taken for
        // graph output.
        tsl_graphing = 0;
        EXPECT_EQ(r, fails ? 320 : 0);
        EXPECT_TRUE(tsl_slot_empty(1));
        EXPECT_EQ(post_output_path, "C:\\VARN\\NCFILES\\CONVGRAF.$NC");
    }
}


// ---- tool changes, spindle, coolant, M codes, rotary ------------------------------------------

class PostOps : public PostPart {
protected:
    PostOps()
    {
        // Each tool's D and H numbers equal its own number, so a D1 or H1 in the output shows
        // which tool it belongs to.
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = static_cast<int16_t>(t);
            e.h_number = static_cast<int16_t>(t);
            e.spindle_dir = 3;
            e.coolant = 8;
            e.spindle_speed = 600;
        }
        // Parameter 6 at 1 and parameter 160 at 2 together switch on the pre-fetch of the next
        // tool; the tests of tool changes rely on both.
        param(6, 1);
        param(160, 2);
    }
    tsl_op_node* tool_change(int tool)
    {
        tsl_op_node* n = add(OP_TOOL_CHANGE);
        op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(tool));
        op_rec_set_u8(n, TF_TOOL_CHANGE_ACTUAL, 'Y');
        return n;
    }
    // A hole operation of the drill, bore or tap family at x, y: surface 0,
    // 0.5 deep, the rapid height 0.1 above the surface, clearance 0.1.
    tsl_op_node* hole(int type, double x, double y)
    {
        tsl_op_node* n = add(type);
        // The operation families keep the same values at different places in their records, so one
        // helper serves them all through this table of positions. A negative position means that
        // the family has no such field, hence the tests before plunge, cycle and threads.
        const hole_fields& f = hole_fields_of(type);
        op_rec_set_f64(n, f.x, x);
        op_rec_set_f64(n, f.y, y);
        op_rec_set_f64(n, f.surface, 0);
        // Depth counts downward from the surface: a surface of 0 and a depth of 0.5 end in Z-0.5,
        // and the relative rapid height of 0.1 gives R0.1.
        op_rec_set_f64(n, f.depth, 0.5);
        op_rec_set_f64(n, f.rapid, 0.1);
        op_rec_set_u8(n, f.rapid_rel, 1);
        op_rec_set_f64(n, f.clearance, 0.1);
        op_rec_set_u8(n, f.clearance_rel, 1);
        op_rec_set_i16(n, f.holes, 1);
        if (f.plunge >= 0)
            op_rec_set_f64(n, f.plunge, 10);
        if (f.cycle >= 0)
            op_rec_set_u8(n, f.cycle, 81);
        // With the tool's 600 turns a minute and 20 threads the tapping feed is 600 / 20 = 30, the
        // F30.0 in the tap lines.
        if (f.threads >= 0)
            op_rec_set_f64(n, f.threads, 20);
        return n;
    }
    // The lines in their order (others may stand between them); the first
    // one missing.
    std::string missing(const std::vector<std::string>& in_order) const
    {
        size_t at = 0;
        for (const std::string& l : in_order) {
            // The search goes on from the last match, so the lines must come in this order, and a
            // line listed twice must be posted twice.
            at = lines.find("\n" + l + "\n", at);
            if (at == std::string::npos)
                return l;
            // One step past the line end that opened the match. The line end that closes it is
            // still ahead and can open the next line, so neighbouring lines are both found.
            ++at;
        }
        return "";
    }
    size_t count_of(const std::string& text) const
    {
        size_t n = 0;
        for (size_t at = lines.find(text); at != std::string::npos; at = lines.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(PostOps, ToolChangeSpindleAndCoolant)
{
    tool_change(1);
    add(OP_SPINDLE_CW);
    tsl_op_node* c = add(OP_COOLANT);
    op_rec_set_i32(c, TF_COOLANT_CODE, 8);
    hole(OP_DRILL, 1, 2);
    tool_change(2);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // The tool call posts its own speed, spindle and coolant, and the later operations state them
    // again in blocks of their own. The pre-fetch of tool 2 comes at the end of the first call,
    // and H1 waits for the first move.
    EXPECT_EQ(missing({"N0020 T1 M6", "  S600 M3", "  M8", "  G43 D1", "  T2 M107 ; pre-fetch next tool", "N0030 M3",
                       "N0040 M8", "N0050 X1.0 Y2.0 Z0.1 H1", "  G81 X1.0 Y2.0 Z-0.5 R0.1 F10.0", "  G80",
                       "N0060 T2 M6"}),
              "")
        << lines;
    // The last tool change has nothing to pre-fetch.
    EXPECT_EQ(count_of("M107"), 1u) << lines;
}

TEST_F(PostOps, PreFetchNeedsTheChangerAndParameter160)
{
    struct row {
        double p6, p160;
        size_t prefetches;
    };
    // Only the first row meets both conditions; each of the others changes one of the two
    // parameters and must lose the pre-fetch.
    const row rows[] = {{1, 2, 1}, {0, 2, 0}, {1, 1, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "P6 " << r.p6 << " P160 " << r.p160);
        tsl_slot_clear(0);
        lines.clear();
        param(6, r.p6);
        param(160, r.p160);
        tool_change(1);
        tool_change(2);
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_EQ(count_of("T2 M107"), r.prefetches) << lines;
    }
}

TEST_F(PostOps, CoolantCodeAndMCodes)
{
    struct row {
        int coolant_code;  // tsl_coolant_code (from P8)
        int record;
        const char* line;
    };
    // The configured code replaces the record's: 8 is posted as M7 when 7 is set, and 7 as M8 when
    // 8 is set. Coolant off, 9, is never replaced, and a configured 1000 leaves the record's own
    // code in force.
    const row rows[] = {{7, 8, "N0020 M7"}, {7, 9, "N0020 M9"}, {1000, 7, "N0020 M7"}, {8, 7, "N0020 M8"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        tsl_slot_clear(0);
        lines.clear();
        tsl_coolant_code = r.coolant_code;
        tsl_op_node* c = add(OP_COOLANT);
        op_rec_set_i32(c, TF_COOLANT_CODE, r.record);
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_TRUE(has(r.line)) << lines;
    }
    // Back to 8 before the second part is posted, since this is a global that the rows above have
    // changed.
    tsl_coolant_code = 8;
    tsl_slot_clear(0);
    lines.clear();
    for (int type : {OP_SPINDLE_OFF, OP_CLAMP_ON, OP_CLAMP_OFF, OP_SPINDLE_CCW})
        add(type);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    EXPECT_EQ(missing({"N0020 M5", "N0030 M10", "N0040 M11", "N0050 M4"}), "") << lines;
}

TEST_F(PostOps, RotaryMoveWithoutTheAxisWritesAnEmptyLine)
{
    gen_rotary_enabled = 0;
    tsl_op_node* r = add(OP_ROTARY);
    op_rec_set_f64(r, TF_ROTARY_TARGET, 45);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // The block keeps its number, with the space after it and no words, so the numbering of the
    // following blocks does not shift.
    EXPECT_TRUE(has("N0020 ")) << lines;
    EXPECT_EQ(lines.find("45"), std::string::npos) << lines;
}

// ---- hole cycles ------------------------------------------------------------------------------

TEST_F(PostOps, HolePatternsVisitTheirHolesInOrder)
{
    struct row {
        const char* what;
        int type;
        std::vector<std::string> in_order;
        const char* absent;
    };
    // The array starts at (10, 0) and runs X 10, 11, 12, then returns 12, 11, 10 on the row at Y1.
    // The circle of radius 2 about (5, 5) begins at 0 degrees on (7, 5) and goes counterclockwise
    // through (5, 7). The first hole stands in the cycle's own line, and the others post only
    // their position.
    const std::vector<row> rows{
        {"array 3 by 2, serpentine", OP_DRILL_ARRAY,
         {"  G81 X10.0 Y0.0 Z-0.5 R0.1 F10.0", "  X11.0 Y0.0 ", "  X12.0 Y0.0 ", "  X12.0 Y1.0 ", "  X11.0 Y1.0 ",
          "  X10.0 Y1.0 ", "  G80"},
         nullptr},
        {"bolt circle of 4 from 0 degrees", OP_DRILL_BHC,
         {"  G81 X7.0 Y5.0 Z-0.5 R0.1 F10.0", "  X5.0 Y7.0 ", "  X3.0 Y5.0 ", "  X5.0 Y3.0 ", "  G80"}, nullptr},
        {"bolt circle skipping hole 2", OP_BORE_BHC,
         {"  G85 X7.0 Y5.0 Z-0.5 R0.1 F10.0", "  X3.0 Y5.0 ", "  X5.0 Y3.0 ", "  G80"}, "X5.0 Y7.0"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        // The point means different things by type: the first hole of an array, but the centre of
        // a bolt circle.
        tsl_op_node* n = hole(r.type, r.type == OP_DRILL_ARRAY ? 10 : 5, r.type == OP_DRILL_ARRAY ? 0 : 5);
        const hole_fields& f = hole_fields_of(r.type);
        op_rec_set_i16(n, f.count_x, 3);
        op_rec_set_i16(n, f.count_y, 2);
        op_rec_set_f64(n, f.array_inc_x, 1);
        op_rec_set_f64(n, f.array_inc_y, 1);
        op_rec_set_f64(n, f.bolt_radius, 2);
        op_rec_set_i16(n, f.holes, r.type == OP_DRILL_ARRAY ? 1 : 4);
        // Only the bore row names an absent hole, which is why the bore family's skip field can be
        // used directly.
        if (r.absent)
            op_rec_set_i32(n, TF_BORE_SKIP, 2);
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_EQ(missing(r.in_order), "") << lines;
        if (r.absent) {
            EXPECT_EQ(lines.find(r.absent), std::string::npos) << lines;
        }
    }
}

TEST_F(PostOps, PeckDrillRetractOncePerAmountAndPosting)
{
    // Posted twice because the retract amount already written is remembered only within one
    // posting: the second program must state its G10 again, or it would depend on the first having
    // been run.
    for (int posting = 0; posting < 2; ++posting) {
        SCOPED_TRACE(posting);
        tsl_slot_clear(0);
        lines.clear();
        // Both holes use the same amount of 0.05, so a single G10 P83 must serve the two.
        for (double x : {15.0, 16.0}) {
            tsl_op_node* n = hole(OP_DRILL, x, 0);
            op_rec_set_u8(n, TF_DRILL_CYCLE, 83);
            op_rec_set_f64(n, TF_DRILL_INCREMENT, 0.2);
            op_rec_set_f64(n, TF_DRILL_PECK_CLEARANCE, 0.05);
        }
        tsl_op_node* g73 = hole(OP_DRILL, 17, 0);
        // The record's cycle 87 is posted as G73, and its retract amount goes out under P73,
        // separate from the one for G83.
        op_rec_set_u8(g73, TF_DRILL_CYCLE, 87);
        op_rec_set_f64(g73, TF_DRILL_INCREMENT, 0.2);
        op_rec_set_f64(g73, TF_DRILL_PECK_CLEARANCE, 0.02);
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_EQ(count_of("G10 P83 R0.05"), 1u) << lines;
        EXPECT_EQ(missing({"  G10 P83 R0.05", "  G83 X15.0 Y0.0 Z-0.5 R0.1 Q0.2 F10.0", "  G83 X16.0 Y0.0 Z-0.5 R0.1 Q0.2 F10.0",
                           "  G10 P73 R0.02", "  G73 X17.0 Y0.0 Z-0.5 R0.1 Q0.2 F10.0"}),
                  "")
            << lines;
    }
}

TEST_F(PostOps, DwellAndTapCycles)
{
    struct row {
        const char* what;
        int type;
        int head;       // tap head type
        int spindle;    // spindle operation ahead
        double dwell, increment;
        std::vector<std::string> in_order;
    };
    // A dwell turns the plain drill into G82 and the bore into G89. The spindle direction ahead
    // picks G84 or G74 for the floating tap. The rigid tap goes down by 0.2 to Z-0.2 and Z-0.4 and
    // stops at Z-0.5, not Z-0.6; its Q0.05 is the pitch, 1 / 20. G99 stands on the first peck and
    // G98 on the last.
    const std::vector<row> rows{
        {"G82 with its dwell", OP_DRILL, 0, OP_SPINDLE_CW, 0.5, 0, {"  G82 X1.0 Y1.0 Z-0.5 R0.1 P0.50 F10.0"}},
        {"G89 with its dwell", OP_BORE, 0, OP_SPINDLE_CW, 0.5, 0, {"  G89 X1.0 Y1.0 Z-0.5 R0.1 P0.50 F10.0"}},
        {"floating tap under M3", OP_TAP, 0, OP_SPINDLE_CW, 0, 0, {"  G84 X1.0 Y1.0 F30.0 Z-0.5 R0.1 P0.00 ", "  G80"}},
        {"floating tap under M4", OP_TAP, 0, OP_SPINDLE_CCW, 0, 0, {"  G74 X1.0 Y1.0 F30.0 Z-0.5 R0.1 P0.00 "}},
        {"rigid peck tap", OP_TAP, 2, OP_SPINDLE_CW, 0, 0.2,
         {"  G84 X1.0 Y1.0 Z-0.2 G99 Q0.05 R0.1 ", "  X1.0 Y1.0 Z-0.4", "  X1.0 Y1.0 Z-0.5 G98", "  G80"}},
        {"reversing head", OP_TAP, 1, OP_SPINDLE_CW, 0, 0,
         {"  M109/1/2 ; spindle and feedrate knobs disabled", "  G85 X1.0 Y1.0 F30.0 Z-0.5 R0.1 ",
          "  M108/1/2 ; spindle and feedrate knobs enabled", "  G80"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        param(36, r.head == 2 ? 1 : 0);
        // The tool brings the spindle speed of 600; without a speed a tap is refused, as the test
        // of hole failures shows.
        tool_change(1);
        add(r.spindle);
        tsl_op_node* n = hole(r.type, 1, 1);
        const hole_fields& f = hole_fields_of(r.type);
        op_rec_set_f64(n, f.dwell, r.dwell);
        if (r.type == OP_TAP) {
            op_rec_set_i16(n, TF_TAP_HEAD_TYPE, static_cast<int16_t>(r.head));
            op_rec_set_f64(n, TF_TAP_INCREMENT, r.increment);
        }
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_EQ(missing(r.in_order), "") << lines;
    }
}

TEST_F(PostOps, DrillRepeatCountsAndWalksItsHoles)
{
    hole(OP_DRILL, 1, 2);                        // block 20
    tsl_op_node* run = hole(OP_DRILL, 1, 0);     // block 30: a stepped run of 3 in X from the last hole, Y 0
    // X is relative to the hole before, so the run starts one step beyond X1.0: holes at 2, 3 and
    // 4. With the single hole of block 20 that makes the 4 counted below.
    op_rec_set_u8(run, TF_DRILL_INC_X, 1);
    op_rec_set_i16(run, TF_DRILL_HOLES, 3);
    tsl_op_node* rep = hole(OP_DRILL_REPEAT, 0, 0);  // block 40
    op_rec_set_i16(rep, TF_DRILL_START_BLOCK, 20);
    op_rec_set_i16(rep, TF_DRILL_END_BLOCK, 30);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    EXPECT_EQ(cycle_repeat_count(rep), 4);
    EXPECT_EQ(missing({"N0040 X1.0 Y2.0", "  G81 X1.0 Y2.0 Z-0.5 R0.1 F10.0", "  X2.0 Y0.0 ", "  X3.0 Y0.0 ",
                       "  X4.0 Y0.0 ", "  G80"}),
              "")
        << lines;

    // Two single drills are two holes.
    tsl_slot_clear(0);
    lines.clear();
    hole(OP_DRILL, 1, 2);
    hole(OP_DRILL, 3, 4);
    tsl_op_node* two = hole(OP_DRILL_REPEAT, 0, 0);
    op_rec_set_i16(two, TF_DRILL_START_BLOCK, 20);
    op_rec_set_i16(two, TF_DRILL_END_BLOCK, 30);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // The count is one for each hole and not for each operation or step, so two absolute single
    // holes give 2.
    EXPECT_EQ(cycle_repeat_count(two), 2);
    EXPECT_EQ(missing({"N0040 X1.0 Y2.0", "  G81 X1.0 Y2.0 Z-0.5 R0.1 F10.0", "  X3.0 Y4.0 ", "  G80"}), "")
        << lines;
}

TEST_F(PostOps, HoleFailuresWriteNoCycle)
{
    struct row {
        const char* what;
        int build;
        const char* text;
    };
    const row rows[] = {
        {"repeat naming a face", 0, "Invalid operation in drill repeat, block N0020"},
        {"peck drill without increment", 1, "Depth increment must be more than 0 and cannot exceed total depth, block N0020"},
        {"tap without spindle speed", 2, "Spindle speed must be greater than 0, block N0020"},
        {"tap repeat naming a rapid", 3, "Invalid operation in tap repeat, block N0040"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        switch (r.build) {
        case 0: {
            // The repeat is block 20 and names the face behind it at block 30. The error carries
            // the repeat's own block, not that of the operation it refuses.
            tsl_op_node* rep = hole(OP_DRILL_REPEAT, 0, 0);
            add(OP_FACE);
            op_rec_set_i16(rep, TF_DRILL_START_BLOCK, 30);
            op_rec_set_i16(rep, TF_DRILL_END_BLOCK, 30);
            break;
        }
        case 1: op_rec_set_u8(hole(OP_DRILL, 1, 1), TF_DRILL_CYCLE, 83); break;
        // No tool change comes first, so there is no spindle speed to work out the tapping feed
        // from.
        case 2: hole(OP_TAP, 1, 1); break;
        case 3: {
            tool_change(1);
            rapid({1, 1, 0.1});
            // The tool change is block 20, the rapid 30 and this repeat 40; it names only the
            // rapid, which is no tap.
            tsl_op_node* rep = hole(OP_TAP_REPEAT, 0, 0);
            op_rec_set_i16(rep, TF_TAP_START_BLOCK, 30);
            op_rec_set_i16(rep, TF_TAP_END_BLOCK, 30);
            break;
        }
        }
        EXPECT_EQ(post_part(), 320);
        EXPECT_EQ(gen_error_text, r.text);
    }
}

TEST_F(PostOps, TwoAxisDrillPromptsAtEveryHole)
{
    tsl_axis_count = 2;
    tsl_op_node* n = hole(OP_DRILL_BHC, 5, 5);
    op_rec_set_f64(n, TF_DRILL_BOLT_RADIUS, 2);
    op_rec_set_i16(n, TF_DRILL_HOLES, 4);
    const int r = post_part();
    // The axis count is global and is put back before the first check that could end the test.
    tsl_axis_count = 3;
    ASSERT_EQ(r, 0) << gen_error_text;
    // No canned cycle can drive a Z moved by hand, so each of the four holes gets its own position
    // line and its own prompt; only the first two are checked for order below.
    EXPECT_EQ(count_of("@-0.5 M0 ; Two Axis Drill"), 4u) << lines;
    EXPECT_EQ(lines.find("G81"), std::string::npos) << lines;
    EXPECT_EQ(missing({"N0020 G0 X7.0 Y5.0", "  @-0.5 M0 ; Two Axis Drill", "  X5.0 Y7.0", "  @-0.5 M0 ; Two Axis Drill",
                       "  G80"}),
              "")
        << lines;
}

// ---- repeats, thread mill, face ---------------------------------------------------------------

class PostRepeat : public PostOps {
protected:
    // A rapid down to (0, 0, -0.1), three Linears round (1, 1) at -0.1
    // (blocks 30-50), a rapid up (block 60).
    void contour()
    {
        rapid({0, 0, -0.1});
        linear({1, 0, -0.1}, 10);
        linear({1, 1, -0.1}, 10);
        linear({0, 1, -0.1}, 10);
        rapid({0, 1, 0.1});
    }
    // Adds a repeat of any of the four kinds over a range of block numbers. A type that is none of
    // the first three is treated as a rotate, so no other type may be passed.
    tsl_op_node* repeat(int type, int start, int end)
    {
        tsl_op_node* n = add(type);
        const int at_start = type == OP_DEPTH_REPEAT ? TF_DEPTH_REPEAT_START_BLOCK
                             : type == OP_REPEAT     ? TF_REPEAT_START_BLOCK
                             : type == OP_MIRROR     ? TF_MIRROR_START_BLOCK
                                                     : TF_ROTATE_START_BLOCK;
        op_rec_set_i16(n, at_start, static_cast<int16_t>(start));
        // The end block is the 16-bit field right behind the start block in all four records,
        // hence the step of two bytes.
        op_rec_set_i16(n, at_start + 2, static_cast<int16_t>(end));
        const int clearance = type == OP_DEPTH_REPEAT ? TF_DEPTH_REPEAT_CLEARANCE
                              : type == OP_REPEAT     ? TF_REPEAT_CLEARANCE
                              : type == OP_MIRROR     ? TF_MIRROR_CLEARANCE
                                                      : TF_ROTATE_CLEARANCE;
        op_rec_set_f64(n, clearance, 0.1);
        op_rec_set_f64(n, clearance + 8, 5);  // the plunge rate follows the clearance
        return n;
    }
};

TEST_F(PostRepeat, CopyCounts)
{
    struct row {
        int type;
        double a, b;  // total and per pass, or the count
        int copies;
    };
    // The original cut counts as the first pass, so 1.0 in steps of 0.25 needs 4 passes and 3
    // copies. 0.3 / 0.1 comes out slightly below 3 in floating point and must still give 2 copies,
    // not 1. When one step is the whole depth there is still one copy, and a mirror makes exactly
    // one.
    const row rows[] = {{OP_DEPTH_REPEAT, 1.0, 0.25, 3}, {OP_DEPTH_REPEAT, 0.3, 0.1, 2},
                        {OP_DEPTH_REPEAT, 0.1, 0.1, 1},  {OP_MIRROR, 0, 0, 1},
                        {OP_REPEAT, 3, 0, 3},            {OP_ROTATE, 2, 0, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.a);
        tsl_op_node* n = op_node_new(r.type);
        if (r.type == OP_DEPTH_REPEAT) {
            op_rec_set_f64(n, TF_DEPTH_REPEAT_TOTAL_DEPTH, r.a);
            op_rec_set_f64(n, TF_DEPTH_REPEAT_INCREMENT, r.b);
        } else if (r.type == OP_REPEAT) {
            op_rec_set_i16(n, TF_REPEAT_COPIES, static_cast<int16_t>(r.a));
        } else if (r.type == OP_ROTATE) {
            op_rec_set_i16(n, TF_ROTATE_COPIES, static_cast<int16_t>(r.a));
        }
        EXPECT_EQ(repeat_copy_count(n), r.copies);
        op_node_free(n);
    }
}

TEST_F(PostRepeat, RepeatPostsItsCopiesButTheSkipped)
{
    contour();
    // The range holds the three Linears only. The rapid that takes the tool to their start is
    // block 20, outside it, so each copy must first be brought to the start of the contour by the
    // repeat itself.
    tsl_op_node* n = repeat(OP_REPEAT, 30, 50);
    op_rec_set_i16(n, TF_REPEAT_COPIES, 3);
    // The copies stand at offsets 3, 6 and 9 in X, and skipping the second leaves out the one at
    // 6. Its moves would show X6.0 and X7.0, which is why exactly these two are searched for at
    // the end.
    op_rec_set_f64(n, TF_REPEAT_INCREMENT_X, 3);
    op_rec_set_i32(n, TF_REPEAT_SKIP, 2);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    EXPECT_EQ(missing({"N0070 ; Begin code repetitions", "; Retraction move ", "  X3.0 Y0.0",
                       "; Move to start of contour ", "  G1 Z-0.1 F5.0", "; --- Linear ---", "  X4.0 Y0.0 F10.0",
                       "  X4.0 Y1.0", "  X3.0 Y1.0", "; Retraction move ", "  G0 X9.0 Y0.0 Z0.1",
                       "; Move to start of contour ", "  G1 Z-0.1 F5.0", "  X10.0 Y0.0 F10.0", "  X9.0 Y1.0"}),
              "")
        << lines;
    EXPECT_EQ(lines.find("X6.0"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("X7.0"), std::string::npos) << lines;
}

TEST_F(PostRepeat, MirrorSwapsTheCompensationAndRestoresIt)
{
    tsl_op_node* c = add(OP_CUTTER_COMP);
    // Compensation left is block 20 here, which moves the contour to blocks 30 to 70. The range 30
    // to 50 thus covers the first rapid and two Linears.
    op_rec_set_u8(c, TF_CUTTER_COMP_CODE, 41);
    contour();
    tsl_op_node* m = repeat(OP_MIRROR, 30, 50);
    op_rec_set_i16(m, TF_MIRROR_LINE, 1);
    // The mirror line stands at X-1, so X becomes -2 - X: the corners at X1 land on X-3, with Y
    // unchanged.
    op_rec_set_f64(m, TF_MIRROR_OFFSET_X, -1);
    rapid({0, 0, 0.1});
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // Everything is searched from here on, because the original contour already has a G41 of its
    // own ahead of the mirrored copy.
    const size_t begin = lines.find("Begin code repetitions");
    ASSERT_NE(begin, std::string::npos) << lines;
    const size_t g42 = lines.find("G42", begin);
    const size_t back = lines.find("G41", begin);
    EXPECT_NE(g42, std::string::npos) << lines;
    EXPECT_NE(back, std::string::npos) << lines;
    EXPECT_LT(g42, back) << lines;
    EXPECT_NE(lines.find("X-3.0 Y0.0", begin), std::string::npos) << lines;
    EXPECT_NE(lines.find("X-3.0 Y1.0", begin), std::string::npos) << lines;
}

TEST_F(PostRepeat, RetractionOnlyWhereItIsNeeded)
{
    struct row {
        const char* what;
        int build;
        size_t retractions;
    };
    const row rows[] = {
        {"a range beginning with a repeat", 0, 2},  // the inner repeat's own, in each of the outer copies
        {"a first move at the retract point", 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        if (r.build == 0) {
            contour();
            tsl_op_node* inner = repeat(OP_REPEAT, 30, 50);  // block 70
            op_rec_set_i16(inner, TF_REPEAT_COPIES, 1);
            op_rec_set_f64(inner, TF_REPEAT_INCREMENT_X, 3);
            // The outer range is the inner repeat alone. The inner one is posted once in its own
            // block and once more inside the outer copy, and each time it brings its own
            // retraction.
            tsl_op_node* outer = repeat(OP_REPEAT, 70, 70);
            op_rec_set_i16(outer, TF_REPEAT_COPIES, 1);
            op_rec_set_f64(outer, TF_REPEAT_INCREMENT_Y, 3);
        } else {
            rapid({0, 0, 0.1});  // block 20: the retract point of the range below
            rapid({1, 0, 0.1});
            rapid({1, 0, -0.1});  // block 40
            linear({2, 0, -0.1}, 10);
            // Puts the tool back at (0, 0, 0.1), the very point at which the repeated range
            // starts, so there is nothing to retract from.
            rapid({0, 0, 0.1});
            tsl_op_node* n = repeat(OP_ROTATE, 20, 40);
            op_rec_set_i16(n, TF_ROTATE_COPIES, 1);
        }
        ASSERT_EQ(post_part(), 0) << gen_error_text;
        EXPECT_EQ(count_of("Retraction move"), r.retractions) << lines;
    }
}

TEST_F(PostRepeat, StartBlockAfterTheRepeatFails)
{
    contour();
    // The repeat itself is block 70, so a range from 90 to 100 lies behind it and cannot be
    // repeated.
    repeat(OP_REPEAT, 90, 100);
    EXPECT_EQ(post_part(), 320);
    EXPECT_EQ(gen_error_text, "Invalid start block, block N0070");
}

TEST_F(PostRepeat, ThreadMillHelix)
{
    struct row {
        const char* what;
        int tool_type;
        int axes;
        size_t circles;
    };
    // A single point cuts one thread per turn: a depth of 0.5 at 20 threads takes 10 full circles.
    // The full form cuts its whole depth in one, and on two axes no such circle is posted.
    const row rows[] = {{"single point", 0, 3, 10}, {"full form", 1, 3, 1}, {"two axes", 0, 2, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        tool_change(2);
        (*mill_tools)[2].d_number = 0;
        tsl_op_node* n = add(OP_THREAD_MILL);
        op_rec_set_f64(n, TF_THREAD_MILL_X, 3);
        op_rec_set_f64(n, TF_THREAD_MILL_Y, 3);
        op_rec_set_f64(n, TF_THREAD_MILL_CLEARANCE, 0.1);
        op_rec_set_f64(n, TF_THREAD_MILL_RAPID_HEIGHT, 0.05);
        op_rec_set_u8(n, TF_THREAD_MILL_RAPID_REL, 1);
        op_rec_set_f64(n, TF_THREAD_MILL_DIAMETER, 0.5);
        op_rec_set_f64(n, TF_THREAD_MILL_THREADS, 20);
        op_rec_set_f64(n, TF_THREAD_MILL_THREAD_DEPTH, 0.5);
        op_rec_set_u8(n, TF_THREAD_MILL_TOOL_TYPE, static_cast<uint8_t>(r.tool_type));
        op_rec_set_f64(n, TF_THREAD_MILL_FEED, 10);
        op_rec_set_f64(n, TF_THREAD_MILL_PLUNGE, 5);
        op_rec_set_i16(n, TF_THREAD_MILL_PASSES, 1);
        tsl_axis_count = r.axes;
        // The result is kept so that the axis count and the tool's D number can be put back before
        // the assertion can leave the test.
        const int result = post_part();
        tsl_axis_count = 3;
        (*mill_tools)[2].d_number = 2;
        ASSERT_EQ(result, 0) << gen_error_text;
        // Each full circle about (3, 3) from (3.25, 3): its centre word I-0.25 alone.
        EXPECT_EQ(count_of(" I-0.25\n"), r.circles) << lines;
    }
}

TEST_F(PostRepeat, FaceRowsAcrossANegativeWidth)
{
    tsl_op_node* f = add(OP_FACE);
    op_rec_set_f64(f, TF_FACE_X, 0);
    op_rec_set_f64(f, TF_FACE_Y, 5);
    op_rec_set_f64(f, TF_FACE_LENGTH, 2);
    // The sign gives the side: the rows step from Y5 toward Y4. Steps of 0.4 would overshoot on
    // the third, so it is shortened to 0.2.
    op_rec_set_f64(f, TF_FACE_WIDTH, -1);
    op_rec_set_f64(f, TF_FACE_DEPTH, 0.05);
    op_rec_set_f64(f, TF_FACE_STEP, 0.4);
    op_rec_set_f64(f, TF_FACE_FEED, 10);
    op_rec_set_f64(f, TF_FACE_PLUNGE, 5);
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // Incremental from the start corner above the surface (P101 0.1): the rows' differences.
    EXPECT_EQ(missing({"N0020 G0 X0.0 Y5.0 Z0.1", "  G1 G91 X0.0 Y0.0 Z-0.15 F5.0", "  X2.0 Y0.0 F10.0",
                       "  X0.0 Y-0.4", "  X-2.0 Y0.0", "  X0.0 Y-0.4", "  X2.0 Y0.0", "  X0.0 Y-0.2", "  X-2.0 Y0.0",
                       "  G0 G90 X0.0 Y4.0 Z0.1"}),
              "")
        << lines;
}

TEST_F(PostRepeat, RampSplit)
{
    struct row {
        double angle, available, descent;
        double leg, leg_descent;
    };
    // At 45 degrees the leg is as long as the descent, 0.1. With only 0.04 available that takes
    // 2.5 legs, rounded up to 3 of 0.0333 each. At half a degree a descent of 0.2 needs about 22.9
    // of travel, some 229 times the available 0.1, so the leg is 0 and the descent stays whole.
    const row rows[] = {
        {45, 1.0, 0.1, 0.1, 0.1},         // one leg of the whole descent
        {45, 0.04, 0.1, 0.1 / 3, 0.1 / 3},  // three legs within the length
        {0.5, 0.1, 0.2, 0, 0.2},          // more than ten lengths: a straight plunge
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.angle << " " << r.available);
        // A copy, because the call overwrites the total descent with the descent of one leg.
        double descent = r.descent;
        EXPECT_NEAR(ramp_split(r.angle, r.available, &descent), r.leg, 1e-9);
        EXPECT_NEAR(descent, r.leg_descent, 1e-9);
    }
}

TEST_F(PostRepeat, CircularPocket)
{
    struct row {
        const char* what;
        double diameter;
        int cleanout;
        int status;
        size_t full_circles;  // at the pocket's radius, about (6, 2)
    };
    // Two passes of 0.1 reach the depth of 0.2, hence two full circles with or without the
    // cleanout. The last pocket, 0.2 across, is smaller than the tool's 0.25.
    const row rows[] = {
        {"with the cleanout", 1.5, 1, 0, 2},
        {"without the cleanout", 1.5, 0, 0, 2},
        {"too small for the tool", 0.2, 1, 320, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        tool_change(1);
        // The tool's diameter, held under its D number. The centre of the tool runs at 0.75 -
        // 0.125 = 0.625, the J word searched for below.
        offset_lib->diameter_offset[1] = 0.25;
        tsl_op_node* n = add(OP_CIRC_POCKET);
        op_rec_set_f64(n, TF_CPOCKET_X, 6);
        op_rec_set_f64(n, TF_CPOCKET_Y, 2);
        op_rec_set_f64(n, TF_CPOCKET_DIAMETER, r.diameter);
        op_rec_set_f64(n, TF_CPOCKET_DEPTH, 0.2);
        op_rec_set_f64(n, TF_CPOCKET_DEPTH_PER_PASS, 0.1);
        op_rec_set_f64(n, TF_CPOCKET_STEPOVER, 0.1);
        op_rec_set_f64(n, TF_CPOCKET_PLUNGE, 5);
        op_rec_set_f64(n, TF_CPOCKET_ROUGH_FEED, 10);
        op_rec_set_u8(n, TF_CPOCKET_PLUNGE_TYPE, 1);
        // The cleanout flag is bit 4 of this byte, so the value is 17 with it and 1 without.
        op_rec_set_u8(n, TF_CPOCKET_CUT_BITS, static_cast<uint8_t>(1 | (r.cleanout << 4)));
        EXPECT_EQ(post_part(), r.status) << gen_error_text;
        if (r.status) {
            EXPECT_EQ(gen_error_text, "Invalid circular pocket, block N0030");
            continue;
        }
        // The full circle from the top of the pocket's radius, one a pass (incremental: no change of X and Y).
        EXPECT_EQ(count_of("X0.0 Y0.0 J-0.625"), r.full_circles) << lines;
    }
}

TEST_F(PostRepeat, FrameRoundItsOutline)
{
    tool_change(1);
    offset_lib->diameter_offset[1] = 0.25;
    tsl_op_node* n = add(OP_FRAME);
    op_rec_set_f64(n, TF_FRAME_X, 10);
    op_rec_set_f64(n, TF_FRAME_Y, 2);
    op_rec_set_f64(n, TF_FRAME_LENGTH, 2);
    op_rec_set_f64(n, TF_FRAME_WIDTH, 1);
    // The tool of 0.25 runs 0.125 outside, so the corner arcs have a radius of 0.25 + 0.125 =
    // 0.375. The straight sides lose a corner radius at each end: 2 - 0.5 = 1.5 and 1 - 0.5 = 0.5.
    op_rec_set_f64(n, TF_FRAME_CORNER_RADIUS, 0.25);
    op_rec_set_f64(n, TF_FRAME_DEPTH, 0.2);
    op_rec_set_f64(n, TF_FRAME_DEPTH_PER_PASS, 0.2);
    op_rec_set_f64(n, TF_FRAME_FEED, 10);
    op_rec_set_f64(n, TF_FRAME_PLUNGE, 5);
    op_rec_set_u8(n, TF_FRAME_PLUNGE_TYPE, 1);
    op_rec_set_u8(n, TF_FRAME_CUT_BITS, 1 | 4);  // conventional, outside rect
    ASSERT_EQ(post_part(), 0) << gen_error_text;
    // Outside the rounded outline by the tool's radius: the corner arcs of
    // radius 0.375 and the sides between them (1.5 along X, 0.5 along Y).
    EXPECT_EQ(count_of("I0.375\n") + count_of("I-0.375\n") + count_of("J0.375\n") + count_of("J-0.375\n"), 4u) << lines;
    EXPECT_EQ(count_of("X-1.5 Y0.0") + count_of("X1.5 Y0.0"), 2u) << lines;
    EXPECT_EQ(count_of("X0.0 Y-0.5\n") + count_of("X0.0 Y0.5\n"), 2u) << lines;
    // The frame is centred on (10, 2): half the straight side, 0.75, gives X10.75, and half the
    // width plus the tool's radius, 0.5 + 0.125, gives Y2.625.
    EXPECT_NE(lines.find("N0030 X10.75 Y2.625"), std::string::npos) << lines;  // the top side 0.375 above the outline
}

TEST_F(PostRepeat, RectangularPocket)
{
    struct row {
        const char* what;
        double width, finish;
        int status;
    };
    // A width of 0.3 would admit the 0.25 tool by itself, but a finish of 0.05 on both sides needs
    // 0.35, so the second pocket is refused.
    const row rows[] = {
        {"2 by 1, no finish", 1, 0, 0},
        {"narrower than the tool and finish", 0.3, 0.05, 320},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        tsl_slot_clear(0);
        lines.clear();
        tool_change(1);
        offset_lib->diameter_offset[1] = 0.25;
        tsl_op_node* n = add(OP_RECT_POCKET);
        op_rec_set_f64(n, TF_RPOCKET_X, 2);
        op_rec_set_f64(n, TF_RPOCKET_Y, 2);
        op_rec_set_f64(n, TF_RPOCKET_LENGTH, 2);
        op_rec_set_f64(n, TF_RPOCKET_WIDTH, r.width);
        op_rec_set_f64(n, TF_RPOCKET_CORNER_RADIUS, 0.125);
        op_rec_set_f64(n, TF_RPOCKET_DEPTH, 0.2);
        op_rec_set_f64(n, TF_RPOCKET_DEPTH_PER_PASS, 0.1);
        op_rec_set_f64(n, TF_RPOCKET_STEPOVER, 0.1);
        op_rec_set_f64(n, TF_RPOCKET_PLUNGE, 5);
        op_rec_set_f64(n, TF_RPOCKET_ROUGH_FEED, 10);
        op_rec_set_f64(n, TF_RPOCKET_FINISH_AMOUNT, r.finish);
        op_rec_set_f64(n, TF_RPOCKET_FINISH_FEED, 10);
        op_rec_set_u8(n, TF_RPOCKET_PLUNGE_TYPE, 1);
        // The bit for the finish cut is set only when there is an amount to finish, giving 5
        // instead of 1.
        op_rec_set_u8(n, TF_RPOCKET_CUT_DIRECTIONS, static_cast<uint8_t>(1 | (r.finish > 0 ? 4 : 0)));
        EXPECT_EQ(post_part(), r.status) << gen_error_text;
        if (r.status) {
            EXPECT_EQ(gen_error_text, "Invalid rectangular pocket, block N0030");
            // The refusal comes before any incremental cutting line, so a rejected pocket leaves
            // no part of its path in the output.
            EXPECT_EQ(lines.find("G91"), std::string::npos) << lines;
            continue;
        }
        EXPECT_NE(lines.find("G91"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("G2 "), std::string::npos) << lines;  // the corner radius is the tool's: sharp loops
    }
}

}  // namespace
