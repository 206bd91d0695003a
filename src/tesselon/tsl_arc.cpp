// tsl_arc.cpp - arc completion and the height of a block range.
#include "tesselon/tsl_arc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "shared/config/varnsetf.h"
#include "shared/geo/connect_radius.h"
#include "shared/geo/geo_lib.h"
#include "tesselon/tsl_rec.h"

namespace {

// Fills in the missing values of an arc record in place, and finds the greatest height over a
// range of blocks. arc_complete builds an arc_frame from the start point, the plane's axes and the
// unit tolerance, then hands it to one of four solvers chosen by the arc type byte. Each solver
// reads its given values through the frame and writes derived ones back; when it returns false,
// arc_complete leaves the stored sweep and the over-180 flag alone. block_range_top_z is separate:
// it walks a slot's list and calls itself for repeat operations.
constexpr double ARC_EPS = 5e-9;
constexpr double ON_CIRCLE = 0.001;
constexpr double RAD_TO_DEG = 180.0 / 3.141592653589793;

double unit_tolerance() { return cfg_general.machine_units == 20 ? 0.00005 : 0.00127; }

// The record's points and marks by axis (0 x, 1 y, 2 z).
constexpr int END = TF_ARC_END_X, MID = TF_ARC_MID_X, CENTRE = TF_ARC_CENTER_X;
// Marks take one byte per axis while coordinates take eight, hence axis here but 8 * axis for the
// values. A point other than END or MID is taken as the centre.
int mark_of(int point)
{
    return point == END ? TF_ARC_END_INC_X : point == MID ? TF_ARC_MID_INC_X : TF_ARC_CENTER_INC_X;
}

// Lets the solvers work in absolute two-dimensional coordinates whatever the plane and the marks.
// A marked value is stored relative to the start: with start x 2 and a marked end x of 3, abs
// gives 5, and putting 5 stores 3 again. The methods are const but do write to the record through
// node.
struct arc_frame {
    tsl_op_node* node;
    double s[3];   // the start point, absolute
    int a, b, n;   // in-plane axes and the normal axis
    double tol;    // the unit tolerance

    bool marked(int point, int axis) const { return op_rec_u8(node, mark_of(point) + axis) != 0; }
    double abs(int point, int axis) const
    {
        return op_rec_f64(node, point + 8 * axis) + (marked(point, axis) ? s[axis] : 0.0);
    }
    void put(int point, int axis, double absolute) const
    {
        op_rec_set_f64(node, point + 8 * axis, absolute - (marked(point, axis) ? s[axis] : 0.0));
    }
    geo_point in_plane(int point) const { return {abs(point, a), abs(point, b)}; }
    geo_point start() const { return {s[a], s[b]}; }
    void put_in_plane(int point, geo_point p) const
    {
        put(point, a, p.x);
        put(point, b, p.y);
    }
    void snap(geo_point* p) const
    {
        if (std::fabs(p->x) <= tol)
            p->x = 0;
        if (std::fabs(p->y) <= tol)
            p->y = 0;
    }
    // Center.n: 0 when its mark is set, else the start's.
    void centre_normal() const { op_rec_set_f64(node, CENTRE + 8 * n, marked(CENTRE, n) ? 0.0 : s[n]); }
    // The mid point by the chord rule.
    void mid_by_chord(geo_point o, double r, bool cw, geo_point e) const
    {
        const geo_point st = start();
        // The middle of an arc lies square to its chord, on the side the direction decides.
        // Counter-clockwise from (1,0) to (0,1) about the origin, the chord points to 135 degrees,
        // less 90 gives 45, the true middle. The rule also holds above 180 degrees.
        const double q = seg_angle(1, &st, &e) + (cw ? 90.0 : -90.0);
        put_in_plane(MID, {o.x + r * std::cos(q / RAD_TO_DEG), o.y + r * std::sin(q / RAD_TO_DEG)});
    }
    // Mid.n half-way in height, Z home staying Z home.
    void mid_half_height() const
    {
        const double en = abs(END, n);
        // TSL_Z_HOME is a marker and not a height, so it must not be averaged, and it is written
        // directly because put could take the start's height off it.
        if (s[n] == TSL_Z_HOME || en == TSL_Z_HOME)
            op_rec_set_f64(node, MID + 8 * n, TSL_Z_HOME);
        else
            put(MID, n, (s[n] + en) / 2);
    }
};

void plane_axes(int plane, int* a, int* b, int* n)
{
    // The order of a and b matters, because angles are measured from a towards b.
    switch (plane) {
    case 18: *a = 2, *b = 0, *n = 1; break;
    case 19: *a = 1, *b = 2, *n = 0; break;
    default: *a = 0, *b = 1, *n = 2; break;
    }
}

double distance(geo_point p, geo_point q) { return pnt_distance(&p, &q); }

// End point and radius; false when nothing was written.
bool end_and_radius(const arc_frame& f, bool cw, bool over, int* result, double* sweep)
{
    const geo_point st = f.start(), e = f.in_plane(END);
    const double r = op_rec_f64(f.node, TF_ARC_RADIUS);
    // A centre is at distance r from both ends, so it lies where two circles of that radius around
    // the start and the end cross. Start (0,0), end (2,0) and r 1 touch once at (1,0), a half
    // circle.
    const geo_circle c1{st.x, st.y, r}, c2{e.x, e.y, r};
    geo_point p1{}, p2{};
    int16_t count = 0;
    intcircles(&c1, &c2, &p1, &p2, &count);
    if (count == 0) {
        *result = distance(st, e) <= f.tol ? ARC_NO_ARC : ARC_NO_RADIUS;
        return false;
    }
    f.snap(&p1);
    f.snap(&p2);
    geo_point o = p1;
    if (count == 1) {
        *sweep = 180;
    } else {
        // One candidate centre gives the short arc in the wanted direction and the other the long
        // one, and reversing the direction swaps them. The choice depends on the order in which
        // intcircles returns its points.
        o = (cw && !over) || (!cw && over) ? p1 : p2;
        // The difference of the two directions may be the arc or its complement: 350 and 10 differ
        // by 340, which becomes 20 for a short arc and stays 340 for a long one.
        const double d = std::fabs(seg_angle(1, &o, &st) - seg_angle(1, &o, &e));
        if (over)
            *sweep = d > 180 ? d : 360 - d;
        else
            *sweep = d <= 180 ? d : 360 - d;
    }
    f.put_in_plane(CENTRE, o);
    f.centre_normal();
    f.mid_by_chord(o, r, cw, e);
    f.mid_half_height();
    return true;
}

bool centre_and_angle(const arc_frame& f, bool cw, int* result)
{
    const geo_point st = f.start(), o = f.in_plane(CENTRE);
    const double r = distance(o, st);
    // Written before the tolerance test, so the record holds the new radius even when the arc is
    // refused.
    op_rec_set_f64(f.node, TF_ARC_RADIUS, r);
    const double sweep = op_rec_f64(f.node, TF_ARC_SWEEP);
    // Turns the start about the centre: from 90 degrees, a clockwise sweep of 30 ends at 60.
    const double dir = (seg_angle(1, &o, &st) + (cw ? -sweep : sweep)) / RAD_TO_DEG;
    geo_point e{o.x + r * std::cos(dir), o.y + r * std::sin(dir)};
    f.snap(&e);
    if (r <= f.tol) {
        *result = ARC_NO_RADIUS;
        return false;
    }
    f.put_in_plane(END, e);
    f.centre_normal();
    f.mid_by_chord(o, r, cw, e);
    op_rec_set_f64(f.node, MID + 8 * f.n, f.marked(MID, f.n) ? 0.0 : f.s[f.n]);
    return true;
}

bool centre_and_end(const arc_frame& f, bool cw, int* result, double* sweep)
{
    const geo_point st = f.start(), o = f.in_plane(CENTRE);
    const double r = distance(o, st);
    op_rec_set_f64(f.node, TF_ARC_RADIUS, r);
    if (r <= f.tol) {
        *result = ARC_NO_RADIUS;
        return false;
    }
    const geo_point e = f.in_plane(END);
    // An end off the circle is only reported; the remaining values are still written, with the
    // radius taken from the start.
    if (std::fabs(distance(o, e) - r) > ON_CIRCLE)
        *result = ARC_END_OFF;
    geo_arc_rec arc{};
    arc_from_center_points(&st, &o, &e, &arc);
    const double s = arc.start_angle, en = arc.end_angle;
    // Start and end in the same direction from the centre mean a full circle, not an empty move.
    if (geo_is_zero(en - s)) {
        *sweep = 360;
    } else {
        // Clockwise the angle falls: from 90 to 0 degrees is 90 clockwise and 270 the other way,
        // and from 0 to 90 is 270 clockwise.
        const double clockwise = s > en ? (s - en) * RAD_TO_DEG : 360 - (en - s) * RAD_TO_DEG;
        *sweep = cw ? clockwise : 360 - clockwise;
    }
    f.mid_by_chord(o, r, cw, e);
    f.mid_half_height();
    f.centre_normal();
    return true;
}

bool three_points(const arc_frame& f, int* result, double* sweep)
{
    const geo_point st = f.start(), m = f.in_plane(MID), e = f.in_plane(END);
    const double en = f.abs(END, f.n);
    geo_arc_rec arc{};
    if (tg_arc_3pnts(&st, &m, &e, &arc) != 0) {
        *result = ARC_NO_ARC;
        return false;
    }
    const geo_point o{arc.x, arc.y};
    double sw = (arc.end_angle - arc.start_angle) * RAD_TO_DEG;
    if (sw < 0)
        sw += 360;
    // Both sw and mm run counter-clockwise from the start, so a mid point met before the end means
    // a counter-clockwise arc. With the end at 90, a mid at 45 keeps the sweep of 90, while a mid
    // at 180 makes it clockwise with sweep 270 and mm 180.
    double mm = seg_angle(1, &o, &m) - arc.start_angle * RAD_TO_DEG;
    if (mm < 0)
        mm += 360;
    uint8_t pd = op_rec_u8(f.node, TF_ARC_PLANE_DIR) & 0x1F;
    if (mm < sw) {
        pd |= 3 << 5;
    } else {
        pd |= 2 << 5;
        sw = 360 - sw;
        mm = 360 - mm;
    }
    op_rec_set_u8(f.node, TF_ARC_PLANE_DIR, pd);
    // With Z home at either end there is nothing to interpolate; the mark is cleared so that the
    // marker is not read as an offset from the start.
    if (en == TSL_Z_HOME || f.s[f.n] == TSL_Z_HOME) {
        op_rec_set_f64(f.node, MID + 8 * f.n, TSL_Z_HOME);
        op_rec_set_u8(f.node, TF_ARC_MID_INC_X + f.n, 0);
    } else {
        // The height follows the share of the sweep passed at the mid point: 90 of 270 degrees,
        // going from 0 to -3, gives -1.
        f.put(MID, f.n, f.s[f.n] + (sw != 0 ? mm / sw : 0) * (en - f.s[f.n]));
    }
    op_rec_set_f64(f.node, TF_ARC_RADIUS, arc.r);
    if (arc.r <= f.tol)
        *result = ARC_NO_RADIUS;
    else if (std::fabs(distance(o, e) - arc.r) > ON_CIRCLE)
        *result = ARC_END_OFF;
    f.put_in_plane(CENTRE, o);
    f.centre_normal();
    *sweep = sw;
    return true;
}

}  // namespace

int arc_complete(tsl_op_node* node)
{
    // Holds for the whole function, early returns included, because the guard is a scoped object.
    geo_tolerance_guard guard(ARC_EPS);
    arc_frame f{node, {node->start.x, node->start.y, node->start.z}, 0, 1, 2, unit_tolerance()};
    const uint8_t pd = op_rec_u8(node, TF_ARC_PLANE_DIR);
    plane_axes(pd & 0x1F, &f.a, &f.b, &f.n);
    const bool cw = ((pd >> 5) & 3) == 2;
    const bool over = op_rec_u8(node, TF_ARC_OVER_180) != 0;
    int result = ARC_COMPLETE;
    double sweep = op_rec_f64(node, TF_ARC_SWEEP);
    bool written = false;
    switch (op_rec_u8(node, TF_ARC_ARC_TYPE)) {
    case 0: written = end_and_radius(f, cw, over, &result, &sweep); break;
    case 1: written = centre_and_angle(f, cw, &result); break;
    case 2: written = centre_and_end(f, cw, &result, &sweep); break;
    case 3: written = three_points(f, &result, &sweep); break;
    default: return ARC_NO_ARC;
    }
    if (!written)
        return result;
    op_rec_set_f64(node, TF_ARC_SWEEP, sweep);
    // The margin of 0.005 keeps a half circle with a little rounding, such as 180.001, from being
    // flagged as a long arc.
    op_rec_set_u8(node, TF_ARC_OVER_180, sweep > 180.005 ? 1 : 0);
    return result;
}

// ==== the height of a block range ==================================================

namespace {

bool is_repeat(int type)
{
    return type == OP_DEPTH_REPEAT || type == OP_REPEAT || type == OP_MIRROR || type == OP_ROTATE;
}

// Types that reach no height of their own.
bool no_height(int type)
{
    return type == OP_COMMENT || type == OP_CUTTER_COMP || (type >= 16 && type <= 24) || type == OP_Z_HOME;
}

}  // namespace

double block_range_top_z(int slot, int first, int last)
{
    const tsl_op_node* s = tsl_slot(slot);
    double top = DBL_MIN;
    bool first_seen = false;
    int block = 10;
    // Block numbers are counted along the list in steps of 10, not read from the nodes; the slot's
    // own node closes the ring and is no block.
    for (const tsl_op_node* p = s->next; p != s && block <= last; p = p->next, block += 10) {
        if (block < first)
            continue;
        if (!first_seen) {
            first_seen = true;
            if (p->type == OP_LINEAR || p->type == OP_ARC)
                top = p->start.z;
        }
        double z;
        if (is_repeat(p->type)) {
            // A repeat at block 60 that refers to 20 to 40 is followed, one that refers to 20 to
            // 60 is not. Each followed range ends below its repeat, so the recursion comes to an
            // end.
            const tsl_block_pair r = op_block_refs_get(p);
            // Only a range that ends before the repeat itself is followed:
            // a range that reaches forwards could lead back to it.
            if ((r.start == first && r.end == last) || r.end >= block)
                z = DBL_MIN;
            else
                z = block_range_top_z(slot, r.start, r.end);
        } else if (no_height(p->type)) {
            z = DBL_MIN;
        } else {
            z = p->end.z;
        }
        top = std::max(top, z);
    }
    return top;
}
