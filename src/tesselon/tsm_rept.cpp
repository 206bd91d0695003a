// tsm_rept.cpp - the repeat generator (Repeat to Depth, Repeat, Mirror,
// Rotate): a range of earlier operations posted once per copy under one
// more transform, each copy entered by its retraction and the move to the
// start of its contour; and the thread mill's helical circles.
#include "tesselon/tsm_rept.h"

#include <cmath>
#include <string>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/msg/tmsg.h"
#include "tesselon/tsl_arc.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

// Generates the code of operations that repeat earlier ones, and of milled threads. gen_repeat
// finds its range in slot 1 by block number, then for each copy that is not skipped pushes a
// transform, has gen_contour_start bring the tool to the start, and runs the operations' own
// generators again through tsl_generator_table. gen_thread_mill stands apart and works out its
// arcs from its record and the tool diameter. Both share gen_state, whose position is held
// transformed while move targets are normally given untransformed, so a copy's transform has to be
// on the stack before its moves are generated.
bool is_repeat_type(int type)
{
    return type == OP_DEPTH_REPEAT || type == OP_REPEAT || type == OP_MIRROR || type == OP_ROTATE || type == 35;
}

// The fields every repeat record has, by type.
struct repeat_fields {
    int start_block, end_block, clearance, clearance_rel, plunge, copies, skip;  // -1: none
};

// A type without a case of its own reads Rotate's offsets. If it is not Rotate itself,
// repeat_copy_count gives 0 for it, so gen_repeat posts no copy.
repeat_fields fields_of(int type)
{
    switch (type) {
    case OP_DEPTH_REPEAT:
        return {TF_DEPTH_REPEAT_START_BLOCK, TF_DEPTH_REPEAT_END_BLOCK, TF_DEPTH_REPEAT_CLEARANCE,
                TF_DEPTH_REPEAT_CLEARANCE_REL, TF_DEPTH_REPEAT_PLUNGE, -1, -1};
    case OP_REPEAT:
        return {TF_REPEAT_START_BLOCK, TF_REPEAT_END_BLOCK, TF_REPEAT_CLEARANCE, TF_REPEAT_CLEARANCE_REL,
                TF_REPEAT_PLUNGE, TF_REPEAT_COPIES, TF_REPEAT_SKIP};
    case OP_MIRROR:
        return {TF_MIRROR_START_BLOCK, TF_MIRROR_END_BLOCK, TF_MIRROR_CLEARANCE, TF_MIRROR_CLEARANCE_REL,
                TF_MIRROR_PLUNGE, -1, -1};
    default:
        return {TF_ROTATE_START_BLOCK, TF_ROTATE_END_BLOCK, TF_ROTATE_CLEARANCE, TF_ROTATE_CLEARANCE_REL,
                TF_ROTATE_PLUNGE, TF_ROTATE_COPIES, TF_ROTATE_SKIP};
    }
}

// The record lists copies counted from 1 while copy counts from 0: an entry of 3 drops the copy
// with index 2, and an entry of 0 matches nothing. A negative skip_at means the type has no such
// list.
bool skipped(const tsl_op_node* node, int skip_at, int copy)
{
    if (skip_at < 0)
        return false;
    for (int i = 0; i < TSL_SKIP_COUNT; ++i)
        if (op_rec_i32(node, skip_at + 4 * i) == copy + 1)
            return true;
    return false;
}

// The same distance in both units: 0.0001 inch is 0.00254 mm.
double axis_tolerance() { return tsl_units_index == 1 ? 0.00254 : 0.0001; }

bool differs(const tsl_point& a, const tsl_point& b)
{
    const double t = axis_tolerance();
    return std::fabs(a.x - b.x) > t || std::fabs(a.y - b.y) > t || std::fabs(a.z - b.z) > t;
}

// Where the tool stands and what it carries, kept across a capture run.
struct kept_state {
    // The initializers read the live state, so declaring a kept_state is what takes the snapshot.
    // It has to be declared before the output mode is switched.
    int mode = gen_output_mode();
    int skip = gen_axis_skip;
    tsl_point position = gen_state.position;
    double tool_length = gen_state.tool_length, tool_diameter = gen_state.tool_diameter;
    double feed = gen_state.current_feed;
    // Gives back everything but gen_axis_skip, which gen_contour_start still changes afterwards
    // and puts back itself.
    void restore() const
    {
        gen_output_select(mode);
        gen_state.current_feed = feed;
        gen_state.tool_length = tool_length;
        gen_state.tool_diameter = tool_diameter;
        gen_state.position = position;
    }
};

}  // namespace

int repeat_copy_count(const tsl_op_node* node)
{
    switch (node->type) {
    case OP_DEPTH_REPEAT: {
        const double total = op_rec_f64(node, TF_DEPTH_REPEAT_TOTAL_DEPTH);
        const double step = op_rec_f64(node, TF_DEPTH_REPEAT_INCREMENT);
        // One step comes off the total first, and 0.9999 rounds a part step up without adding a
        // copy for an exact fit. Total 1.0 with step 0.25 gives 3.9999, so 3 copies; total 1.1
        // gives 4.3999, so 4. A step of zero or less gives 1 instead of a division by zero.
        const int n = step > 0 ? static_cast<int>((total - step) / step + 0.9999) : 1;
        return n < 1 ? 1 : n;
    }
    case OP_MIRROR: return 1;
    case OP_REPEAT: return op_rec_i16(node, TF_REPEAT_COPIES);
    case OP_ROTATE: return op_rec_i16(node, TF_ROTATE_COPIES);
    default: return 0;
    }
}

// Runs in two stages: a trial run in capture mode to learn where the path begins and whether it
// begins with a rapid, then the real moves from the restored state. The copy's transform must
// already be pushed, since both stages use it.
int gen_contour_start(tsl_op_node* first, tsl_op_node* last, double retract_z, int transform_z, double plunge)
{
    gen_state_rec& g = gen_state;
    gen_rotary_shadowing = 1;
    gen_rotary_shadow = gen_rotary_position;
    const kept_state kept;
    gen_output_select(1);
    const tsl_op_node* s = tsl_slot(1);
    int r = 0;
    // An operation that makes no move returns 0 and the search goes on to the next one; the first
    // move ends it with TSL_ERR_CAPTURED. Without any move, the code below falls back on the start
    // point of the first operation.
    for (tsl_op_node* p = first; r == 0 && p != s; p = p->next) {
        const tsl_generator gen = p->type < TSL_TYPE_COUNT ? tsl_generator_table[p->type] : nullptr;
        r = gen ? gen(p) : 0;
        gen_path_end = p->start;
        if (p == last)
            break;
    }
    const bool captured = r == TSL_ERR_CAPTURED;
    // A negative feed marks a rapid. This and the position must be read before restore()
    // overwrites them.
    const bool rapid = captured && g.current_feed < 0;
    const tsl_point at = g.position;  // the captured move's end, transformed
    kept.restore();
    // Puts the axis mask back and ends the rotary shadowing, so every return from here on has to
    // go through it.
    auto done = [&](int result) {
        gen_axis_skip = kept.skip;
        gen_rotary_shadowing = 0;
        return result;
    };
    if (r != 0 && !captured)
        return done(r);
    // The retraction, above the start of the copied path.
    const int z_skip = transform_z ? 0 : 4;
    tsl_point retract_to, retract_at;
    // Bits 1, 2 and 4 of gen_axis_skip keep X, Y and Z out of the transform. The captured point is
    // already transformed, so X and Y are masked here; without that the copy's transform would be
    // applied to them twice.
    if (rapid) {
        gen_axis_skip = kept.skip | 3 | z_skip;
        retract_to = {at.x, at.y, retract_z};
        retract_at = repeat_stack_apply(at.x, at.y, retract_z);
    } else {
        // first->start is an untransformed point, so X and Y go through the transform here.
        gen_axis_skip = kept.skip | z_skip;
        retract_to = {first->start.x, first->start.y, retract_z};
        retract_at = repeat_stack_apply(retract_to.x, retract_to.y, retract_to.z);
    }
    const bool rotary_moved = gen_rotary_shadow != gen_rotary_position;
    // No retraction is written when the tool already stands there within the tolerance, unless the
    // rotary axis turned during the capture. In that case the new angle goes out ahead of the
    // move.
    if (differs(g.position, retract_at) || rotary_moved) {
        if (gen_output_mode() == 0)
            g.pending_line = std::string("; ") + tmsg("Retraction move") + " \n";
        if (rotary_moved) {
            gen_rotary_position = gen_rotary_shadow;
            g.pending_line += std::string(" ") + post_rotary_letter() + post_number(gen_rotary_position) + " ";
        }
        r = gen_z_move(retract_to.x, retract_to.y, retract_to.z);
        g.xy_stated = 1;
        if (r != 0)
            return done(r);
    }
    // Down to the start.
    tsl_point start_to;
    if (rapid) {
        gen_axis_skip = kept.skip | 7;
        start_to = at;
    } else {
        gen_axis_skip = kept.skip;
        start_to = first->start;
    }
    const tsl_point start_at = repeat_stack_apply(start_to.x, start_to.y, start_to.z);
    // The retraction has already brought the tool over the start in X and Y, so only a difference
    // in Z calls for a move.
    if (g.position.z != start_at.z) {
        if (!rapid && plunge > 0)
            gen_feed(plunge);
        if (tsl_axis_count == 3 && gen_output_mode() == 0 && param_value(100) != 0)
            g.pending_line = std::string("; ") + tmsg("Move to start of contour") + " \n";
        if (tsl_axis_count == 3) {
            r = rapid ? gen_z_move(start_to.x, start_to.y, start_to.z)
                      : gen_feed_move(start_to.x, start_to.y, start_to.z);
            if (r != 0)
                return done(r);
        }
    }
    g.xy_stated = 1;
    g.pending_line.clear();
    return done(0);
}

// Each copy is one push of the transform, the start of its contour, the range's generators in
// order, and one pop. The first failure ends the copies and is returned.
int gen_repeat(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    const repeat_fields f = fields_of(node->type);
    const int start_block = op_rec_i16(node, f.start_block), end_block = op_rec_i16(node, f.end_block);
    const tsl_op_node* s = tsl_slot(1);
    tsl_op_node* start = s->next;
    // Block numbers are not stored in the operations; they are counted from 10 in steps of 10, so
    // block 30 is the third operation. Reaching the slot's head or the repeat itself means the
    // block is not an earlier operation.
    int block = 10;
    for (; block < start_block && start != s && start != node; block += 10)
        start = start->next;
    if (start == s || start == node)
        return gen_error(TSL_ERR_GENERATION, "Invalid start block");
    const int first_block = block;
    double retract_z = op_rec_f64(node, f.clearance);
    int transform_z = op_rec_u8(node, f.clearance_rel);
    // A relative clearance is measured from the highest Z of the range. Repeat to Depth adds one
    // increment and sends the height through each copy's transform: top 0, clearance 0.1 and
    // increment 0.25 give 0.35 before the transform. The other types clear transform_z, so their
    // height stays as worked out here.
    if (transform_z) {
        retract_z += block_range_top_z(1, start_block, end_block);
        if (node->type == OP_DEPTH_REPEAT)
            retract_z += op_rec_f64(node, TF_DEPTH_REPEAT_INCREMENT);
        else
            transform_z = 0;
    }
    tsl_op_node* end = start;
    for (; block < end_block && end != s && end != node; block += 10)
        end = end->next;
    if (end == s || end == node)
        return gen_error(TSL_ERR_GENERATION, "Invalid end block");
    const int comp = g.cutter_comp_state;
    if (gen_output_mode() == 0) {
        g.pending_line = std::string(" ; ") + tmsg("Begin code repetitions");
        tsl_output_callbacks.dwell(0);
    }
    const double plunge = op_rec_f64(node, f.plunge);
    const int copies = repeat_copy_count(node);
    int r = 0;
    for (int i = 0; i < copies && r == 0; ++i) {
        if (skipped(node, f.skip, i))
            continue;
        r = repeat_stack_push_op(node, i);
        // A failed push returns at once, ahead of the pop, which belongs to a push that succeeded.
        if (r != 0)
            return r;
        g.rotation_angle = repeat_stack_angle();
        // Mirroring swaps left and right, so the compensation is issued again once the mirror is
        // on the stack.
        if (node->type == OP_MIRROR)
            gen_cutter_comp(comp);
        // A range that begins with another repeat gets no start here, because the inner gen_repeat
        // makes one for each of its own copies under both transforms.
        if (!is_repeat_type(start->type))
            r = gen_contour_start(start, end, retract_z, transform_z, plunge);
        int at = first_block;
        // The counter at runs in step with p, so a failure is reported with the block of the
        // repeated operation and not that of the repeat.
        for (tsl_op_node* p = start; r == 0 && p != s && at <= end_block; p = p->next, at += 10) {
            if (tsl_axis_count == 3 && param_value(100) != 0) {
                const int type = p->type == OP_COOLANT && op_rec_i32(p, TF_COOLANT_CODE) == 9 ? 22 : p->type;
                post_out("; --- " + gen_op_name(type) + " ---\n");
            }
            if (p->type == OP_MG_CODES)
                post_out("\n");
            // Set anew for each operation, because a repeat nested in the range leaves the flag at
            // 0 when it returns.
            gen_in_repetition = 1;
            const tsl_generator gen = p->type < TSL_TYPE_COUNT ? tsl_generator_table[p->type] : nullptr;
            r = gen ? gen(p) : gen_not_available(p);
            gen_in_repetition = 0;
            if (r != 0) {
                post_block_suffix(&gen_error_text, at);
                gen_error_has_block = 1;
                break;
            }
            r = post_flush();
            // A nested gen_repeat ends with the angle at 0. Reading it from the stack again keeps
            // this copy's rotation for the operations that follow.
            g.rotation_angle = repeat_stack_angle();
        }
        repeat_stack_pop();
        g.rotation_angle = 0;
    }
    if (r != 0)
        return r;
    // The repeated operations may have left another compensation in force; what follows the repeat
    // expects the one from before it.
    if (g.cutter_comp_state != comp)
        gen_cutter_comp(comp);
    return 0;
}

namespace {

// Z is left at 0; callers take only X and Y from the result and pass Z on their own.
tsl_point on_circle(double cx, double cy, double r, double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return {cx + r * std::cos(a), cy + r * std::sin(a), 0};
}

// A half circle from where the tool stands to (x, y) at z.
int half_circle(double x, double y, double z, int direction)
{
    // The tool position is transformed but gen_arc_move takes untransformed points, so it is
    // turned back first. The centre is the midpoint of the chord: from (0, 0) to (1, 0) it is
    // (0.5, 0).
    const tsl_point here = repeat_stack_unapply(gen_state.position.x, gen_state.position.y, gen_state.position.z);
    return gen_arc_move((here.x + x) / 2, (here.y + y) / 2, z, x, y, z, 0, direction, 17);
}

}  // namespace

// Each pass goes from the clearance to the start depth, leads in, cuts the full turns and any part
// turn, leads out and returns to the clearance. Nothing in the loop depends on the pass number, so
// further passes repeat the same circles; a count of 0 writes none.
int gen_thread_mill(tsl_op_node* node)
{
    if (tsl_axis_count == 2)
        return 0;
    const zhome_points kept(node);
    gen_state_rec& g = gen_state;
    double cx = op_rec_f64(node, TF_THREAD_MILL_X), cy = op_rec_f64(node, TF_THREAD_MILL_Y);
    double surface = op_rec_f64(node, TF_THREAD_MILL_SURFACE);
    if (op_rec_u8(node, TF_THREAD_MILL_INC_X))
        cx += node->start.x;
    if (op_rec_u8(node, TF_THREAD_MILL_INC_Y))
        cy += node->start.y;
    if (op_rec_u8(node, TF_THREAD_MILL_INC_SURFACE))
        surface += node->start.z;
    const double depth = op_rec_f64(node, TF_THREAD_MILL_THREAD_DEPTH);
    const double bottom = surface - depth;
    const double radius = op_rec_f64(node, TF_THREAD_MILL_DIAMETER) / 2;
    const double threads = op_rec_f64(node, TF_THREAD_MILL_THREADS);
    const double pitch = 1 / threads;
    const bool down = op_rec_u8(node, TF_THREAD_MILL_DIRECTION) == 0;
    const double p = down ? -pitch : pitch;
    double approach_z = op_rec_f64(node, TF_THREAD_MILL_RAPID_HEIGHT);
    // A relative rapid height is measured from the end where the cut begins: the surface going
    // down, the bottom going up.
    if (op_rec_u8(node, TF_THREAD_MILL_RAPID_REL))
        approach_z += down ? surface : bottom;
    const bool single_point = op_rec_u8(node, TF_THREAD_MILL_TOOL_TYPE) == 0;
    // A single point tool cuts one turn per thread: depth 0.5 at 16 threads gives 8. The 1e-9
    // keeps a product just under a whole number from losing a turn. Any other tool makes a single
    // turn.
    const int turns = single_point ? static_cast<int>(std::floor(depth * threads + 1e-9)) : 1;
    const bool left = op_rec_u8(node, TF_THREAD_MILL_HAND) == 1;
    // A right-hand thread climbs counterclockwise (3) and descends clockwise (2); a left-hand
    // thread is the reverse.
    const int d = (down && left) || (!down && !left) ? 3 : 2;
    const int reverse = d == 2 ? 3 : 2;
    const bool internal = op_rec_u8(node, TF_THREAD_MILL_APPROACH) == 0;
    // Compensation puts the tool inside the circle for an internal thread and outside for an
    // external one: counterclockwise inside is left (41), counterclockwise outside is right (42).
    const int comp = (d == 2 && internal) || (d == 3 && !internal) ? 42 : 41;
    const double tool = g.tool_diameter;
    const double clearance_amount = op_rec_f64(node, TF_THREAD_MILL_CLEARANCE_AMOUNT);
    const double clearance = op_rec_f64(node, TF_THREAD_MILL_CLEARANCE);
    // TSL_Z_HOME is a marker and not a height, so the surface must not be added to it.
    const double clear_z =
        clearance == TSL_Z_HOME ? TSL_Z_HOME : clearance + (op_rec_u8(node, TF_THREAD_MILL_CLEARANCE_REL) ? surface : 0);
    const int passes = op_rec_i16(node, TF_THREAD_MILL_PASSES);
    int r = 0;
    // Keeps the first failure; a later result cannot replace it.
    auto check = [&r](int result) {
        if (r == 0)
            r = result;
        return r == 0;
    };
    for (int pass = 0; pass < passes && r == 0; ++pass) {
        const double a = internal ? 0 : op_rec_f64(node, TF_THREAD_MILL_CLEARANCE_ANGLE);
        const tsl_point approach = internal ? tsl_point{cx, cy, 0} : on_circle(cx, cy, tool + radius + clearance_amount, a);
        if (!check(gen_z_move(approach.x, approach.y, clear_z)))
            break;
        if (!internal)
            gen_cutter_comp(comp);
        g.xy_stated = 0;
        if (!check(gen_z_move(approach.x, approach.y, approach_z)))
            break;
        gen_feed(op_rec_f64(node, TF_THREAD_MILL_PLUNGE));
        // Chosen so that the turns end at the right depth. Going down with one turn, bottom -0.5
        // and pitch 0.0625 start at -0.4375 and finish at -0.5.
        double z = !down ? bottom : single_point ? surface : bottom + pitch;
        if (!check(gen_feed_move(approach.x, approach.y, z)))
            break;
        if (internal)
            gen_cutter_comp(comp);
        gen_feed(op_rec_f64(node, TF_THREAD_MILL_FEED));
        // The lead-in onto the thread's circle.
        const tsl_point on = internal ? tsl_point{cx + radius, cy, 0} : on_circle(cx, cy, radius, a);
        // The half circle from the centre to the thread has half the thread's radius. With radius
        // 0.25 and tool 0.375 that arc is 0.125, less than the tool's own radius of 0.1875, so the
        // lead-in is a straight line instead.
        if (internal && tool > radius) {
            if (!check(gen_feed_move(on.x, on.y, z)))
                break;
        } else if (!check(half_circle(on.x, on.y, z, internal ? d : reverse))) {
            break;
        }
        const int lead_direction = internal ? d : reverse;
        for (int t = 0; t < turns && r == 0; ++t) {
            z += p;
            check(gen_arc_move(cx, cy, z, on.x, on.y, z, 360, d, 17));
        }
        if (r != 0)
            break;
        double partial = 0;
        const double rest = single_point ? depth - turns * pitch : 0;
        if (rest > 1e-9) {
            // The depth left after the whole turns becomes an angle, negative for clockwise. Depth
            // 0.53 at 16 threads leaves 0.03 after 8 turns, which is 0.48 of the pitch or 172.8
            // degrees.
            partial = rest / pitch * 360 * (d == 2 ? -1 : 1);
            const tsl_point e = on_circle(cx, cy, radius, partial + a);
            z += down ? -rest : rest;
            if (!check(gen_arc_move(cx, cy, z, e.x, e.y, z, partial, d, 17)))
                break;
        }
        // The lead-out starts where the cut stopped, so the part turn is added to the starting
        // angle.
        const double out_angle = single_point ? partial + a : a;
        tsl_point out{cx, cy, 0};
        if (internal && tool > radius)
            out = on_circle(cx, cy, radius - tool - (tsl_units_index == 1 ? 1.3 : 0.05), out_angle);
        else if (!internal)
            out = on_circle(cx, cy, tool + radius + clearance_amount, out_angle);
        if (internal && tool > radius) {
            gen_cutter_comp(40);
            if (!check(gen_feed_move(out.x, out.y, z)))
                break;
        } else {
            if (!check(half_circle(out.x, out.y, z, lead_direction)))
                break;
            gen_cutter_comp(40);
        }
        g.xy_stated = 0;
        if (!check(gen_z_move(out.x, out.y, z)) || !check(gen_z_move(out.x, out.y, clear_z)))
            break;
        g.xy_stated = 0;
        if (!check(gen_feed_move(out.x, out.y, clear_z)))
            break;
        g.pending_line.clear();
        check(post_flush());
    }
    return r;
}
