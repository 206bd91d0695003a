// varnblkx.cpp - block transforms and checks.
#include "control/motion/varnblkx.h"

#include <algorithm>
#include <cmath>

#include "control/motion/varnarc.h"
#include "control/interp/varnctx.h"
#include "control/interp/varnerr.h"
#include "control/interp/varnstat.h"
#include "control/motion/varnxfrm.h"
#include "shared/geo/geo_lib.h"
#include "shared/msg/tmsg.h"
#include "shared/config/varnsetp.h"

namespace {

// Rewrites the words of the current block in place, stage by stage, from programmed values to
// machine positions. All stages share cur: the block being changed, the modal state with the
// machine position, and the card block with origins and the coordinate-system rotation. G51
// scaling and G68 rotation work in part coordinates, so they belong before block_to_machine;
// arc_centre_resolve and the target functions compare words with the machine position, so they
// belong after it. The masks say which words count, and a stage that mixes two axes sets both
// bits. The stages are not repeatable: a second pass would scale, turn or shift the words again.
constexpr double k_pi = 3.14159265358979323846;

// The error is reported even when status is null; only the return code is then dropped. Callers
// that pass every check leave status as it was.
void refuse(const char* key, int* status)
{
    error_report(ERROR_OF_BLOCK, tmsg(key));
    if (status)
        *status = CS_BLOCK_REFUSED;
}

// Looks at the block's own G code only, so an arc that merely continues from an earlier block
// gives false; arc_in_force covers that case.
bool block_gives_arc(const parsed_block& b)
{
    return b.g_groups[GG_MOTION] == 2 || b.g_groups[GG_MOTION] == 3;
}

bool arc_in_force(const parsed_block& b, const modal_state& m)
{
    return block_gives_arc(b) || m.motion_mode == 2 || m.motion_mode == 3;
}

bool cycle_in_force() { return cur.modal->cycle_code != 80; }
bool incremental() { return cur.modal->distance_mode == 91; }

// The rotation plane's two axes (G17 X Y, G18 X Z, G19 Y Z).
void rotation_axes(int plane, int* a, int* b)
{
    *a = plane == 19 ? 1 : 0;
    *b = plane == 17 ? 1 : 2;
}

// The product of the plane's two scale factors.
double plane_scale_product(const modal_state& m)
{
    // The sign is what matters: factors -1 and 2 give -2, a mirror image that reverses the sense
    // of an arc, while -1 and -1 give 1, a half turn that keeps it.
    int f = 0, s = 1, n = 2;
    plane_axes_of(m.plane, &f, &s, &n);
    return m.scale_factor[f] * m.scale_factor[s];
}

// The current position in part coordinates.
void part_position(double out[5])
{
    machine_to_part(cur.modal->position, out, 5, *cur.card_block);
}

// The XY pair turned by the coordinate-system rotation of the card block.
void rotate_xy(double* x, double* y)
{
    const card_param_block& b = *cur.card_block;
    if (!b.i32(CB_ROT_ACTIVE))
        return;
    double s = b.f64(CB_ROT_SIN), c = b.f64(CB_ROT_COS);
    // Both inputs are copied first because the first result overwrites *x, which the second still
    // needs.
    double vx = *x, vy = *y;
    *x = vx * c - vy * s;
    *y = vy * c + vx * s;
}

}  // namespace

// The axes run cyclically, which is why G18 is Z then X: first, second and normal are right-handed
// in each plane. An angle from first towards second is therefore counterclockwise seen from the
// positive normal, and the G2/G3 arithmetic here and in move_arc relies on that. Any number other
// than 18 or 19 is taken as the XY plane.
void plane_axes_of(int plane, int* first, int* second, int* normal)
{
    switch (plane) {
    case 18: *first = 2, *second = 0, *normal = 1; break;
    case 19: *first = 1, *second = 2, *normal = 0; break;
    default: *first = 0, *second = 1, *normal = 2; break;
    }
}

// Bit 0 of parameter 2 asks for absolute centres, but G91 overrides it: centre words are then
// offsets from the start point.
bool absolute_centre_mode()
{
    return (static_cast<int>(param_value(2)) & 1) && cur.modal->distance_mode != 91;
}

// Tests a G51 block before scaling starts; the first failing test reports and ends the check. At
// least one of I, J, K or P must be there to give a factor.
void scale_check_g51(int* status)
{
    parsed_block& b = *cur.block;
    if (b.g_groups[GG_NON_MODAL] == 52)
        return refuse("@NO_G51_AND_G52_MESSAGE", status);
    // Bits 3 and 4 are the fourth and fifth axes, which have no scale centre since scaling covers
    // the first three only. The bits are cleared so that the refused words are not acted on later.
    if (b.word_mask & 0x18) {
        b.word_mask &= ~0x18;
        return refuse("@INV_SCALE_CENTER_MESSAGE", status);
    }
    if ((b.ijk_mask & 7) == 0 && !(b.word_mask & PB_P_GIVEN))
        return refuse("@INV_SCALE_PARM_MESSAGE", status);
    if (cur.modal->scaling_mode == 51)
        return refuse("@CANNOT_SCALE_WHILE_SCALING_MSG", status);
}

// Does nothing unless scaling is on and stays on, as a G50 in the block already counts as off. It
// changes the block as well as checking it: a second call would swap a mirrored arc's G2 and G3
// back.
void scale_check_block(int* status)
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    if (m.scaling_mode != 51 || b.g_groups[GG_SCALING] == 50)
        return;
    if (block_gives_arc(b) && plane_scale_product(m) < 0)
        b.g_groups[GG_MOTION] = b.g_groups[GG_MOTION] == 2 ? 3 : 2;
    int nm = b.g_groups[GG_NON_MODAL];
    if (nm == 28 || nm == 29 || nm == 30 || nm == 92)
        refuse("@NO_G_CODE_WHILE_SCALE_MESSAGE", status);
}

// Positions are scaled about the scale centre, distances by the factor alone. With centre 10 and
// factor 2, an absolute 15 becomes 10 + 5 * 2 = 20, an incremental 15 becomes 30.
void block_scale()
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    if (m.scaling_mode != 51 || b.g_groups[GG_SCALING] == 50)
        return;
    const double* s = m.scale_factor;
    const double* c = m.scale_centre;
    bool abs_centre = absolute_centre_mode();
    // 1. 2.
    for (int k = 0; k < 3; ++k) {
        if (!(b.ijk_mask & (1 << k)))
            continue;
        // With a canned cycle in force the K word is not a centre, so it keeps its value.
        if (k == 2 && cycle_in_force())
            continue;
        double& w = b.ijk_values[k];
        w = abs_centre ? c[k] + (w - c[k]) * s[k] : w * s[k];
    }
    // 3.
    if (block_gives_arc(b) && (b.word_mask & PB_R_GIVEN)) {
        int f = 0, sc = 1, n = 2;
        plane_axes_of(m.plane, &f, &sc, &n);
        // A radius has one value for two axes, so the larger factor by size is used. Taking
        // absolute values keeps the sign of R, which selects the long or short arc: R-5 with
        // factors 2 and -3 becomes -15.
        b.r_value *= std::max(std::fabs(s[f]), std::fabs(s[sc]));
    }
    // 4.
    int nm = b.g_groups[GG_NON_MODAL];
    // Only the axis words and a cycle's R are spared here; the centre words and an arc's R have
    // been scaled above.
    if ((nm == 10 && (b.word_mask & PB_R_GIVEN)) || nm == 53)
        return;
    bool absolute = m.distance_mode == 90 && nm != 52;
    for (int a = 0; a < 3; ++a) {
        // An X word beside G4 is no position, so it is not scaled.
        if (!(b.word_mask & (1 << a)) || (a == 0 && nm == 4))
            continue;
        double& w = b.axis_values[a];
        w = absolute ? c[a] + (w - c[a]) * s[a] : w * s[a];
    }
    // In a cycle R is a level along Z, so it takes Z's centre and factor. The arc test keeps an R
    // already scaled in step 3 from being scaled twice.
    if (cycle_in_force() && !block_gives_arc(b) && (b.word_mask & PB_R_GIVEN))
        b.r_value = absolute ? c[2] + (b.r_value - c[2]) * s[2] : b.r_value * s[2];
}

// Turns the rotation plane's pair by the G68 angle, or back by it when inverse is set; the other
// axes stay. For 90 degrees about 0,0 the point 1,0 goes to 0,1. Both offsets are taken before v
// is written, since each result needs both.
void rotate_about_centre(double v[5], int inverse)
{
    const modal_state& m = *cur.modal;
    int a = 0, b = 1;
    rotation_axes(m.rotation_plane, &a, &b);
    double t = m.rotation_angle * k_pi / 180.0;
    if (inverse)
        t = -t;
    double ca = m.rotation_centre[a], cb = m.rotation_centre[b];
    double va = v[a] - ca, vb = v[b] - cb;
    v[a] = va * std::cos(t) - vb * std::sin(t) + ca;
    v[b] = va * std::sin(t) + vb * std::cos(t) + cb;
}

// The words are completed in the unrotated frame the program is written in, then turned into the
// real one. At real X0 Y10 with 90 degrees about 0,0 the position turned back is X10 Y0; an
// absolute X20 makes the target X20 Y0, which turns forward to X0 Y20. One word can thus move both
// axes, so both bits get set.
void block_rotate()
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    if (m.rotation_mode != 68 || b.g_groups[GG_NON_MODAL] == 53)
        return;
    int ia = 0, ib = 1;
    rotation_axes(m.rotation_plane, &ia, &ib);
    bool inc = incremental();
    // 1.
    double real[5], u[5];
    part_position(real);
    std::copy(real, real + 5, u);
    rotate_about_centre(u, 1);
    // 2.
    int bits = (1 << ia) | (1 << ib);
    bool given_a = b.word_mask & (1 << ia), given_b = b.word_mask & (1 << ib);
    double target[5];
    std::copy(u, u + 5, target);
    // An axis without a word keeps its unrotated position, not its real one, or the turn forward
    // would move it.
    target[ia] = given_a ? b.axis_values[ia] + (inc ? u[ia] : 0.0) : u[ia];
    target[ib] = given_b ? b.axis_values[ib] + (inc ? u[ib] : 0.0) : u[ib];
    if (!given_a && !given_b && (b.ijk_mask & 7) == 0)
        return;
    if (given_a || given_b) {
        b.word_mask |= bits;
        // 3.
        rotate_about_centre(target, 0);
        // In G91 the words must remain increments, so the real start is taken off the turned
        // target again.
        b.axis_values[ia] = target[ia] - (inc ? real[ia] : 0.0);
        b.axis_values[ib] = target[ib] - (inc ? real[ib] : 0.0);
    }
    // 4.
    if (arc_in_force(b, m)) {
        bool abs_centre = absolute_centre_mode();
        double c[5];
        std::copy(u, u + 5, c);
        for (int k : {ia, ib}) {
            bool given = b.ijk_mask & (1 << k);
            double w = given ? b.ijk_values[k] : 0.0;
            // A missing centre word means no offset from the start, in absolute centre mode too.
            c[k] = abs_centre && given ? w : u[k] + w;
        }
        rotate_about_centre(c, 0);
        for (int k : {ia, ib}) {
            b.ijk_values[k] = abs_centre ? c[k] : c[k] - real[k];
            b.ijk_mask |= 1 << k;
        }
    }
}

namespace {

// Steps 1 to 6 for the block the usual way does not take.
[[gnu::noinline]] void block_to_machine_general()
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    const card_param_block& cb = *cur.card_block;
    // 1.
    bool axes = b.word_mask & 0x1F, centres = b.ijk_mask & 7, aux = b.m_axis_value_mask & 0x1F;
    // An R word alone does not get past this test, so it is not shifted by the Z origin.
    if (!axes && !centres && !aux)
        return;
    double pp[5];
    part_position(pp);
    // 2.
    int nm = b.g_groups[GG_NON_MODAL];
    if (nm == 53)
        return;
    bool absolute = m.distance_mode == 90 || nm == 93;
    // 3. 4.
    if (axes) {
        if (absolute) {
            double part[5], mach[5];
            for (int a = 0; a < 5; ++a)
                part[a] = (b.word_mask & (1 << a)) ? b.axis_values[a] : pp[a];
            // A rotation can move Y for an X word and the reverse, so giving one makes both count.
            // All five values are written below, but only those with a bit set are words of the
            // block.
            if (b.word_mask & 3)
                b.word_mask |= 3;
            part_to_machine(part, mach, 5);
            for (int a = 0; a < 5; ++a)
                b.axis_values[a] = mach[a];
        } else if (cb.i32(CB_ROT_ACTIVE) && (b.word_mask & 3)) {
            // Origins cancel in an increment, so only the rotation applies. A missing word must
            // become 0 first, as a value left in the slot would be turned into the other axis.
            if (!(b.word_mask & 1))
                b.axis_values[0] = 0;
            if (!(b.word_mask & 2))
                b.axis_values[1] = 0;
            b.word_mask |= 3;
            rotate_xy(&b.axis_values[0], &b.axis_values[1]);
        }
    }
    if (absolute && cycle_in_force() && (b.word_mask & PB_R_GIVEN) && !block_gives_arc(b))
        b.r_value += cb.eff_origin(2);
    // 5.
    if (centres && arc_in_force(b, m) && !cycle_in_force()) {
        if (absolute_centre_mode()) {
            double part[5], mach[5];
            std::copy(pp, pp + 5, part);
            for (int k = 0; k < 3; ++k)
                if (b.ijk_mask & (1 << k))
                    part[k] = b.ijk_values[k];
            b.ijk_mask |= 3;
            part_to_machine(part, mach, 5);
            for (int k = 0; k < 3; ++k)
                b.ijk_values[k] = mach[k];
        } else {
            if (!(b.ijk_mask & 1))
                b.ijk_values[0] = 0;
            if (!(b.ijk_mask & 2))
                b.ijk_values[1] = 0;
            b.ijk_mask |= 3;
            rotate_xy(&b.ijk_values[0], &b.ijk_values[1]);
        }
    }
    // 6.
    if (aux) {
        if (m.distance_mode == 90) {
            double part[5], mach[5];
            for (int a = 0; a < 5; ++a)
                part[a] = (b.m_axis_value_mask & (1 << a)) ? b.m_axis_values[a] : pp[a];
            part_to_machine(part, mach, 5);
            for (int a = 0; a < 5; ++a)
                b.m_axis_values[a] = mach[a];
        } else {
            if (!(b.m_axis_value_mask & 1))
                b.m_axis_values[0] = 0;
            if (!(b.m_axis_value_mask & 2))
                b.m_axis_values[1] = 0;
            // G91 values remain increments here; aux_positions_absolute adds the position later,
            // and the zeros filled in above then yield the current X or Y.
            rotate_xy(&b.m_axis_values[0], &b.m_axis_values[1]);
        }
        b.m_axis_value_mask |= 3;
    }
}

}  // namespace

namespace {

// The usual block: axis words alone (no centre, no M axis words) in G90,
// without a rotation or a G53.
inline bool usual_to_machine(const parsed_block& b, const modal_state& m, const card_param_block& cb)
{
    return !((b.ijk_mask & 7) || (b.m_axis_value_mask & 0x1F) || m.distance_mode != 90 || cb.i32(CB_ROT_ACTIVE) ||
             b.g_groups[GG_NON_MODAL] == 53);
}

// block_to_machine of the usual block: the two transforms are the origin
// taken off and put back, axis by axis, with the same sums as
// machine_to_part and part_to_machine.  With target, axis_target_positions
// (G90) in the same pass: the word after the transform, plus 0.0 (a -0.0
// word gives 0.0), else the position.
template <bool with_targets>
[[gnu::always_inline]] inline void usual_block_to_machine(parsed_block& b, const modal_state& m,
                                                          const card_param_block& cb, double* target)
{
    const double* position = m.position;
    const int32_t given = b.word_mask;
    // 1. (no centre or M axis words here)
    if (!(given & 0x1F)) {
        // Without axis words the targets are the position itself and R stays unshifted, as in the
        // general way.
        if constexpr (with_targets)
            for (int a = 0; a < 5; ++a)
                target[a] = position[a];
        return;
    }
    const int32_t mask = (given & 3) ? given | 3 : given;
    if (with_targets && mask == given) {
        // (X and Y both given or neither: the word's axes are the target's)
        for (int a = 0; a < 5; ++a) {
            const double origin = cb.eff_origin(a);
            if (given & (1 << a)) {
                const double v = b.axis_values[a] + origin;
                b.axis_values[a] = v;
                target[a] = v + 0.0;
            } else {
                // The round trip is kept on purpose, since it can change the last bits: 0.1 with
                // origin 1 comes back as 0.09999999999999998. The target below takes the untouched
                // position, so an axis without a word does not drift.
                b.axis_values[a] = (position[a] - origin) + origin;
                target[a] = position[a];
            }
        }
    } else {
        for (int a = 0; a < 5; ++a) {
            const double origin = cb.eff_origin(a);
            const double part = (given & (1 << a)) ? b.axis_values[a] : position[a] - origin;
            const double v = part + origin;
            b.axis_values[a] = v;
            if constexpr (with_targets)
                target[a] = (mask & (1 << a)) ? v + 0.0 : position[a];
        }
    }
    b.word_mask = mask;
    if (cycle_in_force() && (mask & PB_R_GIVEN) && !block_gives_arc(b))
        b.r_value += cb.eff_origin(2);
}

}  // namespace

void block_to_machine()
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    const card_param_block& cb = *cur.card_block;
    if (!usual_to_machine(b, m, cb))
        return block_to_machine_general();
    usual_block_to_machine<false>(b, m, cb, nullptr);
}

// Gives the same words and targets as block_to_machine followed by axis_target_positions; the
// general path makes exactly those two steps.
void block_machine_targets(double target[5])
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    const card_param_block& cb = *cur.card_block;
    if (!usual_to_machine(b, m, cb)) {
        block_to_machine_general();
        axis_target_positions(target);
        return;
    }
    usual_block_to_machine<true>(b, m, cb, target);
}

namespace {

// The arc of a block in G2 or G3 with an axis, centre or R word (apart, so
// that the other blocks pay only for the tests).
__attribute__((noinline)) void arc_centre_of_block(parsed_block& b, modal_state& m)
{
    bool has_r = b.word_mask & PB_R_GIVEN;
    geo_tolerance_guard guard(geo_machine_tolerance());
    double tol = geo_tolerance_eps;
    int f = 0, s = 1, nrm = 2;
    plane_axes_of(m.plane, &f, &s, &nrm);
    bool inc = incremental();
    bool abs_centre = absolute_centre_mode();
    const double* p = m.position;
    // 1.
    double e[5], c[5];
    for (int a = 0; a < 5; ++a) {
        bool given = b.word_mask & (1 << a);
        e[a] = given ? b.axis_values[a] + (inc ? p[a] : 0.0) : p[a];
        c[a] = p[a];
    }
    for (int k = 0; k < 3; ++k)
        if (b.ijk_mask & (1 << k))
            c[k] = abs_centre ? b.ijk_values[k] : p[k] + b.ijk_values[k];
    // 2.
    bool tilted = m.plane_p != 0.0 || m.plane_q != 0.0;
    if (tilted) {
        // Turning back about the start leaves the start where it is and lays the arc in the
        // untilted plane, so the tests below need only the two plane axes.
        tilt_turn(e, p, m.plane, m.plane_p, m.plane_q, 1);
        tilt_turn(c, p, m.plane, m.plane_p, m.plane_q, 1);
    }
    const char* problem = nullptr;
    // 3. The R form.
    if (has_r) {
        // R is used up here; from now on the arc is described by its centre words.
        b.word_mask &= ~PB_R_GIVEN;
        double d1 = (b.word_mask & (1 << f)) ? e[f] - p[f] : 0.0;
        double d2 = (b.word_mask & (1 << s)) ? e[s] - p[s] : 0.0;
        if (std::fabs(d1) <= tol)
            d1 = 0;
        if (std::fabs(d2) <= tol)
            d2 = 0;
        double r = b.r_value;
        if (d1 == 0 && d2 == 0) {
            problem = "@UNKNOWN_ARC_MESSAGE";
        } else if (std::fabs(r) <= tol) {
            problem = "@ZERO_RADIUS_MESSAGE";
        } else {
            bool long_way = r < 0;
            r = std::fabs(r);
            double chord = std::hypot(d1, d2);
            if (chord > 2 * r + tol) {
                // Too small a radius for the end point: never swept at a
                // radius other than the programmed one.
                problem = "@UNKNOWN_ARC_MESSAGE";
            } else {
                // The test above lets the chord exceed the diameter by the tolerance. Without this
                // limit acos would get an argument above 1 and return NaN.
                chord = std::min(chord, 2 * r);
                double h = std::acos(chord / (2 * r));
                double a = std::atan2(d2, d1);
                // The centre lies at angle h to one side of the chord, chosen by the sense and the
                // sign of R. From 0,0 to 10,0 with R10, h is 60 degrees: G3 puts the centre at
                // 5,8.66 and G2 at 5,-8.66. R-10 swaps the two.
                bool plus = (m.motion_mode == 2 && long_way) || (m.motion_mode == 3 && !long_way);
                double ang = plus ? a + h : a - h;
                c[f] = p[f] + r * std::cos(ang);
                c[s] = p[s] + r * std::sin(ang);
            }
        }
    }
    // 4.
    if (!problem) {
        if (std::fabs(c[f] - p[f]) <= tol && std::fabs(c[s] - p[s]) <= tol)
            problem = "@ZERO_RADIUS_MESSAGE";
        else if (std::fabs(e[f] - c[f]) <= tol && std::fabs(e[s] - c[s]) <= tol)
            problem = "@UNKNOWN_ARC_MESSAGE";
    }
    // 5.
    if (problem) {
        error_report(ERROR_OF_BLOCK, tmsg(problem));
        // The mode falls back to a straight move in both the modal state and the block, and the
        // centre words are dropped. The axis words stay, and the caller learns of the problem
        // through the error report alone.
        m.motion_mode = 1;
        b.g_groups[GG_MOTION] = 1;
        b.ijk_mask &= ~7;
        return;
    }
    // 6.
    if (tilted)
        tilt_turn(c, p, m.plane, m.plane_p, m.plane_q, 0);
    for (int k = 0; k < 3; ++k) {
        // A cleared bit reads as a centre coordinate equal to the start, in both centre modes, so
        // such an axis needs no word.
        if (c[k] != p[k]) {
            b.ijk_mask |= 1 << k;
            b.ijk_values[k] = abs_centre ? c[k] : c[k] - p[k];
        } else {
            b.ijk_mask &= ~(1 << k);
        }
    }
}

}  // namespace

// Needs m.motion_mode already set for this block. A canned cycle rules the arc out, because R is
// then its level and not a radius.
void arc_centre_resolve()
{
    parsed_block& b = *cur.block;
    modal_state& m = *cur.modal;
    if (!(m.motion_mode == 2 || m.motion_mode == 3) || cycle_in_force())
        return;
    if (!(b.word_mask & 0x1F) && !(b.ijk_mask & 7) && !(b.word_mask & PB_R_GIVEN))
        return;
    arc_centre_of_block(b, m);
}

void axis_target_positions(double target[5])
{
    const parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    const int32_t mask = b.word_mask;
    if (m.distance_mode == 91) {
        for (int a = 0; a < 5; ++a)
            target[a] = (mask & (1 << a)) ? b.axis_values[a] + m.position[a] : m.position[a];
        return;
    }
    // (the word plus 0.0: a -0.0 word gives 0.0)
    for (int a = 0; a < 5; ++a)
        target[a] = (mask & (1 << a)) ? b.axis_values[a] + 0.0 : m.position[a];
}

// Must run once only, after block_to_machine: each call adds the position to the G91 values. In
// other modes they are already absolute.
void aux_positions_absolute()
{
    parsed_block& b = *cur.block;
    const modal_state& m = *cur.modal;
    if (m.distance_mode != 91)
        return;
    for (int a = 0; a < 5; ++a)
        if (b.m_axis_value_mask & (1 << a))
            b.m_axis_values[a] += m.position[a];
}
