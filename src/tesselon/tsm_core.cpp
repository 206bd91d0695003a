// tsm_core.cpp - the generation core: the repeat stack, the generation
// state, cutter compensation and the rapid, feed and circular moves.
#include "tesselon/tsm_core.h"

#include <cmath>
#include <cstdio>

#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/msg/tmsg_fmt.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

// A stack of nested transformations. Only entries below tsl_repeat_depth count, so popping or
// resetting changes the depth alone and leaves old entries in the array. The last entry pushed is
// the innermost and acts on a point first.
tsl_repeat_entry tsl_repeat_stack[TSL_REPEAT_DEPTH];
int tsl_repeat_depth = 0;
// A bit mask read by transform: 1 keeps X, 2 keeps Y and 4 keeps Z as it was.
int gen_axis_skip = 0;
// While this is non-zero, points and arc directions pass the repeat stack unchanged, so a captured
// outline stays in programmed coordinates and is transformed once, when its cut is posted.
int16_t gen_capture_active = 0;
std::string gen_error_text;
int gen_rotary_enabled = 0;
// Takes the place of the current Z in an incremental prompt when the tool is at TSL_Z_HOME, which
// is a marker and not a height to subtract.
double gen_zhome_part = 0;

namespace {

constexpr double DEG = 0.01745329252;  // pi / 180 to eleven digits

// The reflection of (x, y) across the line through p with direction angle
// a (degrees): through the foot of the perpendicular.
void reflect(const tsl_point& p, double a_deg, double* x, double* y)
{
    // The foot of the perpendicular lies midway between a point and its image, hence 2 * foot -
    // point. Across a 90 degree line through (0, 0), the point (3, 2) has its foot at (0, 2) and
    // lands on (-3, 2). If the lines give no intersection the point is left as it was.
    const double a = a_deg * DEG;
    geo_ple_line mirror, normal;
    geo_ple_set(p.x, std::cos(a), p.y, std::sin(a), &mirror);
    geo_ple_set(*x, std::cos(a + M_PI / 2), *y, std::sin(a + M_PI / 2), &normal);
    geo_point f{};
    if (intlines_pd(&mirror, &normal, &f) == 0)
        return;
    *x = 2 * f.x - *x;
    *y = 2 * f.y - *y;
}

// Turns through polar form, positive angles going counterclockwise. About (10, 0) by 90 degrees,
// (15, 0) has radius 5 and becomes (10, 5). A point on the centre has no direction to add and
// stays there.
void rotate(const tsl_point& c, double angle_deg, double* x, double* y)
{
    const double dx = *x - c.x, dy = *y - c.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    double angle = angle_deg * DEG;
    if (r != 0)
        angle += std::atan2(dy, dx);
    *x = c.x + r * std::cos(angle);
    *y = c.y + r * std::sin(angle);
}

// One entry on a point, forwards (sign +1) or backwards (-1).
void transform(const tsl_repeat_entry& e, int sign, tsl_point* p)
{
    const bool skip_x = gen_axis_skip & 1, skip_y = gen_axis_skip & 2, skip_z = gen_axis_skip & 4;
    double x = p->x, y = p->y;
    switch (e.kind) {
    case OP_DEPTH_REPEAT:
        // The home marker must come through exact, because the move functions compare Z with it to
        // choose the home prompt.
        if (!skip_z && p->z != TSL_Z_HOME)
            p->z += sign * e.p2.z;
        return;
    case OP_REPEAT:
        x += sign * e.p2.x;
        y += sign * e.p2.y;
        break;
    // A reflection is its own inverse, so the sign plays no part here.
    case OP_MIRROR: reflect(e.p1, e.p2.x, &x, &y); break;
    case OP_ROTATE: rotate(e.p1, sign * e.p2.x, &x, &y); break;
    default: return;
    }
    if (!skip_x)
        p->x = x;
    if (!skip_y)
        p->y = y;
}

}  // namespace

int repeat_stack_push(int kind, const tsl_point& p1, const tsl_point& p2)
{
    // A full stack is left untouched. The caller must not pop after a failed push, or it would
    // remove an enclosing entry.
    if (tsl_repeat_depth >= TSL_REPEAT_DEPTH) {
        gen_error_text = tmsg("Maximum repeat stack limit exceeded");
        return TSL_ERR_GENERATION;
    }
    tsl_repeat_stack[tsl_repeat_depth++] = tsl_repeat_entry{kind, p1, p2};
    return 0;
}

int repeat_stack_push_op(const tsl_op_node* node, int index)
{
    // The index counts copies from 0, and the operation itself is the unshifted one, so copy 0 of
    // a linear or depth repeat is already one increment away. Rotation uses the index directly,
    // since its copy 0 lies at the start angle.
    const double n = index + 1;
    tsl_point p1, p2;
    switch (node->type) {
    case OP_DEPTH_REPEAT: {
        const double total = op_rec_f64(node, TF_DEPTH_REPEAT_TOTAL_DEPTH);
        const double inc = op_rec_f64(node, TF_DEPTH_REPEAT_INCREMENT);
        // With a total of 1.0 and an increment of 0.3, index 1 gives -0.6, while index 2 would
        // give -0.9 and is held at -0.7.
        p2.z = -(n * inc);
        // No copy below the total depth.
        if (total - inc < n * inc)
            p2.z = -(total - inc);
        break;
    }
    case OP_REPEAT:
        p2.x = n * op_rec_f64(node, TF_REPEAT_INCREMENT_X);
        p2.y = n * op_rec_f64(node, TF_REPEAT_INCREMENT_Y);
        break;
    case OP_MIRROR:
        // For a mirror, p1 is a point on the line and p2.x the line's angle in degrees. A non-zero
        // p2.z marks a line at a free angle, which repeat_arc_direction refuses for arcs outside
        // plane 17.
        switch (op_rec_i16(node, TF_MIRROR_LINE)) {
        case 0: p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0}; break;
        case 1:
            p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0};
            p2.x = 90;
            break;
        case 2:
            p1 = {op_rec_f64(node, TF_MIRROR_OFFSET_X), op_rec_f64(node, TF_MIRROR_OFFSET_Y), 0};
            p2.x = op_rec_f64(node, TF_MIRROR_ANGLE);
            p2.z = -999;
            break;
        default: break;
        }
        break;
    case OP_ROTATE:
        p1.x = op_rec_f64(node, TF_ROTATE_CENTER_X) + (op_rec_i16(node, TF_ROTATE_CENTER_INC_X) ? node->start.x : 0);
        p1.y = op_rec_f64(node, TF_ROTATE_CENTER_Y) + (op_rec_i16(node, TF_ROTATE_CENTER_INC_Y) ? node->start.y : 0);
        // A start angle of 30 with an increment of 45 puts index 0 at 30 and index 2 at 120.
        p2.x = op_rec_f64(node, TF_ROTATE_START_ANGLE) + index * op_rec_f64(node, TF_ROTATE_ANGLE_INCREMENT);
        break;
    // Other types still push an entry, which transform passes over, so each successful push can be
    // paired with a pop.
    default: break;
    }
    return repeat_stack_push(node->type, p1, p2);
}

void repeat_stack_pop()
{
    if (tsl_repeat_depth > 0)
        --tsl_repeat_depth;
}

// Runs from the innermost entry outwards. With a repeat of X+10 pushed first and a 90 degree
// rotation about the origin second, (1, 0) turns to (0, 1) and then shifts to (10, 1).
tsl_point repeat_stack_apply(double x, double y, double z)
{
    tsl_point p{x, y, z};
    if (gen_capture_active)
        return p;
    for (int i = tsl_repeat_depth - 1; i >= 0; --i)
        transform(tsl_repeat_stack[i], +1, &p);
    return p;
}

// Undoes the entries in the opposite order to repeat_stack_apply: in the same example (10, 1) goes
// back to (0, 1), then to (1, 0). Changing one loop's order means changing the other's.
tsl_point repeat_stack_unapply(double x, double y, double z)
{
    tsl_point p{x, y, z};
    for (int i = 0; i < tsl_repeat_depth; ++i)
        transform(tsl_repeat_stack[i], -1, &p);
    return p;
}

// The order matters: a rotation of 30 inside a mirror gives -30, but a mirror inside that rotation
// leaves 30. The sum is not wrapped to a full turn.
double repeat_stack_angle()
{
    double a = 0;
    for (int i = tsl_repeat_depth - 1; i >= 0; --i) {
        if (tsl_repeat_stack[i].kind == OP_MIRROR)
            a = -a;
        else if (tsl_repeat_stack[i].kind == OP_ROTATE)
            a += tsl_repeat_stack[i].p2.x;
    }
    return a;
}

// ==== the generation state ==================================================================

gen_state_rec gen_state;

// Leaves gen_error_text alone, so a message set before the reset can still be read; tsm_core_reset
// clears that too.
void gen_state_reset()
{
    gen_state = gen_state_rec{};
    gen_axis_skip = 0;
    tsl_repeat_depth = 0;
    gen_capture_active = 0;
}

// Each mirror that counts swaps 2 and 3, so two of them cancel out. A refused mirror still yields
// a direction, so the caller has to look at status, which is written only on refusal and must be
// set to 0 beforehand.
int repeat_arc_direction(int direction, int plane, int* status)
{
    if (gen_capture_active)
        return direction;
    for (int i = tsl_repeat_depth - 1; i >= 0; --i) {
        const tsl_repeat_entry& e = tsl_repeat_stack[i];
        if (e.kind != OP_MIRROR)
            continue;
        if (plane != 17 && e.p2.z != 0) {
            gen_error_text = tmsg("Mirroring is not allowed");
            if (status)
                *status = TSL_ERR_GENERATION;
            continue;
        }
        // A mirror line along the arc's plane axis keeps the direction.
        if ((plane == 19 && e.p2.x == 90) || (plane == 18 && e.p2.x == 0))
            continue;
        direction = direction == 2 ? 3 : 2;
    }
    return direction;
}

// A mirrored path has its material on the other side, so 41 and 42 trade places once per mirror;
// 40 and other codes pass through.
int repeat_comp_swap(int code)
{
    for (int i = 0; i < tsl_repeat_depth; ++i)
        if (tsl_repeat_stack[i].kind == OP_MIRROR)
            code = code == 41 ? 42 : code == 42 ? 41 : code;
    return code;
}

namespace {

const char* comp_text(int code)
{
    return tmsg(code == 41 ? "@CUTTER_COMP_LEFT" : code == 42 ? "@CUTTER_COMP_RIGHT" : "@CUTTER_COMP_OFF");
}

bool at_block_20() { return post_block_number == 20; }

// The step of the two-axis prompts: Z moves by hand.
bool z_by_hand() { return tsl_axis_count == 2; }

std::string prompt(const char* key, double target_z)
{
    const gen_state_rec& g = gen_state;
    double v = target_z;
    // Incremental prompts show the distance still to go: a target of 0.5 from 0.1 shows 0.4. A
    // distance that posts as zero gives no prompt at all.
    if (g.incremental)
        v = target_z - (g.position.z == TSL_Z_HOME ? gen_zhome_part : g.position.z);
    if (g.incremental && post_number_value(v) == 0)
        return "";
    return tmsg_fmt(key, post_number(v).c_str()) + "\n";
}

std::string home_prompt() { return std::string(tmsg("@TWO_AXIS_HOME")) + "\n"; }

int move_entry(double x, double y, double z) { return tsl_output_callbacks.move(x, y, z); }

void force_xy_unless_stated()
{
    if (gen_state.xy_stated == 0)
        gen_state.force_axes = 3;
}

// Heights within 0.0001 count as level, so rounding left by the transformations does not prompt
// the operator for a Z step.
bool above(double z, double current) { return z - current > 0.0001; }

}  // namespace

int gen_cutter_comp(int code)
{
    gen_state_rec& g = gen_state;
    if (gen_output_mode() == 0) {
        code = repeat_comp_swap(code);
        // The text waits in pending_line for the callback below and is cleared after it. Going
        // from 41 to 42 gives a G40 line followed by a G42 line; an unchanged code adds no line.
        if (code != g.cutter_comp_state) {
            // From one side to the other through G40.
            if (code != 40 && g.cutter_comp_state != 40)
                g.pending_line = "G40  ; " + std::string(comp_text(40)) + "\n";
            g.cutter_comp_state = code;
            char t[160];
            std::snprintf(t, sizeof t, "G%u G17  ; %s\n", static_cast<unsigned>(code), comp_text(code));
            g.pending_line += t;
            g.last_plane = 17;
        }
        g.xy_stated = 1;
        tsl_output_callbacks.dwell(0);
    }
    g.pending_line.clear();
    return 0;
}

int gen_z_move(double x, double y, double z)
{
    gen_state_rec& g = gen_state;
    // Block 20 clears xy_stated for this one move, and the old value is put back at the end.
    const int stated = g.xy_stated;
    // During a capture the move becomes a straight outline segment and nothing is posted; its Z is
    // not used.
    if (gen_capture_active == 1) {
        const int r = cleanout_capture_move(1, {x, y, z}, nullptr);
        return r == TSL_ERR_GENERATION ? r : 0;
    }
    if (at_block_20())
        g.xy_stated = 0;
    const tsl_point t = repeat_stack_apply(x, y, z);
    g.motion_code = 0;
    gen_feed(-1);
    const bool text = gen_output_mode() == 0;
    int r = 0;
    if (!z_by_hand()) {
        force_xy_unless_stated();
        r = move_entry(t.x, t.y, t.z);
        g.pending_line.clear();
    } else if (above(t.z, g.position.z)) {
        if (g.incremental != g.last_incremental) {
            // The prompt's number depends on the mode, so the mode word goes ahead of it. Adding
            // to 90 requires the flag to be 0 or 1.
            post_out(" G" + std::to_string(90 + g.incremental) + " ");
            g.last_incremental = g.incremental;
        }
        g.pending_line = t.z == TSL_Z_HOME ? home_prompt() : prompt("@TWO_AXIS_UP_FMT", t.z);
        r = move_entry(g.position.x, g.position.y, t.z);
        if (r == 0) {
            if (text) {
                g.pending_line.clear();
                force_xy_unless_stated();
            }
            r = move_entry(t.x, t.y, t.z);
        }
    } else {
        if (text)
            force_xy_unless_stated();
        bool ok = true;
        if (above(g.position.z, t.z)) {
            r = move_entry(t.x, t.y, g.position.z);
            ok = r == 0;
            if (ok) {
                if (text)
                    g.pending_line = prompt("@TWO_AXIS_DOWN_FMT", t.z);
                // X and Y went out with the travel just made, so the descent need not force them
                // again.
                g.force_axes = 0;
            }
        }
        if (ok) {
            r = move_entry(t.x, t.y, t.z);
            g.pending_line.clear();
        }
    }
    g.force_axes = 0;
    g.xy_stated = stated;
    return r;
}

int gen_feed_move(double x, double y, double z)
{
    gen_state_rec& g = gen_state;
    if (at_block_20())
        g.xy_stated = 0;
    const tsl_point t = repeat_stack_apply(x, y, z);
    g.motion_code = 1;
    const bool text = gen_output_mode() == 0;
    int r = 0;
    if (!z_by_hand()) {
        if (text)
            force_xy_unless_stated();
        r = move_entry(t.x, t.y, t.z);
    } else if (above(t.z, g.position.z)) {
        if (text)
            g.pending_line = t.z == TSL_Z_HOME ? home_prompt() : prompt("@TWO_AXIS_UP_FMT", t.z);
        r = move_entry(g.position.x, g.position.y, t.z);
        if (r == 0) {
            g.pending_line.clear();
            if (text)
                force_xy_unless_stated();
            r = move_entry(t.x, t.y, t.z);
        }
    } else {
        if (text)
            force_xy_unless_stated();
        if (above(g.position.z, t.z)) {
            r = move_entry(t.x, t.y, g.position.z);
            if (r == 0) {
                g.pending_line.clear();
                if (text)
                    post_out(prompt("@TWO_AXIS_DOWN_FMT", t.z));
                // The descent is only prompted for and no move callback carries it, so the new
                // height is recorded here. Otherwise the next move would start from the old height
                // and ask for the descent again.
                g.position = t;
            }
            g.pending_line.clear();
        } else {
            r = move_entry(t.x, t.y, t.z);
            g.pending_line.clear();
        }
    }
    g.force_axes = 0;
    return r;
}

int gen_arc_move(double cx, double cy, double cz, double ex, double ey, double ez, double sweep, int direction,
                 int plane)
{
    gen_state_rec& g = gen_state;
    if (at_block_20())
        g.xy_stated = 0;
    if (gen_output_mode() == 0)
        force_xy_unless_stated();
    // The direction is settled before any output, so a refused mirror posts nothing of the arc.
    int status = 0;
    direction = repeat_arc_direction(direction, plane, &status);
    if (status == TSL_ERR_GENERATION) {
        g.force_axes = 0;
        return status;
    }
    const tsl_point c = repeat_stack_apply(cx, cy, cz);
    const tsl_point e = repeat_stack_apply(ex, ey, ez);
    // The two values are the same length, 0.001 inch being 0.0254 mm. The guard lasts until the
    // function returns, so the callback runs under it too.
    geo_tolerance_guard tol(tsl_units_index == 1 ? 0.0254 : 0.001);
    const geo_point cp{c.x, c.y}, here{g.position.x, g.position.y};
    int r = 0;
    // An arc about the point where the tool stands is no arc.
    if (geo_is_zero(pnt_distance(&cp, &here)))
        r = tsl_output_callbacks.move(e.x, e.y, e.z);
    else
        r = tsl_output_callbacks.arc(c, e, sweep, direction, plane);
    g.force_axes = 0;
    return r;
}

int gen_tool_call(unsigned tool, unsigned d_number, unsigned h_number, char change)
{
    return tsl_output_callbacks.tool(tool, d_number, h_number, change);
}

void gen_suffix_flush()
{
    // Outside text output the suffix is kept, and clearing it after posting makes it go out once.
    if (gen_output_mode() == 0 && !gen_state.pending_suffix.empty()) {
        post_out(gen_state.pending_suffix);
        gen_state.pending_suffix.clear();
    }
}

void tsm_core_reset()
{
    gen_state = gen_state_rec{};
    tsl_repeat_depth = 0;
    gen_axis_skip = 0;
    gen_capture_active = 0;
    gen_error_text.clear();
    gen_rotary_enabled = 0;
    gen_zhome_part = 0;
}
