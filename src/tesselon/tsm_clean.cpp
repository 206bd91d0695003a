// tsm_clean.cpp - the pocket cleanout's geometry core (see tsm_clean.h).
#include "tesselon/tsm_clean.h"

#include <algorithm>
#include <cmath>

#include "shared/geo/alloc_track.h"
#include "shared/geo/geo_lib.h"
#include "shared/geo/geom_contour.h"
#include "shared/geo/geom_offset.h"
#include "shared/list/list_node.h"

const char* const CLEAN_NO_AREA = "The pocket defined in the cleanout has no area";
const char* const CLEAN_TOO_LARGE = "The tool is too large for the pocket defined in the cleanout";
const char* const CLEAN_NARROW =
    "The tool is too large to pass a narrow part of the pocket defined in the cleanout";
const char* const CLEAN_TOO_COMPLEX = "The pocket defined in the cleanout is too complex";

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAreaEps = 1e-9;
constexpr int kMaxCrossings = 20;
constexpr double kVertexClear = 0.0005;
constexpr double kNudge = 0.0002;

double radius_of(const clean_seg& g) { return std::hypot(g.s.x - g.c.x, g.s.y - g.c.y); }

double angle_of(const clean_seg& g, const clean_pt& p) { return std::atan2(p.y - g.c.y, p.x - g.c.x); }

// The arc's sweep, a magnitude in (0, 2 pi]: equal ends make a full circle.
double sweep_of(const clean_seg& g)
{
    const double a0 = angle_of(g, g.s), a1 = angle_of(g, g.e);
    double d = g.type == 3 ? a1 - a0 : a0 - a1;
    while (d <= 1e-12) d += 2 * kPi;
    while (d > 2 * kPi + 1e-12) d -= 2 * kPi;
    return d;
}

// How far along the arc (an angle from its start in its own sense) a point
// at angle a lies; in [0, 2 pi).
double along(const clean_seg& g, double a)
{
    const double a0 = angle_of(g, g.s);
    double d = g.type == 3 ? a - a0 : a0 - a;
    while (d < 0) d += 2 * kPi;
    while (d >= 2 * kPi) d -= 2 * kPi;
    return d;
}

clean_pt arc_point(const clean_seg& g, double a)
{
    const double r = radius_of(g);
    return {g.c.x + r * std::cos(a), g.c.y + r * std::sin(a)};
}

double seg_length(const clean_seg& g)
{
    if (g.type == 1) return std::hypot(g.e.x - g.s.x, g.e.y - g.s.y);
    return radius_of(g) * sweep_of(g);
}

// Area of one segment's part of a ring: its chord's shoelace term and, for
// arcs, the circular segment between chord and arc.
double seg_area(const clean_seg& g)
{
    double a = (g.s.x * g.e.y - g.e.x * g.s.y) / 2;
    if (g.type != 1) {
        const double r = radius_of(g), t = sweep_of(g);
        const double piece = r * r / 2 * (t - std::sin(t));
        a += g.type == 3 ? piece : -piece;
    }
    return a;
}

// Ends every node the boundary allocated once, whatever path it takes.
struct track_scope {
    track_scope() { alloc_track_set(true); }
    ~track_scope() { alloc_track_free_all(); }
    track_scope(const track_scope&) = delete;
    track_scope& operator=(const track_scope&) = delete;
};

clean_seg seg_of(const geom_record* r)
{
    clean_seg g;
    g.type = r->type == GEOM_CW || r->type == GEOM_CCW ? r->type : 1;
    g.s = {r->start[0], r->start[1]};
    g.e = {r->end[0], r->end[1]};
    g.c = {r->centre[0], r->centre[1]};
    return g;
}

bool same(const clean_pt& a, const clean_pt& b) { return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6; }

// The largest area, in the sense `sense`, of the loops the offset cut out
// of a segment's path (a list of closed pieces one after another).
double loops_area(const list_node* loops, double sense)
{
    double best = 0, area = 0;
    bool open = false;
    clean_pt from{0, 0};
    for (const list_node* n = loops; n; n = n->prev) {
        const list_node* c = n->geom->offset ? n->geom->offset : n;
        const clean_seg g = seg_of(c->geom);
        if (!open) {
            from = g.s;
            area = 0;
            open = true;
        }
        area += seg_area(g);
        if (same(g.e, from)) {
            best = std::max(best, area * sense);
            open = false;
        }
    }
    if (open) best = std::max(best, area * sense);
    return best;
}

}  // namespace

double clean_signed_area(const clean_ring& ring)
{
    double a = 0;
    for (const clean_seg& g : ring) a += seg_area(g);
    return a;
}

void clean_extent(const clean_ring& ring, clean_pt* lo, clean_pt* hi)
{
    *lo = {1e300, 1e300};
    *hi = {-1e300, -1e300};
    auto take = [&](const clean_pt& p) {
        lo->x = std::min(lo->x, p.x), lo->y = std::min(lo->y, p.y);
        hi->x = std::max(hi->x, p.x), hi->y = std::max(hi->y, p.y);
    };
    for (const clean_seg& g : clean_split_quadrants(ring)) {
        take(g.s);
        take(g.e);
    }
}

clean_ring clean_reverse(const clean_ring& ring)
{
    clean_ring out;
    for (auto it = ring.rbegin(); it != ring.rend(); ++it) {
        clean_seg g = *it;
        std::swap(g.s, g.e);
        if (g.type != 1) g.type = 5 - g.type;
        out.push_back(g);
    }
    return out;
}

clean_ring clean_split_quadrants(const clean_ring& ring)
{
    clean_ring out;
    for (const clean_seg& g : ring) {
        if (g.type == 1) {
            out.push_back(g);
            continue;
        }
        const double t = sweep_of(g);
        std::vector<double> at;  // angles of the quadrant points inside the sweep
        for (int k = 0; k < 4; k++) {
            const double a = k * kPi / 2, d = along(g, a);
            if (d > 1e-9 && d < t - 1e-9) at.push_back(d);
        }
        std::sort(at.begin(), at.end());
        clean_seg piece = g;
        const double a0 = angle_of(g, g.s);
        for (double d : at) {
            const clean_pt p = arc_point(g, g.type == 3 ? a0 + d : a0 - d);
            piece.e = p;
            out.push_back(piece);
            piece.s = p;
        }
        piece.e = g.e;
        out.push_back(piece);
    }
    return out;
}

clean_ring clean_open(const clean_ring& ring)
{
    if (ring.empty()) return ring;
    size_t best = ring.size();
    for (size_t i = 0; i < ring.size(); i++)
        if (ring[i].type == 1 && (best == ring.size() || seg_length(ring[i]) > seg_length(ring[best]) + 1e-12))
            best = i;
    clean_ring out;
    if (best == ring.size()) {  // arcs only: start ahead of the longest
        best = 0;
        for (size_t i = 1; i < ring.size(); i++)
            if (seg_length(ring[i]) > seg_length(ring[best]) + 1e-12) best = i;
        for (size_t i = 0; i < ring.size(); i++) out.push_back(ring[(best + i) % ring.size()]);
        return out;
    }
    const clean_seg& l = ring[best];
    const clean_pt mid{(l.s.x + l.e.x) / 2, (l.s.y + l.e.y) / 2};
    out.push_back({1, mid, l.e});
    for (size_t i = 1; i < ring.size(); i++) out.push_back(ring[(best + i) % ring.size()]);
    out.push_back({1, l.s, mid});
    return out;
}

int clean_boundary(const clean_ring& outline, double amount, double stepover, clean_ring* out,
                   std::string* key)
{
    out->clear();
    const double area = clean_signed_area(outline);
    if (outline.empty() || std::fabs(area) < kAreaEps) {
        *key = CLEAN_NO_AREA;
        return CLEAN_REFUSED;
    }
    const double sense = area > 0 ? 1 : -1;
    const int32_t side = area > 0 ? 41 : 42;  // the pocket lies left of a counter-clockwise outline
    const clean_ring path = clean_open(outline);

    track_scope tracking;
    geo_tolerance_guard tolerance(geo_tolerance());
    list_node* first = nullptr;
    list_node* last = nullptr;
    int seq = 0;
    for (const clean_seg& g : path) {
        list_node* n = geom_node_new(10, 2 * seq + 1, 0, seq + 1, -1, 0);
        if (!n) return CLEAN_NO_MEMORY;
        geom_record* r = n->geom;
        r->type = g.type;
        r->plane = 17;
        r->comp = side;
        r->comp_radius = amount;
        r->start = {g.s.x, g.s.y, 0};
        r->end = {g.e.x, g.e.y, 0};
        r->centre = {g.c.x, g.c.y, 0};
        if (g.type != 1) r->radius = radius_of(g);
        r->seq = ++seq;
        if (last) {
            last->prev = n;
            n->next = last;
        } else {
            first = n;
        }
        last = n;
    }
    int32_t comp_state = side;  // the ring is closed: no compensation ramp
    if (geom_offset_chain(first, &comp_state) != 0) return CLEAN_NO_MEMORY;

    for (const list_node* n = first; n; n = n->prev) {
        if (n->geom->cut_loops && loops_area(n->geom->cut_loops, sense) > stepover * stepover) {
            out->clear();
            *key = CLEAN_NARROW;
            return CLEAN_REFUSED;
        }
        const list_node* c = n->geom->offset ? n->geom->offset : n;
        const clean_seg g = seg_of(c->geom);
        if (c->geom->z_only || (g.type == 1 && same(g.s, g.e))) continue;
        out->push_back(g);
    }
    clean_pt lo, hi;
    clean_extent(*out, &lo, &hi);
    const double tol = geo_machine_tolerance();
    if (out->empty() || hi.x - lo.x <= tol || hi.y - lo.y <= tol || clean_signed_area(*out) * sense <= kAreaEps) {
        out->clear();
        *key = CLEAN_TOO_LARGE;
        return CLEAN_REFUSED;
    }
    return CLEAN_OK;
}

int clean_raster(const clean_ring& boundary, double stepover, std::vector<clean_row>* rows, std::string* key)
{
    rows->clear();
    const clean_ring ring = clean_split_quadrants(boundary);
    clean_pt lo, hi;
    clean_extent(ring, &lo, &hi);
    for (double y0 = lo.y + stepover; y0 < hi.y - 1e-9; y0 += stepover) {
        double y = y0;
        for (bool near = true; near;) {
            near = false;
            for (const clean_seg& g : ring)
                if (std::fabs(g.s.y - y) <= kVertexClear || std::fabs(g.e.y - y) <= kVertexClear) near = true;
            if (near) y += kNudge;
        }
        std::vector<double> xs;
        for (const clean_seg& g : ring) {
            if (g.type == 1) {
                if ((g.s.y - y) * (g.e.y - y) < 0)
                    xs.push_back(g.s.x + (y - g.s.y) * (g.e.x - g.s.x) / (g.e.y - g.s.y));
                continue;
            }
            // Each piece lies within one quadrant: at most one crossing.
            if ((g.s.y - y) * (g.e.y - y) >= 0) continue;
            const double r = radius_of(g), dy = y - g.c.y;
            const double dx = std::sqrt(std::max(0.0, r * r - dy * dy));
            const double mx = (g.s.x + g.e.x) / 2 - g.c.x;
            xs.push_back(g.c.x + (mx >= 0 ? dx : -dx));
            if (xs.size() > kMaxCrossings) break;
        }
        if (xs.size() > kMaxCrossings) {
            rows->clear();
            *key = CLEAN_TOO_COMPLEX;
            return CLEAN_REFUSED;
        }
        std::sort(xs.begin(), xs.end());
        clean_row row{y, {}};
        for (size_t i = 0; i + 1 < xs.size(); i += 2) row.spans.push_back({xs[i], xs[i + 1]});
        if (!row.spans.empty()) rows->push_back(row);
    }
    return CLEAN_OK;
}
