// geom_contour.cpp - geometry nodes, bounding boxes, arc helpers and the
// crossing of two segments with the rules for the joint of two segments.
#include "shared/geo/geom_contour.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "shared/config/varnsetf.h"
#include "shared/geo/alloc_track.h"

int32_t cleanout_cross_mode = 0;

namespace {
// Records holding a removed or a cut-loop list (geom_side_list_attach).  Not
// reset with the module: the records that hold them stay.
int32_t side_lists = 0;
}  // namespace

namespace {

constexpr double TWO_PI = 6.283185307179586;
// Tolerance the crossing routines work at and leave behind.
constexpr double CROSS_EPS = GEOM_CROSS_EPS;
// A point at a line segment's end.
constexpr double LINE_END_TOL = 1e-7;
// The joint of two segments.
constexpr double JOINT_TOL = 0.0001;

// geo_machine_tolerance inline: the crossing asks it of every pair.
double machine_tol() { return cfg_general.machine_units == GEO_UNITS_INCH ? 0.0001 : 0.00254; }

bool is_line(const geom_record* r) { return r->type == GEOM_RAPID || r->type == GEOM_LINE; }
bool is_arc(const geom_record* r) { return r->type == GEOM_CW || r->type == GEOM_CCW; }

geo_point xy(const geom_point& p) { return {p[0], p[1]}; }

bool same_xy(const geo_point& p, const geom_point& q) {
    const geo_point g = xy(q);
    return geo_same_point(&p, &g);
}

int new_crossing(list_node** head, list_node* seg, const geo_point& p, list_node* other,
                 int* status) {
    list_node* node =
        geom_node_new(LIST_NODE_GEOM, seg->sequence, seg->program, seg->line, seg->n_number,
                      seg->depth);
    if (!node) {
        *status = LIST_NO_MEMORY;
        return LIST_NO_MEMORY;
    }
    geom_record* rec = node->geom;
    rec->cross_point = seg->geom->end;
    rec->cross_point[0] = p.x;
    rec->cross_point[1] = p.y;
    rec->cross_other = other;
    geom_list_attach(head, node);
    *status = 0;
    return 0;
}

geo_segment seg_of(const geom_record* r) {
    return {r->start[0], r->start[1], r->end[0], r->end[1]};
}

int line_line(list_node* a, list_node* b, int* status) {
    const geom_record* A = a->geom;
    const geom_record* B = b->geom;
    const geo_point as = xy(A->start), ae = xy(A->end), bs = xy(B->start), be = xy(B->end);
    if (geo_same_point(&as, &ae) || geo_same_point(&bs, &be)) return 0;
    const geo_segment sa = seg_of(A), sb = seg_of(B);
    geo_point p{};
    uint8_t st = 0;
    intsegments_status(&sa, &sb, &p, &st);
    if (st == 2) return 0;
    if (st == 1) {
        // Parallel: only the same line crosses, at the start of the overlap.
        const geo_point q = geo_same_point(&bs, &as) ? be : bs;
        const double dq = pnt_distance(&as, &q);
        if (dq <= 0.0) return 0;
        const double len = pnt_distance(&as, &ae);
        const double ux = (q.x - as.x) / dq, uy = (q.y - as.y) / dq;
        const geo_point fwd{as.x + len * ux, as.y + len * uy};
        const geo_point back{as.x - len * ux, as.y - len * uy};
        if (!geo_same_point(&ae, &fwd) && !geo_same_point(&ae, &back)) return 0;
        p = {std::max(std::min(sa.x1, sa.x2), std::min(sb.x1, sb.x2)),
             std::max(std::min(sa.y1, sa.y2), std::min(sb.y1, sb.y2))};
    }
    if (geo_same_point(&p, &ae) && geo_same_point(&p, &bs) && std::abs(A->seq - B->seq) <= 1)
        return 0;
    if (add_crossing(a, p, b, status) != 0) return 0;
    return 1;
}

// The crossings of line l with arc c, recorded on l with c as the other
// segment.  l_first: l comes before c on the path.
int line_arc(list_node* l, list_node* c, bool l_first, int* status) {
    const geom_record* L = l->geom;
    const geom_record* C = c->geom;
    const geo_circle circle{C->centre[0], C->centre[1], C->radius};
    const geo_segment seg = seg_of(L);
    geo_point pts[2]{};
    int16_t n = 0;
    intcircleln_ls(&circle, &seg, &pts[0], &pts[1], &n);
    if (n == 0) return 0;
    if (n == 1) pts[1] = pts[0];
    int found = 0;
    for (int k = 0; k < 2; k++) {
        const geo_point& p = pts[k];
        if (k == 1 && geo_same_point(&pts[1], &pts[0])) break;
        const bool joint = l_first ? same_xy(p, L->end) && same_xy(p, C->start)
                                   : same_xy(p, L->start) && same_xy(p, C->end);
        if (joint && std::abs(L->seq - C->seq) <= 1) continue;
        if (point_on_line_seg(l, p) && point_on_arc(c, p)) {
            if (add_crossing(l, p, c, status) != 0) return 0;
            found = 1;
        }
    }
    return found;
}

int arc_line(list_node* c, list_node* l, int* status) {
    // Computed on the line, then the new records move to the arc.
    list_node* kept = l->geom->crossings;
    l->geom->crossings = nullptr;
    const int found = line_arc(l, c, false, status);
    list_node* fresh = l->geom->crossings;
    l->geom->crossings = kept;
    list_node* n = fresh;
    while (n) {
        list_node* p = n->prev;
        node_unlink(n);
        n->geom->cross_other = l;
        geom_list_attach(&c->geom->crossings, n);
        n = p;
    }
    if (fresh) c->geom->crossings->geom->cross_point[2] = c->geom->end[2];
    return *status == 0 ? found : 0;
}

int arc_arc(list_node* c1, list_node* c2, int* status) {
    const geom_record* A = c1->geom;
    const geom_record* B = c2->geom;
    const geo_circle k1{A->centre[0], A->centre[1], A->radius};
    const geo_circle k2{B->centre[0], B->centre[1], B->radius};
    geo_point pts[2]{};
    int16_t n = 0;
    {
        geo_tolerance_guard tol(machine_tol());
        intcircles(&k1, &k2, &pts[0], &pts[1], &n);
    }
    if (n == 0) return 0;
    if (n == 1) pts[1] = pts[0];
    const bool keep_z = geo_eq(A->start[2], A->end[2]) && geo_eq(B->start[2], B->end[2]);
    auto joint = [&](const geo_point& p) {
        return same_xy(p, A->end) && same_xy(p, B->start) && A->seq == B->seq;
    };
    int found = 0;
    if (keep_z && !joint(pts[0]) && point_on_arc(c1, pts[0]) && point_on_arc(c2, pts[0])) {
        if (add_crossing(c1, pts[0], c2, status) != 0) return 0;
        found = 1;
    }
    if (!geo_same_point(&pts[1], &pts[0]) && point_on_arc(c1, pts[1]) &&
        point_on_arc(c2, pts[1]) && !joint(pts[1])) {
        if (add_crossing(c1, pts[1], c2, status) != 0) return 0;
        found = 1;
    }
    return found;
}

// Removes a's crossing records with b that lie at both points.
void drop_joint_records(list_node* a, list_node* b, const geom_point& p, const geom_point& q) {
    const double lim = JOINT_TOL - geo_tolerance_eps;
    auto at = [lim](const geom_point& x, const geom_point& pt) {
        return std::fabs(x[0] - pt[0]) < lim && std::fabs(x[1] - pt[1]) < lim;
    };
    list_node** head = &a->geom->crossings;
    list_node* n = *head;
    while (n) {
        list_node* older = n->prev;
        const geom_record* r = n->geom;
        if (r->cross_other == b && at(r->cross_point, p) && at(r->cross_point, q)) {
            if (*head == n) *head = n->prev ? n->prev : n->next;
            geom_node_free(n);
        }
        n = older;
    }
}

bool has_record_for(const list_node* a, const list_node* b) {
    for (const list_node* n = a->geom->crossings; n; n = n->prev)
        if (n->geom->cross_other == b) return true;
    return false;
}

}  // namespace

void geom_contour_reset() { cleanout_cross_mode = 0; }

// ---------------------------------------------------------------- nodes

namespace {

// A node and its record in one block while the tracker records nothing and
// no heap limit is set (the road's compensation makes and frees a few nodes
// a block): the record right after the node.
constexpr size_t JOINT_NODE_PART = (sizeof(list_node) + alignof(geom_record) - 1) / alignof(geom_record) *
                                   alignof(geom_record);
constexpr size_t JOINT_SIZE = JOINT_NODE_PART + sizeof(geom_record);

}  // namespace

namespace {

// The node's block (with room for its record when joint) and its header
// words; *rec_mem the record's storage, not yet made.  nullptr when memory
// runs out.
list_node* node_block(uint32_t type, int32_t sequence, int32_t program, int32_t line, int32_t n_number,
                      int32_t depth, void** rec_mem) {
    void* node_mem = alloc_track_malloc_plain(JOINT_SIZE);
    const bool joint = node_mem != nullptr;
    if (joint) {
        *rec_mem = static_cast<char*>(node_mem) + JOINT_NODE_PART;
    } else {
        node_mem = alloc_track_malloc(sizeof(list_node));
        if (!node_mem) return nullptr;
        *rec_mem = alloc_track_malloc(sizeof(geom_record));
        if (!*rec_mem) {
            alloc_track_free(node_mem);
            return nullptr;
        }
    }
    list_node* node = new (node_mem) list_node;
    node->type = type;
    node->geom_joint = joint;
    node->sequence = sequence;
    node->program = program;
    node->line = line;
    node->n_number = n_number;
    node->depth = depth;
    return node;
}

}  // namespace

list_node* geom_node_new(uint32_t type, int32_t sequence, int32_t program, int32_t line,
                         int32_t n_number, int32_t depth) {
    void* rec_mem = nullptr;
    list_node* node = node_block(type, sequence, program, line, n_number, depth, &rec_mem);
    if (!node) return nullptr;
    geom_record* rec = new (rec_mem) geom_record{};
    rec->type = GEOM_NONE;
    rec->plane = 17;
    rec->pending = 1;
    node->geom = rec;
    return node;
}

// The record is made at once with the fields geom_node_set copies and the
// fresh values of the others (a fresh record zeroed and then overwritten
// would write most of it twice).
list_node* geom_node_new_set(uint32_t type, int32_t sequence, int32_t program, int32_t line,
                             int32_t n_number, int32_t depth, const list_node* source) {
    void* rec_mem = nullptr;
    list_node* node = node_block(type, sequence, program, line, n_number, depth, &rec_mem);
    if (!node) return nullptr;
    const geom_record* s = source->geom;
    // Every field is written once below (a braced record would be zeroed
    // whole first); the assertion stands for the list of fields.
    static_assert(sizeof(geom_record) == 488, "geom_node_new_set writes every field of the record");
    geom_record* r = new (rec_mem) geom_record;
    r->type = s->type;
    r->start = s->start;
    r->end = s->end;
    r->centre = s->centre;
    r->plane = 17;
    r->arc_p1 = r->arc_p2 = 0.0;
    r->comp = s->comp;
    r->seq = s->seq;
    r->comp_radius = s->comp_radius;
    r->radius = s->radius;
    r->pending = 1;
    r->inserted = s->inserted;
    r->cross_point.fill(0.0);
    r->cross_other = nullptr;
    r->zero_len = s->zero_len;
    r->start_saved = s->start_saved;
    r->saved_start = s->saved_start;
    r->dropped = s->dropped;
    r->z_only = s->z_only;
    r->offset = r->original = nullptr;
    r->crossings = r->kept_crossings = r->cut_loops = r->removed = nullptr;
    r->box_min = s->box_min;
    r->box_max = s->box_max;
    node->geom = r;
    return node;
}

// The storage goes back through the tracker without running destructors: a
// geometry node owns no card bytes and a record holds plain values, and a
// block the tracker holds may be released again later.
void geom_node_free(list_node* node) {
    if (!node) return;
    geom_record* rec = node->geom;
    if (rec) {
        if (rec->offset) {
            list_node* copy = rec->offset;
            geom_node_free(copy);
            rec->offset = nullptr;
        }
        if (rec->original && rec->original->geom && rec->original->geom->offset == node)
            rec->original->geom->offset = nullptr;
        if (rec->crossings) geom_list_free(&rec->crossings);
        if (rec->kept_crossings) geom_list_free(&rec->kept_crossings);
        if (rec->cut_loops) {
            geom_list_free(&rec->cut_loops);
            --side_lists;
        }
        if (rec->removed) {
            geom_list_free(&rec->removed);
            --side_lists;
        }
        if (!node->geom_joint) alloc_track_free_sized(rec, sizeof(geom_record));
    }
    node_unlink(node);
    if (node->geom_joint)
        alloc_track_free_sized(node, JOINT_SIZE);
    else
        alloc_track_free_sized(node, sizeof(list_node));
}

void geom_node_set(list_node* node, const list_node* source) {
    geom_record* d = node->geom;
    const geom_record* s = source->geom;
    d->start = s->start;
    d->end = s->end;
    d->centre = s->centre;
    d->box_min[0] = s->box_min[0];
    d->box_min[1] = s->box_min[1];
    d->box_max[0] = s->box_max[0];
    d->box_max[1] = s->box_max[1];
    d->comp_radius = s->comp_radius;
    d->radius = s->radius;
    d->type = s->type;
    d->comp = s->comp;
    d->inserted = s->inserted;
    d->zero_len = s->zero_len;
    d->start_saved = s->start_saved;
    d->saved_start = s->saved_start;
    d->dropped = s->dropped;
    d->z_only = s->z_only;
    d->seq = s->seq;
}

list_node* geom_node_copy(const list_node* source) {
    void* rec_mem = nullptr;
    list_node* n = node_block(source->type, source->sequence, source->program, source->line,
                              source->n_number, source->depth, &rec_mem);
    if (!n) return nullptr;
    geom_record* r = new (rec_mem) geom_record(*source->geom);
    n->geom = r;
    r->cross_other = nullptr;
    r->offset = r->original = nullptr;
    r->crossings = r->kept_crossings = r->cut_loops = r->removed = nullptr;
    return n;
}

void geom_list_attach(list_node** head, list_node* node) {
    if (!*head)
        *head = node;
    else
        node_splice(node, node_first(*head));
}

void geom_side_list_attach(list_node** head, list_node* node) {
    if (!*head) ++side_lists;
    geom_list_attach(head, node);
}

list_node* geom_take_removed(geom_record* rec) {
    list_node* pieces = rec->removed;
    if (pieces) {
        rec->removed = nullptr;
        --side_lists;
    }
    return pieces;
}

int32_t geom_side_lists_held() { return side_lists; }

void geom_list_free(list_node** head) {
    list_node* n = *head;
    *head = nullptr;
    while (n) {
        list_node* p = n->prev;
        geom_node_free(n);
        n = p;
    }
}

// -------------------------------------------------------------- segments

namespace {

// Quadrant of a point about a centre, clockwise from the upper right; the
// +y direction belongs to 0, +x to 1, -y to 2, -x and the centre to 3.
int bounds_quadrant(const geom_point& p, const geom_point& c) {
    const double eps = geo_tolerance_eps;
    if (p[0] >= c[0] - eps && p[1] > c[1] + eps) return 0;
    if (p[0] > c[0] + eps && p[1] <= c[1] + eps) return 1;
    if (p[0] <= c[0] + eps && p[1] < c[1] - eps) return 2;
    return 3;
}

}  // namespace

void geom_seg_bounds(list_node* node) {
    geom_record* r = node->geom;
    if (r->type < GEOM_RAPID || r->type > GEOM_CCW) return;
    const geom_point& s = r->start;
    const geom_point& e = r->end;
    double x0 = geo_lt(s[0], e[0]) ? s[0] : e[0];
    double x1 = geo_lt(s[0], e[0]) ? e[0] : s[0];
    double y0 = geo_lt(s[1], e[1]) ? s[1] : e[1];
    double y1 = geo_lt(s[1], e[1]) ? e[1] : s[1];
    if (is_arc(r)) {
        const geom_point& c = r->centre;
        const double rad = r->radius;
        const bool cw = r->type == GEOM_CW;
        const int qs = bounds_quadrant(s, c), qe = bounds_quadrant(e, c);
        // The axis direction between quadrant q and q + 1 (clockwise):
        // 0|1 +x, 1|2 -y, 2|3 -x, 3|0 +y.
        bool pass[4] = {false, false, false, false};  // +x, -y, -x, +y
        bool full = false;
        if (qs == qe) {
            const bool upper = qs == 0 || qs == 3;
            const bool inside = upper == cw ? geo_lt(s[0], e[0]) : geo_gt(s[0], e[0]);
            full = !inside;
        } else if (cw) {
            for (int q = qs; q != qe; q = (q + 1) % 4) pass[q] = true;
        } else {
            for (int q = qs; q != qe; q = (q + 3) % 4) pass[(q + 3) % 4] = true;
        }
        if (full) pass[0] = pass[1] = pass[2] = pass[3] = true;
        if (pass[0]) x1 = c[0] + rad;
        if (pass[1]) y0 = c[1] - rad;
        if (pass[2]) x0 = c[0] - rad;
        if (pass[3]) y1 = c[1] + rad;
    }
    r->box_min[0] = x0;
    r->box_min[1] = y0;
    r->box_max[0] = x1;
    r->box_max[1] = y1;
}

namespace {

// Steps 2 and 3 of geom_seg_intersect, once the boxes meet.
[[gnu::noinline]] int crossing_of_boxes_met(list_node* a, list_node* b, int* status) {
    const geom_record* A = a->geom;
    const geom_record* B = b->geom;
    // 2. By the pair of types.
    int found = 0;
    if (is_line(A) && is_line(B))
        found = line_line(a, b, status);
    else if (is_line(A) && is_arc(B))
        found = line_arc(a, b, true, status);
    else if (is_arc(A) && is_line(B))
        found = arc_line(a, b, status);
    else if (is_arc(A) && is_arc(B))
        found = arc_arc(a, b, status);
    geo_set_tolerance(CROSS_EPS);
    if (*status != 0 || !found) return 0;
    // 3. The joint of the two segments is no crossing.
    if (cleanout_cross_mode == 1) return 1;
    const bool copies = A->original || B->original;
    const bool b_follows = a->prev == b;
    const bool chain_ends = !a->next && !b->prev;
    if (!copies && (b_follows || chain_ends)) {
        if (b_follows)
            drop_joint_records(a, b, A->end, B->start);
        else
            drop_joint_records(a, b, B->end, A->start);
    } else {
        if (A->offset || B->offset) return found;
        const list_node* oa = A->original;
        const list_node* ob = B->original;
        // Segments without originals keep every crossing.
        if (oa && ob) {
            if (oa->prev == ob)
                drop_joint_records(a, b, A->end, B->start);
            else if (!oa->next && !ob->prev)
                drop_joint_records(a, b, B->end, A->start);
        }
    }
    return has_record_for(a, b) ? 1 : 0;
}

}  // namespace

int geom_seg_intersect(list_node* a, list_node* b, int* status) {
    *status = 0;
    // 1. Boxes at the machine-unit tolerance (most pairs end here, so the
    // rest lies in a function of its own).
    const bool overlap = geom_seg_boxes_meet(a, b, machine_tol());
    geo_set_tolerance(CROSS_EPS);
    if (!overlap) return 0;
    return crossing_of_boxes_met(a, b, status);
}

int geom_seg_intersect_met(list_node* a, list_node* b, int* status) {
    *status = 0;
    geo_set_tolerance(CROSS_EPS);
    return crossing_of_boxes_met(a, b, status);
}

// ------------------------------------------------------------ arc helpers

double arc_point_angle(const list_node* node, const geom_point& p) {
    const geom_record* r = node->geom;
    const double dx = p[0] - r->centre[0], dy = p[1] - r->centre[1];
    if (geo_is_zero(r->radius) || geo_is_zero(std::sqrt(dx * dx + dy * dy))) return 0.0;
    double a = std::atan2(dy, dx);
    if (a < -geo_tolerance_eps) a += TWO_PI;
    return a;
}

double arc_sweep(const list_node* node, const geom_point& p, const geom_point& q) {
    double d = arc_point_angle(node, q) - arc_point_angle(node, p);
    if (d < -geo_tolerance_eps) d += TWO_PI;
    return node->geom->type == GEOM_CW ? TWO_PI - d : d;
}

geom_point arc_point_at(const list_node* node, const geom_point& p, double angle) {
    const geom_record* r = node->geom;
    if (geo_is_zero(r->radius)) return p;
    const double a = arc_point_angle(node, p) + angle;
    geom_point q = p;
    q[0] = r->centre[0] + r->radius * std::cos(a);
    q[1] = r->centre[1] + r->radius * std::sin(a);
    return q;
}

int add_crossing(list_node* seg, const geo_point& p, list_node* other, int* status) {
    return new_crossing(&seg->geom->crossings, seg, p, other, status);
}

int add_kept_crossing(list_node* seg, const geo_point& p, list_node* other, int* status) {
    return new_crossing(&seg->geom->kept_crossings, seg, p, other, status);
}

int point_on_line_seg(const list_node* line, const geo_point& p) {
    const geom_record* r = line->geom;
    const double eps = geo_tolerance_eps;
    const double lim = LINE_END_TOL - eps;
    auto near = [&](const geom_point& e) {
        return std::fabs(p.x - e[0]) <= lim && std::fabs(p.y - e[1]) <= lim;
    };
    if (near(r->start) || near(r->end)) return 1;
    const double x0 = std::min(r->start[0], r->end[0]), x1 = std::max(r->start[0], r->end[0]);
    const double y0 = std::min(r->start[1], r->end[1]), y1 = std::max(r->start[1], r->end[1]);
    if (p.x < x0 - eps || p.x > x1 + eps || p.y < y0 - eps || p.y > y1 + eps) return 0;
    return 1;
}

int point_on_arc(const list_node* arc, const geo_point& p) {
    const geom_record* r = arc->geom;
    geo_set_tolerance(machine_tol());
    if ((same_xy(p, r->start) || same_xy(p, r->end)) && geo_ne(r->start[2], r->end[2])) {
        geo_set_tolerance(CROSS_EPS);
        return 1;
    }
    geo_set_tolerance(CROSS_EPS);
    if (!is_arc(r)) return 0;
    const double eps = geo_tolerance_eps;
    geom_point pt = r->start;
    pt[0] = p.x;
    pt[1] = p.y;
    const double a = arc_point_angle(arc, r->start);
    const double b = arc_point_angle(arc, r->end);
    const double ap = arc_point_angle(arc, pt);
    double f = 0, h = 0;
    if (r->type == GEOM_CCW) {
        f = b - a + TWO_PI;
        h = ap - a + TWO_PI;
    } else {
        f = a - b + TWO_PI;
        h = ap - b + TWO_PI;
    }
    if (f >= TWO_PI - eps) f -= TWO_PI;
    if (h >= TWO_PI - eps) h -= TWO_PI;
    return h <= f + eps;
}

double safe_sqrt(double x) {
    if (std::fabs(x) <= geo_tolerance_eps) return 0.0;
    return std::sqrt(std::fabs(x));
}
