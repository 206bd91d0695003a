// tsl_check.cpp - the checks of an operation, in the order they are made;
// the first that fails shows its message at its form row.
#include "tesselon/tsl_check.h"

#include <cmath>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/forms/menuboss.h"
#include "shared/ui/forms/menuloop.h"
#include "tesselon/tsl_arc.h"
#include "tesselon/tsl_clip.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_core.h"

// Tests operations against the limits of their type and shows a timed message for the first
// failure. tsl_check_all walks a slot and calls op_validate, which sets the tolerance and the
// operation and block under check, then picks a check function by type. The check functions chain
// their tests on a checks object, so the order of the tests decides which message the user sees.
// op_error_show reads the operation and block set earlier to choose between the open form and a
// message that names the block.
tsl_op_node* tsl_validate_op = nullptr;
int tsl_validate_block = 0;
int32_t tsl_validate_row = 0;

namespace {

constexpr int FORM_SLOT_OPERATION = 6;  // the module's operation form window
constexpr int VALUE_FIELD = 4;          // the value field of a form row
constexpr int MAX_TOOL = 200;

// A machine_units value of 20 means inches; any other value is treated as millimetres.
bool inch() { return cfg_general.machine_units == 20; }
// These helpers go through the geometry library, whose tolerance op_validate sets before a check
// runs. Tests below written with a plain < or <= compare exactly instead.
bool le0(double x) { return geo_le(x, 0) != 0; }
bool lt0(double x) { return geo_lt(x, 0) != 0; }
bool gt(double a, double b) { return geo_gt(a, b) != 0; }
bool zero(double x) { return geo_is_zero(x) != 0; }
bool three_axes() { return tsl_axis_count == 3; }
bool one_shot() { return tsl_oneshot_kind() != 0; }

// The diameter the pockets and the frame take: the form's in one-shot mode.
double pocket_tool_diameter() { return one_shot() ? tsl_oneshot_tool_diameter : tsl_modal_values.tool_diameter; }

// The checks of one operation: the first failure's result is kept.
struct checks {
    // Stays 0 until something fails; after that test, refs and threads do nothing, so one
    // operation shows one message at most.
    int result = 0;
    // Fails with the text at the row when the condition holds.
    checks& test(bool failed, int32_t row, const char* text)
    {
        // The conditions are ordinary arguments, so they are worked out even after an earlier
        // failure and must be harmless to evaluate. Only the message is held back.
        if (result == 0 && failed)
            result = op_error_show(row, tmsg(text));
        return *this;
    }
    checks& refs(tsl_op_node* n, int block)
    {
        if (result == 0) {
            const tsl_block_pair p = op_block_refs_get(n);
            // block_ref_check shows its own message, so its result is taken over as it is; sending
            // it through test would show a second one.
            result = block_ref_check(n, block, p.start, p.end);
        }
        return *this;
    }
    checks& threads(bool failed)
    {
        // The same value has two form rows, threads per unit and units per thread, so the row and
        // the text are chosen together.
        if (result == 0 && failed)
            result = op_error_show_units(-282, tmsg("Threads per unit must be greater than 0"), -281,
                                         tmsg("Units per thread must be greater than 0"));
        return *this;
    }
};

const char* const FEED = "Feedrate must be greater than 0";
const char* const PLUNGE = "Plunge rate must be greater than 0";
const char* const DEPTH = "Depth must be greater than 0";
const char* const DEPTH_INC = "Depth increment must be greater than 0";
const char* const DEPTH_INC_TOTAL = "Depth increment must be more than 0 and cannot exceed total depth";
const char* const CLEARANCE = "Clearance height out of range";
const char* const RAPID = "Rapid height must be between surface height and clearance height";
const char* const HOLES = "Number of holes must be greater than 0";
const char* const DWELL = "Dwell must be greater than or equal to 0";
const char* const CONNECT = "Connect radius must be greater than or equal to 0";
const char* const CORNER_HALF = "Corner radius cannot exceed half of the length or width";
const char* const CORNER_TOOL = "Corner radius must be equal to or greater than tool radius";
const char* const PLUNGE_ANGLE = "Plunge angle must be positive and less than 90";
const char* const LENGTH = "Length must be greater than 0";
const char* const WIDTH = "Width must be greater than 0";
const char* const COPIES = "Number of copies must be greater than 0";

double f(const tsl_op_node* n, int off) { return op_rec_f64(n, off); }

int check_linear(tsl_op_node* n)
{
    const double cr = f(n, TF_LINEAR_CONNECT_RADIUS);
    // A rotary value counts as a move when it is nonzero or when its incremental mark is off,
    // because an absolute 0 can also turn the axis.
    const bool rotary_move = !zero(f(n, TF_LINEAR_ROTARY)) || !op_rec_u8(n, TF_LINEAR_ROTARY_INC);
    // Inside a cleanout the feed test is skipped, so a zero feedrate passes there, for arcs as
    // well as lines.
    return checks{}
        .test(le0(f(n, TF_LINEAR_FEED)) && !n->in_cleanout, -131, FEED)
        .test(lt0(cr), 192, CONNECT)
        .test(gen_rotary_enabled && rotary_move && !zero(cr), 192, "Connecting radius not allowed with rotary movement")
        .result;
}

int check_arc(tsl_op_node* n)
{
    // Validation changes the record: arc_complete writes the derived values into it first, and the
    // sweep test below reads the sweep it has just stored.
    const int r = arc_complete(n);
    return checks{}
        .test(r == ARC_NO_RADIUS, 190, "Arc radius too small")
        .test(r == ARC_NO_ARC, 180, "Arc center indeterminate")
        .test(r == ARC_END_OFF, 170, "End point not on arc")
        .test(std::fabs(f(n, TF_ARC_SWEEP)) < 0.005, 120, "Angle cannot be 0")
        .test(le0(f(n, TF_ARC_FEED)) && !n->in_cleanout, -131, FEED)
        .test(lt0(f(n, TF_ARC_CONNECT_RADIUS)), 192, CONNECT)
        .result;
}

int check_holes(tsl_op_node* n, int block)
{
    const int t = n->type;
    // Arrays and the three hole repeats return early, since only their counts or block references
    // are checked; the other types are read through the offsets of hole_fields_of.
    if (t == OP_DRILL_ARRAY)
        return checks{}
            .test(op_rec_i16(n, TF_DRILL_ARRAY_COUNT_X) < 1 || op_rec_i16(n, TF_DRILL_ARRAY_COUNT_Y) < 1, 661,
                  "Array X and Y number of holes must be greater than 0")
            .result;
    if (t == OP_DRILL_REPEAT || t == OP_BORE_REPEAT || t == OP_TAP_REPEAT)
        return checks{}.refs(n, block).result;
    const hole_fields& h = hole_fields_of(t);
    const int kind = hole_kind(t);
    const double hs = f(n, h.surface);
    // A relative height is an offset from the surface: surface 1 with a relative clearance of 0.5
    // gives 1.5. From here on the heights are absolute and can be compared with each other.
    const double hc = f(n, h.clearance) + (op_rec_u8(n, h.clearance_rel) ? hs : 0);
    const double hr = f(n, h.rapid) + (op_rec_u8(n, h.rapid_rel) ? hs : 0);
    const double tol = geo_tolerance();
    const bool bolt = t == OP_DRILL_BHC || t == OP_BORE_BHC || t == OP_TAP_BHC;
    const bool drill = kind == 0;
    // The drill's height checks hold on a three-axis machine only.
    const bool heights = !drill || three_axes();
    // A hole count of 0 is refused only where one of the inc bytes is set or the holes lie on a
    // bolt circle; otherwise it passes.
    const bool no_holes = (op_rec_u8(n, h.inc_x) || op_rec_u8(n, h.inc_y) || bolt) && op_rec_i16(n, h.holes) == 0;
    checks c;
    // The clearance must be above the surface by at least the tolerance, while the rapid height
    // may equal either limit. With the surface at 0, a clearance of 0 fails but a rapid height of
    // 0 passes.
    c.test(heights && hc - hs < tol, drill ? -235 : 232, CLEARANCE)
        .test(heights && (hr - hs < -tol || hc - hr < -tol), 490, RAPID)
        .test(le0(f(n, h.depth)), 500, DEPTH);
    if (drill) {
        const int cycle = op_rec_u8(n, h.cycle);
        const double depth = f(n, h.depth), inc = f(n, h.increment);
        // The increment and the peck clearance are tested for cycles other than 81, and the dwell
        // for cycle 81 alone. An increment equal to the depth passes.
        c.test(cycle != 81 && (depth < inc || le0(inc)), -260, DEPTH_INC_TOTAL)
            .test(cycle != 81 && le0(f(n, h.peck)), 590, "Peck clearance must be greater than 0")
            .test(le0(f(n, h.plunge)), -460, PLUNGE)
            .test(no_holes, -240, HOLES)
            .test(bolt && le0(f(n, h.bolt_radius)), 190, "@RAD_GT_ZERO")
            .test(cycle == 81 && lt0(f(n, h.dwell)), -236, DWELL);
        return c.result;
    }
    // Kind 0 has already returned, so this separates kind 1, which is tested for its plunge rate,
    // from the kinds that are tested for their threads.
    if (kind == 1)
        c.test(le0(f(n, h.plunge)), -460, PLUNGE);
    else
        c.threads(le0(f(n, h.threads)));
    c.test(no_holes, -240, HOLES)
        .test(bolt && le0(f(n, h.bolt_radius)), 190, "@RAD_GT_ZERO")
        .test(lt0(f(n, h.dwell)), -236, DWELL);
    return c.result;
}

int check_face(tsl_op_node* n)
{
    // The plunge rate matters here on a three-axis machine only; with another axis count a value
    // of 0 passes.
    return checks{}
        .test(le0(f(n, TF_FACE_STEP)), 630, "Step increment must be greater than 0")
        .test(le0(f(n, TF_FACE_DEPTH)), 620, DEPTH)
        .test(le0(f(n, TF_FACE_FEED)), -131, FEED)
        .test(three_axes() && le0(f(n, TF_FACE_PLUNGE)), -460, PLUNGE)
        .result;
}

// The checks both pockets end with.
void pocket_tail(checks& c, const tsl_op_node* n, int plunge, int angle, int finish_amount, int finish_feed,
                 int rough_feed, uint8_t bits)
{
    // The low two bits stand for the rough cut and the next two for the finish pass, and a pair
    // that is 0 switches off the test of its feed. With bits equal to 4 only the finish pass is
    // on, and its feed is tested only if the finish amount is not zero.
    const bool finish_pass = ((bits >> 2) & 3) != 0, rough_cut = (bits & 3) != 0;
    // The plunge angle is accepted from 0 up to, but not including, 90 degrees.
    c.test(three_axes() && le0(f(n, plunge)), -460, PLUNGE)
        .test(lt0(f(n, angle)) || f(n, angle) >= 90, 120, PLUNGE_ANGLE)
        .test(le0(f(n, finish_feed)) && !zero(f(n, finish_amount)) && finish_pass, -470, FEED)
        .test(le0(f(n, rough_feed)) && rough_cut, -480, FEED);
}

int check_rect_pocket(tsl_op_node* n)
{
    const double length = f(n, TF_RPOCKET_LENGTH), width = f(n, TF_RPOCKET_WIDTH);
    // A corner radius of 0 means square corners and skips the tool test. Otherwise it must be at
    // least the tool radius, and twice its value must fit both sides: a 4 by 2 pocket with a 0.5
    // tool takes corners from 0.25 to 1.
    const double corner = f(n, TF_RPOCKET_CORNER_RADIUS);
    const double depth = f(n, TF_RPOCKET_DEPTH), dpp = f(n, TF_RPOCKET_DEPTH_PER_PASS);
    checks c;
    c.test(le0(length), 110, LENGTH)
        .test(le0(width), 610, WIDTH)
        .test(width < 2 * corner || length < 2 * corner, 362, CORNER_HALF)
        .test(!zero(corner) && corner < pocket_tool_diameter() / 2, 362, CORNER_TOOL)
        .test(le0(depth), 500, DEPTH)
        .test(le0(dpp), -260, DEPTH_INC)
        .test(gt(dpp, depth), -260, DEPTH_INC_TOTAL)
        .test(le0(f(n, TF_RPOCKET_STEPOVER)), 630, "Rough cut stepover must be greater than 0");
    pocket_tail(c, n, TF_RPOCKET_PLUNGE, TF_RPOCKET_PLUNGE_ANGLE,
                TF_RPOCKET_FINISH_AMOUNT, TF_RPOCKET_FINISH_FEED, TF_RPOCKET_ROUGH_FEED,
                op_rec_u8(n, TF_RPOCKET_CUT_DIRECTIONS));
    return c.result;
}

int check_circ_pocket(tsl_op_node* n)
{
    const double diameter = f(n, TF_CPOCKET_DIAMETER);
    const double depth = f(n, TF_CPOCKET_DEPTH), dpp = f(n, TF_CPOCKET_DEPTH_PER_PASS);
    const uint8_t bits = op_rec_u8(n, TF_CPOCKET_CUT_BITS);
    checks c;
    // In one-shot mode the pocket only needs a diameter above zero and a tool diameter that is not
    // negative. Otherwise the modal tool must fit into the pocket, and an equal diameter is
    // allowed.
    c.test(!one_shot() && diameter < tsl_modal_values.tool_diameter, 650,
           "Diameter must be equal to or greater than tool diameter")
        .test(one_shot() && le0(diameter), 650, "Diameter must be greater than zero")
        .test(one_shot() && tsl_oneshot_tool_diameter < 0, 106, "Diameter must be positive")
        .test(le0(depth), 500, DEPTH)
        .test(le0(dpp), -260, DEPTH_INC)
        .test(gt(dpp, depth), -260, DEPTH_INC_TOTAL)
        .test(le0(f(n, TF_CPOCKET_STEPOVER)) && (bits & 0x10), 630, "Rough cut stepover must be greater than 0");
    pocket_tail(c, n, TF_CPOCKET_PLUNGE, TF_CPOCKET_PLUNGE_ANGLE,
                TF_CPOCKET_FINISH_AMOUNT, TF_CPOCKET_FINISH_FEED, TF_CPOCKET_ROUGH_FEED, bits);
    return c.result;
}

int check_frame(tsl_op_node* n)
{
    // The frame type sits in bits 2 to 5 of the cut byte, so a byte of 8 is type 2.
    const int type = (op_rec_u8(n, TF_FRAME_CUT_BITS) >> 2) & 0x0F;
    double length = f(n, TF_FRAME_LENGTH), width = f(n, TF_FRAME_WIDTH);
    const double corner = f(n, TF_FRAME_CORNER_RADIUS);
    // Types 2 and 3 have a single size, kept in the corner radius field. Copying it to length and
    // width lets the shared tests below cover them as well.
    if (type == 2 || type == 3)
        length = width = corner;
    const double tool = pocket_tool_diameter();
    const double depth = f(n, TF_FRAME_DEPTH), dpp = f(n, TF_FRAME_DEPTH_PER_PASS);
    // Only type 0 needs the tool to fit within its length and width and has its corners limited;
    // type 2 compares the tool with its single size.
    const bool inside_rect = type == 0;
    return checks{}
        .test(type == 2 && tool > length, 362, "Tool diameter is greater than frame diameter")
        .test(inside_rect && tool > length, 110, "Tool diameter is greater than frame length")
        .test(inside_rect && tool > width, 610, "Tool diameter is greater than frame width")
        .test(le0(length), 110, LENGTH)
        .test(le0(width), 610, WIDTH)
        .test(lt0(corner), 362, "Value must be positive")
        .test(inside_rect && (width < 2 * corner || length < 2 * corner), 362, CORNER_HALF)
        .test(inside_rect && !zero(corner) && corner < tool / 2, 362, CORNER_TOOL)
        .test(le0(depth), 500, DEPTH)
        .test(le0(dpp), -260, DEPTH_INC)
        .test(gt(dpp, depth), -260, DEPTH_INC_TOTAL)
        .test(three_axes() && le0(f(n, TF_FRAME_PLUNGE)), -460, PLUNGE)
        .test(le0(f(n, TF_FRAME_FEED)), -131, FEED)
        .result;
}

int check_tool_change(tsl_op_node* n)
{
    const int tool = op_rec_u8(n, TF_TOOL_CHANGE_TOOL);
    checks c;
    c.test(tool == 0, -209, "Tool number must be greater than 0");
    // The limit is formatted into the text, which test cannot do, so this failure is made by hand
    // and must look at c.result itself to keep the first message.
    if (c.result == 0 && tool > MAX_TOOL)
        c.result = op_error_show(-209, tmsg_fmt("Tool number must be 0 to %d.", MAX_TOOL).c_str());
    return c.result;
}

int check_repeats(tsl_op_node* n, int block)
{
    checks c;
    // The references come first, so a bad range is reported before any rate or count.
    c.refs(n, block);
    switch (n->type) {
    case OP_DEPTH_REPEAT: {
        // The total and the increment must both be above 0, and the increment may not exceed the
        // total: 1 in steps of 0.25 passes, 1 in steps of 2 fails.
        const double total = f(n, TF_DEPTH_REPEAT_TOTAL_DEPTH), inc = f(n, TF_DEPTH_REPEAT_INCREMENT);
        c.test(le0(total) || le0(inc), 500, DEPTH)
            .test(gt(inc, total), -260, DEPTH_INC_TOTAL)
            .test(three_axes() && le0(f(n, TF_DEPTH_REPEAT_PLUNGE)), -460, PLUNGE);
        break;
    }
    case OP_REPEAT:
        c.test(tsl_axis_count != 2 && le0(f(n, TF_REPEAT_PLUNGE)), -460, PLUNGE)
            .test(op_rec_i16(n, TF_REPEAT_COPIES) < 1, 660, COPIES);
        break;
    case OP_MIRROR: c.test(three_axes() && le0(f(n, TF_MIRROR_PLUNGE)), -460, PLUNGE); break;
    // OP_ROTATE is what remains here, since op_validate sends only the four repeat types to this
    // function.
    default:
        c.test(three_axes() && le0(f(n, TF_ROTATE_PLUNGE)), -460, PLUNGE)
            .test(op_rec_i16(n, TF_ROTATE_COPIES) < 1, 660, COPIES);
        break;
    }
    return c.result;
}

int check_thread_mill(tsl_op_node* n)
{
    // Approach 1 is an external thread, which needs a clearance amount of at least 0.05 inch or
    // 1.3 mm. Any other value is internal, where the thread must be larger than the tool.
    const bool external = op_rec_u8(n, TF_THREAD_MILL_APPROACH) == 1;
    return checks{}
        .test(le0(f(n, TF_THREAD_MILL_FEED)), -131, FEED)
        .test(le0(f(n, TF_THREAD_MILL_PLUNGE)), -460, PLUNGE)
        .test(external && f(n, TF_THREAD_MILL_CLEARANCE_AMOUNT) < units_pick(0.05, 1.3), 290,
              "Clearance amount must be larger")
        .test(!external && f(n, TF_THREAD_MILL_DIAMETER) <= tsl_modal_values.tool_diameter, 288,
              "Thread diameter must be greater than tool diameter")
        .threads(zero(f(n, TF_THREAD_MILL_THREADS)))
        .result;
}

int check_cleanout(tsl_op_node* n)
{
    const double surface = f(n, TF_CLEANOUT_SURFACE);
    // The relative marks of a cleanout are read as 32-bit values, unlike the single bytes of the
    // hole operations.
    const bool clr_rel = op_rec_i32(n, TF_CLEANOUT_CLEARANCE_REL) != 0;
    const bool rapid_rel = op_rec_i32(n, TF_CLEANOUT_RAPID_REL) != 0;
    const double clearance = f(n, TF_CLEANOUT_CLEARANCE), rapid = f(n, TF_CLEANOUT_RAPID_HEIGHT);
    const double finish = f(n, TF_CLEANOUT_FINISH_AMOUNT);
    const double depth = f(n, TF_CLEANOUT_DEPTH), dpp = f(n, TF_CLEANOUT_DEPTH_PER_PASS);
    // Relative heights are first tested for their sign, then both heights are made absolute and
    // compared with the surface: surface 1 with an absolute clearance of 0.5 fails. A height equal
    // to the surface passes. The finish feed counts only when there is a finish amount.
    return checks{}
        .test(clr_rel && clearance < 0, 600, CLEARANCE)
        .test(rapid_rel && rapid < 0, 600, CLEARANCE)
        .test(clearance + (clr_rel ? surface : 0) < surface, 600, CLEARANCE)
        .test(rapid + (rapid_rel ? surface : 0) < surface, 490, RAPID)
        .test(f(n, TF_CLEANOUT_STEPOVER) <= 0.00001, 630, "Stepover must be greater than 0 and less than tool diameter")
        .test(le0(f(n, TF_CLEANOUT_ROUGH_FEED)), -480, FEED)
        .test(finish < 0, 379, "Finish Amount must be greater than or equal to 0")
        .test(le0(f(n, TF_CLEANOUT_FINISH_FEED)) && finish > 0, -470, "Finish feedrate must be greater than zero")
        .test(op_rec_i32(n, TF_CLEANOUT_FINISH_TOOL) < 1, -382, "Finish Tool number must be greater than 0")
        .test(le0(depth), 500, DEPTH)
        .test(dpp <= 0.0001, -260, DEPTH_INC)
        .test(gt(dpp, depth), -260, DEPTH_INC_TOTAL)
        .test(three_axes() && le0(f(n, TF_CLEANOUT_PLUNGE)), -460, PLUNGE)
        .result;
}

}  // namespace

double units_pick(double inch_value, double mm_value) { return inch() ? inch_value : mm_value; }

int op_error_show(int32_t row, const char* text)
{
    tsl_validate_row = row;
    // Either of the form's two operation pointers will do. The leading null test keeps a check
    // made with no operation set from matching a form pointer that is null too.
    const bool in_form = tsl_validate_op && (tsl_validate_op == tsl_form_copy || tsl_validate_op == tsl_form_op) &&
                         form_slots[FORM_SLOT_OPERATION].open;
    if (row != 0 && in_form) {
        // The selected form is shared state, so the previous one is selected again once the cursor
        // has been placed.
        const int32_t previous = form_slot_current;
        menu_select(FORM_SLOT_OPERATION);
        // A row that cannot be edited leaves the cursor where it is, and the message is still
        // shown.
        if (menu_field_editable(VALUE_FIELD, row))
            menu_goto_field(VALUE_FIELD, row);
        menu_select(previous);
    }
    // The form already shows which operation is meant; elsewhere the block number is put in front,
    // so block 30 reads Block 0030.
    const std::string shown = in_form ? std::string(text) : tmsg_fmt("Block %04d\n%s", tsl_validate_block, text);
    msg_box_timed(shown.c_str(), 2000);
    return -1;
}

int op_error_show_units(int32_t inch_row, const char* inch_text, int32_t mm_row, const char* mm_text)
{
    // Stays 0 while the form is closed, so the millimetre row and text are then used on an inch
    // machine too.
    int editable = 0;
    if (form_slots[FORM_SLOT_OPERATION].open) {
        const int32_t previous = form_slot_current;
        menu_select(FORM_SLOT_OPERATION);
        editable = menu_field_editable(VALUE_FIELD, inch_row);
        menu_select(previous);
    }
    if (inch() && editable)
        return op_error_show(inch_row, inch_text);
    return op_error_show(mm_row, mm_text);
}

int block_ref_check(tsl_op_node* /*node*/, int block, int start, int end)
{
    // Blocks go in tens and the header is block 10, so references run from 20 to the block before
    // this one. For an operation at block 60, 20 to 50 passes and 20 to 60 fails. Start and end
    // may be equal.
    return checks{}
        .test(start % 10 != 0 || start == 0, -390, "Invalid block number")
        .test(end % 10 != 0 || end == 0, -392, "Invalid block number")
        .test(start <= 10 || start >= block, -390, "Block reference must be after header and before this operation")
        .test(end <= 10 || end >= block, -392, "Block reference must be after header and before this operation")
        .test(end < start, -390, "@END_BLOCK_MSG")
        .test(tsl_range_splits_cleanout(start, end), -390, "Start/End range must completely enclose the Cleanout.")
        .result;
}

int op_validate(tsl_op_node* n, int block)
{
    // The tolerance stays set after the call. arc_complete uses a finer one for its own work only,
    // so the tests that follow it compare with this value.
    geo_set_tolerance(inch() ? 0.00005 : 0.00127);
    // Both must be set before the dispatch, because op_error_show reads them while a check is
    // still running.
    tsl_validate_op = n;
    tsl_validate_block = block;
    int r = 0;
    switch (n->type) {
    case OP_LINEAR: r = check_linear(n); break;
    case OP_ARC: r = check_arc(n); break;
    case OP_FACE: r = check_face(n); break;
    case OP_RECT_POCKET: r = check_rect_pocket(n); break;
    case OP_CIRC_POCKET: r = check_circ_pocket(n); break;
    case OP_FRAME: r = check_frame(n); break;
    case OP_TOOL_CHANGE: r = check_tool_change(n); break;
    case OP_DEPTH_REPEAT: case OP_REPEAT: case OP_MIRROR: case OP_ROTATE: r = check_repeats(n, block); break;
    case OP_THREAD_MILL: r = check_thread_mill(n); break;
    case OP_CLEANOUT: r = check_cleanout(n); break;
    // A type not listed above passes without any test unless hole_kind recognises it with a result
    // of 0 or more.
    default:
        if (hole_kind(n->type) >= 0)
            r = check_holes(n, block);
        break;
    }
    // Success clears the operation and the block, but tsl_validate_row keeps the row of the last
    // failure.
    if (r == 0) {
        tsl_validate_op = nullptr;
        tsl_validate_block = 0;
    }
    return r;
}

void tsl_check_reset()
{
    tsl_validate_op = nullptr;
    tsl_validate_block = 0;
    tsl_validate_row = 0;
}

int tsl_check_all(int slot)
{
    const tsl_op_node* s = tsl_slot(slot);
    int block = 10;
    // An empty slot passes, as the loop body never runs.
    for (tsl_op_node* p = s->next; p != s; p = p->next, block += 10) {
        if (op_validate(p, block) != 0)
            return 0;
        // Later checks read tsl_modal_values, the tool diameter for one, so the state must advance
        // one operation at a time and never past one that failed.
        op_modal_state_set(p);
    }
    return 1;
}
