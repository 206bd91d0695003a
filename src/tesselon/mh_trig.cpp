// mh_trig.cpp - the triangle engine of math help's two triangle calculators.
//
// The twelve elements are rebuilt from the rows on every edit.  Angles and
// sides carry priorities (fixed first, then the entered ones, newest first,
// then the computed ones); the solver tries the triples of priorities that
// hold the highest one, best first, and places the vertices from the
// triangle it found.
#include "tesselon/mh_trig.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "shared/geo/geo_lib.h"
#include "tesselon/mh_rows.h"

// Solves a triangle from the best-ranked three of its known angles and sides and gives its
// vertices coordinates. An edit loads the rows into el, ranks the entered element or the sides its
// points define, then tries triples of ranks until a geometry routine returns a usable triangle,
// and writes the rows back. Ranks, anchor vertices and change markers are kept per calculator in
// mh_tri, while el and the current context are shared by both. mh_tri_clear or mh_tri_reset must
// fill the priority entries before an edit can rank anything.
mh_tri_state mh_tri[2];

namespace {

constexpr double PI = 3.141592653589793;

// Exact conversions: the angles go to radians and back on every edit, and
// a fixed 90 must stay 90.
double to_rad(double deg) { return deg * (PI / 180.0); }
double to_deg(double rad) { return rad * (180.0 / PI); }

// Sides and coordinates use value alone. The routines work on an angle's rad, so value has to be
// renewed from it before the rows are written.
struct element {
    double value = mh_unknown;   // angles in degrees
    double rad = mh_unknown;     // angles in radians
    bool known = false;
};
element el[TRI_ELEMENTS];
int context = 0;
int32_t edited = 0;
// Becomes 2 at the first solve and returns to 1 only in mh_tri_reset; from 2 on, computed elements
// rank below entered ones.
int phase = 1;

mh_tri_state& st() { return mh_tri[context]; }
int32_t base_row() { return context == 0 ? 200 : 300; }

const int32_t PRIORITY_ELEMENTS[6] = {TRI_A, TRI_B, TRI_C, TRI_AB, TRI_BC, TRI_CA};

void reset_priorities(mh_tri_state& s)
{
    for (int i = 0; i < 6; ++i)
        s.prio[i] = {PRIORITY_ELEMENTS[i], -1, TRI_NO_STATE};
}

mh_tri_entry* entry_of(int32_t e)
{
    for (mh_tri_entry& p : st().prio)
        if (p.element == e)
            return &p;
    return nullptr;
}

// The state of the entry holding priority r (none holding it: no state).
int32_t state_at(int32_t r)
{
    for (const mh_tri_entry& p : st().prio)
        if (p.priority == r)
            return p.state;
    return TRI_NO_STATE;
}

// ---- triples ----------------------------------------------------------------------

enum routine { R_NONE, R_ASA, R_ALT, R_SAS, R_SSA, R_SSS };
struct triple_kind {
    int32_t given[3];    // sorted element numbers
    routine r;
    int32_t in[3];
    int32_t out[3];
};
// The order within in and out carries meaning. R_ASA takes a side and the two angles at its ends;
// R_ALT takes a side, the angle facing it and another angle; R_SSA takes first the side facing the
// given angle. With A, B and BC given, BC faces A, and the outputs are CA, AB and C. Three angles
// leave the size open, hence R_NONE. The given lists stay ascending because next_triple compares
// them with sorted numbers.
const triple_kind KINDS[20] = {
    {{TRI_A, TRI_B, TRI_C}, R_NONE, {}, {}},
    {{TRI_A, TRI_B, TRI_AB}, R_ASA, {TRI_AB, TRI_A, TRI_B}, {TRI_BC, TRI_CA, TRI_C}},
    {{TRI_A, TRI_B, TRI_BC}, R_ALT, {TRI_BC, TRI_A, TRI_B}, {TRI_CA, TRI_AB, TRI_C}},
    {{TRI_A, TRI_B, TRI_CA}, R_ALT, {TRI_CA, TRI_B, TRI_A}, {TRI_BC, TRI_AB, TRI_C}},
    {{TRI_A, TRI_C, TRI_AB}, R_ALT, {TRI_AB, TRI_C, TRI_A}, {TRI_BC, TRI_CA, TRI_B}},
    {{TRI_A, TRI_C, TRI_BC}, R_ALT, {TRI_BC, TRI_A, TRI_C}, {TRI_AB, TRI_CA, TRI_B}},
    {{TRI_A, TRI_C, TRI_CA}, R_ASA, {TRI_CA, TRI_C, TRI_A}, {TRI_AB, TRI_BC, TRI_B}},
    {{TRI_A, TRI_AB, TRI_BC}, R_SSA, {TRI_BC, TRI_AB, TRI_A}, {TRI_B, TRI_C, TRI_CA}},
    {{TRI_A, TRI_AB, TRI_CA}, R_SAS, {TRI_AB, TRI_CA, TRI_A}, {TRI_BC, TRI_C, TRI_B}},
    {{TRI_A, TRI_BC, TRI_CA}, R_SSA, {TRI_BC, TRI_CA, TRI_A}, {TRI_C, TRI_B, TRI_AB}},
    {{TRI_B, TRI_C, TRI_AB}, R_ALT, {TRI_AB, TRI_C, TRI_B}, {TRI_CA, TRI_BC, TRI_A}},
    {{TRI_B, TRI_C, TRI_BC}, R_ASA, {TRI_BC, TRI_B, TRI_C}, {TRI_CA, TRI_AB, TRI_A}},
    {{TRI_B, TRI_C, TRI_CA}, R_ALT, {TRI_CA, TRI_B, TRI_C}, {TRI_AB, TRI_BC, TRI_A}},
    {{TRI_B, TRI_AB, TRI_BC}, R_SAS, {TRI_AB, TRI_BC, TRI_B}, {TRI_CA, TRI_C, TRI_A}},
    {{TRI_B, TRI_AB, TRI_CA}, R_SSA, {TRI_CA, TRI_AB, TRI_B}, {TRI_A, TRI_C, TRI_BC}},
    {{TRI_B, TRI_BC, TRI_CA}, R_SSA, {TRI_CA, TRI_BC, TRI_B}, {TRI_C, TRI_A, TRI_AB}},
    {{TRI_C, TRI_AB, TRI_BC}, R_SSA, {TRI_AB, TRI_BC, TRI_C}, {TRI_B, TRI_A, TRI_CA}},
    {{TRI_C, TRI_AB, TRI_CA}, R_SSA, {TRI_AB, TRI_CA, TRI_C}, {TRI_A, TRI_B, TRI_BC}},
    {{TRI_C, TRI_BC, TRI_CA}, R_SAS, {TRI_BC, TRI_CA, TRI_C}, {TRI_AB, TRI_A, TRI_B}},
    {{TRI_AB, TRI_BC, TRI_CA}, R_SSS, {TRI_AB, TRI_BC, TRI_CA}, {TRI_C, TRI_A, TRI_B}},
};

bool is_angle(int32_t e) { return e == TRI_A || e == TRI_B || e == TRI_C; }
bool is_side(int32_t e) { return e >= TRI_AB; }
// What the routine takes and gives in a slot: a side's value or an angle's radians.
double& slot(int32_t e) { return is_angle(e) ? el[e].rad : el[e].value; }

// Starts the triples: false when fewer than three priorities are held.
bool start_triples()
{
    int held = 0;
    for (const mh_tri_entry& p : st().prio)
        held += p.priority > 0 ? 1 : 0;
    // The cursor counts down through six-bit masks in which bit 5 stands for priority 1 and bit 0
    // for priority 6, so 64 is one above the first mask.
    st().cursor = held > 2 ? 64 : 0;
    return held > 2;
}

// The next triple in priority order; null when there is none.
const triple_kind* next_triple()
{
    mh_tri_state& s = st();
    // Counting down yields the best triples first: 56 is 111000 and picks priorities 1, 2 and 3,
    // then 52 picks 1, 2 and 4, and the last one, 35, picks 1, 5 and 6.
    while (s.cursor > 0) {
        --s.cursor;
        // Below 32 bit 5 is clear, so the triple would leave out priority 1; the search ends
        // there, and the zero cursor keeps later calls returning null.
        if (s.cursor < 32) {
            s.cursor = 0;
            return nullptr;
        }
        if (__builtin_popcount(s.cursor) != 3)
            continue;
        int32_t elements[3];
        int n = 0;
        bool held = true;
        for (int bit = 5; bit >= 0 && held; --bit) {
            if (!(s.cursor & (1u << bit)))
                continue;
            const int32_t r = 6 - bit;
            const mh_tri_entry* found = nullptr;
            for (const mh_tri_entry& p : s.prio)
                if (p.priority == r)
                    found = &p;
            if (!found)
                held = false;
            else
                elements[n++] = found->element;
        }
        if (!held)
            continue;
        std::sort(elements, elements + 3);
        for (const triple_kind& k : KINDS)
            if (std::equal(elements, elements + 3, k.given))
                return &k;
    }
    return nullptr;
}

int call_routine(const triple_kind& k, double out[3])
{
    const double a = slot(k.in[0]), b = slot(k.in[1]), c = slot(k.in[2]);
    switch (k.r) {
    case R_ASA: return asaoblique(a, b, c, &out[0], &out[1], &out[2]);
    case R_ALT: return aas_oblique(a, b, c, &out[0], &out[1], &out[2]);
    case R_SAS: return sasoblique(a, b, c, &out[0], &out[1], &out[2]);
    case R_SSA: return ssaoblique(a, b, c, &out[0], &out[1], &out[2]);
    case R_SSS: return sss_oblique_new(a, b, c, &out[0], &out[1], &out[2]);
    default: return 30;
    }
}

bool changed_from(double now, double before) { return !geo_eq(now, before); }

// ---- vertices ---------------------------------------------------------------------

// Vertex v (1 A, 2 B, 3 C): its x element.
int32_t vx(int v) { return (v - 1) * 3; }
bool completed(int v) { return el[vx(v)].known && el[vx(v) + 1].known; }
geo_point vertex(int v) { return {el[vx(v)].value, el[vx(v) + 1].value}; }
void set_vertex(int v, const geo_point& p)
{
    el[vx(v)] = {p.x, mh_unknown, true};
    el[vx(v) + 1] = {p.y, mh_unknown, true};
}

bool coincide(const geo_point& p, const geo_point& q)
{
    // geo_eq uses the library's current tolerance, so the coordinate tolerance is put in for these
    // comparisons and the old one restored.
    const double saved = geo_tolerance();
    geo_set_tolerance(mh_coord_tolerance());
    const bool same = geo_eq(p.x, q.x) && geo_eq(p.y, q.y);
    geo_set_tolerance(saved);
    return same;
}

double direction(const geo_point& from, const geo_point& to)
{
    return std::atan2(to.y - from.y, to.x - from.x);
}

// Makes the vertex of a coordinate the newest anchor and the former newest the previous one.
// TRI_CY is 7, and 7 / 3 + 1 gives 3, vertex C. A half-entered vertex changes nothing, nor does
// one that is already newest, so the two anchors stay different vertices.
void anchor(int32_t coordinate)
{
    const int v = coordinate / 3 + 1;
    if (coordinate > TRI_CY || is_angle(coordinate) || !completed(v))
        return;
    mh_tri_state& s = st();
    if (s.newest == v)
        return;
    s.previous = s.newest;
    s.direction = 0;
    s.newest = v;
    if (s.previous > 0) {
        const geo_point n = vertex(s.newest), p = vertex(s.previous);
        if (coincide(n, p)) {
            mh_box("Invalid point");
            s.direction = mh_unknown;
        } else {
            s.direction = direction(n, p);
        }
    }
}

void side_from_points(int v1, int v2, int32_t side)
{
    if (!completed(v1) || !completed(v2))
        return;
    const geo_point p = vertex(v1), q = vertex(v2);
    el[side].value = pnt_distance(&p, &q);
    el[side].known = true;
    mh_tri_prioritise(side, TRI_ENTERED);
}

// Each side ranked here goes above the earlier entered ones, so the call order matters. With all
// three points known and A fixed at 1, BC ends at 2, CA at 3 and AB at 4, and the first triple
// tried is A, BC and CA.
void sides_from_points()
{
    side_from_points(1, 2, TRI_AB);
    side_from_points(1, 3, TRI_CA);
    side_from_points(2, 3, TRI_BC);
}

// Moves one vertex along the side a change marker names, keeping the
// anchor's direction; skipped while the direction is unknown.
void move_along_side()
{
    const mh_tri_state& s = st();
    if (s.direction == mh_unknown)
        return;
    struct move { int32_t side; int from, to; };
    static const move MOVES[] = {{TRI_AB, 1, 2}, {TRI_AB, 2, 1}, {TRI_BC, 2, 3},
                                 {TRI_BC, 3, 2}, {TRI_CA, 1, 3}, {TRI_CA, 3, 1}};
    // The first marker naming the side between the two anchors wins. With the newest vertex at (1,
    // 2), direction 0 and a side of 5, the previous one goes to (6, 2).
    for (int32_t m : s.marker) {
        if (!is_side(m))
            continue;
        for (const move& mv : MOVES)
            if (mv.side == m && s.newest == mv.from && s.previous == mv.to) {
                const geo_point p = vertex(mv.from);
                const double d = el[m].value;
                set_vertex(mv.to, {p.x + d * std::cos(s.direction), p.y + d * std::sin(s.direction)});
                return;
            }
    }
}

void place_third()
{
    struct placing { int p1, p2; int32_t angle, side; int placed; };
    static const placing PLACINGS[] = {
        {1, 2, TRI_B, TRI_BC, 3}, {3, 1, TRI_A, TRI_AB, 2}, {2, 3, TRI_C, TRI_CA, 1}};
    int done = 0;
    for (int v = 1; v <= 3; ++v)
        done += completed(v) ? 1 : 0;
    if (done != 2)
        return;
    for (const placing& p : PLACINGS) {
        if (!completed(p.p1) || !completed(p.p2))
            continue;
        const geo_point a = vertex(p.p1), b = vertex(p.p2);
        if (coincide(a, b)) {
            mh_box("Invalid point");
            el[edited].known = false;
            el[vx(p.placed)].known = el[vx(p.placed) + 1].known = true;
            return;
        }
        // direction(a, b) - PI points from b back to a, and adding the angle turns
        // counterclockwise from there. With C at (4, 0), A at (0, 0), a 90 degree A and AB 3, the
        // sum is PI - PI + 90 degrees, so B lands at (0, 3).
        const double angle = direction(a, b) - PI + el[p.angle].rad;
        const double d = el[p.side].value;
        set_vertex(p.placed, {b.x + d * std::cos(angle), b.y + d * std::sin(angle)});
        return;
    }
}

// One coordinate still unknown is enough to drop the points held so far: A goes to the origin, C
// along the X axis at the length of CA, and place_third finds B from them.
void default_place()
{
    bool all = true;
    for (int32_t e : {TRI_AX, TRI_AY, TRI_BX, TRI_BY, TRI_CX, TRI_CY})
        all = all && el[e].known;
    if (all)
        return;
    set_vertex(1, {0, 0});
    set_vertex(3, {el[TRI_CA].value, 0});
    // Anchoring A and then C leaves C newest and A previous, so a later change of CA moves A and
    // leaves C where it is.
    anchor(TRI_AX);
    anchor(TRI_CX);
    el[TRI_BX] = {mh_unknown, mh_unknown, false};
    el[TRI_BY] = {mh_unknown, mh_unknown, false};
    place_third();
}

void read_elements()
{
    for (int32_t e = 0; e < TRI_ELEMENTS; ++e) {
        const double v = mh_get(base_row() + e);
        el[e].value = v;
        el[e].known = v != mh_unknown;
        el[e].rad = el[e].known ? to_rad(v) : mh_unknown;
    }
}

void write_elements()
{
    for (int32_t e = 0; e < TRI_ELEMENTS; ++e) {
        double v = el[e].value;
        // What rounding leaves of a zero is zero (never "-0.0000").
        if (std::fabs(v) < 1e-12)
            v = 0;
        mh_set(base_row() + e, std::isfinite(v) ? v : mh_unknown);
    }
}

}  // namespace

int32_t mh_tri_priority(int32_t ctx, int32_t e)
{
    for (const mh_tri_entry& p : mh_tri[ctx].prio)
        if (p.element == e)
            return p.priority;
    return -1;
}

void mh_tri_prioritise(int32_t e, int32_t state)
{
    mh_tri_entry* me = entry_of(e);
    if (!me)
        return;
    const int32_t old = me->priority;
    // A fixed element takes priority 1, an entered one the first place after the fixed ones, a
    // computed one the first place after the entered ones too. With A fixed at 1 and CA and BC
    // entered at 2 and 3, a computed C gets 4.
    int32_t r = 1;
    if (state != TRI_FIXED) {
        while (state_at(r) == TRI_FIXED)
            ++r;
        if (state == TRI_COMPUTED && phase == 2)
            while (state_at(r) == TRI_ENTERED)
                ++r;
    }
    for (mh_tri_entry& p : st().prio) {
        if (&p == me || p.priority < 0)
            continue;
        // Entries between the old and the new place move by one, so two elements cannot share a
        // priority. A rising element pushes down those it passes, a sinking one lifts them, and a
        // newly ranked one pushes down everything from r on.
        if (old == -1 || r < old) {
            if (p.priority >= r && (old == -1 || p.priority < old))
                ++p.priority;
        } else if (p.priority > old && p.priority <= r) {
            --p.priority;
        }
    }
    me->priority = r;
    me->state = state;
}

// Applies the law of cosines to B and A and takes C as the rest of 180 degrees. Sides of 3, 4 and
// 5 give cos_b = 0 and cos_a = 0.6, so B is 90, A about 53.13 and C about 36.87 degrees, returned
// as radians.
int sss_oblique_new(double ab, double bc, double ca, double* c, double* a, double* b)
{
    geo_set_routine("sss_oblique_new");
    geo_set_status(0);
    const double eps = geo_tolerance();
    const auto fail = [] {
        geo_set_status(34);
        return 34;
    };
    if (!(ab > eps) || !(bc > eps) || !(ca > eps))
        return fail();
    const double cos_b = (ab * ab + bc * bc - ca * ca) / (2 * ab * bc);
    const double cos_a = (ab * ab + ca * ca - bc * bc) / (2 * ab * ca);
    // Sides that cannot meet push a cosine out of range: 1, 1 and 3 give cos_b = -3.5. Values past
    // the limit by no more than the tolerance are accepted and clamped.
    if (!(cos_b >= -1 - eps && cos_b <= 1 + eps) || !(cos_a >= -1 - eps && cos_a <= 1 + eps))
        return fail();
    *b = to_rad(geo_acos_deg(std::clamp(cos_b, -1.0, 1.0)));
    *a = to_rad(geo_acos_deg(std::clamp(cos_a, -1.0, 1.0)));
    *c = PI - (*a + *b);
    return 0;
}

int mh_tri_solve()
{
    phase = 2;
    mh_tri_state& s = st();
    if (!start_triples())
        return 0;
    int status = 0;
    const triple_kind* k = next_triple();
    bool found = false;
    // A failed triple leaves el as it found it, so the next one starts from the same values;
    // status keeps the last failure for the return.
    while (k) {
        double out[3] = {0, 0, 0};
        status = k->r == R_NONE ? 30 : call_routine(*k, out);
        if (status == 0) {
            const bool angles[3] = {is_angle(k->out[0]), is_angle(k->out[1]), is_angle(k->out[2])};
            for (int i = 0; i < 3; ++i)
                if ((angles[i] && !(out[i] > 0)) || !std::isfinite(out[i]))
                    status = 36;
        }
        if (status == 0) {
            double before[3];
            for (int i = 0; i < 3; ++i) {
                before[i] = slot(k->out[i]);
                slot(k->out[i]) = out[i];
            }
            if (k->r == R_ASA || k->r == R_ALT) {
                if (changed_from(out[0], before[0]))
                    s.marker[1] = k->out[0];
                if (changed_from(out[1], before[1]))
                    s.marker[2] = k->out[1];
            } else if (k->r == R_SAS && changed_from(out[0], before[0])) {
                s.marker[1] = k->out[0];
            } else if (k->r == R_SSA && changed_from(out[2], before[2])) {
                s.marker[1] = k->out[2];
            }
        } else if (status == 37) {
            // A right angle among the given ones: the right-triangle relations.
            const element copy[TRI_ELEMENTS] = {el[0], el[1], el[2], el[3], el[4], el[5],
                                                el[6], el[7], el[8], el[9], el[10], el[11]};
            // The outputs are zeroed so that only the given triple goes into righttriangle. It
            // takes the angles first, then the sides facing them in the same order: BC, CA and AB.
            for (int32_t e : k->out)
                el[e].value = el[e].rad = 0;
            status = righttriangle(&el[TRI_A].rad, &el[TRI_B].rad, &el[TRI_C].rad,
                                   &el[TRI_BC].value, &el[TRI_CA].value, &el[TRI_AB].value);
            bool sound = status == 0;
            for (int32_t e : k->out)
                sound = sound && std::isfinite(slot(e)) && slot(e) > 0;
            if (!sound) {
                for (int32_t e : {TRI_A, TRI_B, TRI_C, TRI_AB, TRI_BC, TRI_CA}) {
                    el[e] = copy[e];
                    if (is_angle(e))
                        el[e].rad = el[e].known ? to_rad(el[e].value) : mh_unknown;
                }
                status = status == 0 ? 34 : status;
            } else {
                if (changed_from(el[TRI_AB].value, copy[TRI_AB].value))
                    s.marker[1] = TRI_AB;
                if (changed_from(el[TRI_BC].value, copy[TRI_BC].value))
                    s.marker[2] = TRI_BC;
                if (changed_from(el[TRI_CA].value, copy[TRI_CA].value))
                    s.marker[3] = TRI_CA;
            }
        }
        const triple_kind* solved = k;
        k = next_triple();
        if (status != 0)
            continue;
        for (int32_t e : solved->out) {
            el[e].known = true;
            mh_tri_prioritise(e, TRI_COMPUTED);
        }
        for (int32_t e : {TRI_A, TRI_B, TRI_C})
            if (el[e].rad != mh_unknown)
                el[e].value = to_deg(el[e].rad);
        move_along_side();
        // A changed side makes the vertex outside the anchor pair out of date. With A and B as
        // anchors, C is marked unknown so that place_third computes it again from the new values.
        if (is_side(s.marker[0]) || is_side(s.marker[1]) || is_side(s.marker[2])) {
            const auto in_anchor = [&](int v) { return s.newest == v || s.previous == v; };
            const int loose = !in_anchor(3) ? 3 : !in_anchor(2) ? 2 : !in_anchor(1) ? 1 : 0;
            if (loose > 0)
                el[vx(loose)].known = el[vx(loose) + 1].known = false;
        }
        place_third();
        default_place();
        s.marker[0] = 1;
        s.marker[1] = s.marker[2] = s.marker[3] = 0;
        found = true;
        break;
    }
    if (!found) {
        mh_box("Cannot solve triangle");
        return status != 0 ? status : 30;
    }
    return 0;
}

void mh_tri_clear(int32_t base)
{
    context = base == 200 ? 0 : 1;
    mh_tri_state& s = st();
    s.newest = s.previous = 0;
    s.direction = 0;
    reset_priorities(s);
    for (int32_t e = 0; e < TRI_ELEMENTS; ++e) {
        mh_set(base + e, mh_unknown);
        el[e] = element{};
    }
    if (context == 0) {
        // Row 202 is base 200 plus TRI_A. The 90 goes in after the loop that empties the rows, and
        // its fixed state keeps the other elements from ranking above it.
        mh_set(202, 90.0);
        el[TRI_A] = {90.0, to_rad(90.0), true};
        mh_tri_prioritise(TRI_A, TRI_FIXED);
    }
    s.solved = false;
}

void mh_tri_edit(int32_t base, int32_t e)
{
    edited = e;
    mh_set_message("");
    context = base == 200 ? 0 : 1;
    mh_tri_state& s = st();
    read_elements();
    if (s.solved)
        mh_tri_solve();
    // Angles and sides are ranked directly. A coordinate has no rank of its own: it counts through
    // the sides its completed vertex forms with the others, so a lone point adds nothing for the
    // solver.
    if (is_angle(e) || is_side(e)) {
        if (is_side(e))
            s.marker[0] = e;
        mh_tri_prioritise(e, TRI_ENTERED);
    } else {
        anchor(e);
        sides_from_points();
    }
    s.solved = mh_tri_solve() == 0;
    write_elements();
    s.marker[0] = 1;
}

void mh_tri_reset()
{
    for (mh_tri_state& s : mh_tri) {
        s = mh_tri_state{};
        reset_priorities(s);
    }
    phase = 1;
    context = 0;
}
