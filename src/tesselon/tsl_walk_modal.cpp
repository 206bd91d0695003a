// tsl_walk_modal.cpp - the modal values: what each operation leaves for the
// ones after it, what a new operation takes from them, and their defaults.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/bios/clock.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetj.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/varntime.h"
#include "tesselon/tsl_holes.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsl_walk.h"
#include "tesselon/tsm_core.h"

// Reads an operation's settings out of its record and stores them as the last-used values.
// op_modal_state_set switches on the node type, handles the simple operations itself and hands the
// hole, pocket, repeat and tool-library work to helpers that write the same shared record,
// tsl_modal_values. It ends with modal_rates, which stores rates through the pointers that
// tsl_last_rate gives out. A later call overwrites what an earlier one left, so operations must be
// passed in program order. Incremental X and Y are resolved against n->start, which must therefore
// be filled in before the call.
double* tsl_last_rate(int kind)
{
    // The result points at the stored rate itself, so writing through it changes the modal value.
    // A kind other than feed or plunge selects the rough feed.
    return kind == RATE_KIND_FEED ? &tsl_modal_feed : kind == RATE_KIND_PLUNGE ? &tsl_modal_plunge : &tsl_modal_rough_feed;
}

// Makes the same choice by kind as tsl_last_rate, but among the previous rates, with the rough
// feed again as the fallback.
double* tsl_prev_rate(int kind)
{
    return kind == RATE_KIND_FEED ? &tsl_prev_feed : kind == RATE_KIND_PLUNGE ? &tsl_prev_plunge : &tsl_prev_rough_feed;
}

// ==== op_modal_state_set ============================================================

namespace {

// A reference, not a copy: each assignment through M changes the shared record at once.
tsl_modal_record& M = tsl_modal_values;

// Bolt patterns differ from the other hole types in two ways below: their hole count has its own
// slot, and an incremental X or Y is added once, not once per hole.
bool bolt_type(int t) { return t == OP_DRILL_BHC || t == OP_BORE_BHC || t == OP_TAP_BHC; }
bool array_type(int t) { return t == OP_DRILL_ARRAY || t == OP_BORE_ARRAY || t == OP_TAP_ARRAY; }

void modal_holes(const tsl_op_node* n)
{
    // The table gives the record offsets for this hole type, so the same reads serve drilling,
    // boring and tapping whatever their layouts.
    const hole_fields& h = hole_fields_of(n->type);
    const bool tap = hole_kind(n->type) == 2;
    M.surface_height = op_rec_f64(n, h.surface);
    M.clearance_height = op_rec_f64(n, h.clearance);
    M.rapid_height = op_rec_f64(n, h.rapid);
    M.depth = op_rec_f64(n, h.depth);
    M.bolt_radius = op_rec_f64(n, h.bolt_radius);
    M.start_angle = op_rec_f64(n, h.start_angle);
    const int16_t holes = op_rec_i16(n, h.holes);
    // The two counts are kept apart, so a bolt pattern does not disturb the count left by a line
    // or array of holes, nor the other way round.
    if (bolt_type(n->type))
        M.bolt_holes = holes;
    else
        M.holes = holes;
    if (array_type(n->type)) {
        M.array_increment_x = op_rec_f64(n, h.array_inc_x);
        M.array_increment_y = op_rec_f64(n, h.array_inc_y);
        M.array_count_x = op_rec_i16(n, h.count_x);
        M.array_count_y = op_rec_i16(n, h.count_y);
    }
    M.incremental[0] = static_cast<int8_t>(op_rec_u8(n, h.inc_x));
    M.incremental[1] = static_cast<int8_t>(op_rec_u8(n, h.inc_y));
    M.incremental[2] = static_cast<int8_t>(op_rec_u8(n, h.inc_surface));
    M.incremental[3] = static_cast<int8_t>(op_rec_u8(n, h.clearance_rel));
    M.incremental[4] = static_cast<int8_t>(op_rec_u8(n, h.rapid_rel));
    // For non-bolt types an incremental X or Y is a step repeated for each hole. With a start X of
    // 10, a step of 2 and 5 holes, the next position is 10 + 2 * 5 = 20; a bolt pattern with the
    // same numbers gives 12, and an absolute X of 2 gives 2.
    const double times = bolt_type(n->type) ? 1 : holes;
    M.next_position[0] = op_rec_u8(n, h.inc_x) ? n->start.x + op_rec_f64(n, h.x) * times : op_rec_f64(n, h.x);
    M.next_position[1] = op_rec_u8(n, h.inc_y) ? n->start.y + op_rec_f64(n, h.y) * times : op_rec_f64(n, h.y);
    M.position_z = M.surface_height;
    // Tapping stops here, so the depth per pass, plunge rate, feed rate, dwell and drill cycle
    // stay as an earlier operation left them.
    if (tap) {
        M.tap_head_type = op_rec_i16(n, h.head_type);
        M.tap_dwell = op_rec_f64(n, h.dwell);
        M.threads_per_unit = op_rec_f64(n, h.threads);
        return;
    }
    M.depth_per_pass = op_rec_f64(n, h.increment);
    M.plunge_rate = op_rec_f64(n, h.plunge);
    // Drilling and boring also replace the general feed rate, so the value a milling operation
    // left there is lost.
    M.feed_rate = M.plunge_rate;
    M.dwell = op_rec_f64(n, h.dwell);
    // A negative offset marks a hole type without a cycle field; the cycle and both clearances
    // then keep their old values.
    if (h.cycle >= 0) {
        M.drill_cycle = op_rec_u8(n, h.cycle);
        // One record field serves two meanings. Cycle 83 stores it as the deep hole clearance, any
        // other cycle as the chip break clearance, and the one not chosen is left alone.
        if (M.drill_cycle == 83)
            M.deep_hole_clearance = op_rec_f64(n, h.peck);
        else
            M.chip_break_clearance = op_rec_f64(n, h.peck);
    }
}

// Handles the three types that op_modal_state_set sends here; the last branch takes whatever is
// neither a rectangular nor a circular pocket, which is the frame.
void modal_pocket(const tsl_op_node* n)
{
    const int t = n->type;
    auto f = [n](int off) { return op_rec_f64(n, off); };
    if (t == OP_RECT_POCKET) {
        M.surface_height = f(TF_RPOCKET_SURFACE);
        M.pocket_length = f(TF_RPOCKET_LENGTH);
        M.pocket_width = f(TF_RPOCKET_WIDTH);
        M.corner_radius = f(TF_RPOCKET_CORNER_RADIUS);
        M.pocket_depth = f(TF_RPOCKET_DEPTH);
        M.depth_per_pass = f(TF_RPOCKET_DEPTH_PER_PASS);
        M.plunge_rate = f(TF_RPOCKET_PLUNGE);
        M.plunge_angle = f(TF_RPOCKET_PLUNGE_ANGLE);
        M.stepover = f(TF_RPOCKET_STEPOVER);
        M.roughing_feed_rate = f(TF_RPOCKET_ROUGH_FEED);
        M.finish_amount = f(TF_RPOCKET_FINISH_AMOUNT);
        M.feed_rate = f(TF_RPOCKET_FINISH_FEED);
        M.plunge_type = op_rec_u8(n, TF_RPOCKET_PLUNGE_TYPE);
        // Two settings share this byte: bits 0-1 hold the rough direction and bits 2-3 the finish
        // pass. A value of 6 gives direction 2 and finish pass 1.
        const uint8_t d = op_rec_u8(n, TF_RPOCKET_CUT_DIRECTIONS);
        M.rough_direction = d & 3;
        M.finish_pass = (d >> 2) & 3;
        // The stored number is an offset from the start point when the flag is set, otherwise the
        // coordinate itself. With a start X of 10 and a stored 3, the result is 13 or 3.
        M.next_position[0] = f(TF_RPOCKET_X) + (op_rec_u8(n, TF_RPOCKET_INC_X) ? n->start.x : 0);
        M.next_position[1] = f(TF_RPOCKET_Y) + (op_rec_u8(n, TF_RPOCKET_INC_Y) ? n->start.y : 0);
        M.incremental[0] = static_cast<int8_t>(op_rec_u8(n, TF_RPOCKET_INC_X));
        M.incremental[1] = static_cast<int8_t>(op_rec_u8(n, TF_RPOCKET_INC_Y));
    } else if (t == OP_CIRC_POCKET) {
        M.surface_height = f(TF_CPOCKET_SURFACE);
        M.circle_diameter = f(TF_CPOCKET_DIAMETER);
        M.pocket_depth = f(TF_CPOCKET_DEPTH);
        M.depth_per_pass = f(TF_CPOCKET_DEPTH_PER_PASS);
        M.plunge_rate = f(TF_CPOCKET_PLUNGE);
        M.plunge_angle = f(TF_CPOCKET_PLUNGE_ANGLE);
        M.stepover = f(TF_CPOCKET_STEPOVER);
        M.roughing_feed_rate = f(TF_CPOCKET_ROUGH_FEED);
        M.finish_amount = f(TF_CPOCKET_FINISH_AMOUNT);
        M.feed_rate = f(TF_CPOCKET_FINISH_FEED);
        M.plunge_type = op_rec_u8(n, TF_CPOCKET_PLUNGE_TYPE);
        // Packed as for the rectangular pocket, with bit 4 added for the cleanout. A value of 0x16
        // gives direction 2, finish pass 1 and cleanout 1.
        const uint8_t d = op_rec_u8(n, TF_CPOCKET_CUT_BITS);
        M.rough_direction = d & 3;
        M.finish_pass = (d >> 2) & 3;
        M.circle_cleanout = (d >> 4) & 1;
        M.next_position[0] = f(TF_CPOCKET_X) + (op_rec_u8(n, TF_CPOCKET_INC_X) ? n->start.x : 0);
        M.next_position[1] = f(TF_CPOCKET_Y) + (op_rec_u8(n, TF_CPOCKET_INC_Y) ? n->start.y : 0);
        M.incremental[0] = static_cast<int8_t>(op_rec_u8(n, TF_CPOCKET_INC_X));
        M.incremental[1] = static_cast<int8_t>(op_rec_u8(n, TF_CPOCKET_INC_Y));
    } else {
        M.surface_height = f(TF_FRAME_SURFACE);
        M.pocket_length = f(TF_FRAME_LENGTH);
        M.pocket_width = f(TF_FRAME_WIDTH);
        M.corner_radius = f(TF_FRAME_CORNER_RADIUS);
        M.pocket_depth = f(TF_FRAME_DEPTH);
        M.depth_per_pass = f(TF_FRAME_DEPTH_PER_PASS);
        M.plunge_rate = f(TF_FRAME_PLUNGE);
        M.plunge_angle = f(TF_FRAME_PLUNGE_ANGLE);
        M.feed_rate = f(TF_FRAME_FEED);
        // With two axes the plunge type is always 1, whatever the record holds.
        M.plunge_type = tsl_axis_count == 2 ? 1 : op_rec_u8(n, TF_FRAME_PLUNGE_TYPE);
        const uint8_t d = op_rec_u8(n, TF_FRAME_CUT_BITS);
        M.rough_direction = d & 3;
        // Here the bits above the direction are a four-bit frame type, not a finish pass: 0x0D
        // gives direction 1 and frame type 3. The finish pass, stepover and roughing feed of an
        // earlier pocket survive a frame.
        M.frame_type = (d >> 2) & 0x0F;
        M.next_position[0] = f(TF_FRAME_X) + (op_rec_u8(n, TF_FRAME_INC_X) ? n->start.x : 0);
        M.next_position[1] = f(TF_FRAME_Y) + (op_rec_u8(n, TF_FRAME_INC_Y) ? n->start.y : 0);
        M.incremental[0] = static_cast<int8_t>(op_rec_u8(n, TF_FRAME_INC_X));
        M.incremental[1] = static_cast<int8_t>(op_rec_u8(n, TF_FRAME_INC_Y));
    }
}

// The library rows of a tool, read only for the numbers the rows hold.
void modal_tool(int tool)
{
    // The defaults go in first, so the early returns below leave a known state and not the
    // previous tool's numbers. Spindle 5 is the value OP_SPINDLE_OFF stores, and coolant 9 is what
    // a header or program end sets.
    M.spindle_speed = 0;
    M.spindle = 5;
    M.coolant = 9;
    M.tool_diameter = 0;
    M.tool_length = 0;
    if (tool < 0 || tool >= MILL_TOOL_ROWS || !mill_tools)
        return;
    const mill_tool_entry& t = (*mill_tools)[static_cast<size_t>(tool)];
    M.spindle_speed = t.spindle_speed;
    M.spindle = t.spindle_dir;
    M.coolant = t.coolant;
    // Tool 0 still takes its spindle and coolant values from its row, but its diameter and length
    // stay 0, as they do when no offset library is loaded.
    if (tool == 0 || !offset_lib)
        return;
    // The tool row names its offset rows by number. A number outside the table yields 0 instead of
    // an out-of-bounds read.
    auto row = [](int n) { return n >= 0 && n < OFFSET_ROWS; };
    M.tool_diameter = row(t.d_number) ? offset_lib->diameter_offset[t.d_number] : 0.0;
    M.tool_length = row(t.h_number) ? offset_lib->length_offset[t.h_number] : 0.0;
}

void modal_repeat(const tsl_op_node* n)
{
    const tsl_block_pair r = op_block_refs_get(n);
    M.repeat_start_block = r.start;
    M.repeat_end_block = r.end;
    auto f = [n](int off) { return op_rec_f64(n, off); };
    // The record keeps the skip list as consecutive 32-bit values, so entry 3 is read at off + 12.
    // The whole list is replaced, leaving no entries from an earlier repeat.
    auto skip = [n](int off) {
        for (int i = 0; i < TSL_SKIP_COUNT; ++i)
            M.skip_list[i] = static_cast<int16_t>(op_rec_i32(n, off + 4 * i));
    };
    switch (n->type) {
    case OP_DEPTH_REPEAT:
        // The total depth and the increment go into the slots the pockets use, so a depth repeat
        // and a pocket replace each other's values.
        M.pocket_depth = f(TF_DEPTH_REPEAT_TOTAL_DEPTH);
        M.depth_per_pass = f(TF_DEPTH_REPEAT_INCREMENT);
        M.clearance_height = f(TF_DEPTH_REPEAT_CLEARANCE);
        M.repeat_clearance_relative = static_cast<int8_t>(op_rec_u8(n, TF_DEPTH_REPEAT_CLEARANCE_REL));
        M.plunge_rate = f(TF_DEPTH_REPEAT_PLUNGE);
        break;
    case OP_REPEAT:
        M.repeat_increment_x = f(TF_REPEAT_INCREMENT_X);
        M.repeat_increment_y = f(TF_REPEAT_INCREMENT_Y);
        M.clearance_height = f(TF_REPEAT_CLEARANCE);
        M.repeat_clearance_relative = static_cast<int8_t>(op_rec_u8(n, TF_REPEAT_CLEARANCE_REL));
        M.plunge_rate = f(TF_REPEAT_PLUNGE);
        M.copies = op_rec_i16(n, TF_REPEAT_COPIES);
        skip(TF_REPEAT_SKIP);
        break;
    case OP_MIRROR:
        M.mirror_line = op_rec_i16(n, TF_MIRROR_LINE);
        // Mirror offsets share the repeat increment slots, and the mirror angle shares the start
        // angle of a rotate. The copies and the skip list are not touched.
        M.repeat_increment_x = f(TF_MIRROR_OFFSET_X);
        M.repeat_increment_y = f(TF_MIRROR_OFFSET_Y);
        M.rotate_start_angle = f(TF_MIRROR_ANGLE);
        M.clearance_height = f(TF_MIRROR_CLEARANCE);
        M.repeat_clearance_relative = static_cast<int8_t>(op_rec_u8(n, TF_MIRROR_CLEARANCE_REL));
        M.plunge_rate = f(TF_MIRROR_PLUNGE);
        break;
    // Reached for OP_ROTATE, the one remaining type that the caller passes in.
    default:
        M.rotate_start_angle = f(TF_ROTATE_START_ANGLE);
        M.rotate_angle_increment = f(TF_ROTATE_ANGLE_INCREMENT);
        M.clearance_height = f(TF_ROTATE_CLEARANCE);
        M.repeat_clearance_relative = static_cast<int8_t>(op_rec_u8(n, TF_ROTATE_CLEARANCE_REL));
        M.plunge_rate = f(TF_ROTATE_PLUNGE);
        M.copies = op_rec_i16(n, TF_ROTATE_COPIES);
        skip(TF_ROTATE_SKIP);
        break;
    }
}

void modal_rates(const tsl_op_node* n)
{
    // tsl_op_rates fills in where this type keeps its rates and returns how many there are; the
    // array has room for three.
    tsl_rate_place places[3];
    const int count = tsl_op_rates(n->type, places);
    for (int i = 0; i < count; ++i) {
        const int16_t mode = op_rec_i16(n, places[i].mode);
        // A set rate becomes the last rate of its kind. A rate for this operation alone raises a
        // flag and leaves the last rate unchanged, and any other mode does nothing.
        if (mode == RATE_SET) {
            M.rate_set_here = 1;
            *tsl_last_rate(places[i].kind) = op_rec_f64(n, places[i].value);
        } else if (mode == RATE_THIS_OP) {
            M.rate_this_op = 1;
        }
    }
}

}  // namespace

void op_modal_state_set(tsl_op_node* n)
{
    // Both flags are cleared on each call, so afterwards they describe this operation alone.
    M.rate_set_here = 0;
    M.rate_this_op = 0;
    auto f = [n](int off) { return op_rec_f64(n, off); };
    switch (n->type) {
    case OP_RAPID:
        // Relies on the three incremental flags being consecutive bytes in the record, starting
        // with X. The linear and arc cases read theirs the same way.
        for (int i = 0; i < 3; ++i)
            M.incremental[i] = static_cast<int8_t>(op_rec_u8(n, TF_RAPID_INC_X + i));
        break;
    case OP_LINEAR:
        for (int i = 0; i < 3; ++i)
            M.incremental[i] = static_cast<int8_t>(op_rec_u8(n, TF_LINEAR_INC_X + i));
        M.connect_radius = f(TF_LINEAR_CONNECT_RADIUS);
        M.feed_rate = f(TF_LINEAR_FEED);
        break;
    case OP_ARC:
        for (int i = 0; i < 3; ++i)
            M.incremental[i] = static_cast<int8_t>(op_rec_u8(n, TF_ARC_END_INC_X + i));
        M.connect_radius = f(TF_ARC_CONNECT_RADIUS);
        M.feed_rate = f(TF_ARC_FEED);
        M.arc_type = op_rec_u8(n, TF_ARC_ARC_TYPE);
        break;
    case OP_CUTTER_COMP: M.cutter_comp = op_rec_u8(n, TF_CUTTER_COMP_CODE); break;
    case OP_SPINDLE_CW: M.spindle = 3; break;
    case OP_SPINDLE_CCW: M.spindle = 4; break;
    case OP_SPINDLE_OFF: M.spindle = 5; break;
    case OP_COOLANT: M.coolant = static_cast<int16_t>(op_rec_i32(n, TF_COOLANT_CODE)); break;
    case OP_FACE:
        M.next_position[0] = f(TF_FACE_X) + (op_rec_u8(n, TF_FACE_INC_X) ? n->start.x : 0);
        M.next_position[1] = f(TF_FACE_Y) + (op_rec_u8(n, TF_FACE_INC_Y) ? n->start.y : 0);
        M.incremental[0] = static_cast<int8_t>(op_rec_u8(n, TF_FACE_INC_X));
        M.incremental[1] = static_cast<int8_t>(op_rec_u8(n, TF_FACE_INC_Y));
        M.surface_height = f(TF_FACE_SURFACE);
        M.feed_rate = f(TF_FACE_FEED);
        M.plunge_rate = f(TF_FACE_PLUNGE);
        M.face_step = f(TF_FACE_STEP);
        M.face_length = f(TF_FACE_LENGTH);
        M.face_width = f(TF_FACE_WIDTH);
        M.face_depth = f(TF_FACE_DEPTH);
        break;
    case OP_RECT_POCKET: case OP_CIRC_POCKET: case OP_FRAME: modal_pocket(n); break;
    case OP_TOOL_CHANGE: {
        M.tool_change_x = f(TF_TOOL_CHANGE_X);
        M.tool_change_y = f(TF_TOOL_CHANGE_Y);
        M.tool = op_rec_u8(n, TF_TOOL_CHANGE_TOOL);
        // Replaces the spindle, coolant, diameter and length with those of the new tool, so
        // spindle or coolant settings made before the change do not carry over.
        modal_tool(M.tool);
        // Drops the stepover left by a pocket cut with the earlier tool.
        M.stepover = 0;
        break;
    }
    // A header clears the tool, its offsets and the feed rate, then goes on into the program end
    // resets. A program end by itself keeps the tool and feed rate.
    case OP_HEADER:
        M.tool = 0;
        M.tool_diameter = M.tool_length = 0;
        M.feed_rate = 0;
        [[fallthrough]];
    case OP_END_PROGRAM:
        M.cutter_comp = 40;
        M.coolant = 9;
        M.spindle_speed = 0;
        M.spindle = 5;
        break;
    case OP_DEPTH_REPEAT: case OP_REPEAT: case OP_MIRROR: case OP_ROTATE: modal_repeat(n); break;
    case OP_THREAD_MILL:
        M.next_position[0] = f(TF_THREAD_MILL_X) + (op_rec_u8(n, TF_THREAD_MILL_INC_X) ? n->start.x : 0);
        M.next_position[1] = f(TF_THREAD_MILL_Y) + (op_rec_u8(n, TF_THREAD_MILL_INC_Y) ? n->start.y : 0);
        // The surface height serves as both the Z position and the modal surface, as it does for
        // holes.
        M.position_z = f(TF_THREAD_MILL_SURFACE);
        M.surface_height = M.position_z;
        M.feed_rate = f(TF_THREAD_MILL_FEED);
        M.plunge_rate = f(TF_THREAD_MILL_PLUNGE);
        M.clearance_height = f(TF_THREAD_MILL_CLEARANCE);
        M.rapid_height = f(TF_THREAD_MILL_RAPID_HEIGHT);
        M.incremental[3] = static_cast<int8_t>(op_rec_u8(n, TF_THREAD_MILL_CLEARANCE_REL));
        M.incremental[4] = static_cast<int8_t>(op_rec_u8(n, TF_THREAD_MILL_RAPID_REL));
        M.depth = f(TF_THREAD_MILL_THREAD_DEPTH);
        break;
    case OP_CLEANOUT:
        M.roughing_feed_rate = f(TF_CLEANOUT_ROUGH_FEED);
        M.feed_rate = f(TF_CLEANOUT_FINISH_FEED);
        M.plunge_rate = f(TF_CLEANOUT_PLUNGE);
        M.depth_per_pass = f(TF_CLEANOUT_DEPTH_PER_PASS);
        // Cleanout keeps its direction and finish pass in separate 32-bit fields, so no bits are
        // unpacked as they are for pockets.
        M.rough_direction = static_cast<int16_t>(op_rec_i32(n, TF_CLEANOUT_ROUGH_CUTS));
        M.finish_pass = static_cast<int16_t>(op_rec_i32(n, TF_CLEANOUT_FINISH_PASS));
        M.tool = static_cast<int16_t>(op_rec_i32(n, TF_CLEANOUT_TOOL));
        M.surface_height = f(TF_CLEANOUT_SURFACE);
        M.clearance_height = f(TF_CLEANOUT_CLEARANCE);
        M.rapid_height = f(TF_CLEANOUT_RAPID_HEIGHT);
        M.incremental[3] = static_cast<int8_t>(op_rec_i32(n, TF_CLEANOUT_CLEARANCE_REL));
        M.incremental[4] = static_cast<int8_t>(op_rec_i32(n, TF_CLEANOUT_RAPID_REL));
        break;
    default:
        // hole_kind is negative for types that are not holes; those without a case above leave the
        // record as it was, apart from the rate flags.
        if (hole_kind(n->type) >= 0)
            modal_holes(n);
        break;
    }
    // Runs after the switch for all types, so an operation without a case of its own can still set
    // a last rate.
    modal_rates(n);
}
