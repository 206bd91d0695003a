// geom_offset.cpp - the cutter-compensation offset contour in its ten steps,
// the offset of one segment by the compensation state, the sideways move,
// trimming, corners and the re-fit of an arc.
#include "shared/geo/geom_offset.h"

#include <cmath>
#include <utility>

#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "shared/list/list_node.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;
constexpr double OFFSET_EPS = 1e-8;      // the routine's tolerance
constexpr double MEET_TOL = 1e-7;        // two offset copies meet
constexpr double CORNER_MET_TOL = 0.0001;  // a corner whose copies already meet
constexpr double FIT_EPS = 1e-5;         // the chord tests of arc_fix_centre
constexpr double LOOP_START_TOL = 0.01;  // a loop that closes at the start of a copy
constexpr double ONE_DEGREE = 0.017453292519943295;
constexpr double LONG_ARC = 2.356194490192345;  // 3 pi / 4

geom_record* R(const list_node* n) { return n->geom; }
list_node* copy_of(const list_node* n) { return n->geom->offset; }
// Along the path: the following segment is prev, the preceding one next.
list_node* following(const list_node* n) { return n->prev; }
list_node* preceding(const list_node* n) { return n->next; }

bool is_line(const geom_record* r) { return r->type == GEOM_RAPID || r->type == GEOM_LINE; }
bool is_arc(const geom_record* r) { return r->type == GEOM_CW || r->type == GEOM_CCW; }
bool compensated(int32_t code) { return code == 41 || code == 42; }

bool same_xy(const geom_point& p, const geom_point& q) {
    return geo_eq(p[0], q[0]) && geo_eq(p[1], q[1]);
}
bool no_xy_length(const geom_record* r) { return same_xy(r->start, r->end); }

// Puts node k right after a along the path.
void insert_following(list_node* a, list_node* k) { node_splice(k, a); }

uint32_t takeouts = 0;

// Takes a segment out of its chain into the removed list of the one before.
void move_to_removed(list_node* seg, list_node* before) {
    ++takeouts;
    node_unlink(seg);
    geom_side_list_attach(&R(before)->removed, seg);
}

void flip_direction(geom_record* r) {
    if (r->type == GEOM_CW)
        r->type = GEOM_CCW;
    else if (r->type == GEOM_CCW)
        r->type = GEOM_CW;
}

// A fresh offset copy of n (n's header words, original n), its segment
// fields n's (geom_node_set).
list_node* new_copy_node(list_node* n) {
    list_node* c =
        geom_node_new_set(n->type, n->sequence, n->program, n->line, n->n_number, n->depth, n);
    if (!c) return nullptr;
    R(c)->original = n;
    R(n)->offset = c;
    return c;
}

// A copy of a segment together with a copy of its offset copy.
list_node* copy_with_offset(const list_node* n) {
    list_node* c = geom_node_copy(n);
    if (!c) return nullptr;
    if (copy_of(n)) {
        list_node* o = geom_node_copy(copy_of(n));
        if (!o) {
            geom_node_free(c);
            return nullptr;
        }
        R(o)->original = c;
        R(c)->offset = o;
    }
    return c;
}

// A zero-length line at point p made from n's record (type 1, radius 0,
// centre x and y 0, box the point, inserted), with header words of hdr.
list_node* point_line(const list_node* hdr, const list_node* n, const geom_point& p) {
    list_node* l = geom_node_new_set(hdr->type, hdr->sequence, hdr->program, hdr->line,
                                     hdr->n_number, hdr->depth, n);
    if (!l) return nullptr;
    geom_record* r = R(l);
    r->plane = R(n)->plane;
    r->arc_p1 = R(n)->arc_p1;
    r->arc_p2 = R(n)->arc_p2;
    r->type = GEOM_LINE;
    r->radius = 0;
    r->centre[0] = r->centre[1] = 0;
    r->start = r->end = p;
    r->inserted = 1;
    r->zero_len = 0;
    r->start_saved = 0;
    geom_seg_bounds(l);
    return l;
}

// The offset copy of an inserted segment: a copy of it, then moved.
list_node* plain_copy(list_node* n) { return new_copy_node(n); }

// 1. End points off the circle.
// *arcs: the chain holds an arc (else step 2 has nothing to do).
int fix_arc_ends(list_node* s, bool* arcs) {
    for (list_node* a = s; a; a = following(a)) {
        geom_record* r = R(a);
        if (!is_arc(r)) continue;
        *arcs = true;
        if (!r->pending || !following(a)) continue;
        auto off_circle = [r] {
            return std::hypot(r->end[0] - r->centre[0], r->end[1] - r->centre[1]) - r->radius >
                   geo_tolerance_eps;
        };
        if (!off_circle()) continue;
        arc_fix_centre(a);
        if (!off_circle()) continue;
        const geom_point old_end = r->end;
        const double sweep = arc_sweep(a, r->start, r->end);
        r->end = arc_point_at(a, r->start, r->type == GEOM_CW ? -sweep : sweep);
        for (int i = 2; i < 8; i++) r->end[i] = old_end[i];
        list_node* l = geom_node_copy(a);
        if (!l) return LIST_NO_MEMORY;
        R(l)->type = GEOM_LINE;
        R(l)->start = r->end;
        R(l)->end = old_end;
        insert_following(a, l);
        a = l;
    }
    return 0;
}

// 2. Long arcs into quarter turns and a rest of at most 135 degrees.
int split_long_arcs(list_node* s) {
    for (list_node* a = s; a; a = following(a)) {
        geom_record* r = R(a);
        if (!is_arc(r) || geo_is_zero(r->radius)) continue;
        double sweep = arc_sweep(a, r->start, r->end);
        const bool full = same_xy(r->start, r->end) && !same_xy(r->centre, r->start);
        if (geo_is_zero(sweep)) sweep = TWO_PI;
        if (!(sweep > LONG_ARC + geo_tolerance_eps) && !full) continue;
        list_node* rest = geom_node_copy(a);
        if (!rest) return LIST_NO_MEMORY;
        const double quarter = r->type == GEOM_CW ? -PI / 2 : PI / 2;
        geom_point mid = arc_point_at(a, r->start, quarter);
        mid[2] = r->start[2] + (PI / 2) / sweep * (r->end[2] - r->start[2]);
        R(rest)->start = mid;
        R(rest)->centre[2] = (mid[2] + R(rest)->end[2]) / 2;
        r->end = mid;
        r->centre[2] = (r->start[2] + mid[2]) / 2;
        insert_following(a, rest);
    }
    return 0;
}

// 3. Degenerate segments before inserted ones leave the chain.
int drop_degenerate(list_node* s) {
    for (list_node* a = s; a;) {
        list_node* next = following(a);
        list_node* before = preceding(a);
        if (before && next && R(next)->inserted && geom_seg_degenerate(a)) {
            geom_record* r = R(a);
            if (is_arc(r)) r->type = GEOM_LINE;
            r->dropped = 1;
            if (!copy_of(a) && !plain_copy(a)) return LIST_NO_MEMORY;
            move_to_removed(a, before);
        }
        a = next;
    }
    return 0;
}

int offset_segment(list_node* n, int32_t* comp_state, bool* boxed);

// 4. Every pending segment gets its offset copy.
int offset_pending(list_node* s, int32_t* comp_state) {
    for (list_node* a = s; a; a = following(a)) {
        geom_record* r = R(a);
        if (!r->pending) continue;
        if (is_arc(r) && geo_is_zero(r->radius)) r->type = GEOM_LINE;
        if (copy_of(a)) continue;
        if (is_arc(r)) arc_fix_centre(a);
        geom_seg_bounds(a);
        bool boxed = false;
        const int st = offset_segment(a, comp_state, &boxed);
        if (st != 0) return st;
        list_node* c = copy_of(a);
        list_node* before = preceding(a);
        if (r->comp == 40 && !following(a) && before && copy_of(before)) {
            R(c)->start = R(copy_of(before))->end;
            boxed = false;
        }
        if (!boxed) geom_seg_bounds(c);
    }
    return 0;
}

// 7. Segments whose copies have no length leave the chain.
void drop_degenerate_copies(list_node* s) {
    for (list_node* a = s; a;) {
        list_node* next = following(a);
        list_node* before = preceding(a);
        list_node* c = copy_of(a);
        if (before && c && geom_seg_degenerate(c)) {
            if (copy_of(before) && is_arc(R(copy_of(before))) && is_arc(R(c)))
                R(c)->type = GEOM_LINE;
            R(c)->dropped = 1;
            move_to_removed(a, before);
        }
        a = next;
    }
}

// 8. Corners between neighbouring copies.
int join_corners(list_node* s) {
    list_node* a = s;
    while (a && geom_seg_degenerate(a)) a = following(a);
    const double meet = MEET_TOL + OFFSET_EPS;
    for (; a && following(a); a = following(a)) {
        list_node* b = following(a);
        if (geom_seg_degenerate(b)) continue;
        geom_record* ra = R(a);
        geom_record* rb = R(b);
        list_node* ac = copy_of(a);
        list_node* bc = copy_of(b);
        if (!ac || !bc) continue;
        if (!ra->pending && !rb->pending) continue;
        if (!same_xy(ra->end, rb->start)) continue;
        geom_record* rac = R(ac);
        geom_record* rbc = R(bc);
        // 1.
        if (rac->start_saved) {
            rac->start = rac->saved_start;
            geom_seg_bounds(ac);
        }
        int st = 0;
        if (geom_seg_intersect(ac, bc, &st)) {
            // 2.
            trim_at_crossing(a);
        } else if (st != 0) {
            return st;
        } else if (ra->comp == rb->comp || (compensated(ra->comp) && rb->comp == 40)) {
            // 3.
            // (The distance is at least the larger of the two differences:
            // a wide gap needs no hypot.)
            const double dx = rac->end[0] - rbc->start[0], dy = rac->end[1] - rbc->start[1];
            if (std::fabs(dx) > 2 * meet || std::fabs(dy) > 2 * meet || std::hypot(dx, dy) > meet) {
                st = insert_corner(a);
                if (st != 0) return st;
            }
        } else if (!rac->start_saved && (std::fabs(rac->end[0] - rbc->start[0]) > meet ||
                                         std::fabs(rac->end[1] - rbc->start[1]) > meet)) {
            // 4. A bridge where the compensation changes.
            list_node* k = point_line(a, a, ra->end);
            if (!k) return LIST_NO_MEMORY;
            R(k)->comp = rb->comp;
            insert_following(a, k);
            list_node* kc = plain_copy(k);
            if (!kc) return LIST_NO_MEMORY;
            R(kc)->start = rac->end;
            R(kc)->end = rbc->start;
            geom_seg_bounds(kc);
        }
        // 5.
        if (rac->start_saved) {
            rac->start = ra->start;
            geom_seg_bounds(ac);
        }
    }
    return 0;
}

// 9.2 The crossing record of the copy nearest to the segment's start.
list_node* nearest_crossing(list_node* n, list_node* cn) {
    list_node* head = R(cn)->crossings;
    if (!head) return nullptr;
    if (!head->prev) return head;
    const geom_record* r = R(n);
    const double eps = geo_tolerance_eps;
    list_node* best = nullptr;
    if (is_line(r)) {
        double best_d = 1e100;
        for (list_node* x = head; x; x = x->prev) {
            const geom_point& p = R(x)->cross_point;
            const double d = geo_sum_sq(p[0] - r->start[0], p[1] - r->start[1]);
            if (d < best_d - eps) {
                best_d = d;
                best = x;
            }
        }
        return best;
    }
    const double a0 = arc_point_angle(n, r->start);
    const bool cw = r->type == GEOM_CW;
    double best_a = 0;
    for (list_node* x = head; x; x = x->prev) {
        double d = arc_point_angle(n, R(x)->cross_point) - a0;
        if (d < -eps) d += TWO_PI;
        if (!best || (cw ? d > best_a + eps : d < best_a - eps)) {
            best_a = d;
            best = x;
        }
    }
    return best;
}

// 9.3 A crossing of the offset path that the original path has too.
bool crossing_shared(list_node* n, list_node* other, int* status) {
    list_node* sn = n;
    while (sn && R(sn)->inserted) sn = preceding(sn);
    list_node* t = other;
    while (t && R(t)->inserted) t = following(t);
    if (!sn || !t) return false;
    if (geo_is_zero(R(sn)->comp_radius) && geo_is_zero(R(t)->comp_radius)) return true;
    list_node* kept = R(sn)->crossings;
    R(sn)->crossings = nullptr;
    const int crossed = geom_seg_intersect(sn, t, status);
    geom_list_free(&R(sn)->crossings);
    R(sn)->crossings = kept;
    return crossed != 0;
}

// 9.4 Cuts the loop from n's copy to t's copy at x out of the path.
int cut_loop(list_node* n, list_node* t, const geom_point& cross) {
    list_node* n2 = copy_with_offset(n);
    if (!n2) return LIST_NO_MEMORY;
    list_node* t2 = copy_with_offset(t);
    if (!t2) {
        geom_node_free(n2);
        return LIST_NO_MEMORY;
    }
    insert_following(n, n2);
    insert_following(t, t2);
    geom_point x = R(n)->end;
    x[0] = cross[0];
    x[1] = cross[1];
    geom_record* nc = R(copy_of(n));
    const bool at_start = std::fabs(x[0] - nc->start[0]) <= LOOP_START_TOL &&
                          std::fabs(x[1] - nc->start[1]) <= LOOP_START_TOL;
    nc->end = x;
    R(copy_of(n2))->start = x;
    if (at_start) {
        nc->type = GEOM_LINE;
        nc->z_only = 1;
        R(n)->z_only = 1;
        nc->end[2] = R(t)->start[2];
    }
    geom_point xt = R(t)->end;
    xt[0] = cross[0];
    xt[1] = cross[1];
    R(copy_of(t))->end = xt;
    R(copy_of(t2))->start = xt;
    geom_seg_bounds(copy_of(n));
    geom_seg_bounds(copy_of(n2));
    geom_seg_bounds(copy_of(t));
    geom_seg_bounds(copy_of(t2));
    // The piece n2 .. t leaves the chain; n goes on at t2.
    ++takeouts;
    n2->next = nullptr;
    t->prev = nullptr;
    n->prev = t2;
    t2->next = n;
    geom_side_list_attach(&R(n)->cut_loops, n2);
    return 0;
}

// 9. Loops of the offset path.
// 2.-4. of cut_offset_loops, once crossings were recorded (apart: most
// segments have none).
[[gnu::noinline]] int cut_at_crossings(list_node* n, list_node* cn) {
    int st = 0;
    while (list_node* x = nearest_crossing(n, cn)) {
        list_node* other_copy = R(x)->cross_other;
        list_node* t = other_copy ? R(other_copy)->original : nullptr;
        const geom_point p = R(x)->cross_point;
        // The record leaves the copy's list whatever it turns out to be.
        if (x == R(cn)->crossings) R(cn)->crossings = x->prev;
        geom_node_free(x);
        if (!t) continue;
        const bool shared = crossing_shared(n, t, &st);
        if (st != 0) return st;
        if (shared) {
            if (add_kept_crossing(n, {p[0], p[1]}, t, &st) != 0) return st;
            continue;
        }
        // 4.
        geom_list_free(&R(cn)->crossings);
        return cut_loop(n, t, p);
    }
    return 0;
}

// box_tol: the machine tolerance, at which geom_seg_intersect tests boxes.
int cut_offset_loops(list_node* n, double box_tol) {
    list_node* cn = copy_of(n);
    if (!cn) return 0;
    geom_record* r = R(n);
    if (geom_seg_degenerate(cn)) {
        if (following(n)) {
            R(cn)->start[0] = R(cn)->end[0];
            R(cn)->start[1] = R(cn)->end[1];
        }
        return 0;
    }
    // 1. (A segment with a saved start or without length is crossed with
    // nothing; of a segment offset before only the pending ones.)
    if (R(cn)->crossings) geom_list_free(&R(cn)->crossings);
    if (!r->start_saved && !r->zero_len) {
        const bool n_pending = r->pending != 0;
        // (geom_seg_intersect in its two parts: the box test of every pair
        // here.)
        for (list_node* f = following(n); f; f = following(f)) {
            const geom_record* rf = R(f);
            list_node* fc = copy_of(f);
            if (!fc) continue;
            if (!n_pending && !rf->pending) continue;
            if (rf->start_saved || rf->zero_len) continue;
            if (!geom_seg_boxes_meet(cn, fc, box_tol)) {
                geo_set_tolerance(GEOM_CROSS_EPS);
                continue;
            }
            int st = 0;
            geom_seg_intersect_met(cn, fc, &st);
            if (st != 0) return st;
        }
    }
    // 2.-3. (nearest_crossing finds none in an empty list.)
    return R(cn)->crossings ? cut_at_crossings(n, cn) : 0;
}

// Re-fits a copy arc whose sweep runs past a half turn after a corner moved
// one of its ends: the direction is turned.
void reverse_long(list_node* c, bool refit) {
    geom_record* r = R(c);
    if (!is_arc(r)) return;
    if (arc_sweep(c, r->start, r->end) > PI + geo_tolerance_eps) {
        flip_direction(r);
        if (refit) arc_fix_centre(c);
    }
}

// The crossing points of the corner arc's circle with another copy; the
// count (0 when they do not cross).
int corner_crossings(const list_node* c, const list_node* other, geo_point pts[2]) {
    const geom_record* rc = R(c);
    const geom_record* ro = R(other);
    const geo_circle k{rc->centre[0], rc->centre[1], rc->radius};
    int16_t count = 0;
    if (is_line(ro)) {
        const geo_segment seg{ro->start[0], ro->start[1], ro->end[0], ro->end[1]};
        intcircleln_ls(&k, &seg, &pts[0], &pts[1], &count);
    } else {
        const geo_circle k2{ro->centre[0], ro->centre[1], ro->radius};
        intcircles(&k, &k2, &pts[0], &pts[1], &count);
    }
    if (count == 1) pts[1] = pts[0];
    return count;
}

geom_point with_xy(geom_point p, const geo_point& xy) {
    p[0] = xy.x;
    p[1] = xy.y;
    return p;
}

}  // namespace

// ------------------------------------------------------------- the routine

namespace {

// Steps 5 and 6: the copy of a line without length ends where the next copy
// with length starts; the copy of a move with a saved start where the next
// copy starts.
void join_copy_ends(list_node* n) {
    list_node* cn = copy_of(n);
    if (!cn || !following(n)) return;
    // 5.
    if (is_line(R(n)) && no_xy_length(R(n))) {
        for (list_node* f = following(n); f; f = following(f)) {
            if (copy_of(f) && !geom_seg_degenerate(copy_of(f))) {
                R(cn)->end[0] = R(copy_of(f))->start[0];
                R(cn)->end[1] = R(copy_of(f))->start[1];
                break;
            }
        }
    }
    // 6.
    if (R(n)->start_saved && copy_of(following(n))) R(cn)->end = R(copy_of(following(n)))->start;
}

// Steps 9 and 10, the end of the routine.
int close_segment(list_node* n, double box_tol) {
    if (const int st = cut_offset_loops(n, box_tol)) return st;
    geo_set_tolerance(OFFSET_EPS);
    R(n)->pending = 0;
    return 0;
}

}  // namespace

int geom_offset_contour(list_node* n, list_node* s, int32_t* comp_state) {
    geo_set_tolerance(OFFSET_EPS);
    int st = 0;
    if (s) {
        bool arcs = false;
        if ((st = fix_arc_ends(s, &arcs)) != 0) return st;
        if (arcs && (st = split_long_arcs(s)) != 0) return st;
        if ((st = drop_degenerate(s)) != 0) return st;
        if ((st = offset_pending(s, comp_state)) != 0) return st;
    }
    join_copy_ends(n);
    if (s) {
        drop_degenerate_copies(s);
        if ((st = join_corners(s)) != 0) return st;
    }
    return close_segment(n, geo_machine_tolerance());
}

// The calls with s = nullptr in one loop (the held chain of the road's
// compensation is walked this way for every block).
int geom_offset_chain(list_node* first, int32_t* comp_state) {
    int st = geom_offset_contour(first, first, comp_state);
    const double box_tol = geo_machine_tolerance();
    for (list_node* n = following(first); st == 0 && n; n = following(n)) {
        geo_set_tolerance(OFFSET_EPS);
        join_copy_ends(n);
        st = close_segment(n, box_tol);
    }
    return st;
}

uint32_t geom_offset_takeouts() { return takeouts; }

namespace {

// geom_offset_segment; *boxed tells whether the copy's box was made after its
// last change.
int offset_segment(list_node* n, int32_t* comp_state, bool* boxed) {
    *boxed = false;
    list_node* o = copy_of(n);
    if (o)
        geom_node_set(o, n);
    else if (!(o = new_copy_node(n)))
        return LIST_NO_MEMORY;
    geom_record* rn = R(n);
    geom_record* ro = R(o);
    const int32_t state = *comp_state;
    const int32_t c = rn->comp;
    list_node* p = preceding(n);
    if (state == 40) {
        if (c == 40) {
            if (is_arc(ro)) arc_fix_centre(o);
            geom_seg_bounds(o);
            *boxed = true;
            return 0;
        }
        if (!compensated(c)) return 0;
        offset_sideways(o, state);
        if (!rn->z_only) *comp_state = c;
        if (is_line(rn)) {
            if (no_xy_length(rn)) {
                const int flag = geo_eq(rn->start[2], rn->end[2]) ? 1 : 0;
                if (flag)
                    rn->zero_len = ro->zero_len = 1;
                else
                    rn->z_only = ro->z_only = 1;
            } else {
                ro->saved_start = ro->start;
                rn->start_saved = ro->start_saved = 1;
            }
            ro->start = rn->start;
            geom_seg_bounds(o);
            *boxed = true;
        } else if (p) {
            // The ramp onto the compensated arc.
            list_node* l = point_line(p, n, rn->start);
            if (!l) return LIST_NO_MEMORY;
            R(l)->comp = 40;
            insert_following(p, l);
            list_node* lc = plain_copy(l);
            if (!lc) return LIST_NO_MEMORY;
            R(lc)->end = ro->start;
            geom_seg_bounds(lc);
        }
        return 0;
    }
    if (!compensated(state)) {
        *comp_state = c;
        return 0;
    }
    offset_sideways(o, state);
    if (compensated(c)) {
        if (is_arc(ro)) arc_fix_centre(o);
        geom_seg_bounds(o);
        *boxed = true;
    } else if (c == 40 && p) {
        if (is_line(rn)) {
            // The ramp off the compensated path.
            ro->comp = state;
            ro->comp_radius = R(p)->comp_radius;
            offset_sideways(o, state);
            ro->comp = 40;
            ro->comp_radius = 0;
            ro->end = rn->end;
            geom_seg_bounds(o);
            *boxed = true;
        } else {
            list_node* l = point_line(p, n, rn->start);
            if (!l) return LIST_NO_MEMORY;
            R(l)->comp = 40;
            R(l)->zero_len = 1;
            insert_following(p, l);
            list_node* lc = plain_copy(l);
            if (!lc) return LIST_NO_MEMORY;
            if (copy_of(p)) R(lc)->start = R(copy_of(p))->end;
            geom_seg_bounds(lc);
        }
    }
    *comp_state = c;
    return 0;
}

}  // namespace

int geom_offset_segment(list_node* n, int32_t* comp_state) {
    bool boxed = false;
    return offset_segment(n, comp_state, &boxed);
}

void offset_sideways(list_node* copy, int32_t comp_state) {
    geom_record* r = R(copy);
    if (!compensated(r->comp)) return;
    const double rad = r->comp_radius;
    if (is_line(r)) {
        const double dx = r->end[0] - r->start[0], dy = r->end[1] - r->start[1];
        const double len = std::hypot(dx, dy);
        if (geo_is_zero(len)) return;
        const double side = r->comp == 41 ? 1.0 : -1.0;
        const double nx = -dy / len * side * rad, ny = dx / len * side * rad;
        const bool axis_parallel = geo_eq(r->start[0], r->end[0]) || geo_eq(r->start[1], r->end[1]);
        if (!axis_parallel || comp_state != 40) {
            r->start[0] += nx;
            r->start[1] += ny;
        }
        r->end[0] += nx;
        r->end[1] += ny;
        return;
    }
    if (!is_arc(r)) return;
    const double old_r = r->radius;
    if (geo_is_zero(old_r)) {
        r->type = GEOM_LINE;
        r->end = r->start;
        return;
    }
    const bool outward = (r->type == GEOM_CW && r->comp == 41) || (r->type == GEOM_CCW && r->comp == 42);
    const double new_r = outward ? old_r + rad : old_r - rad;
    const double k = new_r / old_r;
    for (geom_point* p : {&r->start, &r->end}) {
        (*p)[0] = r->centre[0] + k * ((*p)[0] - r->centre[0]);
        (*p)[1] = r->centre[1] + k * ((*p)[1] - r->centre[1]);
    }
    r->radius = std::fabs(new_r);
    if (geo_is_zero(new_r)) r->type = GEOM_LINE;
}

void trim_at_crossing(list_node* a) {
    list_node* ac = copy_of(a);
    if (!ac || !R(ac)->crossings) return;
    geom_record* rac = R(ac);
    const geom_record* x = R(rac->crossings);
    list_node* other = x->cross_other;
    bool same_line = false;
    if (other && is_line(rac) && is_line(R(other))) {
        const double tol = MEET_TOL + OFFSET_EPS;
        same_line = std::fabs(seg_slope(ac) - seg_slope(other)) <= tol &&
                    std::fabs(seg_intercept(ac) - seg_intercept(other)) <= tol;
    }
    if (!same_line) {
        rac->end = x->cross_point;
        if (other) {
            R(other)->start = x->cross_point;
            geom_seg_bounds(other);
        }
        geom_seg_bounds(ac);
    }
    geom_list_free(&rac->crossings);
}

int insert_corner(list_node* a) {
    list_node* b = following(a);
    list_node* ac = copy_of(a);
    if (!b || !ac || !copy_of(b)) return 0;
    list_node* bc = copy_of(b);
    geom_record* ra = R(a);
    geom_record* rac = R(ac);
    geom_record* rbc = R(bc);
    if ((std::fabs(rac->end[0] - rbc->start[0]) <= CORNER_MET_TOL &&
         std::fabs(rac->end[1] - rbc->start[1]) <= CORNER_MET_TOL) ||
        R(b)->comp == 40)
        return 0;
    // 1.
    if (is_line(rac) && no_xy_length(rac)) {
        rac->end = rbc->start;
        geom_seg_bounds(ac);
        return 0;
    }
    if (is_line(rbc) && no_xy_length(rbc)) {
        rbc->start = rac->end;
        geom_seg_bounds(bc);
        return 0;
    }
    // 2. The corner node and its arc about the corner.
    list_node* k = point_line(a, a, ra->end);
    if (!k) return LIST_NO_MEMORY;
    R(k)->centre = ra->end;  // (k is a line: its box, point_line's, stays)
    insert_following(a, k);
    list_node* c = plain_copy(k);
    if (!c) return LIST_NO_MEMORY;
    geom_record* rc = R(c);
    const double rad = ra->comp_radius;
    rc->start = rac->end;
    rc->end = rbc->start;
    rc->radius = std::fabs(rad);
    const bool cw = (ra->comp == 41 && rad >= 0) || (ra->comp == 42 && rad < 0);
    rc->type = cw ? GEOM_CW : GEOM_CCW;
    geom_seg_bounds(c);
    // 3. Radii that differ: the arc ends on the other copy.
    const double eps = geo_tolerance_eps;
    if (std::fabs(rac->comp_radius - rbc->comp_radius) > eps) {
        geo_point pts[2]{};
        const bool a_larger = std::fabs(rac->comp_radius) > std::fabs(rbc->comp_radius) + eps;
        rc->radius = std::fabs(a_larger ? rac->comp_radius : rbc->comp_radius);
        const int count = corner_crossings(c, a_larger ? bc : ac, pts);
        if (count == 0) {
            rc->type = GEOM_LINE;
            rc->radius = 0;
        } else if (a_larger) {
            const geom_point p0 = with_xy(rc->start, pts[0]), p1 = with_xy(rc->start, pts[1]);
            const double s0 = arc_sweep(c, rc->start, p0), s1 = arc_sweep(c, rc->start, p1);
            const geom_point& pick = s1 < s0 - eps ? p1 : p0;
            rc->end = with_xy(rbc->start, {pick[0], pick[1]});
            rbc->start = rc->end;
            reverse_long(bc, false);
            geom_seg_bounds(bc);
        } else {
            const geom_point p0 = with_xy(rc->end, pts[0]), p1 = with_xy(rc->end, pts[1]);
            const double s0 = arc_sweep(c, rc->end, p0), s1 = arc_sweep(c, rc->end, p1);
            const geom_point& pick = s1 > s0 + eps ? p1 : p0;
            rc->start = with_xy(rac->end, {pick[0], pick[1]});
            rac->end = rc->start;
            reverse_long(ac, true);
        }
        geom_list_free(&rc->crossings);
        geom_seg_bounds(c);
    }
    // 4. A corner arc that would run more than half a turn runs the other way.
    if (is_arc(rc) && !geo_is_zero(rc->radius) && !arc_clearly_under_half_turn(c) &&
        arc_sweep(c, rc->start, rc->end) > PI + ONE_DEGREE) {
        flip_direction(rc);
        flip_direction(R(k));
        geom_seg_bounds(c);
    }
    // 5.
    geom_seg_bounds(ac);
    return 0;
}

void arc_fix_centre(list_node* a) {
    geom_record* r = R(a);
    const double eps = geo_tolerance_eps;
    const double d1 = safe_sqrt(geo_sum_sq(r->start[0] - r->centre[0], r->start[1] - r->centre[1]));
    const double d2 = safe_sqrt(geo_sum_sq(r->end[0] - r->centre[0], r->end[1] - r->centre[1]));
    if (geo_is_zero(d1) || geo_is_zero(d2)) return;
    const double rad = (d1 + d2) / 2;
    const double sx = r->start[0], sy = r->start[1], ex = r->end[0], ey = r->end[1];
    bool equal_y = false, equal_x = false;
    {
        geo_tolerance_guard chord(FIT_EPS);
        equal_y = geo_eq(sy, ey);
        equal_x = !equal_y && geo_eq(sx, ex);
    }
    if (equal_y) {
        const double cx = (sx + ex) / 2;
        const double h = safe_sqrt(rad * rad - (sx - cx) * (sx - cx));
        r->centre[1] = r->centre[1] < sy - eps ? sy - h : sy + h;
        r->centre[0] = cx;
    } else if (equal_x) {
        const double cy = (sy + ey) / 2;
        const double h = safe_sqrt(rad * rad - (sy - cy) * (sy - cy));
        r->centre[0] = r->centre[0] < sx - eps ? sx - h : sx + h;
        r->centre[1] = cy;
    } else {
        const double mx = (sx + ex) / 2, my = (sy + ey) / 2;
        const double len = std::hypot(ex - sx, ey - sy);
        const double h = safe_sqrt(rad * rad - len * len / 4);
        const double ux = -(ey - sy) / len, uy = (ex - sx) / len;
        geo_point c1{mx + h * ux, my + h * uy}, c2{mx - h * ux, my - h * uy};
        if (c2.x > c1.x) std::swap(c1, c2);
        const double n1 = std::fabs(c1.x - r->centre[0]) + std::fabs(c1.y - r->centre[1]);
        const double n2 = std::fabs(c2.x - r->centre[0]) + std::fabs(c2.y - r->centre[1]);
        const geo_point& pick = n2 < n1 - eps ? c2 : c1;
        r->centre[0] = pick.x;
        r->centre[1] = pick.y;
    }
    r->radius = rad;
}

double seg_slope(const list_node* n) {
    const geom_record* r = R(n);
    const double dx = r->start[0] - r->end[0];
    if (geo_is_zero(dx)) return 1e100;
    const double dy = r->start[1] - r->end[1];
    if (geo_is_zero(dy)) return 0.0;
    return dy / dx;
}

double seg_intercept(const list_node* n) {
    const geom_record* r = R(n);
    const double m = seg_slope(n);
    if (m == 1e100) return 1e100;
    return r->start[1] - m * r->start[0];
}

// An arc whose ends lie clearly off its centre and whose cross product
// turns clearly its way (sine above 1e-6) sweeps less than a half turn:
// arc_sweep's two angles, a few units in the last place from the true ones,
// could not bring it near a half turn, nor near the wrap at 0 where its
// tolerance decides.  false when that cannot be seen so.
bool arc_clearly_under_half_turn(const list_node* arc) {
    const geom_record* r = R(arc);
    if (geo_is_zero(r->radius)) return false;
    const double ux = r->start[0] - r->centre[0], uy = r->start[1] - r->centre[1];
    const double vx = r->end[0] - r->centre[0], vy = r->end[1] - r->centre[1];
    const double lu = std::fabs(ux) + std::fabs(uy), lv = std::fabs(vx) + std::fabs(vy);
    // (arc_point_angle counts a point within the tolerance of the centre as
    // angle 0.)
    const double off = 4 * geo_tolerance_eps;
    if (!(lu > off && lv > off)) return false;
    const double cross = ux * vy - uy * vx;
    const double margin = 1e-6 * lu * lv;
    return r->type == GEOM_CW ? cross < -margin : cross > margin;
}
