// tsl_walk_inherit.cpp - the defaults of a new operation and the module's
// default modal values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/bios/clock.h"
#include "shared/bcshim.h"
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

namespace {

// Gives a new operation its first values and sets the modal record to the machine's defaults.
// op_inherit_positions takes the position and the cleanout flag from the predecessor, then fills
// the record by type from the shared modal values, with helpers for moves, holes, pockets and
// repeats. The node must already be linked and its predecessor walked, or it starts from an
// outdated end. tsl_modal_defaults_reset reads parameters, the job file and the origin tables, so
// those must be loaded before it runs. Filling an operation leaves the modal values alone, except
// that a tool change clears the stepover.
tsl_modal_record& M = tsl_modal_values;
bool is_sentinel(const tsl_op_node* n) { return n->type == OP_SENTINEL; }
bool inch() { return cfg_general.machine_units == 20; }

// A coordinate taken as incremental starts at 0, else at the given value.
double by_flag(int8_t inc, double absolute) { return inc ? 0.0 : absolute; }

// The plunge rate a new operation takes.
double new_plunge()
{
    // With two axes the rate is a fixed 1.0, whatever the modal values hold.
    if (tsl_axis_count == 2)
        return 1.0;
    // A plunge rate of 0 means none was given, and the feed rate stands in for it. The result is
    // still 0 when neither is known.
    return M.plunge_rate != 0 ? M.plunge_rate : M.feed_rate;
}

// The diameter the offset library gives a tool.
double tool_diameter_of(int tool)
{
    // Tool 0, a number outside the table or tables not yet loaded give a diameter of 0, so callers
    // need no checks of their own.
    if (tool <= 0 || tool >= MILL_TOOL_ROWS || !mill_tools || !offset_lib)
        return 0;
    // The diameter is found through the tool's own D number, which may differ from the tool number
    // and is checked against the table's size as well.
    const int d = (*mill_tools)[static_cast<size_t>(tool)].d_number;
    return d >= 0 && d < OFFSET_ROWS ? offset_lib->diameter_offset[d] : 0;
}

void set_skip(tsl_op_node* n, int off)
{
    // The modal list holds 16-bit numbers, the record 4 bytes for each. TSL_SKIP_COUNT must not
    // exceed the 24 entries of the modal list.
    for (int i = 0; i < TSL_SKIP_COUNT; ++i)
        op_rec_set_i32(n, off + 4 * i, M.skip_list[i]);
}

void inherit_move(tsl_op_node* n, int end_x, int inc_x)
{
    // Each axis gets its modal flag and a matching value: 0 when incremental, the start's
    // coordinate when absolute. Either way the untouched move ends where it starts. Values lie 8
    // bytes apart and flags 1 byte apart, as move_end reads them.
    for (int i = 0; i < 3; ++i) {
        op_rec_set_u8(n, inc_x + i, static_cast<uint8_t>(M.incremental[i]));
        const double s = i == 0 ? n->start.x : i == 1 ? n->start.y : n->start.z;
        op_rec_set_f64(n, end_x + 8 * i, by_flag(M.incremental[i], s));
    }
    // Cleanout overrides the modal z flag: the move stays at its height, the same form that
    // resolve_z_home gives in the walk.
    if (n->in_cleanout) {
        op_rec_set_f64(n, end_x + 16, 0.0);
        op_rec_set_u8(n, inc_x + 2, 1);
    }
}

void inherit_holes(tsl_op_node* n)
{
    // The table gives the field offsets for the type, so one body serves drills, bores and taps.
    const hole_fields& h = hole_fields_of(n->type);
    const int kind = hole_kind(n->type);
    op_rec_set_u8(n, h.inc_x, static_cast<uint8_t>(M.incremental[0]));
    op_rec_set_u8(n, h.inc_y, static_cast<uint8_t>(M.incremental[1]));
    // An absolute position comes from the modal next position and not from the start, unlike a
    // move or a face.
    op_rec_set_f64(n, h.x, by_flag(M.incremental[0], M.next_position[0]));
    op_rec_set_f64(n, h.y, by_flag(M.incremental[1], M.next_position[1]));
    double surface = M.surface_height;
    // A tap cannot use the Z-home marker as a surface height. It gets the real Z home less P101
    // instead: home at 5 and P101 at 0.1 give 4.9. gen_zhome_part must have been set by
    // tsl_modal_defaults_reset.
    if (kind == 2 && surface == TSL_Z_HOME)
        surface = gen_zhome_part - param_value(101);
    op_rec_set_f64(n, h.surface, surface);
    op_rec_set_f64(n, h.clearance, M.clearance_height);
    op_rec_set_u8(n, h.clearance_rel, static_cast<uint8_t>(M.incremental[3]));
    op_rec_set_f64(n, h.rapid, M.rapid_height);
    op_rec_set_u8(n, h.rapid_rel, static_cast<uint8_t>(M.incremental[4]));
    op_rec_set_f64(n, h.depth, M.depth);
    op_rec_set_f64(n, h.start_angle, M.start_angle);
    op_rec_set_f64(n, h.bolt_radius, M.bolt_radius);
    op_rec_set_f64(n, h.array_inc_x, M.array_increment_x);
    op_rec_set_f64(n, h.array_inc_y, M.array_increment_y);
    op_rec_set_i16(n, h.count_x, static_cast<int16_t>(M.array_count_x));
    op_rec_set_i16(n, h.count_y, static_cast<int16_t>(M.array_count_y));
    const bool bolt = n->type == OP_DRILL_BHC || n->type == OP_BORE_BHC || n->type == OP_TAP_BHC;
    // Bolt circles and other hole operations remember their counts apart, so 6 holes on a circle
    // do not become 6 holes in the next plain drilling.
    op_rec_set_i16(n, h.holes, bolt ? M.bolt_holes : M.holes);
    // Taps stop here; the increment, plunge, cycle and peck below are written for drills and bores
    // only.
    if (kind == 2) {
        op_rec_set_f64(n, h.threads, M.threads_per_unit);
        op_rec_set_f64(n, h.dwell, M.tap_dwell);
        op_rec_set_i16(n, h.head_type, M.tap_head_type);
        return;
    }
    op_rec_set_f64(n, h.increment, M.depth_per_pass);
    op_rec_set_f64(n, h.dwell, M.dwell);
    op_rec_set_f64(n, h.plunge, new_plunge());
    // A negative offset means that the type has no cycle field, and then no peck is written
    // either.
    if (h.cycle >= 0) {
        op_rec_set_u8(n, h.cycle, static_cast<uint8_t>(M.drill_cycle));
        // Cycle 83 takes the deep-hole clearance; any other cycle, such as 73 or 81, takes the
        // chip-break clearance.
        op_rec_set_f64(n, h.peck, M.drill_cycle == 83 ? M.deep_hole_clearance : M.chip_break_clearance);
    }
}

// The tool radius cut to the unit's places after adding 0.501 of the last
// place.
double cut_tool_radius()
{
    // The last place is 0.0001 inch or 0.001 millimetre. A 0.1875 inch tool has a radius of
    // 0.09375, that is 937.5 places; adding 0.501 gives 938.001, cut to 938 or 0.0938. The extra
    // 0.001 keeps a half from being lost to floating-point error.
    const double place = inch() ? 1e-4 : 1e-3;
    return std::floor((M.tool_diameter / 2) / place + 0.501) * place;
}

void inherit_pocket(tsl_op_node* n)
{
    // Without a remembered stepover 60 percent of the tool's diameter is used: 0.3 for a 0.5 tool.
    const double stepover = M.stepover != 0 ? M.stepover : 0.6 * M.tool_diameter;
    // A roughing rate of 0 means none was given, and the feed rate is taken.
    const double rough = M.roughing_feed_rate != 0 ? M.roughing_feed_rate : M.feed_rate;
    if (n->type == OP_RECT_POCKET) {
        op_rec_set_u8(n, TF_RPOCKET_INC_X, static_cast<uint8_t>(M.incremental[0]));
        op_rec_set_u8(n, TF_RPOCKET_INC_Y, static_cast<uint8_t>(M.incremental[1]));
        op_rec_set_f64(n, TF_RPOCKET_X, by_flag(M.incremental[0], M.next_position[0]));
        op_rec_set_f64(n, TF_RPOCKET_Y, by_flag(M.incremental[1], M.next_position[1]));
        op_rec_set_f64(n, TF_RPOCKET_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_RPOCKET_LENGTH, M.pocket_length);
        op_rec_set_f64(n, TF_RPOCKET_WIDTH, M.pocket_width);
        // The corner is never smaller than the tool can cut: a remembered 0.1 with a 0.5 tool
        // becomes 0.25. The modal value itself is not changed.
        op_rec_set_f64(n, TF_RPOCKET_CORNER_RADIUS, std::max(M.corner_radius, cut_tool_radius()));
        op_rec_set_f64(n, TF_RPOCKET_DEPTH, M.pocket_depth);
        op_rec_set_f64(n, TF_RPOCKET_DEPTH_PER_PASS, M.depth_per_pass);
        op_rec_set_f64(n, TF_RPOCKET_PLUNGE_ANGLE, M.plunge_angle);
        op_rec_set_u8(n, TF_RPOCKET_PLUNGE_TYPE, static_cast<uint8_t>(M.plunge_type));
        op_rec_set_f64(n, TF_RPOCKET_PLUNGE, new_plunge());
        op_rec_set_f64(n, TF_RPOCKET_STEPOVER, stepover);
        op_rec_set_f64(n, TF_RPOCKET_FINISH_AMOUNT, M.finish_amount);
        op_rec_set_f64(n, TF_RPOCKET_ROUGH_FEED, rough);
        op_rec_set_f64(n, TF_RPOCKET_FINISH_FEED, M.feed_rate);
        // Two bits each for the rough direction and the finish pass. The defaults 1 and 2 give 1 +
        // (2 << 2) = 9.
        op_rec_set_u8(n, TF_RPOCKET_CUT_DIRECTIONS,
                      static_cast<uint8_t>((M.rough_direction & 3) | ((M.finish_pass & 3) << 2)));
    } else if (n->type == OP_CIRC_POCKET) {
        op_rec_set_u8(n, TF_CPOCKET_INC_X, static_cast<uint8_t>(M.incremental[0]));
        op_rec_set_u8(n, TF_CPOCKET_INC_Y, static_cast<uint8_t>(M.incremental[1]));
        op_rec_set_f64(n, TF_CPOCKET_X, by_flag(M.incremental[0], M.next_position[0]));
        op_rec_set_f64(n, TF_CPOCKET_Y, by_flag(M.incremental[1], M.next_position[1]));
        op_rec_set_f64(n, TF_CPOCKET_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_CPOCKET_DIAMETER, M.circle_diameter);
        op_rec_set_f64(n, TF_CPOCKET_DEPTH, M.pocket_depth);
        op_rec_set_f64(n, TF_CPOCKET_DEPTH_PER_PASS, M.depth_per_pass);
        op_rec_set_f64(n, TF_CPOCKET_PLUNGE_ANGLE, M.plunge_angle);
        op_rec_set_u8(n, TF_CPOCKET_PLUNGE_TYPE, static_cast<uint8_t>(M.plunge_type));
        op_rec_set_f64(n, TF_CPOCKET_PLUNGE, new_plunge());
        op_rec_set_f64(n, TF_CPOCKET_STEPOVER, stepover);
        op_rec_set_f64(n, TF_CPOCKET_FINISH_AMOUNT, M.finish_amount);
        op_rec_set_f64(n, TF_CPOCKET_ROUGH_FEED, rough);
        op_rec_set_f64(n, TF_CPOCKET_FINISH_FEED, M.feed_rate);
        // The same layout as the rectangular pocket with the cleanout choice in bit 4: direction
        // 1, finish pass 2 and cleanout 1 give 1 + 8 + 16 = 25.
        op_rec_set_u8(n, TF_CPOCKET_CUT_BITS,
                      static_cast<uint8_t>((M.rough_direction & 3) | ((M.finish_pass & 3) << 2) |
                                           ((M.circle_cleanout & 1) << 4)));
    } else {
        // The caller sends only the two pockets and the frame here, so what is left is a frame.
        op_rec_set_u8(n, TF_FRAME_INC_X, static_cast<uint8_t>(M.incremental[0]));
        op_rec_set_u8(n, TF_FRAME_INC_Y, static_cast<uint8_t>(M.incremental[1]));
        op_rec_set_f64(n, TF_FRAME_X, by_flag(M.incremental[0], M.next_position[0]));
        op_rec_set_f64(n, TF_FRAME_Y, by_flag(M.incremental[1], M.next_position[1]));
        op_rec_set_f64(n, TF_FRAME_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_FRAME_LENGTH, M.pocket_length);
        op_rec_set_f64(n, TF_FRAME_WIDTH, M.pocket_width);
        // Taken as remembered, without the tool-radius minimum of the rectangular pocket.
        op_rec_set_f64(n, TF_FRAME_CORNER_RADIUS, M.corner_radius);
        op_rec_set_f64(n, TF_FRAME_DEPTH, M.pocket_depth);
        op_rec_set_f64(n, TF_FRAME_DEPTH_PER_PASS, M.depth_per_pass);
        op_rec_set_f64(n, TF_FRAME_PLUNGE_ANGLE, M.plunge_angle);
        op_rec_set_f64(n, TF_FRAME_FEED, M.feed_rate);
        op_rec_set_f64(n, TF_FRAME_PLUNGE, tsl_axis_count == 2 ? 1.0 : new_plunge());
        // With two axes the plunge type is always 1, whatever was remembered.
        op_rec_set_u8(n, TF_FRAME_PLUNGE_TYPE, static_cast<uint8_t>(tsl_axis_count == 2 ? 1 : M.plunge_type));
        // The direction in the low two bits, the frame type in the next four: 1 and 1 give 5.
        // frame_end takes them apart again, so both must change together.
        op_rec_set_u8(n, TF_FRAME_CUT_BITS,
                      static_cast<uint8_t>((M.rough_direction & 3) | ((M.frame_type & 0x0F) << 2)));
    }
}

void header_defaults(tsl_op_node* node)
{
    // A header stands outside any cleanout, whatever its predecessor passed on.
    node->in_cleanout = 0;
    char name[9];
    tsl_header_name_of(tsl_part_path, name);
    op_rec_set_text(node, TF_HEADER_NAME, name);
    op_rec_set_text(node, TF_HEADER_PROGRAMMER, "");
    op_rec_set_text(node, TF_HEADER_DESCRIPTION, "");
    dos_date_rec today{};
    dos_get_date(&today);
    // The date is kept as a day number and as text. Both come from the same day value, so they
    // agree.
    const int32_t day = date_to_days(today);
    op_rec_set_i32(node, TF_HEADER_DAY, day);
    char text[26];
    format_date(day, text, sizeof text);
    op_rec_set_text(node, TF_HEADER_DATE_TEXT, text);
}

void inherit_repeat(tsl_op_node* n)
{
    // The block range is written first and in the same way for the four repeat types; only the
    // fields after it differ.
    op_block_refs_set(n, M.repeat_start_block, M.repeat_end_block);
    switch (n->type) {
    case OP_DEPTH_REPEAT:
        // The depth comes from the last pocket depth and the step from the depth per pass, so a
        // depth repeat continues with the values of the pocket before it.
        op_rec_set_f64(n, TF_DEPTH_REPEAT_TOTAL_DEPTH, M.pocket_depth);
        op_rec_set_f64(n, TF_DEPTH_REPEAT_INCREMENT, M.depth_per_pass);
        op_rec_set_f64(n, TF_DEPTH_REPEAT_CLEARANCE, M.clearance_height);
        op_rec_set_u8(n, TF_DEPTH_REPEAT_CLEARANCE_REL, static_cast<uint8_t>(M.repeat_clearance_relative));
        op_rec_set_f64(n, TF_DEPTH_REPEAT_PLUNGE, M.roughing_feed_rate);
        break;
    case OP_REPEAT:
        op_rec_set_f64(n, TF_REPEAT_INCREMENT_X, M.repeat_increment_x);
        op_rec_set_f64(n, TF_REPEAT_INCREMENT_Y, M.repeat_increment_y);
        op_rec_set_f64(n, TF_REPEAT_CLEARANCE, M.clearance_height);
        op_rec_set_u8(n, TF_REPEAT_CLEARANCE_REL, static_cast<uint8_t>(M.repeat_clearance_relative));
        op_rec_set_i16(n, TF_REPEAT_COPIES, M.copies);
        set_skip(n, TF_REPEAT_SKIP);
        op_rec_set_f64(n, TF_REPEAT_PLUNGE, M.roughing_feed_rate);
        break;
    case OP_MIRROR:
        op_rec_set_i16(n, TF_MIRROR_LINE, M.mirror_line);
        // A mirror has no modal values of its own for offset and angle. It shares the increments
        // of the repeat and the start angle of the rotation.
        op_rec_set_f64(n, TF_MIRROR_OFFSET_X, M.repeat_increment_x);
        op_rec_set_f64(n, TF_MIRROR_OFFSET_Y, M.repeat_increment_y);
        op_rec_set_f64(n, TF_MIRROR_ANGLE, M.rotate_start_angle);
        op_rec_set_f64(n, TF_MIRROR_CLEARANCE, M.clearance_height);
        op_rec_set_u8(n, TF_MIRROR_CLEARANCE_REL, static_cast<uint8_t>(M.repeat_clearance_relative));
        op_rec_set_f64(n, TF_MIRROR_PLUNGE, M.roughing_feed_rate);
        break;
    // Reached by OP_ROTATE, the one repeat type without a case above.
    default:
        op_rec_set_f64(n, TF_ROTATE_CENTER_X, by_flag(M.incremental[0], M.next_position[0]));
        op_rec_set_f64(n, TF_ROTATE_CENTER_Y, by_flag(M.incremental[1], M.next_position[1]));
        // These two flags are 16-bit fields, unlike the single-byte flags of most other
        // operations.
        op_rec_set_i16(n, TF_ROTATE_CENTER_INC_X, M.incremental[0]);
        op_rec_set_i16(n, TF_ROTATE_CENTER_INC_Y, M.incremental[1]);
        op_rec_set_f64(n, TF_ROTATE_CLEARANCE, M.clearance_height);
        op_rec_set_u8(n, TF_ROTATE_CLEARANCE_REL, static_cast<uint8_t>(M.repeat_clearance_relative));
        op_rec_set_f64(n, TF_ROTATE_START_ANGLE, M.rotate_start_angle);
        op_rec_set_f64(n, TF_ROTATE_ANGLE_INCREMENT, M.rotate_angle_increment);
        op_rec_set_i16(n, TF_ROTATE_COPIES, M.copies);
        set_skip(n, TF_ROTATE_SKIP);
        op_rec_set_f64(n, TF_ROTATE_PLUNGE, M.roughing_feed_rate);
        break;
    }
}

}  // namespace

void op_inherit_positions(tsl_op_node* n, int /*block*/)
{
    // The common part.
    const tsl_op_node* before = n->prev;
    // A node without a usable predecessor starts at a default point outside cleanout. Here a null
    // link is accepted too.
    if (before && before != n && !is_sentinel(before)) {
        n->in_cleanout = before->in_cleanout;
        n->start = before->end;
        n->end = before->end;
    } else {
        n->in_cleanout = 0;
        n->start = n->end = tsl_point{};
    }
    // By type.
    switch (n->type) {
    case OP_RAPID:
        inherit_move(n, TF_RAPID_END_X, TF_RAPID_INC_X);
        // The rotary value is marked as incremental, so that a value of 0 leaves the axis where it
        // is.
        op_rec_set_u8(n, TF_RAPID_ROTARY_INC, 1);
        break;
    case OP_LINEAR:
        inherit_move(n, TF_LINEAR_END_X, TF_LINEAR_INC_X);
        op_rec_set_u8(n, TF_LINEAR_ROTARY_INC, 1);
        op_rec_set_f64(n, TF_LINEAR_CONNECT_RADIUS, M.connect_radius);
        op_rec_set_f64(n, TF_LINEAR_FEED, M.feed_rate);
        break;
    case OP_ARC: {
        // End, middle and centre all begin at the start point, as absolute values. Outside
        // cleanout the incremental flags are not written, so the node must come with them cleared.
        const double s[3] = {n->start.x, n->start.y, n->start.z};
        for (int i = 0; i < 3; ++i)
            for (int p : {TF_ARC_END_X, TF_ARC_MID_X, TF_ARC_CENTER_X})
                op_rec_set_f64(n, p + 8 * i, s[i]);
        // As for a move, the three z values become 0 incremental, which keeps the arc at the
        // height where it starts.
        if (n->in_cleanout) {
            for (int p : {TF_ARC_END_Z, TF_ARC_MID_Z, TF_ARC_CENTER_Z})
                op_rec_set_f64(n, p, 0.0);
            for (int f : {TF_ARC_END_INC_Z, TF_ARC_MID_INC_Z, TF_ARC_CENTER_INC_Z})
                op_rec_set_u8(n, f, 1);
        }
        // Plane 17 in the low five bits and 2 in the three above them, 81 in all; op_geometry
        // masks with 0x1F to get the plane back.
        op_rec_set_u8(n, TF_ARC_PLANE_DIR, 17 | (2 << 5));
        op_rec_set_f64(n, TF_ARC_CONNECT_RADIUS, M.connect_radius);
        op_rec_set_f64(n, TF_ARC_FEED, M.feed_rate);
        op_rec_set_u8(n, TF_ARC_ARC_TYPE, static_cast<uint8_t>(M.arc_type));
        break;
    }
    case OP_COMMENT: op_rec_set_text(n, TF_COMMENT_TEXT, ""); break;
    case OP_MG_CODES: op_rec_set_text(n, TF_MG_CODES_TEXT, ""); break;
    case OP_CUTTER_COMP: op_rec_set_u8(n, TF_CUTTER_COMP_CODE, static_cast<uint8_t>(M.cutter_comp)); break;
    case OP_FACE: {
        op_rec_set_u8(n, TF_FACE_INC_X, static_cast<uint8_t>(M.incremental[0]));
        op_rec_set_u8(n, TF_FACE_INC_Y, static_cast<uint8_t>(M.incremental[1]));
        // A face begins at the predecessor's end, not at the modal next position that holes and
        // pockets use.
        op_rec_set_f64(n, TF_FACE_X, by_flag(M.incremental[0], n->start.x));
        op_rec_set_f64(n, TF_FACE_Y, by_flag(M.incremental[1], n->start.y));
        op_rec_set_f64(n, TF_FACE_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_FACE_LENGTH, M.face_length);
        op_rec_set_f64(n, TF_FACE_WIDTH, M.face_width);
        op_rec_set_f64(n, TF_FACE_DEPTH, M.face_depth);
        // Without a remembered step 60 percent of the tool's diameter is used, as for a pocket's
        // stepover.
        op_rec_set_f64(n, TF_FACE_STEP, M.face_step > 0 ? M.face_step : 0.6 * M.tool_diameter);
        op_rec_set_f64(n, TF_FACE_PLUNGE, new_plunge());
        op_rec_set_f64(n, TF_FACE_FEED, M.feed_rate);
        break;
    }
    case OP_RECT_POCKET: case OP_CIRC_POCKET: case OP_FRAME: inherit_pocket(n); break;
    case OP_TOOL_CHANGE:
        op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(M.tool));
        op_rec_set_f64(n, TF_TOOL_CHANGE_X, M.tool_change_x);
        op_rec_set_f64(n, TF_TOOL_CHANGE_Y, M.tool_change_y);
        op_rec_set_u8(n, TF_TOOL_CHANGE_ACTUAL, 'Y');
        // The remembered stepover belonged to the old tool. At 0 the next pocket works out a new
        // one from the modal tool diameter in inherit_pocket.
        M.stepover = 0;
        break;
    case OP_COOLANT: op_rec_set_i32(n, TF_COOLANT_CODE, M.coolant); break;
    case OP_HEADER: header_defaults(n); break;
    // The flag copied from the predecessor is dropped, so operations added after this one are
    // outside the cleanout.
    case OP_END_PROGRAM: case OP_END_CLEANOUT: n->in_cleanout = 0; break;
    case OP_DEPTH_REPEAT: case OP_REPEAT: case OP_MIRROR: case OP_ROTATE: inherit_repeat(n); break;
    case OP_ROTARY: op_rec_set_u8(n, TF_ROTARY_INC, 1); break;
    case OP_THREAD_MILL:
        op_rec_set_u8(n, TF_THREAD_MILL_INC_X, static_cast<uint8_t>(M.incremental[0]));
        op_rec_set_u8(n, TF_THREAD_MILL_INC_Y, static_cast<uint8_t>(M.incremental[1]));
        op_rec_set_f64(n, TF_THREAD_MILL_X, by_flag(M.incremental[0], M.next_position[0]));
        op_rec_set_f64(n, TF_THREAD_MILL_Y, by_flag(M.incremental[1], M.next_position[1]));
        // A fixed start value, not a remembered one: 20 threads per unit are a pitch of 0.05 in
        // thread_end.
        op_rec_set_f64(n, TF_THREAD_MILL_THREADS, 20);
        op_rec_set_f64(n, TF_THREAD_MILL_FEED, M.feed_rate);
        op_rec_set_f64(n, TF_THREAD_MILL_PLUNGE, M.plunge_rate);
        op_rec_set_f64(n, TF_THREAD_MILL_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_THREAD_MILL_CLEARANCE, M.clearance_height);
        op_rec_set_u8(n, TF_THREAD_MILL_CLEARANCE_REL, static_cast<uint8_t>(M.incremental[3]));
        op_rec_set_f64(n, TF_THREAD_MILL_RAPID_HEIGHT, M.rapid_height);
        op_rec_set_u8(n, TF_THREAD_MILL_RAPID_REL, static_cast<uint8_t>(M.incremental[4]));
        op_rec_set_f64(n, TF_THREAD_MILL_THREAD_DEPTH, M.depth);
        op_rec_set_f64(n, TF_THREAD_MILL_CLEARANCE_AMOUNT, 0.1);
        op_rec_set_i16(n, TF_THREAD_MILL_PASSES, 1);
        break;
    case OP_CLEANOUT:
        // Operations inserted after this one copy the flag from it and so get their z as 0
        // incremental.
        n->in_cleanout = 1;
        // The position is the predecessor's end, which the common part above has copied into this
        // node.
        op_rec_set_f64(n, TF_CLEANOUT_X, n->end.x);
        op_rec_set_f64(n, TF_CLEANOUT_Y, n->end.y);
        op_rec_set_f64(n, TF_CLEANOUT_Z, n->end.z);
        op_rec_set_f64(n, TF_CLEANOUT_SURFACE, M.surface_height);
        op_rec_set_f64(n, TF_CLEANOUT_CLEARANCE, M.clearance_height);
        op_rec_set_f64(n, TF_CLEANOUT_RAPID_HEIGHT, M.rapid_height);
        op_rec_set_f64(n, TF_CLEANOUT_DEPTH, M.depth_per_pass);
        op_rec_set_f64(n, TF_CLEANOUT_ROUGH_FEED, M.roughing_feed_rate);
        op_rec_set_f64(n, TF_CLEANOUT_FINISH_FEED, M.feed_rate);
        op_rec_set_f64(n, TF_CLEANOUT_PLUNGE, M.plunge_rate);
        op_rec_set_i32(n, TF_CLEANOUT_TOOL, M.tool);
        op_rec_set_i32(n, TF_CLEANOUT_FINISH_TOOL, M.tool);
        // The diameter comes from the offset library for the modal tool, not from the modal
        // diameter. With tool 0 or an unknown tool the stepover is 0.
        op_rec_set_f64(n, TF_CLEANOUT_STEPOVER, 0.6 * tool_diameter_of(M.tool));
        op_rec_set_i32(n, TF_CLEANOUT_CLEARANCE_REL, M.incremental[3]);
        op_rec_set_i32(n, TF_CLEANOUT_RAPID_REL, 1);
        op_rec_set_i32(n, TF_CLEANOUT_ROUGH_CUTS, 1);
        op_rec_set_i32(n, TF_CLEANOUT_FINISH_PASS, M.finish_pass);
        op_rec_set_i32(n, TF_CLEANOUT_W156, 1);
        op_rec_set_i32(n, TF_CLEANOUT_W160, 0);
        op_rec_set_i32(n, TF_CLEANOUT_W172, 1);
        op_rec_set_i32(n, TF_CLEANOUT_W176, 0);
        break;
    default:
        // A negative kind means the type is no hole operation; it then keeps only the common part.
        if (hole_kind(n->type) >= 0)
            inherit_holes(n);
        break;
    }
}

void tsl_modal_defaults_reset()
{
    // Everything goes to 0 first, the rates and the tool among them, and only values with another
    // default are set below. The last rates used by the walk are separate and are not reset here.
    M = tsl_modal_record{};
    const bool in = inch();
    M.clearance_height = param_value(101);
    M.rapid_height = in ? 0.1 : 2.5;
    M.tap_dwell = in ? 0.1 : 2.5;
    M.drill_cycle = 81;
    M.holes = 1;
    M.array_count_x = M.array_count_y = 1;
    M.copies = 1;
    // Clearance and rapid height start relative to the surface; x, y and z start absolute.
    M.incremental[3] = M.incremental[4] = 1;
    // The same choice as in hole_end, so a new tap does not change its head type when it is
    // walked.
    M.tap_head_type = param_value(36) != 0 ? 2 : 0;
    // Spindle 5, coolant 8 and cutter compensation 40 are the standard codes for spindle stop,
    // flood coolant and compensation off.
    M.spindle = 5;
    M.coolant = 8;
    M.cutter_comp = 40;
    M.repeat_start_block = M.repeat_end_block = 20;
    // Direction 1, finish pass 2, cleanout 1 and frame type 1 are packed into the cut bits of new
    // pockets and frames.
    M.rough_direction = 1;
    M.finish_pass = 2;
    M.circle_cleanout = 1;
    M.frame_type = 1;
    // inherit_holes chooses between these two by the drill cycle.
    M.chip_break_clearance = param_value(73);
    M.deep_hole_clearance = param_value(83);
    // Needs both a fourth axis in use and the lowest bit of P94: a value of 3 turns the rotary
    // axis on, 2 does not.
    gen_rotary_enabled = axis_in_use(3) && (static_cast<int>(param_value(94)) & 1) ? 1 : 0;
    // Z home in part coordinates: return point 1's Z less the Z origin of
    // the job's work system.
    const int wcs = std::clamp<int>(job_file.wcs_number, 1, WCS_SYSTEMS);
    // A return point at 0 and an origin at -5 put Z home at 5 in the part. The system number is
    // clamped first, so 0 uses the first system and a number too large the last, and the index
    // stays inside the table. The value is not updated when the origin changes later, until this
    // function runs again.
    gen_zhome_part = return_point_table[0][2] - origin_table[wcs - 1][2];
}
