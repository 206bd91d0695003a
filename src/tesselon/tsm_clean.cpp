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

namespace {

// The path as a contour chain of geometry nodes (each segment on that side
// by that amount), offset by geom_offset_chain with the compensation code
// in *field.  A compensation start (the field at 40) would leave the path's
// first point on the outline, so the field takes the side first.  0 or 210.
int offset_path(const clean_ring& path, int32_t side, double amount, int32_t* field, list_node** first)
{
    *first = nullptr;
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
            *first = n;
        }
        last = n;
    }
    if (*field == 40) *field = side;
    return *first && geom_offset_chain(*first, field) != 0 ? CLEAN_NO_MEMORY : CLEAN_OK;
}

}  // namespace

int clean_boundary(const clean_ring& outline, double amount, double stepover, clean_ring* out,
                   std::string* key, int32_t* comp_field)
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
    int32_t local = 40;
    list_node* first = nullptr;
    if (offset_path(path, side, amount, comp_field ? comp_field : &local, &first)) return CLEAN_NO_MEMORY;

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
    if (!out->empty()) out->front().s = out->back().e;  // the ring closed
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

int cleanout_region_prepare(const clean_ring& outline, int32_t* comp_field)
{
    // A copy offset to the left by 0.1 through the compensation field, as
    // the boundary's offsets are (it leaves the field at 41).  The side is
    // the sign of the outline's area: the copy's extents would mislead on a
    // pocket narrower than twice its offset.
    if (comp_field) {
        track_scope tracking;
        geo_tolerance_guard tolerance(geo_tolerance());
        list_node* first = nullptr;
        offset_path(clean_split_quadrants(outline), 41, 0.1, comp_field, &first);
    }
    return clean_signed_area(outline) >= 0 ? 41 : 42;
}

bool cleanout_reverse_wanted(int spindle_dir, int side, int direction)
{
    const bool conventional = direction == 1, climb = direction == 2;
    if (spindle_dir == 3 || spindle_dir == 5)
        return (side == 41 && conventional) || (side == 42 && climb);
    return (side == 41 && climb) || (side == 42 && conventional);
}

namespace {

double units_scale() { return geo_machine_tolerance() / 0.0001; }

// A tracked geometry node of a segment, its bounds set (a segment whose
// start is its end counts as a line); null when memory runs out.
list_node* seg_node(const clean_seg& g)
{
    list_node* n = geom_node_new(10, 1, 0, 1, -1, 0);
    if (!n) return nullptr;
    geom_record* r = n->geom;
    r->type = g.type != 1 && same(g.s, g.e) ? 1 : g.type;
    r->plane = 17;
    r->start = {g.s.x, g.s.y, 0};
    r->end = {g.e.x, g.e.y, 0};
    r->centre = {g.c.x, g.c.y, 0};
    if (r->type != 1) r->radius = radius_of(g);
    geom_seg_bounds(n);
    return n;
}

// One segment of a boundary path and the geometry node its crossings are
// found on (made when first needed, dropped when the segment changes; the
// tracker frees every node at the end).
struct path_seg {
    clean_seg g;
    list_node* node = nullptr;
};
using clean_path = std::vector<path_seg>;

// A segment of the path crossed by the scan line, and where.
struct crossing {
    size_t seg;
    clean_pt p;
};

constexpr double kFar = 9999.9999;
constexpr double kScanX = 2147483647.0;
constexpr long kMaxScanLines = 1000000;  // a guard against a raster that makes no progress
constexpr int kMaxDepth = 200;

// The raster of one level: the recursive passes over the areas of a
// boundary path, each move sent to the sink as it is made.
class raster {
public:
    raster(double stepover, const clean_sink& sink, clean_pt at, std::string* key)
        : step_(stepover), sink_(sink), at_(at), key_(key)
    {
        const double k = units_scale();
        tol_ = geo_machine_tolerance();
        clear_ = kVertexClear * k;
        nudge_ = kNudge * k;
    }

    int begin()
    {
        scan_ = seg_node({1, {kScanX, 0}, {-kScanX, 0}});
        return scan_ ? CLEAN_OK : CLEAN_NO_MEMORY;
    }

    // One area: sd the scan direction (1 rows go up), wd the walk direction,
    // y the first row's Y, b the path that encloses it (with the scan line
    // when its ends lie on one), cd where the tool stands: at the path's
    // first point (1) or its last (-1).
    int passes(int sd, int wd, double y, clean_path& b, int cd)
    {
        if (b.empty()) return CLEAN_OK;
        if (++depth_ > kMaxDepth) return refuse();
        const int r = area(sd, wd, y, b, cd);
        --depth_;
        return r;
    }

private:
    int refuse()
    {
        *key_ = CLEAN_TOO_COMPLEX;
        return CLEAN_REFUSED;
    }

    bool differs(const clean_pt& p) const { return std::fabs(p.x - at_.x) > tol_ || std::fabs(p.y - at_.y) > tol_; }

    int send(int kind, int type, const clean_pt& to, const clean_pt& c = {0, 0})
    {
        if ((kind == CLEAN_ROW || kind == CLEAN_LINK) && !differs(to)) return 0;
        if (kind != CLEAN_UP_FEED && kind != CLEAN_UP_RAPID && kind != CLEAN_EVAL) at_ = to;
        return sink_(clean_move{kind, type, to, c});
    }

    static void changed(path_seg& s) { s.node = nullptr; }

    // Segment i becomes two, split at p: i ends at p, i + 1 starts there.
    static void split(clean_path& b, size_t i, const clean_pt& p)
    {
        path_seg tail = b[i];
        b[i].g.e = p;
        changed(b[i]);
        tail.g.s = p;
        changed(tail);
        b.insert(b.begin() + static_cast<long>(i) + 1, tail);
    }

    // The path walked forwards from its first segment to the stop segment
    // (side 0) or backwards from its last (side 1): forwards to the end of
    // every segment before the stop and then to the stop's start, backwards
    // to the start of every segment after it and then to its end.  Written
    // only when the direction matches the side (1 on side 0, -1 on side 1),
    // at the corner feed; unless keep is set the segments walked go and the
    // stop segment begins (side 0) or ends (side 1) the path.
    int cleanout_contour_write(clean_path& b, size_t stop, int direction, bool keep, int side)
    {
        const bool write = (direction == 1 && side == 0) || (direction == -1 && side == 1);
        if (write) {
            if (side == 0) {
                for (size_t k = 0; k <= stop && k < b.size(); k++) {
                    const clean_seg& g = b[k].g;
                    if (int r = send(CLEAN_LINK, g.type, k < stop ? g.e : g.s, g.c)) return r;
                }
            } else {
                for (size_t k = b.size(); k-- > stop;) {
                    const clean_seg& g = b[k].g;
                    const int type = g.type == 1 ? 1 : 5 - g.type;
                    if (int r = send(CLEAN_LINK, type, k > stop ? g.s : g.e, g.c)) return r;
                }
            }
        }
        if (!keep) {
            if (side == 0)
                b.erase(b.begin(), b.begin() + static_cast<long>(stop));
            else
                b.erase(b.begin() + static_cast<long>(stop) + 1, b.end());
        }
        return 0;
    }

    // The scan line moved off every segment end of the path.
    double nudged(const clean_path& b, double y, int sd) const
    {
        for (;;) {
            bool near = false;
            for (const path_seg& s : b)
                if (std::fabs(s.g.s.y - y) <= clear_ || std::fabs(s.g.e.y - y) <= clear_) {
                    near = true;
                    break;
                }
            if (!near) return y;
            y += sd * nudge_;
        }
    }

    // The segments of the path that the scan line at y crosses, in path
    // order (geom_seg_intersect in its scan mode); their crossing records
    // freed again.  At most 20.
    int cross(clean_path& b, double y, std::vector<crossing>* out)
    {
        out->clear();
        scan_->geom->start[1] = scan_->geom->end[1] = y;
        geom_seg_bounds(scan_);
        for (size_t i = 0; i < b.size(); i++) {
            path_seg& s = b[i];
            if (!s.node && !(s.node = seg_node(s.g))) return CLEAN_NO_MEMORY;
            int status = 0;
            const int crossed = geom_seg_intersect(s.node, scan_, &status);
            const list_node* rec = s.node->geom->crossings;
            const bool through = (s.g.s.y - y) * (s.g.e.y - y) < 0;
            const double x = rec ? rec->geom->cross_point[0] : 0;
            geom_list_free(&s.node->geom->crossings);
            if (status) return CLEAN_NO_MEMORY;
            if (!crossed || !rec || !through) continue;
            if (out->size() == static_cast<size_t>(kMaxCrossings)) return refuse();
            out->push_back({i, {x, y}});
        }
        return CLEAN_OK;
    }

    // The end of an area: up to the clearance height, over its start point
    // and down to it.
    int finish(const clean_pt& start, int lines)
    {
        if (int r = send(lines < 2 ? CLEAN_UP_RAPID : CLEAN_UP_FEED, 1, at_)) return r;
        if (int r = send(CLEAN_OVER, 1, start)) return r;
        return send(CLEAN_DOWN, 1, start);
    }

    // Up to the clearance height at the feed, over p, down to it.
    int over_to(const clean_pt& p)
    {
        if (int r = send(CLEAN_UP_FEED, 1, at_)) return r;
        if (int r = send(CLEAN_OVER, 1, p)) return r;
        return send(CLEAN_DOWN, 1, p);
    }

    // The section of the path from segment i to segment j (both included),
    // taken out and replaced by a line from the start of i to the end of j.
    static clean_path bridge(clean_path& b, size_t i, size_t j)
    {
        clean_path lobe(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(j) + 1);
        path_seg line{{1, b[i].g.s, b[j].g.e}};
        b.erase(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(j) + 1);
        b.insert(b.begin() + static_cast<long>(i), line);
        return lobe;
    }

    static clean_path reversed(const clean_path& b)
    {
        clean_path out;
        for (auto it = b.rbegin(); it != b.rend(); ++it) {
            clean_seg g = it->g;
            std::swap(g.s, g.e);
            if (g.type != 1) g.type = 5 - g.type;
            out.push_back({g});
        }
        return out;
    }

    // The pair of a scan line of four or more crossings: the crossing
    // between the outer two in X nearest to the one at the tool's end; -1
    // when none lies between them.
    static int pair_of(const std::vector<crossing>& c, int cd)
    {
        const size_t m = c.size();
        const double lo = std::min(c[0].p.x, c[m - 1].p.x), hi = std::max(c[0].p.x, c[m - 1].p.x);
        const double ref = cd == 1 ? c[0].p.x : c[m - 1].p.x;
        int best = -1;
        double dist = kFar;
        for (size_t k = 1; k + 1 < m; k++) {
            const double x = c[k].p.x;
            if (x > lo && x < hi && std::fabs(x - ref) < dist) {
                dist = std::fabs(x - ref);
                best = static_cast<int>(k);
            }
        }
        return best;
    }

    // The crossing among `from` nearest in X to c[ref] and beyond it (X
    // greater when greater is set); -1 none.
    static int beyond(const std::vector<crossing>& c, size_t ref, const std::vector<size_t>& from, bool greater)
    {
        int best = -1;
        double dist = kFar;
        for (size_t k : from) {
            const double d = c[k].p.x - c[ref].p.x;
            if ((greater ? d > 0 : d < 0) && std::fabs(d) < dist) {
                dist = std::fabs(d);
                best = static_cast<int>(k);
            }
        }
        return best;
    }

    int area(int sd, int wd, double y, clean_path& b, int cd)
    {
        const clean_pt start = b.front().g.s;
        const bool greater = wd * sd == -1;  // "beyond" in the first lobe test
        int lines = 0;                        // scan lines with two crossings or more
        bool after_split = false;
        std::vector<crossing> c;
        for (;;) {
            if (++scan_lines_ > kMaxScanLines) return refuse();
            if (b.empty()) return lines ? finish(start, lines) : CLEAN_OK;
            y = nudged(b, y, sd);
            if (int r = cross(b, y, &c)) return r;
            const double row_y = y;
            const double next = y + sd * step_;
            y = next;
            const size_t m = c.size();
            if (m < 2) return lines ? finish(start, lines) : CLEAN_OK;
            ++lines;
            if (m >= 4) {
                const int k = pair_of(c, cd);
                if (k >= 0) {
                    if (int r = pair_off(sd, wd, next, b, cd, c, static_cast<size_t>(k))) return r;
                    y = row_y;  // the same Y again on what is left
                    continue;
                }
            }
            const bool row_cut = !after_split;
            if (row_cut) {
                if (int r = row(b, cd, c)) return r;
                cd = -cd;
            }
            after_split = false;
            if (int r = send(CLEAN_EVAL, 1, at_)) return r;
            if (m < 4) continue;
            // The lobe tests, against the next row where the nudge will put
            // it: a row moved over the top of a ridge would leave the lobe
            // behind it uncut.
            int done = 0;
            const double next_row = nudged(b, next, sd);
            if (int r = first_lobe(sd, wd, row_y, next_row, b, &cd, c, greater, row_cut, &done)) return r;
            if (done == 0)
                if (int r = second_lobe(sd, wd, row_y, next_row, b, &cd, c, !greater, &done)) return r;
            if (done == 2) return finish(start, lines);
            if (done == 1) {
                after_split = true;
                y = row_y + sd * 0.0002;
            }
        }
    }

    // Step 5: c[0] paired with c[k] (tool at the first point) or c[k] with
    // c[m-1] (tool at the last); the section between them cleared apart.
    int pair_off(int sd, int wd, double next, clean_path& b, int cd, const std::vector<crossing>& c, size_t k)
    {
        const size_t m = c.size();
        const crossing ci = cd == 1 ? c[0] : c[k], cj = cd == 1 ? c[k] : c[m - 1];
        split(b, cj.seg, cj.p);
        split(b, ci.seg, ci.p);
        // ci.seg + 1 starts at ci's point; cj.seg + 1 ends at cj's point
        const size_t i1 = ci.seg + 1, j1 = cj.seg + 1;
        clean_path part;
        if (cd == 1) {
            if (int r = cleanout_contour_write(b, i1, cd, false, 0)) return r;
            const size_t n = j1 - i1 + 1;
            part.assign(b.begin(), b.begin() + static_cast<long>(n));
            b.erase(b.begin(), b.begin() + static_cast<long>(n));
        } else {
            if (int r = cleanout_contour_write(b, j1, cd, false, 1)) return r;
            part.assign(b.begin() + static_cast<long>(i1), b.end());
            b.erase(b.begin() + static_cast<long>(i1), b.end());
        }
        const clean_pt p = c[k].p;
        if (int r = send(CLEAN_ROW, 1, p)) return r;
        clean_path rev = reversed(part);
        clean_path below = rev;  // the upward call uses up its copy
        if (int r = passes(sd, -wd, next, rev, cd)) return r;
        if (cd == -1)
            if (int r = send(CLEAN_ROW, 1, p)) return r;
        // The section scanned the other way from this row too: an arm of it
        // may hang below the row (a slanted one whose tip lies between the
        // last row and this one), and the upward call never reaches that.
        // The call finds no crossing when nothing of the section lies there.
        if (int r = passes(-sd, -wd, next - sd * step_, below, cd)) return r;
        if (cd == -1)
            if (int r = send(CLEAN_ROW, 1, p)) return r;
        return CLEAN_OK;
    }

    // Step 6: the row from the crossing at the tool's end to the other
    // outer crossing; the path on the cleared side of it goes, the part at
    // the tool's end written first as the link.
    int row(clean_path& b, int cd, std::vector<crossing>& c)
    {
        const size_t m = c.size(), first = c[0].seg, last = c[m - 1].seg;
        b[first].g.s = c[0].p;
        changed(b[first]);
        b[last].g.e = c[m - 1].p;
        changed(b[last]);
        if (cd == 1) {
            if (int r = cleanout_contour_write(b, first, cd, false, 0)) return r;
            if (int r = cleanout_contour_write(b, last - first, cd, false, 1)) return r;
        } else {
            if (int r = cleanout_contour_write(b, last, cd, false, 1)) return r;
            if (int r = cleanout_contour_write(b, first, cd, false, 0)) return r;
        }
        for (crossing& x : c) x.seg -= first;
        return send(CLEAN_ROW, 1, cd == 1 ? c[m - 1].p : c[0].p);
    }

    // The extreme Y (largest rows going up, smallest going down) of the
    // starts (ends) of the path's segments from i to j.
    static double extreme(const clean_path& b, size_t i, size_t j, int sd, bool ends)
    {
        double ext = -kFar * sd;
        for (size_t k = i; k <= j && k < b.size(); k++) {
            const double v = ends ? b[k].g.e.y : b[k].g.s.y;
            ext = sd == 1 ? std::max(ext, v) : std::min(ext, v);
        }
        return ext;
    }

    bool at_or_beyond(double next, double ext, int sd) const { return sd * (next - ext) >= -tol_; }

    // The first lobe test, from c[0]: the lobe between the crossing beyond
    // it and the one beyond that one, once the next row passes over the
    // path between c[0] and the lobe.  *done 1 split off, 2 area finished.
    // The row just cut (row_cut) began at the path's first point.
    int first_lobe(int sd, int wd, double row_y, double next, clean_path& b, int* cd, const std::vector<crossing>& c,
                   bool greater, bool row_cut, int* done)
    {
        const size_t m = c.size();
        std::vector<size_t> rest;
        for (size_t k = 1; k < m; k++) rest.push_back(k);
        const int a = beyond(c, 0, rest, greater);
        if (a < 0) return 0;
        int bb = beyond(c, static_cast<size_t>(a), rest, greater);
        if (bb < 0) bb = a + 1;
        if (bb >= static_cast<int>(m)) return 0;  // no second crossing: the test ends
        if (!at_or_beyond(next, extreme(b, c[0].seg, c[a].seg, sd, false), sd)) return 0;
        if (bb < a) {
            *done = 2;
            return 0;
        }
        const crossing ca = c[static_cast<size_t>(a)], cb = c[static_cast<size_t>(bb)];
        split(b, cb.seg, cb.p);
        split(b, ca.seg, ca.p);
        const size_t ia = ca.seg, ib = cb.seg + 1;  // ia ends at a's point, ib + 1 starts at b's
        if (*cd == -1) {
            // Back to the first point: along the row just cut, else over
            // the work (after a split no row was cut on this scan line).
            *cd = 1;
            const clean_pt to = b.front().g.s;
            if (row_cut) {
                if (int r = send(CLEAN_ROW, 1, to)) return r;
            } else if (int r = over_to(to)) {
                return r;
            }
        }
        if (int r = cleanout_contour_write(b, ia + 1, 1, true, 0)) return r;
        clean_path lobe = bridge(b, ia + 1, ib);
        if (int r = passes(-sd, wd, row_y, lobe, 1)) return r;
        b.erase(b.begin(), b.begin() + static_cast<long>(ia) + 1);
        *done = 1;
        return 0;
    }

    // The second lobe test, from the last crossing, the mirror of the first.
    int second_lobe(int sd, int wd, double row_y, double next, clean_path& b, int* cd, const std::vector<crossing>& c,
                    bool greater, int* done)
    {
        const size_t m = c.size(), l = m - 1;
        std::vector<size_t> rest;
        for (size_t k = l; k-- > 0;) rest.push_back(k);
        const int a = beyond(c, l, rest, greater);
        if (a < 0) return 0;
        int bb = beyond(c, static_cast<size_t>(a), rest, greater);
        if (bb < 0) bb = a - 1;
        if (bb < 0) return 0;  // no second crossing: the test ends
        if (!at_or_beyond(next, extreme(b, c[a].seg, c[l].seg, sd, true), sd)) return 0;
        if (a < bb) {
            *done = 2;
            return 0;
        }
        const crossing ca = c[static_cast<size_t>(a)], cb = c[static_cast<size_t>(bb)];
        split(b, ca.seg, ca.p);
        split(b, cb.seg, cb.p);
        const size_t ib = cb.seg + 1, ia = ca.seg + 1;  // ib starts at b's point, ia ends at a's
        if (*cd == 1) {
            // Over the work to the path's last point (where the row just
            // cut began).
            *cd = -1;
            if (int r = over_to(b.back().g.e)) return r;
        }
        if (int r = cleanout_contour_write(b, ia, -1, true, 1)) return r;
        clean_path lobe = bridge(b, ib, ia);
        if (int r = passes(-sd, wd, row_y, lobe, -1)) return r;
        b.erase(b.begin() + static_cast<long>(ib) + 1, b.end());
        *done = 1;
        return 0;
    }

    double step_, tol_ = 0.0001, clear_ = kVertexClear, nudge_ = kNudge;
    const clean_sink& sink_;
    clean_pt at_;
    std::string* key_;
    list_node* scan_ = nullptr;
    long scan_lines_ = 0;
    int depth_ = 0;
};

}  // namespace

int cleanout_passes(const clean_ring& boundary, double stepover, int walk_dir, const clean_sink& sink,
                    std::string* key)
{
    if (boundary.empty() || stepover <= 0) return CLEAN_OK;
    clean_path b;
    for (const clean_seg& g : clean_split_quadrants(boundary)) b.push_back({g});
    track_scope tracking;
    geo_tolerance_guard tolerance(geo_tolerance());
    raster r(stepover, sink, b.front().g.s, key);
    if (int st = r.begin()) return st;
    const double y = b.front().g.s.y;
    return r.passes(1, walk_dir, y, b, 1);
}
