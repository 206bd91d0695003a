// varnprob.cpp - the probing cycles and their results.
#include "control/probe/varnprob.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnmodl.h"
#include "control/run/cardstat.h"
#include "control/run/runframe.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/config/varnunit.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/services.h"
#include "shared/ui/boxes/msgbox.h"
#include "shared/ui/boxes/opmsg.h"
#include "shared/ui/keys/keycodes.h"

probe_result_rec probe_result;

namespace {

// Bounds both the tool library rows and the offset numbers, so it guards every table index in this
// file.
constexpr int k_tool_rows = 200;  // tool and offset numbers 1 to 200

double geometry_tolerance()
{
    // Both values are the same distance: 0.0001 inch times 25.4 is 0.00254 mm.
    return cfg_general.machine_units == 21 ? 0.00254 : 0.0001;
}

void here(double p[5])
{
    std::copy(motion_state.position, motion_state.position + 5, p);
}

double tip_radius()
{
    return probe_tip_diameter() / 2;
}

// The tool library row of the probe tool, or null.
const mill_tool_entry* probe_tool_row()
{
    // Parameter 12 holds the probe's tool number. A fraction is cut off, so 7.9 selects row 7, and
    // the number indexes the library directly, without subtracting 1.
    const double n = std::trunc(param_value(12));
    if (!mill_tools || n < 1 || n > k_tool_rows)
        return nullptr;
    return &(*mill_tools)[static_cast<size_t>(n)];
}

bool offset_number(int n)
{
    // Also covers an offset library that is not there, so callers may index it once this is true.
    return offset_lib && n >= 1 && n <= k_tool_rows;
}

// An approach (the touch mode's fast and slow probe move) toward the travel
// end of the axis in the direction; the contact into contact.
int approach_axis(int axis, int direction, double contact[5], int retract = 1)
{
    double target[5];
    here(target);
    // The target is the end of travel, so a normal approach ends on a contact first. The other
    // axes keep their present values, which makes the probe travel along one axis only.
    target[axis] = probe_travel_end(nullptr, axis, direction);
    int st = 0;
    probe_move(target, contact, PROBE_MODE_TOUCH, retract, &st);
    return st;
}

int approach_to(const double target[5], double contact[5])
{
    int st = 0;
    probe_move(target, contact, PROBE_MODE_TOUCH, 1, &st);
    return st;
}

// A guarded move at P14: 0 arrived, 12 stopped on a contact.
int move_to(const double target[5])
{
    int st = 0;
    probe_seek(PROBE_MODE_TOUCH, target, &st);
    return st;
}

int move_axis(int axis, double value)
{
    double target[5];
    here(target);
    target[axis] = value;
    return move_to(target);
}

int move_by(int axis, double delta)
{
    // The delta counts from where the probe is now. After a move that stopped on a contact, that
    // is the stopping place and not the target asked for.
    return move_axis(axis, motion_state.position[axis] + delta);
}

int back_off(const double toward[5])
{
    int st = 0;
    probe_back_off(toward, &st, PROBE_MODE_TOUCH);
    return st;
}

// A contact's back-off toward the point `delta` away along the axis.
int back_off_along(int axis, double delta)
{
    double toward[5];
    // Only the direction of this point matters to the caller: it must lie away from the face just
    // touched.
    here(toward);
    toward[axis] += delta;
    return back_off(toward);
}

// The cycle's frame: a motion run (run state 4) around the body, its end
// waited for when every move succeeded (the run's 1 counts as 0), cleaned
// up on every way out.
template <typename F>
int in_motion_run(F body)
{
    int st = 0;
    // The scope object does the clean-up, so the early returns below need no code of their own.
    motion_run_scope run(4);
    job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return st;
    // A failed body returns without waiting for the run's end, and its own status is what the
    // caller sees.
    st = body();
    if (st != 0)
        return st;
    int end = 0;
    job_run_wait_end(&end);
    return end == 1 ? 0 : end;
}

// A cycle: its run, the result stored on success, the report.
template <typename F>
int cycle(F body)
{
    probe_result_rec r;
    const int st = in_motion_run([&] { return body(&r); });
    // Reached with 0 only when the moves and the end of the run both succeeded, so a failed cycle
    // leaves the previous probe_result as it was.
    if (st == 0)
        probe_result_store(r.mask, r.size[0], r.size[1], r.position[0], r.position[1], r.position[2]);
    probe_report(st);
    return st;
}

// The result at the commanded point.
void result_here(probe_result_rec* r, int32_t mask, double size1, double size2)
{
    r->mask = mask;
    r->size[0] = size1;
    r->size[1] = size2;
    here(r->position);
}

// The line a1-a2 shifted sideways by d (positive: to the left of its
// direction), in X and Y.
void shift_line(double a1[5], double a2[5], double d)
{
    double q1[2], q2[2];
    offset_segment(a1, a2, q1, q2, d);
    a1[0] = q1[0];
    a1[1] = q1[1];
    a2[0] = q2[0];
    a2[1] = q2[1];
}

// Up to the clearance height, then over the point at that height.
int rise_and_go(const double point[5], double height)
{
    // The rise comes first and alone, so that the sideways move happens above the part. The target
    // is read after it and therefore already carries the new height.
    int st = move_axis(2, height);
    if (st != 0)
        return st;
    double target[5];
    here(target);
    target[0] = point[0];
    target[1] = point[1];
    return move_to(target);
}

// The second point's prompt of the manual angle measurement: 0 on the
// cycle-start request (hot_key's flag), 3 on Esc or the panel's stop.
int second_point_prompt()
{
    const char* lines[2] = {tmsg("Position probe in front of second point"), tmsg("Press CYCLE START when ready")};
    msg_box_lines(lines, 2, 1);
    int r = 0;
    for (;;) {
        int32_t key = get_key();
        // Leaving keys are tested before hot_key sees them. Other keys go to hot_key, which is
        // what can raise the cycle-start flag.
        if (key == KEY_ESC || key == KEY_PANEL_STOP) {
            r = PROBE_STATUS_ABORTED;
            break;
        }
        hot_key(&key, 0);
        if (cycle_start_flags[0]) {
            // The request is used up here, so that it does not start something else later.
            cycle_start_flags[0] = 0;
            break;
        }
    }
    msg_box_lines(lines, 2, 0);
    return r;
}

}  // namespace

void probe_result_store(int32_t mask, double size1, double size2, double x, double y, double z)
{
    // Clears the whole record first, so no field of an earlier cycle survives beside the new ones.
    probe_result = probe_result_rec{};
    probe_result.mask = mask;
    probe_result.size[0] = size1;
    probe_result.size[1] = size2;
    probe_result.position[0] = x;
    probe_result.position[1] = y;
    probe_result.position[2] = z;
}

double probe_tip_diameter()
{
    const mill_tool_entry* t = probe_tool_row();
    // Without a valid probe tool or offset number the diameter counts as 0, and contacts are then
    // used without any tip correction.
    return t && offset_number(t->d_number) ? offset_lib->diameter_offset[t->d_number] : 0.0;
}

double probe_length_offset()
{
    const mill_tool_entry* t = probe_tool_row();
    return t && offset_number(t->h_number) ? offset_lib->length_offset[t->h_number] : 0.0;
}

// Touches the minus side, then the plus side, and ends midway between them. With a tip of 4 and
// contacts at -9 and 11, the size is 11 + 9 + 4 = 24 and the probe ends at 1. The tip is added
// because the probe's centre stops one radius short of each wall. On failure the size is not
// written.
int probe_inside_pair(int axis, double* size)
{
    double c1[5], c2[5], middle[5];
    int st = approach_axis(axis, -1, c1);
    if (st != 0)
        return st;
    here(middle);
    st = approach_axis(axis, 1, c2);
    if (st != 0)
        return st;
    *size = c2[axis] - c1[axis] + probe_tip_diameter();
    middle[axis] = (c1[axis] + c2[axis]) / 2;
    return move_to(middle);
}

// Touches one face travelling toward `side`, climbs over the part, comes down beyond it and
// touches the far face on the way back. It ends over the middle at the clearance height, not at
// the working height, and callers count on that.
int probe_outside_pair(int axis, int side, double expected, int clearance_axis, double height, double* size)
{
    double c1[5], c2[5], middle[5];
    int st = approach_axis(axis, side, c1);
    if (st != 0)
        return st;
    here(middle);
    // The extra tenth leaves room beside the far face. With a first contact at -12, side 1, an
    // expected size of 20 and a tip of 4, this is -12 + 22 + 4 = 14, while the far contact of a
    // true 20 part lies at 12.
    const double crossing = c1[axis] + side * (1.1 * expected + probe_tip_diameter());
    const double limit = probe_travel_end(&crossing, axis, side);
    // The descent goes back to the depth of the first contact, so both faces are touched at the
    // same level.
    st = probe_clear_over(axis, clearance_axis, height, c1[clearance_axis], crossing, 0.1 * expected, limit);
    if (st != 0)
        return st;
    // Aiming at the first contact point leads back through the part, so the far face must stop the
    // probe before it gets there.
    st = approach_to(c1, c2);
    if (st != 0)
        return st;
    *size = std::fabs(c2[axis] - c1[axis]) - probe_tip_diameter();
    // The other axes in middle still hold the values read after the first contact; only the
    // measured axis and, below, the height are replaced.
    middle[axis] = (c1[axis] + c2[axis]) / 2;
    st = move_axis(clearance_axis, height);
    if (st != 0)
        return st;
    middle[clearance_axis] = height;
    return move_to(middle);
}

// Rises, crosses over and tries to come down. Each time the descent touches something, it rises
// again and tries one step further toward the limit. With crossing 14, step 2 and limit 17 the
// tries are at 14, 16 and 17. When it gives up, the probe is left at the clearance height.
int probe_clear_over(int axis, int clearance_axis, double height, double working, double crossing, double step,
                     double limit)
{
    // Taken before the crossing move, while the position still shows on which side the limit lies.
    const int direction = motion_state.position[axis] < limit ? 1 : -1;
    int st = move_axis(clearance_axis, height);
    if (st == 0)
        st = move_axis(axis, crossing);
    while (st == 0) {
        st = move_axis(clearance_axis, working);
        if (st != PROBE_STATUS_TRIGGERED)
            return st;  // down beside the part, or a failure
        // A contact has to be backed off before an ordinary guarded move, and straight up is the
        // way the probe came.
        double up[5];
        here(up);
        up[clearance_axis] = height;
        st = back_off(up);
        if (st == 0)
            st = move_axis(clearance_axis, height);
        if (st != 0)
            return st;
        // At the limit (within the counts' rounding), or a step that would
        // never get there.
        const double at = motion_state.position[axis];
        // A step of 0 is a legal request for a single try; without this test it would repeat the
        // same descent for ever.
        if (std::fabs(at - limit) <= geometry_tolerance() || step <= 0)
            return PROBE_STATUS_CANNOT_CLEAR;
        double next = at + direction * step;
        // Clamps the last step, so the limit itself is still tried once.
        if ((next - limit) * direction > 0)
            next = limit;
        st = move_axis(axis, next);
    }
    return st;
}

// Touches one face at two places a step apart and returns the two points moved onto the surface,
// with the distance from the start to that surface. The probe ends off the face, on the parallel
// through the start. Both outputs lie in X and Y; the points and the distance are complete only
// when 0 is returned.
int probe_edge_line(int axis, int direction, int step_axis, int step_direction, double step, double p1[5],
                    double p2[5], double* distance)
{
    double start[5];
    here(start);
    int st = approach_axis(axis, direction, p1);
    if (st == 0)
        st = move_to(start);
    if (st == 0) {
        // Meeting something during the sidestep is tolerated: the probe backs off by parameter 13
        // and takes the second touch from there, so the real step may be shorter than asked.
        st = move_by(step_axis, step_direction * step);
        if (st == PROBE_STATUS_TRIGGERED)
            st = back_off_along(step_axis, -step_direction * param_value(13));
    }
    if (st == 0)
        st = approach_axis(axis, direction, p2);
    if (st != 0)
        return st;
    // The start's signed distance from the line P1 P2 (left of it positive).
    geo_tolerance_guard tolerance(geometry_tolerance());
    const geo_point b{start[0], start[1]}, a1{p1[0], p1[1]}, a2{p2[0], p2[1]};
    // For a start at (0, 0) with contacts (10, 0) and (10, 5), the angles are 180 and 90 degrees,
    // so h is 10 times sin 90, or +10.
    const double h = std::hypot(start[0] - p1[0], start[1] - p1[1]) *
                     std::sin(pnt_direction(2, &a1, &b) - pnt_direction(2, &a1, &a2));
    // Level with P2 on the parallel through the start, unless that lies
    // behind the start in the step direction.
    double q1[2], q2[2];
    offset_segment(p1, p2, q1, q2, h);
    double to[5];
    std::copy(start, start + 5, to);
    to[0] = q2[0];
    to[1] = q2[1];
    // On a slanted face the level point can fall behind the start. Returning to the start then
    // avoids moving against the step direction.
    if ((to[step_axis] - start[step_axis]) * step_direction < -geometry_tolerance())
        std::copy(start, start + 5, to);
    st = move_to(to);
    if (st != 0)
        return st;
    const double r = tip_radius();
    // The contacts are tip centres, so the line moves one radius away from the start's side. In
    // the example above a radius of 2 takes it from X 10 to X 12, and the distance becomes 10 + 2
    // = 12.
    shift_line(p1, p2, h > 0 ? -r : r);  // onto the surface
    *distance = std::fabs(h) + r;
    return 0;
}

int probe_bore()
{
    return cycle([](probe_result_rec* r) {
        double chord = 0, diameter = 0;
        int st = probe_inside_pair(0, &chord);  // through the centre in X only
        // The first pair left the probe on the centre in X, so this pair crosses the full
        // diameter. In a bore of 50 started 7 off centre in Y, the first pair measures a chord of
        // 48 and this one 50. Only the second value is stored.
        if (st == 0)
            st = probe_inside_pair(1, &diameter);
        if (st == 0)
            result_here(r, 3, diameter, diameter);
        return st;
    });
}

int probe_boss(int axis, int side, double diameter, double clearance)
{
    // The first pair measures a chord and centres one axis; the second pair crosses that centre,
    // so its size is the diameter that is reported.
    return cycle([&](probe_result_rec* r) {
        const int other = 1 - axis;
        const double start_z = motion_state.position[2];
        double first = 0, size = 0;
        int st = probe_outside_pair(axis, side, diameter, 2, start_z + clearance, &first);
        if (st != 0)
            return st;
        // Down beside the boss on the minus side of the other axis.
        const double crossing = motion_state.position[other] - 0.55 * diameter - probe_tip_diameter();
        const double limit = probe_travel_end(&crossing, other, -1);
        const double z = motion_state.position[2];
        // The first pair ended at the clearance height, so going down by the clearance returns to
        // the starting depth.
        st = probe_clear_over(other, 2, z, z - clearance, crossing, 0.1 * diameter, limit);
        if (st == 0)
            st = probe_outside_pair(other, 1, diameter, 2, motion_state.position[2] + clearance, &size);
        if (st == 0)
            result_here(r, 3, size, size);
        return st;
    });
}

int probe_slot(int flags)
{
    return cycle([&](probe_result_rec* r) {
        double sizes[2] = {};
        for (int axis = 0; axis < 2; ++axis) {
            // Bit 0 asks for X and bit 1 for Y. With both set, the Y pair starts from the middle
            // found in X.
            if (!(flags >> axis & 1))
                continue;
            const int st = probe_inside_pair(axis, &sizes[axis]);
            if (st != 0)
                return st;
        }
        result_here(r, flags & 3, sizes[0], sizes[1]);
        return 0;
    });
}

int probe_web(int axis, int side, double width, double clearance)
{
    return cycle([&](probe_result_rec* r) {
        double size = 0;
        const int st = probe_outside_pair(axis, side, width, 2, motion_state.position[2] + clearance, &size);
        // The size goes into the slot of the measured axis, and the mask tells the reader which
        // slot counts.
        if (st == 0)
            result_here(r, 1 << axis, axis == 0 ? size : 0, axis == 0 ? 0 : size);
        return st;
    });
}

int probe_inside_corner(int x_direction, int y_direction, double clearance)
{
    // Takes four touches, two on each wall, from positions that move a third of the way toward the
    // corner. From (0, 0) with walls touched at X 30 and Y 15, the touches are made at Y 0, X 10,
    // Y 5 and X 0 in turn.
    return cycle([&](probe_result_rec* r) {
        double start[5], middle[5], c1[5], c2[5], c3[5], c4[5];
        here(start);
        const double start_z = start[2];
        int st = approach_axis(0, x_direction, c1);
        if (st != 0)
            return st;
        std::copy(start, start + 5, middle);
        middle[0] += (c1[0] - start[0]) / 3;
        st = move_to(middle);
        if (st == 0)
            st = approach_axis(1, y_direction, c2);
        if (st != 0)
            return st;
        middle[1] += (c2[1] - start[1]) / 3;
        st = move_to(middle);
        if (st == 0)
            st = approach_axis(0, x_direction, c3);
        if (st != 0)
            return st;
        // Back to the starting X, with Y still advanced, so the second touch on the Y wall lies
        // well apart from the first.
        middle[0] = start[0];
        st = move_to(middle);
        if (st == 0)
            st = approach_axis(1, y_direction, c4);
        if (st != 0)
            return st;
        // Both lines onto their walls; the corner where they meet.
        const double d = tip_radius() * x_direction * y_direction;
        shift_line(c1, c3, -d);
        shift_line(c4, c2, d);
        double corner[5] = {};
        int found = 0;
        lines_intersect_2d(c1, c3, c4, c2, corner, &found);
        if (!found)
            return static_cast<int>(PROBE_STATUS_CORNER_NOT_FOUND);
        st = rise_and_go(corner, start_z + clearance);
        if (st == 0)
            result_here(r, 3, 0, 0);
        return st;
    });
}

// Measures the first edge with two touches, feels its way past the corner, measures the second
// face in the same way and intersects the two lines. Both distances, corner_distance and
// clearance, are taken from the starting position.
int probe_outside_corner(int axis, int direction, int step_direction, double corner_distance, double clearance)
{
    return cycle([&](probe_result_rec* r) {
        const int other = 1 - axis;
        const double k = corner_distance;
        const double tol = geometry_tolerance();
        double start[5];
        here(start);
        double p1[5], p2[5], gap = 0;
        int st = probe_edge_line(axis, direction, other, step_direction, k / 3, p1, p2, &gap);
        if (st != 0)
            return st;
        const double run = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
        // Two touches at the same place give no direction, and the division below would be by
        // zero.
        if (run <= tol)
            return static_cast<int>(PROBE_STATUS_CORNER_NOT_FOUND);
        const double t[2] = {(p2[0] - p1[0]) / run, (p2[1] - p1[1]) / run};
        // Along the first edge, from the start, past where the corner should be.
        double to[5];
        std::copy(start, start + 5, to);
        // The corner is expected k from the start. With k 30 and radius 2 this is 35, so the tip's
        // near side is 3 past it.
        const double past = 1.1 * k + tip_radius();
        to[0] += t[0] * past;
        to[1] += t[1] * past;
        st = move_to(to);
        // The end of the first edge: toward the edge line until the probe
        // meets no face there.
        while (st == 0) {
            st = move_by(other, step_direction * gap);
            if (st != 0)
                return st;
            double from[5], along[5], f[5] = {};
            here(from);
            std::copy(from, from + 5, along);
            // A second point along the probing axis makes a line from the probe toward the first
            // edge; where they cross is the point the probe aims for.
            along[axis] += 1;
            int found = 0;
            lines_intersect_2d(p1, p2, from, along, f, &found);
            if (!found)
                return static_cast<int>(PROBE_STATUS_CORNER_NOT_FOUND);
            double toward[5];
            std::copy(from, from + 5, toward);
            toward[0] = f[0];
            toward[1] = f[1];
            // Arriving without a contact means there is no face left here, so the corner has been
            // passed. A contact means the edge still goes on.
            st = move_to(toward);
            if (st == 0)
                break;  // past the corner
            if (st != PROBE_STATUS_TRIGGERED)
                return st;
            // A contact on the edge itself stops the centre about one radius before the line.
            // Stopping earlier means the probe has hit something else, and the cycle ends.
            if ((f[axis] - motion_state.position[axis]) * direction > tip_radius() + tol)
                return static_cast<int>(PROBE_STATUS_TRIGGERED);  // something before the edge
            st = back_off(from);
            if (st == 0)
                st = move_to(from);
            if (st != 0)
                return st;
            // Continues from the stand-off position, a tenth of k further along the measured edge,
            // so a tilted part is followed and not the machine axis.
            here(to);
            to[0] += t[0] * 0.1 * k;
            to[1] += t[1] * 0.1 * k;
            st = move_to(to);
        }
        if (st != 0)
            return st;
        // Over the second face, then its edge.
        st = move_by(axis, direction * k);
        if (st == PROBE_STATUS_TRIGGERED)
            st = back_off_along(other, step_direction * param_value(13));
        double q1[5], q2[5], gap2 = 0;
        // The directions are reversed: the probe now looks back toward the start, and its sidestep
        // leads back toward the first edge.
        if (st == 0)
            st = probe_edge_line(other, -step_direction, axis, -direction, k / 3, q1, q2, &gap2);
        if (st != 0)
            return st;
        double corner[5] = {};
        int found = 0;
        // Both pairs were already moved onto their surfaces by probe_edge_line, so no tip
        // correction is applied here.
        lines_intersect_2d(p1, p2, q1, q2, corner, &found);
        if (!found)
            return static_cast<int>(PROBE_STATUS_CORNER_NOT_FOUND);
        st = rise_and_go(corner, start[2] + clearance);
        if (st == 0)
            result_here(r, 3, 0, 0);
        return st;
    });
}

int probe_axis_surface(int axis, int direction)
{
    return cycle([&](probe_result_rec* r) {
        double p[5];
        // No retract is asked for, so the probe stays at the contact and the explicit back-off
        // below moves it away.
        int st = approach_axis(axis, direction, p, 0);
        if (st != 0)
            return st;
        double away[5];
        here(away);
        away[axis] = probe_travel_end(nullptr, axis, -direction);
        st = back_off(away);
        if (st != 0)
            return st;
        if (axis < 2)
            p[axis] += direction > 0 ? tip_radius() : -tip_radius();
        else
            p[axis] -= probe_length_offset();
        r->mask = 1 << axis;
        std::copy(p, p + 3, r->position);
        return 0;
    });
}

// Touches one face at two places and sets the rotation of the active work system from the slope
// between them. The tip radius is the same at both touches and shifts the line sideways only, so
// it needs no correction.
int probe_angle(int axis, int direction, double spacing, double clearance, int manual)
{
    const int other = 1 - axis;
    double c1[5] = {}, c2[5] = {};
    const int st = in_motion_run([&] {
        double start[5];
        here(start);
        int s = approach_axis(axis, direction, c1);
        if (s == 0)
            s = move_axis(axis, start[axis]);
        if (s != 0)
            return s;
        if (manual) {
            // The run so far has to end before the operator can move the probe to the second
            // point.
            s = run_finish_wait();
            if (s != 1)
                return s;
            s = second_point_prompt();
            // Takes control back after the operator's cycle start; its status decides whether the
            // second touch goes ahead.
            if (s == 0)
                card_take(&s);
        } else {
            // Over to the second point; where the part is in the way there,
            // back along the probing axis until the descent is clear.
            const double second = start[other] + spacing;
            const double high = start[2] + clearance;
            // Step 0 with the limit at the target allows one try only, because the second point
            // must keep its spacing along the face.
            s = probe_clear_over(other, 2, high, start[2], second, 0, second);
            if (s == PROBE_STATUS_CANNOT_CLEAR) {
                // For a spacing of 50 the tries are 5, 10, 15 and so on back from the starting
                // position, on the side away from the part.
                const double back = start[axis] - direction * 0.1 * std::fabs(spacing);
                s = probe_clear_over(axis, 2, high, start[2], back, 0.1 * std::fabs(spacing),
                                     probe_travel_end(nullptr, axis, -direction));
            }
        }
        if (s != 0)
            return s;
        double from[5];
        here(from);
        s = approach_axis(axis, direction, c2);
        if (s == 0)
            s = move_axis(axis, from[axis]);
        return s;
    });
    probe_report(st);
    if (st != 0)
        return st;
    // With almost no spacing the slope would be meaningless, so the rotation stays as it was.
    if (std::fabs(c1[other] - c2[other]) <= geometry_tolerance()) {
        msg_box_timed(tmsg("Points too close -- cannot determine angle"), 3000);
        return st;
    }
    constexpr double quarter = std::numbers::pi / 2;
    double angle = std::atan2(c2[1] - c1[1], c2[0] - c1[0]);
    // Folds the angle into -45 to 45 degrees, so it gives the tilt from the nearest axis. Contacts
    // (10, 0) and (11, 50) give about 88.9 degrees, which becomes -1.1.
    while (angle > quarter / 2)
        angle -= quarter;
    while (angle < -quarter / 2)
        angle += quarter;
    // Without a context block the first system is used. System numbers start at 1 and table rows
    // at 0.
    const int32_t system = cur.context_block ? cur.context_block->wcs() : 1;
    if (system >= 1 && system <= WCS_SYSTEMS) {
        rotation_table[system - 1] = angle;
        wcs_dirty = true;  // the rotation is saved with VARN.WCS
        // The modal state and the position display follow the new angle at once.
        modal_update_rotation();
        dro_update(33);
    }
    return st;
}

// Makes one move to the travel end opposite `side` in the mode given by the caller. It stores no
// result and shows no message.
int probe_axis_move(int axis, int side, int mode)
{
    int st = 0;
    motion_run_scope run(4);
    job_run_begin(1, 0, 0, &st);
    if (st != 0)
        return st;
    double target[5];
    here(target);
    target[axis] = probe_travel_end(nullptr, axis, -side);
    probe_move(target, nullptr, mode, 0, &st);
    // Meeting nothing is not treated as a broken move: the run is still waited for, and the status
    // is returned afterwards when the run ends with 1.
    if (st != 0 && st != PROBE_STATUS_NO_CONTACT)
        return st;
    int end = 0;
    job_run_wait_end(&end);
    return end == 1 ? st : end;
}

void probe_report(int status)
{
    // Some outcomes need two messages, first the cause and then the cancellation, and they are
    // added in that order.
    std::vector<const char*> keys;
    switch (status) {
    case 0:
    case 1: keys = {"@PROBING_FINISHED_MESSAGE"}; break;
    case 2:
    case 15:
    case 60: keys = {"@LIMIT_CANCEL_PROBING_MESSAGE"}; break;
    case 3: keys = {"@OPER_CANCEL_PROBING_MESSAGE"}; break;
    case 4: keys = {"@PROBING_CANCELLED_MESSAGE"}; break;
    case 6:
    case 254:
    case 255: keys = {"@FAULT_CANCEL_PROBING_MESSAGE"}; break;
    case 7: keys = {"@STALL_CANCEL_PROBING_MESSAGE"}; break;
    case PROBE_STATUS_TRIGGERED: keys = {"@PROBE_INTERRUPTED_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}; break;
    case PROBE_STATUS_UNEXPECTED_CONTACT:
        keys = {"@PROBE_CONTACT_NOT_EXPECTED_MSG", "@PROBING_CANCELLED_MESSAGE"};
        break;
    case PROBE_STATUS_NO_CONTACT: keys = {"@PROBE_NO_CONTACT_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}; break;
    case PROBE_STATUS_CANNOT_CLEAR: keys = {"@UNABLE_TO_CLEAR_MESSAGE", "@PROBING_CANCELLED_MESSAGE"}; break;
    case PROBE_STATUS_CORNER_NOT_FOUND:
        keys = {"@CORNER_NOT_FOUND_MESSAGE", "@PROBING_CANCELLED_MESSAGE"};
        break;
    default: keys = {"@ABNORMAL_STOP_PROBING_MESSAGE"}; break;  // 5, 8 to 10, every other
    }
    for (const char* key : keys)
        op_message(OP_ADD, tmsg(key));
}

void varnprob_reset()
{
    probe_result = probe_result_rec{};
}
