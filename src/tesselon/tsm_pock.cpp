// tsm_pock.cpp - the face (rows along X stepped across the width) and the
// circular pocket (a spiral out at every depth), each cut as an
// incremental body; the rectangular pocket's loops; and the frame round
// its rounded outline.
#include "tesselon/tsm_pock.h"

#include <algorithm>
#include <cmath>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsl_state.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

// Every area operation starts without cutter compensation.
void comp_reset()
{
    gen_state_rec& g = gen_state;
    // The G40 waits as the pending line, which the next post_move or post_arc writes ahead of its
    // own words. A capture run changes the state without leaving text behind.
    if (g.cutter_comp_state != 40 && gen_output_mode() == 0)
        g.pending_line = "G40\n";
    g.cutter_comp_state = 40;
}

double units_tolerance() { return tsl_units_index == 1 ? 0.00127 : 0.00005; }

// The corner factor: the feed along a side slows down to P103 percent.
double corner_factor() { return param_value(103) / 100.0; }

// The cut direction of a pocket's option bits (3 for "Climb") after the
// stacked mirrors.
int cut_direction(int option) { return repeat_arc_direction(option == 2 ? 3 : 2, 17, nullptr); }

// Passes of a pocket: the whole part of depth / step + 0.9999.
int pocket_passes(double depth, double step) { return step > 0 ? static_cast<int>(depth / step + 0.9999) : 1; }

// The tool's radius; a one-shot takes its diameter from its form.
double tool_radius()
{
    // This also stores the diameter in gen_state, so code that reads tool_diameter later sees the
    // one-shot's value too.
    if (tsl_oneshot_kind())
        gen_state.tool_diameter = tsl_oneshot_tool_diameter;
    return gen_state.tool_diameter / 2;
}

// The descent of one pass along Y at x: legs back up to the ramp start at
// feed_back, down to the ramp end at the plunge feed.
int descend_y(double x, double ramp_start, double ramp_end, double pass_z, double pass_depth, double leg,
              double feed_back, double plunge)
{
    // left is the height still above pass_z. A pass of 0.5 with legs of 0.2 ends its descents at
    // 0.3, 0.1 and 0 above the floor; std::max shortens the last one so it cannot go below pass_z.
    double left = pass_depth;
    while (left > 0) {
        gen_feed(feed_back);
        // The return runs level at the height just reached, so only the leg towards ramp_end goes
        // down. The posted position has the repeat stack applied and is taken back to the
        // operation's own coordinates first. With no ramp both ends are equal and the descent is a
        // straight plunge.
        int r = gen_feed_move(x, ramp_start, repeat_stack_unapply(0, 0, gen_state.position.z).z);
        if (r != 0)
            return r;
        left = std::max(left - leg, 0.0);
        gen_feed(plunge);
        r = gen_feed_move(x, ramp_end, pass_z + left);
        if (r != 0)
            return r;
    }
    return 0;
}

}  // namespace

// On entry *descent is the depth of a pass; on success it becomes the depth of one leg and the
// result is the leg's length along the side. A result of 0 means no ramp and leaves *descent
// unchanged. With a slope of 0.1, a descent of 0.5 needs a run of 5; in 2 of available length that
// is 3 legs of 1.667, each 0.1667 deep.
double ramp_split(double angle, double available, double* descent)
{
    const double tol = units_tolerance();
    // An angle of about zero would make the run infinite, so it counts as a slope of 1, the same
    // as 45 degrees.
    const double t = std::fabs(angle) <= tol ? 1.0 : std::tan(angle * 3.14159265358979323846 / 180.0);
    const double d = *descent / t;
    // More than ten lengths of run is refused. The same test turns away a zero or negative length
    // for a positive descent, before the division below.
    if (d > 10 * available)
        return 0;
    // The tolerance keeps a run that exceeds the length by a rounding error from being split into
    // one more leg.
    const double n = std::ceil(d / (available + tol));
    if (n <= 0)
        return 0;
    *descent /= n;
    return d / n;
}

int gen_circ_pocket(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    const uint8_t bits = op_rec_u8(node, TF_CPOCKET_CUT_BITS);
    const int finish_option = (bits >> 2) & 3;
    const double finish = finish_option ? op_rec_f64(node, TF_CPOCKET_FINISH_AMOUNT) : 0;
    const double tool_r = tool_radius();
    // R is the largest radius the tool centre reaches in roughing. A pocket of diameter 3 with a
    // 0.5 tool and 0.05 left for finishing gives 1.5 - 0.25 - 0.05 = 1.2. Zero is allowed: the
    // tool then just goes down at the centre.
    const double R = op_rec_f64(node, TF_CPOCKET_DIAMETER) / 2 - tool_r - finish;
    if (R < 0)
        return gen_error(TSL_ERR_GENERATION, "Invalid circular pocket");
    comp_reset();
    const double cx = node->end.x, cy = node->end.y;
    const double clearance = param_value(101);
    // node->end.z is the clearance height, so the surface the depths count from lies one clearance
    // below it.
    const double top = node->end.z - clearance;
    const double depth = op_rec_f64(node, TF_CPOCKET_DEPTH), step = op_rec_f64(node, TF_CPOCKET_DEPTH_PER_PASS);
    const double stepover = op_rec_f64(node, TF_CPOCKET_STEPOVER);
    const double k = corner_factor();
    const double cut = op_rec_f64(node, TF_CPOCKET_ROUGH_FEED), plunge = op_rec_f64(node, TF_CPOCKET_PLUNGE);
    const bool cleanout = bits & 0x10;
    int n = 0;
    // Without cleanout there is one ring, at R itself. With it, R 1.2 and a stepover of 0.5 give
    // 2.4 + 0.9999, so 3 rings with a spacing q of 0.4: the stepover is reduced to divide R
    // evenly.
    if (!cleanout && R > 0)
        n = 1;
    else if (stepover > 0)
        n = static_cast<int>(R / stepover + 0.9999);
    const double q = n > 0 ? R / n : 0;
    // With no ring there is nothing to cut between levels, so a single pass goes to full depth and
    // descend_y divides it by leg_descent.
    const int passes = n == 0 ? 1 : pocket_passes(depth, step);
    const bool by_hand = tsl_axis_count == 2;
    double leg_descent = step, leg = 0;
    if (!by_hand && op_rec_u8(node, TF_CPOCKET_PLUNGE_TYPE) == 0)
        leg = ramp_split(op_rec_f64(node, TF_CPOCKET_PLUNGE_ANGLE), 2 * R, &leg_descent);
    if (leg <= 0)
        leg_descent = step;
    // A leg of up to R ends at the centre, where the spiral starts. A longer one is laid evenly
    // across the centre, which keeps it within R on both sides because ramp_split was given 2 * R.
    // For R 1.2, a leg of 0.9 starts at cy - 0.9 and a leg of 2 runs from cy - 1 to cy + 1.
    const bool centred = leg > R;
    const double ramp_end = leg > 0 && centred ? cy + leg / 2 : cy;
    const double ramp_start = leg > 0 ? ramp_end - leg : cy;
    const int d = cut_direction(bits & 3);
    const double e = d == 3 ? -1 : 1;
    g.xy_stated = 0;
    int r = gen_z_move(cx, ramp_start, by_hand ? node->end.z - step - clearance : node->end.z);
    if (r != 0)
        return r;
    // Wrapping the cutting in a lambda brings its early returns back to one place, where
    // incremental output is switched off before the result is tested. An error therefore does not
    // leave it on.
    g.incremental = 1;
    auto body = [&]() -> int {
        gen_feed(plunge);
        int s = by_hand ? 0 : gen_feed_move(cx, ramp_start, top);
        for (int pass = 1; s == 0 && pass <= passes; ++pass) {
            const bool last = pass == passes;
            const double pass_z = last ? top - depth : top - pass * step;
            const double pass_depth = last ? depth - (passes - 1) * step : step;
            s = descend_y(cx, ramp_start, ramp_end, pass_z, pass_depth, leg_descent, cut * k, plunge);
            // The half circle that opens the spiral is computed from the centre, so a centred ramp
            // has to come back there first.
            if (s == 0 && centred) {
                gen_feed(cut * k);
                s = gen_feed_move(cx, cy, pass_z);
            }
            if (s != 0 || n == 0)
                continue;
            gen_feed(cut * k);
            // A half circle of diameter q takes the tool from the centre out to (cx, cy + q),
            // where the loop's first arc begins.
            s = gen_arc_move(cx, cy + q / 2, pass_z, cx, cy + q, pass_z, 180, d, 17);
            // t stays at (i + 0.5) * q. Then t / i is the distance past cx at which the widening
            // arc's centre is equally far from both its ends. For q 0.4 and i 1, t is 0.6: the
            // radius is 0.4 + 0.6 = 1.0 at the start, and the end at height 0.8 is also 1.0 away.
            double t = 1.5 * q;
            for (int i = 1; s == 0 && i < n; ++i, t += q) {
                if (i == 2)
                    gen_feed(cut);
                const double side_x = cx - e * i * q;
                // The first arc keeps radius i * q as far as the X axis; the second widens to (i +
                // 1) * q back on the Y axis. The side chosen through e makes the widening arc the
                // last quarter of the turn in either direction.
                s = gen_arc_move(cx, cy, pass_z, side_x, cy, pass_z, 90, d, 17);
                if (s == 0)
                    s = gen_arc_move(side_x + e * (i * q + t / i), cy, pass_z, cx, cy + (i + 1) * q, pass_z, 0, d, 17);
                if (s == 0)
                    s = post_flush();
            }
            if (s == 0) {
                gen_feed(cut);
                // The spiral ends at (cx, cy + R) with the radius still growing, so a full circle
                // at R makes the wall round.
                s = gen_arc_move(cx, cy, pass_z, cx, cy + R, pass_z, 360, d, 17);
            }
        }
        if (s != 0)
            return s;
        const double z = top - depth;
        if (finish_option == 0) {
            if (n > 0)
                s = gen_arc_move(cx, cy + R / 2, z, cx, cy, z, 180, d, 17);
            return s;
        }
        const int fd = cut_direction(finish_option);
        const double fe = fd == 3 ? -1 : 1;
        gen_feed(op_rec_f64(node, TF_CPOCKET_FINISH_FEED));
        const double end_x = cx + fe * (R + finish);
        // After roughing the tool stands at (cx, cy + R) and has to reach the finishing radius on
        // the X axis in one arc, so the centre is moved down until both ends are equally far. With
        // R 1 and finish 0.5 the shift is 0.625: the radius is 1.625 at the start, and the end,
        // 1.5 across and 0.625 up, is 1.625 away as well.
        if (n == 0)
            s = gen_arc_move(cx + fe * finish / 2, cy, z, end_x, cy, z, 180, fd, 17);
        else
            s = gen_arc_move(cx, cy - 0.5 * ((R + finish) / R + 1) * finish, z, end_x, cy, z, 0, fd, 17);
        if (s == 0)
            s = gen_arc_move(cx, cy, z, end_x, cy, z, 360, fd, 17);
        // The tool leaves the finished wall on a half circle to the centre instead of lifting
        // while against it.
        if (s == 0)
            s = gen_arc_move((cx + end_x) / 2, cy, z, cx, cy, z, 180, fd, 17);
        return s;
    };
    r = body();
    g.incremental = 0;
    if (r != 0)
        return r;
    // The retract stays over the place where the cut ended. The position is turned back into
    // operation coordinates because node->end.z is given in them.
    const tsl_point here = repeat_stack_unapply(g.position.x, g.position.y, g.position.z);
    return gen_z_move(here.x, here.y, node->end.z);
}

int gen_face(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    comp_reset();
    const double clearance = param_value(101);
    double x = op_rec_f64(node, TF_FACE_X), y = op_rec_f64(node, TF_FACE_Y);
    const double surface = op_rec_f64(node, TF_FACE_SURFACE);
    if (op_rec_u8(node, TF_FACE_INC_X))
        x += node->start.x;
    if (op_rec_u8(node, TF_FACE_INC_Y))
        y += node->start.y;
    double z;
    if (surface == TSL_Z_HOME)
        z = gen_zhome_part;
    else
        z = surface + clearance + (op_rec_u8(node, TF_FACE_INC_SURFACE) ? node->start.z : 0);
    // For a given surface the clearance added to z cancels out here: surface 0, clearance 0.1 and
    // depth 0.05 give z 0.1 and cut_z -0.05.
    const double cut_z = z - op_rec_f64(node, TF_FACE_DEPTH) - clearance;
    const double length = op_rec_f64(node, TF_FACE_LENGTH), width = op_rec_f64(node, TF_FACE_WIDTH);
    const double step = op_rec_f64(node, TF_FACE_STEP);
    const bool by_hand = tsl_axis_count == 2;
    g.xy_stated = 0;
    int r = gen_z_move(x, y, by_hand ? cut_z : surface == TSL_Z_HOME ? TSL_Z_HOME : z);
    if (r != 0)
        return r;
    g.incremental = 1;
    auto body = [&]() {
        gen_feed(by_hand ? 3.0 : op_rec_f64(node, TF_FACE_PLUNGE));
        int s = gen_feed_move(x, y, cut_z);
        if (s != 0)
            return s;
        gen_feed(op_rec_f64(node, TF_FACE_FEED));
        double at_x = x + length;
        s = gen_feed_move(at_x, y, cut_z);
        // A negative width steps the rows towards minus Y; the offset itself counts upwards in
        // either case.
        const double sign = width < 0 ? -1 : 1;
        double offset = 0;
        // The first row is already cut, so a width of 2.5 at step 1 adds rows at 1, 2 and 2.5, the
        // last one clamped to the edge. A step of 0 leaves just the first row.
        while (s == 0 && offset < std::fabs(width) && step > 0) {
            offset = std::min(offset + step, std::fabs(width));
            s = gen_feed_move(at_x, y + sign * offset, cut_z);
            if (s != 0)
                break;
            // at_x is only ever set to x or x + length, computed the same way, so the exact
            // comparison is enough to alternate the ends.
            at_x = at_x == x ? x + length : x;
            s = gen_feed_move(at_x, y + sign * offset, cut_z);
            if (s == 0)
                s = post_flush();
        }
        return s;
    };
    r = body();
    g.incremental = 0;
    if (r != 0)
        return r;
    const tsl_point here = repeat_stack_unapply(g.position.x, g.position.y, g.position.z);
    r = gen_z_move(here.x, here.y, node->end.z);
    // An odd number of rows ends at the far side. The return along X is made after the retract, at
    // the clearance height.
    if (r == 0 && std::fabs(here.x - x) > 1e-9)
        r = gen_z_move(node->end.x, here.y, node->end.z);
    return r;
}

int gen_frame(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    comp_reset();
    const double r = tool_radius();
    double cx = op_rec_f64(node, TF_FRAME_X), cy = op_rec_f64(node, TF_FRAME_Y);
    if (op_rec_u8(node, TF_FRAME_INC_X))
        cx += node->start.x;
    if (op_rec_u8(node, TF_FRAME_INC_Y))
        cy += node->start.y;
    const uint8_t bits = op_rec_u8(node, TF_FRAME_CUT_BITS);
    const int kind = bits & 0x3c;  // 0 inside rect, 4 outside rect, 8 inside circ, 12 outside circ
    const bool outside = kind == 4 || kind == 12;
    double q = op_rec_f64(node, TF_FRAME_CORNER_RADIUS);
    // An inside corner cannot be cut tighter than the tool, so a smaller radius is raised to the
    // tool's.
    if (kind == 0 && q < r)
        q = r;
    // The circular kinds give this field as a diameter: 3.0 becomes a q of 1.5.
    if (kind == 8 || kind == 12)
        q /= 2;
    const double arc_tol = tsl_units_index == 1 ? 0.0254 : 0.001;
    // Inside a rectangle the tool centre turns with radius q - r. When that is about zero the
    // corner arcs are left out and the straight sides meet at a point.
    const bool arcs = !(kind == 0 && q <= r + arc_tol);
    // b moves the tool centre off the outline, inwards or outwards. With length 4 and r 0.25 the
    // half length of the path is 1.75 inside and 2.25 outside.
    const double b = outside ? -r : r;
    // To keep the same cutting direction, the path round the outside runs the opposite way to the
    // one inside, so e is turned over and d is taken from it. A cut direction of 3 gives e -1
    // inside, but e 1 and d 2 outside.
    double e = cut_direction(bits & 3) == 3 ? -1 : 1;
    if (outside)
        e = -e;
    const int d = e > 0 ? 2 : 3;
    const double length = op_rec_f64(node, TF_FRAME_LENGTH), width = op_rec_f64(node, TF_FRAME_WIDTH);
    // e mirrors left and right: with e -1 left_x is the greater X. The fixed order of moves in the
    // pass then runs round the other way without a second copy.
    const double left_x = cx - e * (length / 2 - b), right_x = cx + e * (length / 2 - b);
    const double top_y = cy + (width / 2 - b), bottom_y = cy - (width / 2 - b);
    const double lcx = cx - e * (length / 2 - q), rcx = cx + e * (length / 2 - q);
    const double ucy = cy + (width / 2 - q), lcy = cy - (width / 2 - q);
    const double depth = op_rec_f64(node, TF_FRAME_DEPTH), step = op_rec_f64(node, TF_FRAME_DEPTH_PER_PASS);
    // Unlike pocket_passes, this rounds up almost any remainder; the 1e-9 absorbs just the error
    // of the division.
    const int passes = step > 0 ? static_cast<int>(std::ceil(depth / step - 1e-9)) : 1;
    const double clearance = param_value(101);
    const double top = node->end.z - clearance;
    const bool by_hand = tsl_axis_count == 2;
    const bool along_y = width > length;
    double leg_descent = step, leg = 0;
    // The longer side less its two corners is the straight length a ramp leg can use.
    if (!by_hand && op_rec_u8(node, TF_FRAME_PLUNGE_TYPE) == 0)
        leg = ramp_split(op_rec_f64(node, TF_FRAME_PLUNGE_ANGLE), std::max(length, width) - 2 * q, &leg_descent);
    if (leg <= 0)
        leg_descent = step;
    // The ramp runs down the left side or along the top side.
    const tsl_point ramp_end = along_y ? tsl_point{left_x, ucy, 0} : tsl_point{lcx, top_y, 0};
    // The ramp ends at the corner where the pass begins, so the tool runs on into the cut without
    // another approach. The start lies back along the straight side by one leg, or at the same
    // point when there is no ramp.
    const tsl_point ramp_start = along_y ? tsl_point{left_x, ucy - leg, 0} : tsl_point{lcx + leg * e, top_y, 0};
    const double cut = op_rec_f64(node, TF_FRAME_FEED), plunge = op_rec_f64(node, TF_FRAME_PLUNGE);
    g.xy_stated = 0;
    int s = gen_z_move(ramp_start.x, ramp_start.y, by_hand ? top - step : node->end.z);
    if (s != 0)
        return s;
    g.incremental = 1;
    auto body = [&]() -> int {
        gen_feed(plunge);
        int t = by_hand ? 0 : gen_feed_move(ramp_start.x, ramp_start.y, top);
        for (int pass = 1; t == 0 && pass <= passes; ++pass) {
            const bool last = pass == passes;
            const double z = last ? top - depth : top - pass * step;
            // The same descent as descend_y, but along whichever side is longer: level back to the
            // ramp start, then down to the ramp end.
            double left = last ? depth - (passes - 1) * step : step;
            while (t == 0 && left > 0) {
                gen_feed(cut);
                t = gen_feed_move(ramp_start.x, ramp_start.y, repeat_stack_unapply(0, 0, g.position.z).z);
                left = std::max(left - leg_descent, 0.0);
                gen_feed(plunge);
                if (t == 0)
                    t = gen_feed_move(ramp_end.x, ramp_end.y, z + left);
            }
            gen_feed(cut);
            // Both helpers hand a non-zero t straight back, so after a failed move the rest of the
            // chain does nothing and the first error is what the pass returns.
            auto arc = [&](double acx, double acy, double ex, double ey) {
                return arcs && t == 0 ? gen_arc_move(acx, acy, z, ex, ey, z, 90, d, 17) : t;
            };
            auto side = [&](double ex, double ey) { return t == 0 ? gen_feed_move(ex, ey, z) : t; };
            // The arc at the upper left corner comes first when the ramp ends below it on the
            // side, and last when the ramp ends beyond it on the top. In both cases the pass
            // closes at ramp_end.
            if (along_y)
                t = arc(lcx, ucy, lcx, top_y);
            t = side(rcx, top_y);
            t = arc(rcx, ucy, right_x, ucy);
            t = side(right_x, lcy);
            t = arc(rcx, lcy, rcx, bottom_y);
            t = side(lcx, bottom_y);
            t = arc(lcx, lcy, left_x, lcy);
            t = side(left_x, ucy);
            if (!along_y)
                t = arc(lcx, ucy, lcx, top_y);
            if (t == 0)
                t = post_flush();
        }
        return t;
    };
    s = body();
    g.incremental = 0;
    if (s != 0)
        return s;
    const tsl_point here = repeat_stack_unapply(g.position.x, g.position.y, g.position.z);
    return gen_z_move(here.x, here.y, node->end.z);
}

int pocket_side_kind(int axis, double sign, int direction)
{
    const bool plus = (direction == 2 && sign > 0) || (direction == 3 && sign < 0);
    if (axis == 1)
        return plus ? 1 : 2;
    return plus ? 4 : 3;
}

// Cuts a side up to its slow-down point at most and sets the feed for what remains; it does not
// reach the target, so the caller has to follow with the move to (x, y).
int pocket_side_move(double x, double y, double z, double corner, double slow_down, double feed, int side)
{
    const tsl_point here = repeat_stack_unapply(gen_state.position.x, gen_state.position.y, gen_state.position.z);
    const bool along_y = side == 1 || side == 2;
    const double dir = side == 1 || side == 4 ? 1 : -1;
    const double from = along_y ? here.y : here.x;
    const double target = along_y ? y : x;
    if ((corner - from) * dir < 0) {
        gen_feed(feed / 2);
        return 0;
    }
    const double slow_at = corner - dir * slow_down;
    // The cut is split if the slow-down point lies strictly between the tool and the target. From
    // 0 to a corner at 3 with slow_down 0.4, feed 20 and P103 at 50, it cuts to 2.6 at 20 and
    // leaves the last 0.4 for a feed of 10. A side shorter than slow_down stays at the full feed.
    if ((target - slow_at) * dir > 0 && (slow_at - from) * dir > 0) {
        gen_feed(feed);
        const int r = along_y ? gen_feed_move(x, slow_at, z) : gen_feed_move(slow_at, y, z);
        gen_feed(feed * corner_factor());
        return r;
    }
    gen_feed(feed);
    return 0;
}

namespace {

// One side of a loop from where the tool stands to (x, y): its slow-down,
// then the cut.
int pocket_side(double x, double y, double z, double slow_down, double feed, int direction)
{
    const tsl_point here = repeat_stack_unapply(gen_state.position.x, gen_state.position.y, gen_state.position.z);
    // The sides run parallel to the axes, so the larger difference names the axis even with a
    // small rounding error in the other.
    const bool along_y = std::fabs(y - here.y) > std::fabs(x - here.x);
    const double delta = along_y ? y - here.y : x - here.x;
    const double e = direction == 3 ? -1 : 1;
    const int side = pocket_side_kind(along_y ? 1 : 2, along_y ? delta : delta * e, direction);
    const int r = pocket_side_move(x, y, z, along_y ? y : x, slow_down, feed, side);
    return r != 0 ? r : gen_feed_move(x, y, z);
}

// A loop round the rectangle of half sizes hx, hy about (cx, cy) with
// corner arcs of the given centre offsets (ax, ay) from the centre, or
// sharp corners (arcs false), from the left side; direction d, sign e.
int pocket_loop(double cx, double cy, double hx, double hy, bool arcs, double ax, double ay, double z, double slow,
                double feed, int d, double e)
{
    int r = 0;
    // As in gen_frame, e mirrors left and right, so the one order of sides below serves both
    // directions.
    const double lx = cx - e * hx, rx = cx + e * hx, ty = cy + hy, by = cy - hy;
    const double lcx = cx - e * ax, rcx = cx + e * ax, ucy = cy + ay, lcy = cy - ay;
    auto arc = [&](double acx, double acy, double ex, double ey) {
        return arcs && r == 0 ? gen_arc_move(acx, acy, z, ex, ey, z, 90, d, 17) : r;
    };
    auto side = [&](double ex, double ey) { return r == 0 ? pocket_side(ex, ey, z, slow, feed, d) : r; };
    if (arcs) {
        // The step out from the previous loop goes to the left side, and the loop closes at this
        // same point. The arc centres do not move from loop to loop, so the corner radius grows
        // with the half sizes.
        r = gen_feed_move(lx, ucy, z);
        r = arc(lcx, ucy, lcx, ty);
        r = side(rcx, ty);
        r = arc(rcx, ucy, rx, ucy);
        r = side(rx, lcy);
        r = arc(rcx, lcy, rcx, by);
        r = side(lcx, by);
        r = arc(lcx, lcy, lx, lcy);
        r = side(lx, ucy);
    } else {
        r = gen_feed_move(lx, ty, z);
        r = side(rx, ty);
        r = side(rx, by);
        r = side(lx, by);
        r = side(lx, ty);
    }
    return r;
}

}  // namespace

int gen_rect_pocket(tsl_op_node* node)
{
    gen_state_rec& g = gen_state;
    const uint8_t bits = op_rec_u8(node, TF_RPOCKET_CUT_DIRECTIONS);
    const int finish_option = (bits >> 2) & 3;
    const double finish = finish_option ? op_rec_f64(node, TF_RPOCKET_FINISH_AMOUNT) : 0;
    const double r = tool_radius();
    const double h = finish + r;
    const double length = op_rec_f64(node, TF_RPOCKET_LENGTH), width = op_rec_f64(node, TF_RPOCKET_WIDTH);
    // l is the distance from the middle line to the outermost roughing path on the shorter side.
    // Width 2 and h 0.4 give 0.6; below zero the tool and its finishing amount do not fit.
    const double l = std::min(length, width) / 2 - h;
    if (l < 0)
        return gen_error(TSL_ERR_GENERATION, "Invalid rectangular pocket");
    comp_reset();
    const double m = std::max(op_rec_f64(node, TF_RPOCKET_CORNER_RADIUS), r);
    const double stepover = op_rec_f64(node, TF_RPOCKET_STEPOVER);
    int n = 0;
    double o = 0;
    if (stepover > 0 && l > 0) {
        // With l 0.6 and a stepover of 0.25 this is 2.4 + 0.9999, so 3 loops with an even spacing
        // o of 0.2.
        n = static_cast<int>(l / stepover + 0.9999);
        o = l / n;
    }
    const bool arcs = std::fabs(m - r) > units_tolerance();
    int a = 0;
    // Counts the outer loops that have rounded corners. Loop j has corner radius m - h - (n - j) *
    // o, which must be above zero: with m - h 0.5 and o 0.2, a is 3 and the last three loops have
    // radii 0.1, 0.3 and 0.5. The loops further in have sharp corners.
    if (o > 0 && arcs)
        a = std::max(0, std::min(n, static_cast<int>((m - h) / o + 0.9999)));
    // Half sizes of the core left inside the loops. When there are loops the shorter one comes out
    // as 0, so the core is a line: length 4, width 2, h 0.4 and 3 loops of 0.2 give v 1 and w 0.
    const double v = length / 2 - h - n * o, w = width / 2 - h - n * o;
    const double cx = node->end.x, cy = node->end.y;
    const int d = cut_direction(bits & 3);
    const double e = d == 3 ? -1 : 1;
    const double clearance = param_value(101);
    const double top = node->end.z - clearance;
    const double depth = op_rec_f64(node, TF_RPOCKET_DEPTH), step = op_rec_f64(node, TF_RPOCKET_DEPTH_PER_PASS);
    const int passes = pocket_passes(depth, step);
    const bool by_hand = tsl_axis_count == 2;
    const bool along_y = width > length;
    double leg_descent = step, leg = 0;
    // The ramp may use the whole roughed length from one end of the core to the limit at the
    // opposite wall. With length 4, h 0.4 and v 1 that is 1.6 + 1 = 2.6.
    if (!by_hand && op_rec_u8(node, TF_RPOCKET_PLUNGE_TYPE) == 0)
        leg = ramp_split(op_rec_f64(node, TF_RPOCKET_PLUNGE_ANGLE), std::max(length, width) / 2 - h + (along_y ? w : v),
                         &leg_descent);
    if (leg <= 0)
        leg_descent = step;
    const double centre = along_y ? cy : cx;
    double ramp_end = centre, ramp_start = centre;
    if (leg > 0) {
        // The sign puts the ramp's end at (cx + v * e, cy - w), the end of the core from which the
        // first cut runs.
        const double sgn = along_y ? -1 : e;
        ramp_end = centre + sgn * (along_y ? w : v);
        ramp_start = ramp_end - sgn * leg;
    }
    auto at = [&](double ramp) { return along_y ? tsl_point{cx, ramp, 0} : tsl_point{ramp, cy, 0}; };
    const double cut = op_rec_f64(node, TF_RPOCKET_ROUGH_FEED), plunge = op_rec_f64(node, TF_RPOCKET_PLUNGE);
    const double k = corner_factor();
    g.xy_stated = 0;
    int s = gen_z_move(at(ramp_start).x, at(ramp_start).y, by_hand ? node->end.z - step - clearance : node->end.z);
    if (s != 0)
        return s;
    g.incremental = 1;
    auto body = [&]() -> int {
        gen_feed(plunge);
        int t = by_hand ? 0 : gen_feed_move(at(ramp_start).x, at(ramp_start).y, top);
        for (int pass = 1; t == 0 && pass <= passes; ++pass) {
            const bool last = pass == passes;
            const double z = last ? top - depth : top - pass * step;
            double left = last ? depth - (passes - 1) * step : step;
            while (t == 0 && left > 0) {
                gen_feed(cut * k);
                t = gen_feed_move(at(ramp_start).x, at(ramp_start).y, repeat_stack_unapply(0, 0, g.position.z).z);
                left = std::max(left - leg_descent, 0.0);
                gen_feed(plunge);
                if (t == 0)
                    t = gen_feed_move(at(ramp_end).x, at(ramp_end).y, z + left);
            }
            gen_feed(cut * k);
            // Without a ramp the tool went down at the centre and must first go to the end of the
            // core. With one it is already there.
            if (t == 0 && leg <= 0)
                t = gen_feed_move(cx + v * e, cy - w, z);
            // Cutting along the core ends on the side where pocket_loop begins, which leaves the
            // first loop a short step out.
            if (t == 0)
                t = gen_feed_move(cx - v * e, cy + w, z);
            for (int j = 1; t == 0 && j <= n; ++j) {
                gen_feed(cut * k);
                const bool rounded = j > n - a;
                // The slow-down distance is one loop spacing, the strip that the side ahead still
                // has to remove. The corner centres are taken from the final outline and are the
                // same for each loop.
                t = pocket_loop(cx, cy, v + j * o, w + j * o, rounded, length / 2 - m, width / 2 - m, z, o, cut, d, e);
                if (t == 0)
                    t = post_flush();
            }
            // Back at the centre, the next pass's level return to the ramp start runs over the
            // floor just cut.
            gen_feed(cut);
            if (t == 0)
                t = gen_feed_move(cx, cy, z);
        }
        // Finishing is done once, at full depth after the last pass, so the wall is cut over its
        // whole height without a step between passes.
        if (t != 0 || finish <= 0)
            return t;
        const int fd = cut_direction(finish_option);
        const double fe = fd == 3 ? -1 : 1;
        const double ffeed = op_rec_f64(node, TF_RPOCKET_FINISH_FEED);
        const double z = top - depth;
        gen_feed(ffeed * k);
        // The path lies one tool radius inside the pocket, with the finish amount as the slow-down
        // distance. The direction comes from the finish option and can differ from that of
        // roughing.
        t = pocket_loop(cx, cy, length / 2 - r, width / 2 - r, arcs, length / 2 - m, width / 2 - m, z, finish, ffeed,
                        fd, fe);
        gen_feed(ffeed);
        return t == 0 ? gen_feed_move(cx, cy, z) : t;
    };
    s = body();
    g.incremental = 0;
    if (s != 0)
        return s;
    const tsl_point here = repeat_stack_unapply(g.position.x, g.position.y, g.position.z);
    return gen_z_move(here.x, here.y, node->end.z);
}
