// mh_tan.cpp - the tangent and intersection calculators of math help.
//
// Every solver reads the value rows through the adapter of mh_rows, starts
// with no solutions and ends, when it found some, by showing solution 0.  A
// result that is not a finite number is no solution: nothing that is not a
// number ever reaches a field.
#include "tesselon/mh_tan.h"

#include <cmath>
#include <initializer_list>

#include "shared/geo/connect_radius.h"
#include "shared/geo/geo_lib.h"
#include "tesselon/mh_rows.h"

// Solves the seven tangent and intersection calculators from the numbers in their value rows.
// mh_tan_solve picks a solver, which zeroes its solution count, reads its rows, lets the shared
// geometry routines find candidates and keeps the usable ones in mh_sol. The count in mh_state is
// what makes those entries valid: entries at or beyond it may be left from an earlier solve.
// mh_tan_show later copies one stored entry into the result rows, or mh_unknown when the index is
// outside the count. The two calculators with a line input first derive missing ends and angles by
// repeated passes before they intersect anything.
mh_solutions mh_sol;

namespace {

constexpr geo_point UNKNOWN_POINT{mh_unknown, mh_unknown};

// An exact comparison is enough because mh_unknown is stored and copied but not computed with. It
// is also a finite double, so finite() accepts it: a value must pass known() before it enters any
// arithmetic.
bool known(double v) { return v != mh_unknown; }
bool finite(const geo_point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool known(const geo_point& p) { return known(p.x) && known(p.y); }

void no_solutions(int32_t code)
{
    mh_state.count[code] = 0;
    mh_state.index[code] = 0;
}

// Reads three rows as a circle; false when a value is unknown.
bool read_circle(int32_t row, geo_circle* c)
{
    *c = {mh_get(row), mh_get(row + 1), mh_get(row + 2)};
    // All three values are in c even when this returns false; mh_solve_arc_tan_arc relies on that
    // to work out a single missing radius.
    return known(c->x) && known(c->y) && known(c->r);
}

void put_point(int32_t row, const geo_point& p)
{
    mh_set(row, p.x);
    mh_set(row + 1, p.y);
}

void show_rows(int32_t first, int32_t last, bool shown)
{
    for (int32_t r = first; r <= last; ++r)
        mh_show_row(r, shown);
}

// Tells the operator itself, so callers just return. In a chain of || tests the first bad radius
// stops the chain and only one box appears.
bool radius_ok(double r)
{
    if (geo_le(r, 0.0)) {
        mh_box("@RAD_GT_ZERO");
        return false;
    }
    return true;
}

// The other coordinate of p on the line, when the line fixes it: a line
// running along the axis of the missing coordinate gives nothing, and the
// point found must lie on the line within the coordinate tolerance.  by_x:
// x is the known coordinate.
bool complete_on_line(const geo_line& l, bool by_x, geo_point* p)
{
    // The equation is a*x + b*y + c = 0, and k is the coefficient the missing coordinate is
    // divided by. For y = 2 (a 0, b 1, c -2) a known x gives y = 2, while a known y leaves k = 0
    // and nothing to solve for x.
    const double norm = std::hypot(l.a, l.b);
    const double k = by_x ? l.b : l.a;
    // Written as a negated comparison so that a norm that is not a number is refused too. The
    // limit on k is relative to norm, so scaling the equation does not change the outcome.
    if (!(norm > 0) || std::fabs(k) <= 1e-9 * norm)
        return false;
    geo_point q = *p;
    if (by_x)
        q.y = -(l.a * q.x + l.c) / l.b;
    else
        q.x = -(l.b * q.y + l.c) / l.a;
    // The residual divided by norm is the distance of q from the line. On failure *p keeps its old
    // values, so the caller can try again in a later pass.
    if (!finite(q) || std::fabs(l.a * q.x + l.b * q.y + l.c) / norm > mh_coord_tolerance())
        return false;
    *p = q;
    return true;
}

// One line of the intersection calculators: its two ends, its angle, the
// rows they come from, and its equation once known.
struct line_input {
    int32_t row;             // X1; Y1, X2, Y2 and the angle follow
    geo_point p[2];
    double angle;
    // Set once and then kept for the whole solve; eq means nothing before that.
    bool has_eq = false;
    geo_line eq{};
};

// Reads a line; with all five values given the angle's mark is cleared (with
// the message); values whose rows are not given become unknown.
void read_line(int32_t row, line_input* l)
{
    bool all = true;
    for (int32_t r = row; r < row + 5; ++r)
        all = all && mh_given(r) != 0;
    // The mark must be cleared before the values are read below: that is what makes the angle
    // unknown here, so that complete_angle can compute it again from the two ends.
    if (all) {
        mh_set_message("Too much given -- Angle ignored");
        mh_set_given(row + 4, 0);
    }
    double v[5];
    // Only given rows count as input. Values that an earlier solve wrote into the other rows are
    // dropped, so they cannot steer this one.
    for (int i = 0; i < 5; ++i)
        v[i] = mh_given(row + i) ? mh_get(row + i) : mh_unknown;
    l->row = row;
    l->p[0] = {v[0], v[1]};
    l->p[1] = {v[2], v[3]};
    l->angle = v[4];
}

void write_line(const line_input& l)
{
    put_point(l.row, l.p[0]);
    put_point(l.row + 2, l.p[1]);
    mh_set(l.row + 4, l.angle);
}

int known_coords(const geo_point& p) { return (known(p.x) ? 1 : 0) + (known(p.y) ? 1 : 0); }

// Fills in what the line's own values give: its equation, a missing
// coordinate of an end, its angle.  True when something changed.
bool complete_line(line_input* l)
{
    bool changed = false;
    // Sets the equation only; complete_ends and complete_angle supply the rest. Two known ends are
    // tried before an end with the angle, and the second round tries the angle from the other end.
    for (int k = 0; k < 2 && !l->has_eq; ++k) {
        const geo_point& a = l->p[k];
        const geo_point& b = l->p[1 - k];
        if (known(a) && known(b)) {
            if (lineeq_ile(&a, &b, &l->eq) == 0)
                l->has_eq = changed = true;
        }
        if (!l->has_eq && known(a) && known(l->angle)) {
            // Any second point along the angle defines the line, so a distance of 1 will do.
            const geo_point q = mh_point_at(a, l->angle, 1.0);
            if (lineeq_ile(&a, &q, &l->eq) == 0)
                l->has_eq = changed = true;
        }
    }
    return changed;
}

bool complete_ends(line_input* l)
{
    bool changed = false;
    if (!l->has_eq)
        return false;
    // Takes only ends with exactly one known coordinate. An end missing both could lie anywhere on
    // the line and has to wait for the crossing point.
    for (geo_point& p : l->p)
        if (known_coords(p) == 1 && complete_on_line(l->eq, known(p.x), &p))
            changed = true;
    return changed;
}

bool complete_angle(line_input* l)
{
    if (known(l->angle) || !known(l->p[0]) || !known(l->p[1]))
        return false;
    l->angle = seg_angle(1, &l->p[0], &l->p[1]);
    return true;
}

geo_segment segment_of(const line_input& l) { return {l.p[0].x, l.p[0].y, l.p[1].x, l.p[1].y}; }

// The intersection of the circle with the ray from p in the angle's
// direction: the point farther from p; false when the ray misses.
bool ray_hits_circle(const geo_circle& c, const geo_point& p, double angle, geo_point* t)
{
    const geo_point centre{c.x, c.y};
    const double d = pnt_distance(&p, &centre);
    // The far side of the circle is at most d + r from p, so this segment always reaches past it.
    // With d = 5 and r = 2 it is 9.1 long and the farthest possible hit is at 7.
    const geo_point q = mh_point_at(p, angle, d + 2 * c.r + 0.1);
    const geo_segment s{p.x, p.y, q.x, q.y};
    geo_point a{}, b{};
    int16_t n = 0;
    intcircleln_ls(&c, &s, &a, &b, &n);
    if (n == 1 && finite(a)) {
        *t = a;
        return true;
    }
    if (n == 2 && finite(a) && finite(b)) {
        *t = pnt_distance(&p, &b) > pnt_distance(&p, &a) ? b : a;
        return true;
    }
    return false;
}

}  // namespace

geo_point mh_point_at(const geo_point& p, double angle, double d)
{
    geo_point q{};
    pntangledist(0, &p, d, angle, &q);
    // The geometry tolerance is shared by all the geometry calls, so it is widened only for the
    // two snaps and then put back for the solver that is running. From (0, 0) at 90 degrees, a
    // rounding remnant such as 6e-17 in x becomes 0.
    const double saved = geo_tolerance();
    geo_set_tolerance(mh_coord_tolerance());
    geo_snap_zero(&q.x);
    geo_snap_zero(&q.y);
    geo_set_tolerance(saved);
    return q;
}

void mh_solve_line_tan_arc()
{
    no_solutions(MH_TLA);
    geo_circle c{};
    const geo_point p{mh_get(403), mh_get(404)};
    if (!read_circle(400, &c) || !known(p))
        return;
    if (!radius_ok(c.r))
        return;
    geo_segment s[2]{};
    int16_t n = 0;
    if (tanpntcircle(&c, &p, &s[0], &s[1], &n) != 0 || n < 1) {
        mh_box("No solution. Line & arc are not tangent.");
        return;
    }
    int32_t count = 0;
    // Dropping unusable points while counting keeps the stored ones contiguous from index 0, as
    // mh_tan_show expects.
    for (int k = 0; k < n && k < 2; ++k) {
        const geo_point t{s[k].x2, s[k].y2};
        if (finite(t))
            mh_sol.tla[count++] = t;
    }
    mh_state.count[MH_TLA] = count;
    if (count > 0)
        mh_show_solution(0);
}

void mh_solve_arc_tan_arc()
{
    no_solutions(MH_TAA);
    geo_circle c1{}, c2{};
    // The results are ignored because one radius may be missing; the checks below decide whether
    // enough is known.
    read_circle(500, &c1);
    read_circle(503, &c2);
    const geo_point p1{c1.x, c1.y}, p2{c2.x, c2.y};
    const bool centres = known(p1) && known(p2);
    // The missing radius is the one that makes the circles touch. With centres 10 apart, a radius
    // of 4 gives 6 (touching from outside) and a radius of 14 gives 4 (one inside the other). The
    // row is written even if the check below then finds no tangency.
    if (centres && !known(c1.r) && known(c2.r)) {
        c1.r = std::fabs(pnt_distance(&p1, &p2) - c2.r);
        mh_set(502, c1.r);
    }
    if (centres && !known(c2.r) && known(c1.r)) {
        c2.r = std::fabs(pnt_distance(&p1, &p2) - c1.r);
        mh_set(505, c2.r);
    }
    if (!centres || !known(c1.r) || !known(c2.r))
        return;
    geo_point a{}, b{};
    int16_t n = 0;
    // A radius of nothing (a centre on the other circle) touches nowhere.
    if (geo_gt(c1.r, 0.0) && geo_gt(c2.r, 0.0))
        intcircles(&c1, &c2, &a, &b, &n);
    // Two common points mean that the circles cross, which is as much a failure here as no common
    // point.
    if (n != 1 || !finite(a)) {
        mh_box("No solution. Circles are not tangent.");
        return;
    }
    mh_sol.taa = a;
    mh_state.count[MH_TAA] = 1;
    mh_show_solution(0);
}

void mh_solve_line_tan_arcs()
{
    no_solutions(MH_TLAA);
    geo_circle c1{}, c2{};
    if (!read_circle(600, &c1) || !read_circle(603, &c2))
        return;
    if (!radius_ok(c1.r) || !radius_ok(c2.r))
        return;
    geo_segment s[4]{};
    int16_t n = 0;
    tanlines2circles(&c1, &c2, &n, &s[0], &s[1], &s[2], &s[3]);
    int32_t count = 0;
    for (int k = 0; k < n && k < 4; ++k)
        if (finite({s[k].x1, s[k].y1}) && finite({s[k].x2, s[k].y2}))
            mh_sol.tlaa[count++] = s[k];
    if (count == 0) {
        mh_box("No solution.");
        return;
    }
    mh_state.count[MH_TLAA] = count;
    mh_show_solution(0);
}

void mh_solve_arc_tan_arcs()
{
    no_solutions(MH_TAAA);
    geo_circle c1{}, c2{};
    const double r = mh_get(706);
    if (!read_circle(700, &c1) || !read_circle(703, &c2) || !known(r))
        return;
    if (!radius_ok(c1.r) || !radius_ok(c2.r) || !radius_ok(r))
        return;
    // The centre of the wanted arc is r + ri from a circle it touches from outside, and |r - ri|
    // when one contains the other. With r = 5 and radii 2 and 3 the pairs are (7, 8), (3, 2), (7,
    // 2) and (3, 8). Each pair yields up to two centres, which fills at most the eight places of
    // taaa.
    const double radii[4][2] = {
        {r + c1.r, r + c2.r},
        {std::fabs(r - c1.r), std::fabs(r - c2.r)},
        {r + c1.r, std::fabs(r - c2.r)},
        {std::fabs(r - c1.r), r + c2.r},
    };
    int32_t count = 0;
    for (const auto& pair : radii) {
        const geo_circle a{c1.x, c1.y, pair[0]}, b{c2.x, c2.y, pair[1]};
        geo_point centres[2]{};
        int16_t n = 0;
        intcircles(&a, &b, &centres[0], &centres[1], &n);
        for (int k = 0; k < n; ++k) {
            const geo_circle arc{centres[k].x, centres[k].y, r};
            geo_point t[2][2]{};
            int16_t m1 = 0, m2 = 0;
            intcircles(&arc, &c1, &t[0][0], &t[0][1], &m1);
            intcircles(&arc, &c2, &t[1][0], &t[1][1], &m2);
            // A centre counts only if its arc really meets both given circles.
            if (m1 == 0 || m2 == 0)
                continue;
            // A clean touch reports one point. If rounding reports two, the last one is taken, so
            // the index stays right for either count.
            const mh_taaa_solution s{arc, t[0][m1 - 1], t[1][m2 - 1]};
            if (finite({arc.x, arc.y}) && finite(s.t1) && finite(s.t2))
                mh_sol.taaa[count++] = s;
        }
    }
    if (count == 0) {
        mh_box("No solution.");
        return;
    }
    mh_state.count[MH_TAAA] = count;
    mh_show_solution(0);
}

void mh_solve_line_x_line()
{
    no_solutions(MH_ILL);
    line_input lines[2];
    read_line(800, &lines[0]);
    read_line(805, &lines[1]);
    geo_point cross = UNKNOWN_POINT;
    // Each fact found can unlock another: an equation gives the crossing, the crossing an end, the
    // end an angle. The loop stops at the first pass without news, and 16 is the upper bound.
    for (int pass = 0; pass < 16; ++pass) {
        bool changed = false;
        // The call stands before || so that it runs for both lines even when changed is already
        // true; the same holds for the calls further down.
        for (line_input& l : lines)
            changed = complete_line(&l) || changed;
        if (lines[0].has_eq && lines[1].has_eq && !known(cross)) {
            geo_point i{};
            if (intlines_abc(&lines[0].eq, &lines[1].eq, &i) && finite(i)) {
                cross = i;
                changed = true;
            }
        }
        if (known(cross))
            for (line_input& l : lines)
                for (int end : {1, 0})
                    if (known_coords(l.p[end]) == 0 && known(l.p[1 - end])) {
                        // A line known by one end and its angle is taken to end at the crossing. A
                        // line from (0, 0) at 45 degrees against one from (0, 4) to (4, 0) gets
                        // the end (2, 2).
                        l.p[end] = cross;
                        changed = true;
                    }
        for (line_input& l : lines) {
            changed = complete_ends(&l) || changed;
            changed = complete_angle(&l) || changed;
        }
        if (!changed)
            break;
    }
    // Written before the completeness check, so the operator sees whatever could be derived even
    // when there is no solution.
    for (const line_input& l : lines)
        write_line(l);
    for (const line_input& l : lines)
        if (!known(l.p[0]) || !known(l.p[1]))
            return;
    const geo_segment s1 = segment_of(lines[0]), s2 = segment_of(lines[1]);
    geo_point on_segments{}, on_lines{};
    // Worked out afresh from the final ends, not taken from cross. A meeting within both segments
    // is preferred; the extended lines serve only as a fallback, with a message.
    const bool segments_meet = intsegments(&s1, &s2, &on_segments) && finite(on_segments);
    geo_line l1{}, l2{};
    const bool lines_meet = lineeq_ile(&lines[0].p[0], &lines[0].p[1], &l1) == 0 &&
                            lineeq_ile(&lines[1].p[0], &lines[1].p[1], &l2) == 0 &&
                            intlines_abc(&l1, &l2, &on_lines) && finite(on_lines);
    if (!segments_meet && !lines_meet)
        return;
    if (!segments_meet)
        mh_set_message("Intersection occurs outside segment");
    mh_sol.ill = segments_meet ? on_segments : on_lines;
    mh_state.count[MH_ILL] = 1;
    mh_show_solution(0);
}

void mh_solve_line_x_arc()
{
    no_solutions(MH_ILA);
    mh_sol.ila[0] = mh_sol.ila[1] = UNKNOWN_POINT;
    // The count is zero and both points are unknown at this stage, so older results are blanked
    // before any of the early returns below.
    mh_show_solution(0);
    geo_circle c{};
    if (!read_circle(900, &c)) {
        mh_set_message("Circle must be fully specified");
        return;
    }
    if (!radius_ok(c.r))
        return;
    line_input l;
    read_line(903, &l);
    const geo_point centre{c.x, c.y};
    for (int pass = 0; pass < 16; ++pass) {
        bool changed = false;
        // An angle alone is taken as a line through the centre, with its ends on the circle. For
        // centre (0, 0), radius 5 and angle 0 the ends become (-5, 0) and (5, 0).
        if (known_coords(l.p[0]) == 0 && known_coords(l.p[1]) == 0 && known(l.angle)) {
            l.p[1] = mh_point_at(centre, l.angle, c.r);
            l.p[0] = mh_point_at(centre, l.angle + 180.0, c.r);
            changed = true;
        }
        for (int k = 0; k < 2; ++k) {
            const geo_point pk = l.p[k];
            geo_point& po = l.p[1 - k];
            if (!known(pk) || !known(l.angle) || known(po))
                continue;
            geo_point t{};
            if (!ray_hits_circle(c, pk, l.angle, &t))
                continue;
            if (known_coords(po) == 0) {
                po = t;
                changed = true;
            } else {
                // One coordinate of this end was given and must stay, so the hit serves only as a
                // second point on the line, from which the missing coordinate follows.
                geo_line eq{};
                if (lineeq_ile(&pk, &t, &eq) == 0 && complete_on_line(eq, known(po.x), &po))
                    changed = true;
            }
        }
        changed = complete_angle(&l) || changed;
        if (!changed)
            break;
    }
    write_line(l);
    if (!known(l.p[0]) || !known(l.p[1]))
        return;
    const geo_segment s = segment_of(l);
    geo_point a{}, b{};
    int16_t n = 0;
    intcircleln_ls(&c, &s, &a, &b, &n);
    if (n < 1 || !finite(a) || (n == 2 && !finite(b)))
        return;
    mh_sol.ila[0] = a;
    // A single common point leaves the second unknown, and mh_tan_show hides its rows.
    mh_sol.ila[1] = n == 2 ? b : UNKNOWN_POINT;
    // Both points belong to one solution and are shown together, so the count is 1 even with two
    // crossings.
    mh_state.count[MH_ILA] = 1;
    mh_show_solution(0);
}

void mh_solve_arc_x_arc()
{
    no_solutions(MH_IAA);
    mh_sol.iaa[0] = mh_sol.iaa[1] = UNKNOWN_POINT;
    geo_circle c1{}, c2{};
    if (!read_circle(1000, &c1) || !read_circle(1003, &c2))
        return;
    if (!radius_ok(c1.r) || !radius_ok(c2.r))
        return;
    geo_point a{}, b{};
    int16_t n = 0;
    intcircles(&c1, &c2, &a, &b, &n);
    // No box appears here: circles that do not meet simply leave the count at zero.
    if (n < 1 || !finite(a) || (n == 2 && !finite(b)))
        return;
    mh_sol.iaa[0] = a;
    mh_sol.iaa[1] = n == 2 ? b : UNKNOWN_POINT;
    mh_state.count[MH_IAA] = 1;
    mh_show_solution(0);
}

void mh_tan_solve(int32_t code)
{
    switch (code) {
    case MH_TLA: mh_solve_line_tan_arc(); break;
    case MH_TAA: mh_solve_arc_tan_arc(); break;
    case MH_TLAA: mh_solve_line_tan_arcs(); break;
    case MH_TAAA: mh_solve_arc_tan_arcs(); break;
    case MH_ILL: mh_solve_line_x_line(); break;
    case MH_ILA: mh_solve_line_x_arc(); break;
    case MH_IAA: mh_solve_arc_x_arc(); break;
    default: break;
    }
}

void mh_tan_clear(int32_t code)
{
    if (code < MH_TLA || code > MH_IAA)
        return;
    // mh_row_end is one past the calculator's last row, hence the - 1 for an inclusive range.
    mh_clear_rows(100 * code, mh_row_end[code] - 1);
    no_solutions(code);
    // The other solution sets keep their old entries, which mh_tan_show does not read while the
    // count is zero.
    if (code == MH_ILA)
        mh_sol.ila[0] = mh_sol.ila[1] = UNKNOWN_POINT;
    if (code == MH_IAA)
        mh_sol.iaa[0] = mh_sol.iaa[1] = UNKNOWN_POINT;
}

void mh_tan_show(int32_t code, int32_t n)
{
    if (code < MH_TLA || code > MH_IAA)
        return;
    // A result row without a solution to show holds no value: it would
    // otherwise keep an older result (or zeros) and be saved as one.
    const bool shown = n >= 0 && n < mh_state.count[code];
    // Index 0 stands in when nothing is shown, because the tangent-line case below binds a
    // reference into its array either way.
    const int32_t k = shown ? n : 0;
    const geo_point none = UNKNOWN_POINT;
    switch (code) {
    case MH_TLA:
        put_point(405, shown ? mh_sol.tla[k < 2 ? k : 0] : none);
        show_rows(405, 406, shown);
        break;
    case MH_TAA:
        put_point(506, shown ? mh_sol.taa : none);
        show_rows(506, 507, shown);
        break;
    case MH_TLAA: {
        const geo_segment& s = mh_sol.tlaa[k < 4 ? k : 0];
        put_point(606, shown ? geo_point{s.x1, s.y1} : none);
        put_point(608, shown ? geo_point{s.x2, s.y2} : none);
        show_rows(606, 609, shown);
        break;
    }
    case MH_TAAA:
        if (shown) {
            const mh_taaa_solution& s = mh_sol.taaa[k < 8 ? k : 0];
            put_point(711, {s.arc.x, s.arc.y});
            // Row 706 is the radius the operator typed. It is rewritten with the solution but
            // neither blanked nor hidden without one, so the input survives a failed solve.
            mh_set(706, s.arc.r);
            put_point(707, s.t1);
            put_point(709, s.t2);
        } else {
            put_point(711, none);
            put_point(707, none);
            put_point(709, none);
        }
        show_rows(707, 712, shown);
        break;
    case MH_ILL:
        put_point(810, shown ? mh_sol.ill : none);
        show_rows(810, 811, shown);
        break;
    case MH_ILA: case MH_IAA: {
        const geo_point* p = code == MH_ILA ? mh_sol.ila : mh_sol.iaa;
        const int32_t row = code == MH_ILA ? 908 : 1006;
        put_point(row, shown ? p[0] : none);
        put_point(row + 2, shown ? p[1] : none);
        // Visibility follows each row's value rather than shown, so a single touching point leaves
        // the second point's two rows hidden.
        for (int32_t r = row; r < row + 4; ++r)
            mh_show_row(r, mh_get(r) != mh_unknown);
        break;
    }
    default:
        break;
    }
}
