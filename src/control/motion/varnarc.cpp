// varnarc.cpp - arc and helical moves.
#include "control/motion/varnarc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "control/link/cardcmd.h"
#include "control/interp/core_state.h"
#include "control/motion/varnblkx.h"
#include "control/interp/varnctx.h"
#include "control/motion/varnlead.h"
#include "control/motion/varnline.h"
#include "control/motion/varnqueu.h"
#include "control/interp/varnstat.h"
#include "shared/geo/geom_contour.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnunit.h"

namespace {

constexpr double k_pi = 3.14159265358979323846;
constexpr double k_helix_counts = 32600;
constexpr double k_chord_counts = 26000;

}  // namespace

void rotate_about_axis(double v[5], int axis, double angle)
{
    int d = (axis + 1) % 3, e = (axis + 2) % 3;
    double s = std::sin(angle), c = std::cos(angle);
    double vd = v[d], ve = v[e];
    v[e] = s * vd + c * ve;
    v[d] = c * vd - s * ve;
}

void tilt_turn(double v[5], const double origin[5], int plane, double tilt1, double tilt2, int inverse)
{
    int first = 0, second = 1, normal = 2;
    plane_axes_of(plane, &first, &second, &normal);
    double w[5];
    for (int a = 0; a < 5; ++a)
        w[a] = v[a] - origin[a];
    double r1 = tilt1 * k_pi / 180.0, r2 = tilt2 * k_pi / 180.0;
    if (!inverse) {
        rotate_about_axis(w, first, r1);
        rotate_about_axis(w, second, r2);
    } else {
        rotate_about_axis(w, second, -r2);
        rotate_about_axis(w, first, -r1);
    }
    for (int a = 0; a < 5; ++a)
        v[a] = w[a] + origin[a];
}

namespace {

// Every chord by the general code (the tests compare the two ways).
bool g_general_chords_only = false;

// The ways of the chords after the first: chord_general, chord_fast<false>,
// chord_fast<true>, plane_chords.
enum class chord_mode { general, fast, lean, plane };

// What the chords of one arc share, worked out once before the first.
struct chord_plan {
    int p1 = 0, p2 = 1, helical[2] = {2, 3};
    int plane = 17;
    double tilt1 = 0, tilt2 = 0;
    bool tilted = false;
    double radius_h = 0;  // radius + h: the chords' corners from the centre
    double a0 = 0, t = 0, f = 0, n = 1;
    double dk[2] = {};
    // The set-up, which nothing an arc sends changes, asked once for the arc.
    bool in_use[5] = {};
    bool pairs_off = true;
    bool plain[5] = {};          // lead_plain: counts by the plain product
    double counts_per_unit[5] = {};  // a stored 0 counting as 1
    double factor[5] = {};       // the rate factor with each axis the lead
    int marker = 0;
    // The chords after the first in an untilted plane without pairs: the
    // axes that move (ascending) and the axes whose step is a zero, which
    // stand to the bit once they stood after the first chord.
    chord_mode mode = chord_mode::general;
    bool lean = false;    // every moving axis plain and clear of its soft limits
    bool p1_first = true; // the plane's first axis before its second
    double direction_tol = 0;
    double step[5] = {};  // the steps but the plane axes'
    int moving[5] = {}, n_moving = 0;
    int still[5] = {}, n_still = 0;
    uint64_t still_bits[3] = {};
    bool still_verified = false;
    card_cmd record;      // a chord's record before its fields
};

// Counts of an axis's target (pos_to_counts_wide with the plan's set-up).
inline int64_t chord_counts(const chord_plan& p, double to, int a, int direction)
{
    if (p.plain[a])
        return round_to_counts(to * p.counts_per_unit[a]);
    return pos_to_counts_compensated(to, a, direction);
}

// One axis of a chord towards `to`: its direction, counts, increment and
// position, then the soft-limit test.  False with the status set when the
// block must end.
inline bool chord_axis(const chord_plan& p, int a, double to, int32_t inc[5], int32_t size[5], int* status)
{
    motion_state_rec& ms = motion_state;
    ms.direction[a] = move_direction(ms.direction[a], ms.position[a], to);
    if (p.in_use[a]) {
        int64_t c = chord_counts(p, to, a, ms.direction[a]);
        if (!counts_fit(c)) {
            status_set(count_range_report(a), status);
            return false;
        }
        inc[a] = static_cast<int32_t>(c - ms.counts[a]);
        size[a] = std::abs(inc[a]);
        ms.counts[a] = static_cast<int32_t>(c);
    }
    ms.position[a] = to;
    if (inc[a] != 0 && !ms.suppress_output && soft_limit_outside(a, to)) {
        int st = soft_limit_report(a);
        if (st != 0) {
            status_set(st, status);
            return false;
        }
    }
    return true;
}

// The axis words when a direction changed.
inline bool chord_directions(int* status)
{
    motion_state_rec& ms = motion_state;
    if (std::memcmp(ms.direction, ms.direction_queued, sizeof ms.direction) == 0)
        return true;
    int st = 0;
    queue_axis_words(&st);
    if (st != 0) {
        status_set(st, status);
        return false;
    }
    return true;
}

// The chord's record to the card: rate, lead and increments into the
// plan's record (only the axes of `axes` can have increments).
inline bool chord_send(const chord_plan& p, int lead, double lead_inc, const int32_t inc[5], const int32_t size[5],
                       const int* axes, int n_axes, int* status)
{
    card_cmd c = p.record;
    rec_put16(c.b, 4, static_cast<uint16_t>(rate_word_of(0.5 + p.factor[lead] * lead_inc)));
    c.b[11] = static_cast<uint8_t>(lead | MOVE_FLAG_FEED);
    rec_put16(c.b, 12, static_cast<uint16_t>(size[lead]));
    for (int i = 0; i < n_axes; ++i)
        rec_put16(c.b, 14 + 2 * static_cast<unsigned>(axes[i]), static_cast<int16_t>(inc[axes[i]]));
    int st = 0;
    mcmd_send_move(&c, &st);
    if (st != 0) {
        status_set(st, status);
        return false;
    }
    return true;
}

constexpr int k_all_axes[5] = {0, 1, 2, 3, 4};

// Chord k (from 1) by the general code: any plane, tilted or not, pairs or
// not.  cur_r: the chord's start from the centre in the plane, moved on to
// its end.
bool chord_general(const chord_plan& p, long k, double cur_r[2], int* status)
{
    motion_state_rec& ms = motion_state;
    double ang = p.a0 + static_cast<double>(k) * p.t;
    double cx = p.radius_h * std::cos(ang), cy = p.radius_h * std::sin(ang);
    double step[5] = {};
    step[p.p1] = cx - cur_r[0];
    step[p.p2] = cy - cur_r[1];
    for (int j = 0; j < 2; ++j)
        step[p.helical[j]] = (k == 1 ? (1 - p.f) : 1.0) * p.dk[j] / p.n;
    // The step turned into a tilted plane (the step itself otherwise).
    double tilted_step[5];
    const double* turned = step;
    if (p.tilted) {
        const double zero[5] = {};
        for (int a = 0; a < 5; ++a)
            tilted_step[a] = step[a];
        tilt_turn(tilted_step, zero, p.plane, p.tilt1, p.tilt2, 0);
        turned = tilted_step;
    }
    int32_t inc[5] = {};
    int32_t size[5] = {};  // the increments without their signs
    for (int a = 0; a < 5; ++a) {
        double to = ms.position[a] + turned[a];
        // An axis the chord leaves where it is, to the bit, after a
        // chord before: its direction word stands (not 0 after one),
        // and its counts, of the same position and direction, too.
        if (k > 1 && p.pairs_off && std::bit_cast<uint64_t>(to) == std::bit_cast<uint64_t>(ms.position[a]))
            continue;
        if (!chord_axis(p, a, to, inc, size, status))
            return false;
    }
    if (!chord_directions(status))
        return false;
    int lead = 0;
    for (int a = 1; a < 5; ++a)
        if (size[a] > size[lead])
            lead = a;
    if (inc[lead] != 0) {
        double lead_inc = size[lead];
        if (k == 1 && p.f < 1)
            lead_inc /= (1 - p.f);
        if (!chord_send(p, lead, lead_inc, inc, size, k_all_axes, 5, status))
            return false;
    }
    // 11. The next chord's start.
    cur_r[0] += step[p.p1];
    cur_r[1] += step[p.p2];
    return true;
}

// round_to_counts of a finite value well inside its limit, without the
// branch: the sum is v + 0.5 or v - 0.5 as there (for -0 it is -0.5, whose
// count is 0 as well).
inline int64_t round_sure(double v)
{
    return static_cast<int64_t>(v + std::copysign(0.5, v));
}

// An axis of a lean chord by `step`: chord_axis without the soft-limit
// test and with the plain counts; Sure: the axis in use and its counts
// within the card's range wherever the chords take it (the plan's span).
// False with the status set when the block must end.
template <bool Sure>
inline bool lean_axis(const chord_plan& p, int a, double step, int32_t& inc, int32_t& size, int* status)
{
    motion_state_rec& ms = motion_state;
    const double from = ms.position[a];
    const double to = from + step;
    if (std::bit_cast<uint64_t>(to) == std::bit_cast<uint64_t>(from))
        return true;
    const int16_t d = ms.direction[a];
    ms.direction[a] = std::fabs(to - from) >= p.direction_tol ? (to > from ? 1 : -1) : (d == 0 ? 1 : d);
    if (Sure || p.in_use[a]) {
        const int64_t c = Sure ? round_sure(to * p.counts_per_unit[a]) : round_to_counts(to * p.counts_per_unit[a]);
        if (!Sure && !counts_fit(c)) {
            status_set(count_range_report(a), status);
            return false;
        }
        inc = static_cast<int32_t>(c - ms.counts[a]);
        size = std::abs(inc);
        ms.counts[a] = static_cast<int32_t>(c);
    }
    ms.position[a] = to;
    return true;
}

// The still axes: true when each stands at the bits it stood at after the
// last chord that left it where it was, or when it stands again now (a
// still axis at those bits stands again).
inline bool still_axes_stand(chord_plan& p)
{
    const motion_state_rec& ms = motion_state;
    uint64_t moved = 0;
    for (int i = 0; i < 3; ++i)
        moved |= std::bit_cast<uint64_t>(ms.position[p.still[i]]) ^ p.still_bits[i];
    if (moved == 0 && p.still_verified)
        return true;
    for (int i = 0; i < 3; ++i) {
        const int a = p.still[i];
        const uint64_t bits = std::bit_cast<uint64_t>(ms.position[a]);
        if (std::bit_cast<uint64_t>(ms.position[a] + p.step[a]) != bits)
            return false;
        p.still_bits[i] = bits;
    }
    p.still_verified = true;
    return true;
}

// The chords k = 2 .. segments of a plane plan (a lean plan that moves the
// two plane axes alone, both in use and sure of their counts), one loop
// with the axes known: A and B the two in ascending order, P1First when A
// is the plane's first.  A chord a still axis would move in (see
// still_axes_stand) runs by chord_general.  False with the status set when
// the block must end.
template <int A, int B, bool P1First>
bool plane_chords(chord_plan& p, long segments, double cur_r[2], int* status)
{
    // The still axes are the normal, the fourth and the fifth (p.still in
    // that order).
    constexpr int S = 3 - A - B;
    motion_state_rec& ms = motion_state;
    // The chords' record, made once: every chord writes the same fields
    // into it (rate, lead, the lead's size, the two axes' increments) and
    // mcmd_send its stamp; the rest stays the plan's.
    card_cmd c = p.record;
    for (long k = 2; k <= segments; ++k) {
        const uint64_t moved = (std::bit_cast<uint64_t>(ms.position[S]) ^ p.still_bits[0]) |
                               (std::bit_cast<uint64_t>(ms.position[3]) ^ p.still_bits[1]) |
                               (std::bit_cast<uint64_t>(ms.position[4]) ^ p.still_bits[2]);
        if ((moved != 0 || !p.still_verified) && !still_axes_stand(p)) {
            if (!chord_general(p, k, cur_r, status))
                return false;
            continue;
        }
        const double ang = p.a0 + static_cast<double>(k) * p.t;
        const double cx = p.radius_h * std::cos(ang), cy = p.radius_h * std::sin(ang);
        const double s1 = cx - cur_r[0], s2 = cy - cur_r[1];
        int32_t inc_a = 0, inc_b = 0, size_a = 0, size_b = 0;
        // (Sure: neither can fail.)
        lean_axis<true>(p, A, P1First ? s1 : s2, inc_a, size_a, status);
        lean_axis<true>(p, B, P1First ? s2 : s1, inc_b, size_b, status);
        if (!chord_directions(status))
            return false;
        // The lead: the larger, the first of equal ones (with neither moving
        // nothing is sent, as with the general loop's lead 0).
        const bool b_leads = size_b > size_a;
        const int32_t lead_size = b_leads ? size_b : size_a;
        if (lead_size != 0) {
            const int lead = b_leads ? B : A;
            rec_put16(c.b, 4, static_cast<uint16_t>(rate_word_of(0.5 + p.factor[lead] * lead_size)));
            c.b[11] = static_cast<uint8_t>(lead | MOVE_FLAG_FEED);
            rec_put16(c.b, 12, static_cast<uint16_t>(lead_size));
            rec_put16(c.b, 14 + 2 * A, static_cast<int16_t>(inc_a));
            rec_put16(c.b, 14 + 2 * B, static_cast<int16_t>(inc_b));
            if (const int st = mcmd_send_move(&c); st != 0) {
                status_set(st, status);
                return false;
            }
        }
        cur_r[0] += s1;
        cur_r[1] += s2;
    }
    return true;
}

// plane_chords for the plan's two axes.
bool run_plane_chords(chord_plan& p, long segments, double cur_r[2], int* status)
{
    switch (p.moving[0] * 3 + p.moving[1]) {
    case 1: return p.p1_first ? plane_chords<0, 1, true>(p, segments, cur_r, status)
                              : plane_chords<0, 1, false>(p, segments, cur_r, status);
    case 2: return p.p1_first ? plane_chords<0, 2, true>(p, segments, cur_r, status)
                              : plane_chords<0, 2, false>(p, segments, cur_r, status);
    default: return p.p1_first ? plane_chords<1, 2, true>(p, segments, cur_r, status)
                               : plane_chords<1, 2, false>(p, segments, cur_r, status);
    }
}

// Chord k > 1 of a fast plan: what chord_general does, over the moving
// axes alone.  -1 when a still axis would move (chord_general then runs
// the chord), else 1, or 0 with the status set when the block must end.
// Lean: every moving axis plain, none able to leave its soft limits (the
// plan's box), so that neither is asked again.
template <bool Lean>
int chord_fast(chord_plan& p, long k, double cur_r[2], int* status)
{
    motion_state_rec& ms = motion_state;
    if (!still_axes_stand(p))
        return -1;
    double ang = p.a0 + static_cast<double>(k) * p.t;
    double cx = p.radius_h * std::cos(ang), cy = p.radius_h * std::sin(ang);
    double step[5];
    for (int a = 0; a < 5; ++a)
        step[a] = p.step[a];
    step[p.p1] = cx - cur_r[0];
    step[p.p2] = cy - cur_r[1];
    int32_t inc[5] = {};
    int32_t size[5] = {};
    int lead = 0;
    for (int i = 0; i < p.n_moving; ++i) {
        const int a = p.moving[i];
        const double from = ms.position[a];
        const double to = from + step[a];
        if (std::bit_cast<uint64_t>(to) == std::bit_cast<uint64_t>(from))
            continue;
        if constexpr (Lean) {
            if (!lean_axis<false>(p, a, step[a], inc[a], size[a], status))
                return 0;
        } else if (!chord_axis(p, a, to, inc, size, status)) {
            return 0;
        }
        if (size[a] > size[lead])
            lead = a;
    }
    if (!chord_directions(status))
        return 0;
    if (inc[lead] != 0 && !chord_send(p, lead, size[lead], inc, size, p.moving, p.n_moving, status))
        return 0;
    cur_r[0] += step[p.p1];
    cur_r[1] += step[p.p2];
    return 1;
}

// counts_fit(round_to_counts(x)): below the end of the count range the
// count rounded half away from zero is inside it (NaN and the rest ask the
// rounding).
inline bool plain_counts_fit(double x)
{
    return std::fabs(x) < static_cast<double>(CARD_COUNT_MAX) || counts_fit(round_to_counts(x));
}

// The same, and x finite.
inline bool plain_counts_inside(double x)
{
    return std::fabs(x) < static_cast<double>(CARD_COUNT_MAX) || (std::isfinite(x) && counts_fit(round_to_counts(x)));
}

// The span [lo, hi] an axis's chords cover, widened by far more than the
// rounding of the sums over the chords.
void widen_span(double* lo, double* hi, long chords)
{
    const double span = std::fabs(*lo) + std::fabs(*hi) + 1;
    const double margin = 1e-9 + 1e-15 * (static_cast<double>(chords) + 4) * span;
    *lo -= margin;
    *hi += margin;
}

// True when no chord can take the axis outside its soft limits: its
// widened span lies within them by the tolerance.
bool soft_limits_clear(int a, double lo, double hi)
{
    if (!travel_limits_on[a] || job_file.home_state[a] == 0)
        return true;
    const double tol = soft_limit_tolerance();
    return lo + tol >= travel_limit_table[0][a] && hi - tol <= travel_limit_table[1][a];
}

// The fast chords' axes (asked after the first chord): the plane axes
// move, a helical axis moves when its step is not a zero, the fifth axis
// stands (no step untilted).
void plan_fast_chords(chord_plan& p, const double cur_r[2], long chords)
{
    if (p.tilted || !p.pairs_off || g_general_chords_only)
        return;
    const motion_state_rec& ms = motion_state;
    for (int j = 0; j < 2; ++j)
        p.step[p.helical[j]] = 1.0 * p.dk[j] / p.n;
    p.lean = true;
    bool counts_sure = true;
    for (int a = 0; a < 5; ++a) {
        if (a == p.p1 || a == p.p2 || p.step[a] != 0.0) {
            p.moving[p.n_moving++] = a;
            double lo, hi;
            const double from = ms.position[a];
            if (a == p.p1 || a == p.p2) {
                // About the centre the chords see from where the axis
                // stands: their corners lie radius + h from it.
                const double c = from - cur_r[a == p.p1 ? 0 : 1];
                lo = c - p.radius_h;
                hi = c + p.radius_h;
            } else {
                // The same step after every chord.
                const double last = from + static_cast<double>(chords - 1) * p.step[a];
                lo = std::min(from, last);
                hi = std::max(from, last);
            }
            widen_span(&lo, &hi, chords);
            if (!p.plain[a] || !soft_limits_clear(a, lo, hi))
                p.lean = false;
            // The plain counts are monotonic in the position: both ends fit,
            // every chord's fit (and every chord's product is finite).
            const double vl = lo * p.counts_per_unit[a], vh = hi * p.counts_per_unit[a];
            if (!p.in_use[a] || !(plain_counts_inside(vl) && plain_counts_inside(vh)))
                counts_sure = false;
        } else {
            p.still[p.n_still++] = a;
        }
    }
    // Three still axes to test (the fifth always stands): the first again
    // where there are fewer.
    for (int i = p.n_still; i < 3; ++i)
        p.still[i] = p.still[0];
    p.p1_first = p.p1 < p.p2;
    if (!p.lean)
        p.mode = chord_mode::fast;
    else
        p.mode = p.n_moving == 2 && counts_sure ? chord_mode::plane : chord_mode::lean;
}

// The chord shape of the arc before, for the next of the same radius and
// sweep (the corners and circles of a program repeat them; the same bits
// in, the same bits out): the chords' greatest angle of a radius and half a
// count, and of a radius and a chord angle the chord's height, its half
// width and the first chord's offset.
struct shape_cache {
    bool tmax_set = false;
    uint64_t radius = 0, h0 = 0;
    double tmax = 0;
    bool chord_set = false;
    uint64_t chord_radius = 0, t = 0;
    double h = 0, g = 0, o = 0;
};
shape_cache g_shape;

}  // namespace

void move_arc_general_chords(bool on)
{
    g_general_chords_only = on;
}

void move_arc(int direction, const double start[5], const double end[5], const double centre[5],
              int plane, double tilt1, double tilt2, int* status)
{
    motion_state_rec& ms = motion_state;
    chord_plan p;
    p.plane = plane;
    p.tilt1 = tilt1;
    p.tilt2 = tilt2;
    int p1 = 0, p2 = 1, nrm = 2;
    plane_axes_of(plane, &p1, &p2, &nrm);
    p.p1 = p1;
    p.p2 = p2;
    p.helical[0] = nrm;
    p.helical[1] = 3;
    const int* helical = p.helical;
    double ptol = direction_tolerance();
    int st = 0;
    // 1. The start and end from the centre, turned out of a tilted plane.
    bool tilted = tilt1 != 0.0 || tilt2 != 0.0;
    p.tilted = tilted;
    double rs[5], re[5];
    const double zero[5] = {};
    for (int a = 0; a < 5; ++a) {
        rs[a] = start[a] - centre[a];
        re[a] = end[a] - centre[a];
    }
    if (tilted) {
        tilt_turn(rs, zero, plane, tilt1, tilt2, 1);
        tilt_turn(re, zero, plane, tilt1, tilt2, 1);
    }
    // 2. Half a count of the finest plane axis.
    double m = std::max(std::fabs(axis_counts_per_unit(p1)), std::fabs(axis_counts_per_unit(p2)));
    if (tilted)
        m = std::max({std::fabs(axis_counts_per_unit(0)), std::fabs(axis_counts_per_unit(1)),
                      std::fabs(axis_counts_per_unit(2))});
    double h0 = 0.5 / m;
    // 3. The radius.
    double radius = std::hypot(rs[p1], rs[p2]);
    if (radius > ptol && !(re[p1] == 0.0 && re[p2] == 0.0)) {
        // 4. The sweep.
        double as = std::atan2(rs[p2], rs[p1]), ae = std::atan2(re[p2], re[p1]);
        if (std::fabs(std::fabs(as) - k_pi) <= 1e-8)
            as = k_pi;
        if (std::fabs(std::fabs(ae) - k_pi) <= 1e-8)
            ae = k_pi;
        double sweep = ae - as;
        if (direction == 2)
            sweep = -sweep;
        if (sweep <= 0)
            sweep += 2 * k_pi;
        if (sweep < 1e-8)
            sweep = 2 * k_pi;
        // 5. The number of chords.
        // (The general way, which the tests compare with, works the shape
        // out anew and leaves the kept one alone.)
        shape_cache fresh_shape;
        shape_cache& sc = g_general_chords_only ? fresh_shape : g_shape;
        if (!sc.tmax_set || std::bit_cast<uint64_t>(radius) != sc.radius || std::bit_cast<uint64_t>(h0) != sc.h0) {
            sc.radius = std::bit_cast<uint64_t>(radius);
            sc.h0 = std::bit_cast<uint64_t>(h0);
            sc.tmax = 2 * std::atan2(2 * std::sqrt(radius * h0), radius - h0);
            sc.tmax_set = true;
        }
        const double tmax = sc.tmax;
        double n = std::trunc(sweep / tmax) + 1;
        double* dk = p.dk;
        for (int k = 0; k < 2; ++k) {
            dk[k] = end[helical[k]] - start[helical[k]];
            double ck = std::fabs(dk[k]) * std::fabs(axis_counts_per_unit(helical[k]));
            if (ck / n > k_helix_counts)
                n = (std::trunc(ck / k_helix_counts) + 1) * n + 1;
            double wk = 4 * std::sqrt(radius * h0) * std::fabs(axis_counts_per_unit(k == 0 ? p1 : p2));
            if (wk > k_chord_counts)
                n = (std::trunc(wk / k_chord_counts) + 1) * n + 1;
        }
        p.n = n;
        // 6. The end into the queue state.
        queue_position(end, &st);
        if (st != 0) {
            status_set(st, status);
            return;
        }
        // 7. The chord's angle, its height and the first chord's start.
        double t = sweep / n;
        if (!sc.chord_set || std::bit_cast<uint64_t>(radius) != sc.chord_radius ||
            std::bit_cast<uint64_t>(t) != sc.t) {
            sc.chord_radius = std::bit_cast<uint64_t>(radius);
            sc.t = std::bit_cast<uint64_t>(t);
            sc.h = radius * std::pow(std::tan(t / 4), 2);
            sc.g = std::sqrt((2 * radius - sc.h) * sc.h);
            sc.o = t / 2 - std::atan2(sc.g, radius - sc.h);
            sc.chord_set = true;
        }
        const double h = sc.h, g = sc.g, o = sc.o;
        double a0;
        if (direction == 3) {
            a0 = as - o;
        } else {
            t = -t;
            a0 = as + o;
        }
        p.a0 = a0;
        p.t = t;
        p.radius_h = radius + h;
        double srh = std::sqrt(radius * h);
        double f = srh > 0 ? (2 * srh - g) / (4 * srh) : 0.0;
        p.f = f;
        // Every point of the arc within the card's counts before anything is
        // sent: the end, and the plane axes (all three when tilted) as far as
        // the chords reach from the centre.
        // What the chords ask of each axis (the set-up, which nothing an
        // arc sends changes), asked once for the arc.
        bool* in_use = p.in_use;
        for (int a = 0; a < 5; ++a)
            in_use[a] = axis_in_use(a);
        const bool pairs_off = lead_pairs_off();
        p.pairs_off = pairs_off;
        for (int a = 0; a < 5; ++a) {
            p.plain[a] = lead_plain(a, pairs_off);
            p.counts_per_unit[a] = axis_counts_per_unit(a);
        }
        for (int a = 0; a < 5; ++a) {
            if (!in_use[a])
                continue;
            // (Plain counts are the same for both directions.)
            auto fits_both = [&p, a](double v) {
                if (p.plain[a])
                    return plain_counts_fit(v * p.counts_per_unit[a]);
                return counts_fit(pos_to_counts_wide(v, a, 1)) && counts_fit(pos_to_counts_wide(v, a, -1));
            };
            bool fits = fits_both(end[a]);
            if (a == p1 || a == p2 || (tilted && a <= 2))
                for (double v : {centre[a] - radius - h, centre[a] + radius + h})
                    fits = fits && fits_both(v);
            if (!fits) {
                status_set(count_range_report(a), status);
                return;
            }
        }
        // 9. Rates.
        double ls2 = 16 * radius * h;
        for (int k = 0; k < 2; ++k)
            ls2 += (dk[k] / n) * (dk[k] / n);
        double ls = std::sqrt(ls2);
        double feed = cur.run_block->f64(CB_FEED);
        if (static_cast<int>(param_value(2)) & 8) {
            double r = 0, rot2 = 0;
            for (int k = 0; k < 2; ++k)
                if (axis_param_bit0(helical[k])) {
                    r += (dk[k] / n / ls) * (dk[k] / n / ls);
                    rot2 += (feed * dk[k] / n / ls) * (feed * dk[k] / n / ls);
                }
            if (r > 1e-8 && r < 0.99999999) {
                ms.rotary_rate = std::sqrt(rot2) / std::sqrt(1 - r);
                feed /= std::sqrt(1 - r);
            }
        }
        double p38 = param_value(38);
        if (p38 > 0 && feed > p38)
            feed = p38;
        for (int a = 0; a < 5; ++a)
            p.factor[a] = std::min(feed, axis_table[a].max_rate) / (480.0 * ls);
        p.marker = static_cast<uint8_t>(cur.run_block->i32(CB_FEED_MODE));
        move_fields rf;
        rf.marker = static_cast<uint8_t>(p.marker);
        p.record = card_cmd_of(rf);
        p.direction_tol = ptol;
        long segments = static_cast<long>(n);
        // 10. The chords.
        double cur_r[2] = {rs[p1], rs[p2]};
        for (long k = 1; k <= segments; ++k) {
            if (k == 2) {
                plan_fast_chords(p, cur_r, segments);
                if (p.mode == chord_mode::plane) {
                    if (!run_plane_chords(p, segments, cur_r, status))
                        return;
                    break;
                }
            }
            int done = -1;
            switch (k > 1 ? p.mode : chord_mode::general) {
            case chord_mode::plane: break;
            case chord_mode::lean: done = chord_fast<true>(p, k, cur_r, status); break;
            case chord_mode::fast: done = chord_fast<false>(p, k, cur_r, status); break;
            case chord_mode::general: break;
            }
            if (done < 0)
                done = chord_general(p, k, cur_r, status) ? 1 : 0;
            if (done == 0)
                return;
        }
    }
    // 12. The straight move to the exact end.
    move_linear(1, end, &st);
    status_set(st, status);
}

void move_arc(const geom_record& rec, int* status)
{
    double start[5], end[5], centre[5];
    for (int a = 0; a < 5; ++a) {
        start[a] = rec.start[a];
        end[a] = rec.end[a];
        centre[a] = rec.centre[a];
    }
    move_arc(rec.type, start, end, centre, rec.plane, rec.arc_p1, rec.arc_p2, status);
}
