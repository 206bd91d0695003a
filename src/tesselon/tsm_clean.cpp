// tsm_clean.cpp - the pocket cleanout's geometry core (see tsm_clean.h).
#include "tesselon/tsm_clean.h"

#include <algorithm>
#include <array>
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
    if (best == ring.size()) {
        // Arcs only: ahead of the last arc whose centre is that of the arc
        // before it (a smooth join), else where it is.
        const double tol = geo_machine_tolerance();
        best = 0;
        for (size_t i = 1; i < ring.size(); i++)
            if (std::fabs(ring[i].c.x - ring[i - 1].c.x) <= tol && std::fabs(ring[i].c.y - ring[i - 1].c.y) <= tol)
                best = i;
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


clean_ring clean_open_lowest(const clean_ring& ring)
{
    size_t low = 0;
    for (size_t i = 1; i < ring.size(); i++)
        if (ring[i].e.y < ring[low].e.y - 1e-12) low = i;
    clean_ring out;
    for (size_t i = 1; i <= ring.size(); i++) out.push_back(ring[(low + i) % ring.size()]);
    return out;
}

int cleanout_region_prepare(const clean_ring& outline) { return clean_signed_area(outline) >= 0 ? 41 : 42; }

bool cleanout_reverse_wanted(int spindle_dir, int side, int direction)
{
    const bool conventional = direction == 1, climb = direction == 2;
    if (spindle_dir == 3 || spindle_dir == 5)
        return (side == 41 && conventional) || (side == 42 && climb);
    return (side == 41 && climb) || (side == 42 && conventional);
}

namespace {

// Where a row crosses the boundary: the point, its place on the path
// (segment, and how far along it, 0 to 1 by Y) and whether the path
// rises there.
struct crossing {
    clean_pt p;
    size_t seg;
    double t;
    bool rising;
    int row;
    int span = -1;  // index of its span in the row's list, -1 none
    int end = 0;    // 0 the span's low-X end, 1 its high-X end
};

struct scan {
    std::vector<double> ys;                         // the rows' Y
    std::vector<crossing> xs;                       // every crossing, in path order
    std::vector<std::vector<std::array<int, 2>>> spans;  // per row: crossing indices low, high X
};

double units_scale() { return geo_machine_tolerance() / 0.0001; }

// A tracked geometry node of a segment, its bounds set; null when memory
// runs out.
list_node* seg_node(const clean_seg& g)
{
    list_node* n = geom_node_new(10, 1, 0, 1, -1, 0);
    if (!n) return nullptr;
    geom_record* r = n->geom;
    r->type = g.type;
    r->plane = 17;
    r->start = {g.s.x, g.s.y, 0};
    r->end = {g.e.x, g.e.y, 0};
    r->centre = {g.c.x, g.c.y, 0};
    if (g.type != 1) r->radius = radius_of(g);
    geom_seg_bounds(n);
    return n;
}

// The intersection routine in its scan mode for the rows.
struct scan_mode {
    scan_mode() : kept(cleanout_cross_mode) { cleanout_cross_mode = 1; }
    ~scan_mode() { cleanout_cross_mode = kept; }
    scan_mode(const scan_mode&) = delete;
    scan_mode& operator=(const scan_mode&) = delete;
    int32_t kept;
};

// The rows of a ring split at quadrant points, `stepover` apart from its
// lowest point, each moved off the vertices, with their crossings (the
// segments crossed by a scan line through every X, geom_seg_intersect).
int build_scan(const clean_ring& ring, double stepover, scan* out, std::string* key)
{
    clean_pt lo, hi;
    clean_extent(ring, &lo, &hi);
    const double clear = kVertexClear * units_scale(), nudge = kNudge * units_scale();
    track_scope tracking;
    geo_tolerance_guard tolerance(geo_tolerance());
    const scan_mode mode;
    std::vector<list_node*> segs;
    for (const clean_seg& g : ring) {
        list_node* n = seg_node(g);
        if (!n) return CLEAN_NO_MEMORY;
        segs.push_back(n);
    }
    list_node* line = seg_node({1, {2147483647.0, 0}, {-2147483647.0, 0}});
    if (!line) return CLEAN_NO_MEMORY;
    for (double y0 = lo.y + stepover; stepover > 0 && y0 < hi.y - 1e-9; y0 += stepover) {
        double y = y0;
        for (bool near = true; near;) {
            near = false;
            for (const clean_seg& g : ring)
                if (std::fabs(g.s.y - y) <= clear || std::fabs(g.e.y - y) <= clear) near = true;
            if (near) y += nudge;
        }
        if (y >= hi.y) break;
        line->geom->start[1] = line->geom->end[1] = y;
        geom_seg_bounds(line);
        const int row = static_cast<int>(out->ys.size());
        std::vector<crossing> found;
        for (size_t i = 0; i < ring.size(); i++) {
            const clean_seg& g = ring[i];
            int status = 0;
            const int crossed = geom_seg_intersect(segs[i], line, &status);
            if (status) return CLEAN_NO_MEMORY;
            list_node* rec = segs[i]->geom->crossings;
            const bool through = (g.s.y - y) * (g.e.y - y) < 0;  // not at a vertex: the rows keep off them
            if (crossed && rec && through) {
                if (found.size() == kMaxCrossings) {
                    *key = CLEAN_TOO_COMPLEX;
                    return CLEAN_REFUSED;
                }
                const clean_pt p{rec->geom->cross_point[0], y};
                found.push_back({p, i, (y - g.s.y) / (g.e.y - g.s.y), g.e.y > g.s.y, row});
            }
            geom_list_free(&segs[i]->geom->crossings);
        }
        out->ys.push_back(y);
        std::vector<int> idx;
        for (crossing& c : found) {
            idx.push_back(static_cast<int>(out->xs.size()));
            out->xs.push_back(c);
        }
        std::sort(idx.begin(), idx.end(), [&](int a, int b) { return out->xs[a].p.x < out->xs[b].p.x; });
        std::vector<std::array<int, 2>> spans;
        for (size_t i = 0; i + 1 < idx.size(); i += 2) {
            const int s = static_cast<int>(spans.size());
            out->xs[idx[i]].span = out->xs[idx[i + 1]].span = s;
            out->xs[idx[i + 1]].end = 1;
            spans.push_back({idx[i], idx[i + 1]});
        }
        out->spans.push_back(spans);
    }
    return CLEAN_OK;
}

}  // namespace

int clean_raster(const clean_ring& boundary, double stepover, std::vector<clean_row>* rows, std::string* key)
{
    rows->clear();
    scan s;
    if (int r = build_scan(clean_split_quadrants(boundary), stepover, &s, key)) return r;
    for (size_t r = 0; r < s.ys.size(); r++) {
        clean_row row{s.ys[r], {}};
        for (const auto& sp : s.spans[r]) row.spans.push_back({s.xs[sp[0]].p.x, s.xs[sp[1]].p.x});
        if (!row.spans.empty()) rows->push_back(row);
    }
    return CLEAN_OK;
}

namespace {

// The path walk of one level: the crossings in path order, the neighbour
// of each above its row, and the moves along the path between two.
class level_walk {
public:
    level_walk(const clean_ring& ring, scan& s) : ring_(ring), s_(s)
    {
        for (size_t i = 0; i < s_.xs.size(); i++) order_.push_back(static_cast<int>(i));
        std::sort(order_.begin(), order_.end(), [&](int a, int b) {
            const crossing &x = s_.xs[a], &y = s_.xs[b];
            return x.seg != y.seg ? x.seg < y.seg : x.t < y.t;
        });
        place_.assign(s_.xs.size(), 0);
        for (size_t k = 0; k < order_.size(); k++) place_[order_[k]] = static_cast<int>(k);
    }

    // The next crossing along the path above c's row (the path rises at a
    // crossing: forwards, else backwards), and the way there.
    int up(int c, bool* forwards) const
    {
        const int n = static_cast<int>(order_.size());
        *forwards = s_.xs[c].rising;
        return order_[(place_[c] + (*forwards ? 1 : n - 1)) % n];
    }

    // The moves along the path from a to b (a -1: the path's first point).
    void walk(int a, int b, bool forwards, std::vector<clean_move>* out) const
    {
        const crossing& to = s_.xs[b];
        size_t seg = a < 0 ? 0 : s_.xs[a].seg;
        double t = a < 0 ? -1 : s_.xs[a].t;
        const size_t n = ring_.size();
        for (size_t steps = 0; steps <= n + 1; steps++) {
            const clean_seg& g = ring_[seg];
            const int type = forwards || g.type == 1 ? g.type : 5 - g.type;
            if (seg == to.seg && (forwards ? to.t > t : to.t < t)) {
                out->push_back({type, to.p, g.c, true});
                return;
            }
            out->push_back({type, forwards ? g.e : g.s, g.c, true});
            seg = forwards ? (seg + 1) % n : (seg + n - 1) % n;
            t = forwards ? -1 : 2;
        }
    }

    size_t count() const { return order_.size(); }
    int first_on_path() const { return order_.empty() ? -1 : order_[0]; }

private:
    const clean_ring& ring_;
    scan& s_;
    std::vector<int> order_;  // crossing indices in path order
    std::vector<int> place_;  // a crossing's place in that order
};

}  // namespace

int cleanout_passes(const clean_ring& boundary, double stepover, std::vector<clean_area>* areas, std::string* key)
{
    areas->clear();
    const clean_ring ring = clean_split_quadrants(boundary);
    scan s;
    if (int r = build_scan(ring, stepover, &s, key)) return r;
    const level_walk w(ring, s);
    std::vector<std::vector<char>> done(s.spans.size());
    for (size_t r = 0; r < s.spans.size(); r++) done[r].assign(s.spans[r].size(), 0);
    auto span_of = [&](int c) -> const std::array<int, 2>* {
        const crossing& x = s.xs[static_cast<size_t>(c)];
        return x.span < 0 ? nullptr : &s.spans[static_cast<size_t>(x.row)][static_cast<size_t>(x.span)];
    };
    auto open = [&](int c) { return span_of(c) && !done[s.xs[c].row][s.xs[c].span]; };

    // From crossing c (an end of an open span) across the rows: each span
    // cut, then up along the path to the next row's span while the path
    // leads to one still open.
    auto cut_from = [&](int c, clean_area* area) {
        for (;;) {
            const auto& sp = *span_of(c);
            done[s.xs[c].row][s.xs[c].span] = 1;
            const int other = sp[0] == c ? sp[1] : sp[0];
            area->moves.push_back({1, s.xs[other].p, {0, 0}, false});
            bool forwards = true;
            const int next = w.up(other, &forwards);
            if (s.xs[next].row != s.xs[other].row + 1 || !open(next)) return other;
            w.walk(other, next, forwards, &area->moves);
            c = next;
        }
    };

    clean_pt at = ring.empty() ? clean_pt{0, 0} : ring.front().s;
    const int first = w.first_on_path();
    if (first >= 0 && open(first)) {
        clean_area a{at, {}};
        w.walk(-1, first, true, &a.moves);
        at = s.xs[cut_from(first, &a)].p;
        areas->push_back(std::move(a));
    }
    for (;;) {
        // The lowest open span; from its end nearer to the tool.
        int start = -1;
        for (size_t r = 0; r < s.spans.size() && start < 0; r++)
            for (size_t k = 0; k < s.spans[r].size() && start < 0; k++)
                if (!done[r][k]) {
                    const auto& sp = s.spans[r][k];
                    const clean_pt &p0 = s.xs[sp[0]].p, &p1 = s.xs[sp[1]].p;
                    start = std::hypot(p0.x - at.x, p0.y - at.y) <= std::hypot(p1.x - at.x, p1.y - at.y) ? sp[0]
                                                                                                        : sp[1];
                }
        if (start < 0) break;
        clean_area a{s.xs[start].p, {}};
        at = s.xs[cut_from(start, &a)].p;
        areas->push_back(std::move(a));
    }
    return CLEAN_OK;
}
