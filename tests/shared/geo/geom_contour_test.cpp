// Geometry nodes, bounds, arc helpers and segment crossings.
#include <cmath>
#include <vector>

#include "shared/geo/geo_fixture.h"

namespace {

// Tests the geometry nodes that make up a contour: their boxes, arc helpers, crossing records and
// ownership. seg() builds a node, fills its record, computes its box and lists it in made_, from
// which TearDown frees it. chain() links nodes as neighbours, and crossings() reads back what
// geom_seg_intersect recorded on its first argument. Freeing a node also frees its offset copy, so
// a node that a test frees itself or hangs on another as a copy must not stay in made_.
class ContourTest : public GeoTest {
protected:
    void TearDown() override {
        for (list_node* n : made_) geom_node_free(n);
        GeoTest::TearDown();
    }
    list_node* seg(int type, double sx, double sy, double ex, double ey, int seq = 0,
                   double cx = 0, double cy = 0) {
        // The second argument becomes the node's sequence and the last its depth; later tests read
        // 1 and 5 back.
        list_node* n = geom_node_new(10, 1, 2, 3, 4, 5);
        geom_record* r = n->geom;
        r->type = type;
        r->start = {sx, sy};
        r->end = {ex, ey};
        r->centre = {cx, cy};
        // The radius is taken from the start point, with the centre at the origin unless given.
        // For a line the value has no meaning.
        r->radius = std::hypot(sx - cx, sy - cy);
        r->seq = seq;
        // The box is worked out from the record, so this has to follow the assignments above. A
        // test that changes an end afterwards keeps the old box.
        geom_seg_bounds(n);
        made_.push_back(n);
        return n;
    }
    // Chains nodes in next order (the reverse of the path).
    static void chain(std::vector<list_node*> nodes) {
        // Both links of each node are overwritten, and the outer ends get null, so nodes can be
        // chained afresh.
        for (size_t i = 0; i < nodes.size(); i++) {
            nodes[i]->prev = i ? nodes[i - 1] : nullptr;
            nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : nullptr;
        }
    }
    // Starts at the node held in the record and follows prev, giving x and y in the order of
    // recording.
    static std::vector<geo_point> crossings(const list_node* n) {
        std::vector<geo_point> out;
        for (const list_node* c = n->geom->crossings; c; c = c->prev)
            out.push_back({c->geom->cross_point[0], c->geom->cross_point[1]});
        return out;
    }
    std::vector<list_node*> made_;
};

// A segment by type (1 line, 2 clockwise, 3 counter-clockwise) and its two ends, then the expected
// box as its lower and upper corner. The arcs run about the origin.
struct bounds_case {
    const char* what;
    int type;
    double sx, sy, ex, ey;
    double x0, y0, x1, y1;
};

TEST_F(ContourTest, BoundsOfLinesAndArcsAcrossTheAxes) {
    // Together with 0.5 this gives points on the unit circle, as 0.25 + 0.75 = 1.
    const double h = std::sqrt(0.75);
    // The box of an arc must take in the axis points it passes, not just its ends. From (1, 0) to
    // (0, 1) the counter-clockwise quarter stays within 0 to 1, while the clockwise way passes (0,
    // -1) and (-1, 0) and needs -1 to 1. The rows vary the quadrants and whether the arc stays in
    // one or goes round.
    const bounds_case cases[] = {
        {"line", 1, 3, -1, 1, 2, 1, -1, 3, 2},
        {"ccw quarter", 3, 1, 0, 0, 1, 0, 0, 1, 1},
        {"cw three quarters", 2, 1, 0, 0, 1, -1, -1, 1, 1},
        {"cw inside quadrant 0", 2, 0, 1, 0.5, h, 0, h, 0.5, 1},
        {"ccw round from quadrant 0", 3, 0, 1, 0.5, h, -1, -1, 1, 1},
        {"ccw over +x", 3, 0, -1, 0, 1, 0, -1, 1, 1},
        {"ccw lower half", 3, -1, 0, 1, 0, -1, -1, 1, 0},
        {"cw upper half", 2, -1, 0, 1, 0, -1, 0, 1, 1},
        {"cw inside quadrant 2", 2, 0, -1, -0.5, -h, -0.5, -1, 0, -h},
        {"cw round from quadrant 2", 2, -0.5, -h, 0, -1, -1, -1, 1, 1},
        {"ccw inside quadrant 1", 3, h, -0.5, 1, 0, h, -0.5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list_node* n = seg(c.type, c.sx, c.sy, c.ex, c.ey);
        const geom_record* r = n->geom;
        EXPECT_NEAR(r->box_min[0], c.x0, 1e-12);
        EXPECT_NEAR(r->box_min[1], c.y0, 1e-12);
        EXPECT_NEAR(r->box_max[0], c.x1, 1e-12);
        EXPECT_NEAR(r->box_max[1], c.y1, 1e-12);
    }
    // A type that is neither line nor arc gets no box: the corner stays 0 although the end is at
    // (5, 5).
    list_node* none = seg(-1, 0, 0, 5, 5);
    EXPECT_EQ(none->geom->box_max[0], 0.0);
}

TEST_F(ContourTest, ArcHelpers) {
    list_node* ccw = seg(3, 1, 0, 0, 1);
    list_node* cw = seg(2, 1, 0, 0, 1);
    const geom_point p{1, 0}, q{0, 1}, down{0, -2};
    EXPECT_NEAR(arc_sweep(ccw, p, q), kPi / 2, 1e-12);
    EXPECT_NEAR(arc_sweep(cw, p, q), 3 * kPi / 2, 1e-12);
    // Equal ends depend on the direction: clockwise they mean a whole turn, counter-clockwise no
    // turn.
    EXPECT_NEAR(arc_sweep(cw, p, p), 2 * kPi, 1e-12);
    EXPECT_NEAR(arc_sweep(ccw, p, p), 0.0, 1e-12);
    // Angles run from 0 upwards, so straight down is 3 * pi / 2 and not -pi / 2. The distance of 2
    // does not matter.
    EXPECT_NEAR(arc_point_angle(ccw, down), 3 * kPi / 2, 1e-12);
    // The centre itself has no direction, and the answer is 0.
    EXPECT_EQ(arc_point_angle(ccw, geom_point{0, 0}), 0.0);
    geom_point z{1, 0, 7};
    const geom_point t = arc_point_at(ccw, z, kPi / 2);
    EXPECT_NEAR(t[0], 0.0, 1e-12);
    EXPECT_NEAR(t[1], 1.0, 1e-12);
    // The third coordinate is carried over from the given point.
    EXPECT_EQ(t[2], 7.0);
    // A negative argument gives the root of its magnitude, and a tiny one gives exactly 0 where
    // the plain root would be about 3e-5.
    EXPECT_EQ(safe_sqrt(-4.0), 2.0);
    EXPECT_EQ(safe_sqrt(1e-9), 0.0);
}

TEST_F(ContourTest, DegenerateSegments) {
    // A length of 1e-9 counts as none.
    EXPECT_EQ(geom_seg_degenerate(seg(1, 1, 1, 1 + 1e-9, 1)), 1);
    EXPECT_EQ(geom_seg_degenerate(seg(1, 1, 1, 2, 1)), 0);
    list_node* a = seg(3, 0, 0, 0, 0);  // radius 0
    EXPECT_EQ(geom_seg_degenerate(a), 1);
    list_node* d = seg(3, 1, 0, 0, 1);
    EXPECT_EQ(geom_seg_degenerate(d), 0);
    // The flag alone is enough: the same quarter arc was sound one line above.
    d->geom->dropped = 1;
    EXPECT_EQ(geom_seg_degenerate(d), 1);
}

TEST_F(ContourTest, NodeSetCopiesTheSegmentOnly) {
    list_node* src = seg(2, 1, 0, 0, 1, 12);
    // These values differ from those of a new node, so the checks below show which fields are
    // copied and which the target keeps.
    src->geom->plane = 18;
    src->geom->pending = 0;
    src->geom->comp = 41;
    src->geom->z_only = 1;
    src->geom->arc_p1 = 3;
    list_node* dst = seg(1, 5, 5, 6, 6);
    geom_node_set(dst, src);
    EXPECT_EQ(dst->geom->type, 2);
    EXPECT_EQ(dst->geom->seq, 12);
    EXPECT_EQ(dst->geom->comp, 41);
    EXPECT_EQ(dst->geom->z_only, 1);
    EXPECT_EQ(dst->geom->start[0], 1.0);
    EXPECT_EQ(dst->geom->box_max[1], 1.0);
    // Plane, pending and arc_p1 stay the target's own, as does the sequence in the node itself.
    EXPECT_EQ(dst->geom->plane, 17);
    EXPECT_EQ(dst->geom->pending, 1);
    EXPECT_EQ(dst->geom->arc_p1, 0.0);
    EXPECT_EQ(dst->sequence, 1);

    // geom_node_new_set makes the same record as geom_node_new and then
    // geom_node_set, from a source with every field set.
    geom_record* g = src->geom;
    g->start = g->end = g->centre = g->saved_start = g->cross_point = {1, 2, 3, 4, 5, 6, 7, 8};
    // Makes end differ from start, which the chained assignment left equal, so that mixing up the
    // two would show.
    g->end[7] = 9;
    g->comp_radius = 0.25;
    g->inserted = g->zero_len = g->start_saved = g->dropped = 1;
    g->arc_p2 = 4;
    // The links point back at the node itself, which is enough to compare pointers but must be
    // undone before the node is freed.
    g->cross_other = g->offset = g->original = g->crossings = g->kept_crossings = src;
    geom_side_list_attach(&g->cut_loops, geom_node_new(10, 1, 0, 0, 0, 0));
    list_node* fresh = geom_node_new(10, 7, 6, 5, 4, 3);
    // The two-step way and the one-step way below get the same arguments and must agree field by
    // field.
    geom_node_set(fresh, src);
    list_node* once = geom_node_new_set(10, 7, 6, 5, 4, 3, src);
    made_.push_back(fresh);
    made_.push_back(once);
    const geom_record& a = *fresh->geom;
    const geom_record& b = *once->geom;
    EXPECT_TRUE(a.type == b.type && a.start == b.start && a.end == b.end && a.centre == b.centre &&
                a.plane == b.plane && a.arc_p1 == b.arc_p1 && a.arc_p2 == b.arc_p2 && a.comp == b.comp &&
                a.seq == b.seq && a.comp_radius == b.comp_radius && a.radius == b.radius &&
                a.pending == b.pending && a.inserted == b.inserted && a.cross_point == b.cross_point &&
                a.cross_other == b.cross_other && a.zero_len == b.zero_len &&
                a.start_saved == b.start_saved && a.saved_start == b.saved_start &&
                a.dropped == b.dropped && a.z_only == b.z_only && a.offset == b.offset &&
                a.original == b.original && a.crossings == b.crossings &&
                a.kept_crossings == b.kept_crossings && a.cut_loops == b.cut_loops &&
                a.removed == b.removed && a.box_min == b.box_min && a.box_max == b.box_max);
    EXPECT_EQ(once->sequence, 7);
    EXPECT_EQ(once->depth, 3);
    // Freeing a node follows these links to what it owns, so a node linked to itself would be
    // freed again during its own release.
    g->cross_other = g->offset = g->original = g->crossings = g->kept_crossings = nullptr;
}

TEST_F(ContourTest, CrossingRecordsKeepTheirOrder) {
    list_node* s = seg(1, 0, 0, 10, 0);
    // The start keeps z = 0, so the -3 found in the crossing record further down can come only
    // from the end.
    s->geom->end[2] = -3;
    list_node* t = seg(1, 0, 0, 0, 1);
    int st = -1;
    for (int i = 1; i <= 3; i++) ASSERT_EQ(add_crossing(s, geo_point{double(i), 0}, t, &st), 0);
    const auto pts = crossings(s);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0].x, 1.0);  // oldest first along prev
    EXPECT_EQ(pts[2].x, 3.0);
    const list_node* first = s->geom->crossings;
    EXPECT_EQ(first->geom->cross_other, t);
    EXPECT_EQ(first->geom->cross_point[2], -3.0);
    // The record carries the sequence and depth that seg() gives its nodes.
    EXPECT_EQ(first->sequence, 1);
    EXPECT_EQ(first->depth, 5);
    ASSERT_EQ(add_kept_crossing(s, geo_point{4, 0}, t, &st), 0);
    EXPECT_NE(s->geom->kept_crossings, nullptr);
    // With a limit of 0 the next allocation fails. The code 210 comes back both as the result and
    // through the status pointer.
    alloc_track_set_limit(0);
    EXPECT_EQ(add_crossing(s, geo_point{5, 0}, t, &st), 210);
    EXPECT_EQ(st, 210);
}

TEST_F(ContourTest, LineLineCrossings) {
    int st = -1;
    list_node* a = seg(1, 0, 0, 2, 2);
    // Sequence 5 against 0 keeps the two from counting as neighbours on the path.
    list_node* b = seg(1, 0, 2, 2, 0, 5);
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 1);
    EXPECT_EQ(st, 0);
    auto pts = crossings(a);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].x, 1, 1e-12);
    EXPECT_NEAR(pts[0].y, 1, 1e-12);
    // The shared tolerance must read 1e-8 again after the call.
    EXPECT_EQ(geo_tolerance(), 1e-8);

    // Meeting only where the first ends and the second starts.
    list_node* c = seg(1, 0, 0, 1, 0, 1);
    list_node* d = seg(1, 1, 0, 1, 1, 2);
    // Sequences 1 and 2 follow each other, so the shared point (1, 0) is the joint of the path and
    // is not recorded.
    EXPECT_EQ(geom_seg_intersect(c, d, &st), 0);
    EXPECT_TRUE(crossings(c).empty());
    d->geom->seq = 5;  // not neighbours on the path: a crossing
    EXPECT_EQ(geom_seg_intersect(c, d, &st), 1);

    // Overlapping on one line.
    list_node* e = seg(1, 0, 0, 2, 0);
    list_node* f = seg(1, 1, 0, 3, 0, 9);
    // The segments share the stretch from x = 1 to 2, but a single point is recorded: the start of
    // the second one.
    EXPECT_EQ(geom_seg_intersect(e, f, &st), 1);
    pts = crossings(e);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0].x, 1.0);
    EXPECT_EQ(pts[0].y, 0.0);

    // Parallel apart and boxes apart.
    EXPECT_EQ(geom_seg_intersect(seg(1, 0, 0, 2, 0), seg(1, 0, 1e-5, 2, 1e-5, 9), &st), 0);
    EXPECT_EQ(geom_seg_intersect(seg(1, 0, 0, 1, 0), seg(1, 5, 5, 6, 6, 9), &st), 0);
}

TEST_F(ContourTest, LineAndArcCrossTwice) {
    int st = -1;
    const double h = std::sqrt(0.75);
    list_node* line = seg(1, -2, 0.5, 2, 0.5, 1);
    list_node* arc = seg(3, 1, 0, -1, 0, 7);  // upper half, counter-clockwise
    arc->geom->end[2] = -2;
    arc->geom->start[2] = -2;
    EXPECT_EQ(geom_seg_intersect(line, arc, &st), 1);
    auto pts = crossings(line);
    ASSERT_EQ(pts.size(), 2u);
    // The line at y = 0.5 meets the unit circle at x = +-sqrt(1 - 0.25). The test leaves open
    // which comes first and asks only for opposite signs.
    EXPECT_NEAR(std::fabs(pts[0].x), h, 1e-12);
    EXPECT_NEAR(pts[0].x, -pts[1].x, 1e-12);
    EXPECT_EQ(line->geom->crossings->geom->cross_other, arc);

    list_node* arc2 = seg(3, 1, 0, -1, 0, 7);
    arc2->geom->end[2] = -4;
    arc2->geom->start[2] = -4;
    list_node* line2 = seg(1, -2, 0.5, 2, 0.5, 1);
    // With the arc passed first the records go to the arc and the line gets none. Their z is then
    // the arc's -4, not the line's 0.
    EXPECT_EQ(geom_seg_intersect(arc2, line2, &st), 1);
    pts = crossings(arc2);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_TRUE(crossings(line2).empty());
    EXPECT_EQ(arc2->geom->crossings->geom->cross_other, line2);
    EXPECT_EQ(arc2->geom->crossings->geom->cross_point[2], -4.0);

    // A line below the arc's half meets its circle, not the arc.
    EXPECT_EQ(geom_seg_intersect(seg(1, -2, -0.5, 2, -0.5, 1), arc, &st), 0);
}

TEST_F(ContourTest, ArcArcCrossings) {
    int st = -1;
    // Circles of radius 1 about (0, 0) and (1, 0) cross at (0.5, +-0.866).
    list_node* a = seg(3, 1, 0, -1, 0, 1);                // upper half about (0, 0)
    list_node* b = seg(3, 2, 0, 0, 0, 4, 1, 0);           // upper half about (1, 0)
    // Of the two points where the circles meet, only (0.5, 0.866) lies on both upper halves.
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 1);
    auto pts = crossings(a);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].x, 0.5, 1e-12);
    EXPECT_NEAR(pts[0].y, std::sqrt(0.75), 1e-12);
    EXPECT_EQ(geo_tolerance(), 1e-8);
    list_node* c = seg(2, 2, 0, 0, 0, 4, 1, 0);  // lower half about (1, 0), clockwise
    // The upper point is missing from the second arc and the lower one from the first, so nothing
    // is recorded.
    EXPECT_EQ(geom_seg_intersect(a, c, &st), 0);
}

TEST_F(ContourTest, JointOfNeighboursIsNoCrossing) {
    int st = -1;
    // Path a then b: the chain holds b first.
    list_node* a = seg(1, 0, 0, 1, 0, 1);
    list_node* b = seg(1, 1, 0, 1, 1, 5);
    // The path runs along prev, from a to b. Their sequences 1 and 5 are not consecutive, so it is
    // the links that make them neighbours.
    chain({b, a});
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 0);
    EXPECT_TRUE(crossings(a).empty());
    // The clean-out's scan mode reports it at once.
    cleanout_cross_mode = 1;
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 1);
    EXPECT_EQ(crossings(a).size(), 1u);
    // The mode is shared by the whole program, so it has to go back to 0 before other tests run.
    cleanout_cross_mode = 0;
    for (list_node* n : {a, b}) node_unlink(n);
}

TEST_F(ContourTest, JointRulesForSegmentsAwayFromEachOther) {
    int st = -1;
    // Not neighbours, no copies: every crossing is kept.
    list_node* x = seg(1, 9, 9, 9, 8, 0);
    list_node* b = seg(1, 1, 0, 1, 1, 5);
    list_node* m = seg(1, 5, 5, 6, 6, 3);
    list_node* a = seg(1, 0, 0, 1, 0, 1);
    // m stands between a and b on the path, so their common point (1, 0) is not a joint and is
    // recorded.
    chain({x, b, m, a});
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 1);
    EXPECT_EQ(crossings(a).size(), 1u);
    for (list_node* n : {x, b, m, a}) n->prev = n->next = nullptr;

    // Offset copies whose originals are neighbours: the joint is dropped,
    // unless a copy has a copy of its own.
    list_node* oa = seg(1, 0, 0, 1, 0, 1);
    list_node* ob = seg(1, 1, 0, 1, 1, 2);
    list_node* ca = seg(1, 0, 0, 1, 0, 1);
    // Sequence 7 against 1 means that the copies are not neighbours by their own numbers. The rule
    // has to go through their originals.
    list_node* cb = seg(1, 1, 0, 1, 1, 7);
    made_.resize(made_.size() - 2);  // the copies go with their originals
    oa->geom->offset = ca;
    ob->geom->offset = cb;
    ca->geom->original = oa;
    cb->geom->original = ob;
    // The originals alone are chained; the copies have no links of their own and lead there
    // through original.
    chain({ob, oa});
    EXPECT_EQ(geom_seg_intersect(ca, cb, &st), 0);
    EXPECT_TRUE(crossings(ca).empty());
    list_node* extra = seg(1, 0, 0, 1, 0, 1);
    ca->geom->offset = extra;
    extra->geom->original = ca;
    made_.pop_back();  // freed with ca
    EXPECT_EQ(geom_seg_intersect(ca, cb, &st), 1);
    for (list_node* n : {oa, ob}) n->prev = n->next = nullptr;
}

TEST_F(ContourTest, PointOnArcUnderMachineTolerance) {
    list_node* arc = seg(3, 1, 0, 0, 1);
    arc->geom->end[2] = -1;  // changes z
    // The point lies 0.001 before the start of the quarter, between the two tolerances tried
    // below: 0.0001 and 0.0001 * 25.4 = 0.00254.
    const geo_point near_start{1.0, -0.001};
    EXPECT_EQ(point_on_arc(arc, near_start), 0);  // inch: 0.0001
    EXPECT_EQ(geo_tolerance(), 1e-8);
    geo_set_machine_units(GEO_UNITS_MM);
    EXPECT_EQ(point_on_arc(arc, near_start), 1);  // mm: 0.00254
    // The wider tolerance applies during the call and is put back afterwards, whatever the units.
    EXPECT_EQ(geo_tolerance(), 1e-8);
    const geo_point mid{std::sqrt(0.5), std::sqrt(0.5)}, off{-1, 0};
    EXPECT_EQ(point_on_arc(arc, mid), 1);
    EXPECT_EQ(point_on_arc(arc, off), 0);
    list_node* cw = seg(2, 1, 0, 0, 1);
    // The same ends taken clockwise cover three quarters of the circle, which includes (-1, 0).
    EXPECT_EQ(point_on_arc(cw, off), 1);
    // A line is refused by its type, although the point does lie on it.
    EXPECT_EQ(point_on_arc(seg(1, 0, 0, 1, 1), mid), 0);

    list_node* line = seg(1, 0, 0, 2, 0);
    // 5e-8 beyond the end is still accepted, more than the shared tolerance of 1e-8.
    EXPECT_EQ(point_on_line_seg(line, geo_point{2 + 5e-8, 0}), 1);
    EXPECT_EQ(point_on_line_seg(line, geo_point{3, 0}), 0);
    EXPECT_EQ(point_on_line_seg(line, geo_point{1, 0}), 1);
}

TEST_F(ContourTest, OutOfMemoryWhileRecording) {
    list_node* a = seg(1, 0, 0, 2, 2);
    list_node* b = seg(1, 0, 2, 2, 0, 5);
    alloc_track_set_limit(0);
    int st = 0;
    // The result 0 also means "no crossing", so a caller has to look at the status to notice the
    // failure. With memory available these two segments do cross, at (1, 1).
    EXPECT_EQ(geom_seg_intersect(a, b, &st), 0);
    EXPECT_EQ(st, 210);
}

TEST_F(ContourTest, FreeTakesOffsetCopiesAndListsAlong) {
    // Made directly and not by seg(), so that made_ does not free it again after the test has done
    // so.
    list_node* s = geom_node_new(10, 1, 0, 0, 0, 0);
    list_node* copy = geom_node_new(10, 1, 0, 0, 0, 0);
    s->geom->offset = copy;
    copy->geom->original = s;
    list_node* other = seg(1, 0, 0, 1, 1);
    int st = 0;
    for (int i = 0; i < 3; i++) add_crossing(s, geo_point{1, 1}, other, &st);
    add_kept_crossing(copy, geo_point{1, 1}, other, &st);
    // Taken after the crossing records were added. As the count returns to this value once the
    // node is freed, it covers the attached side lists and not the crossing records.
    const int32_t held = geom_side_lists_held();
    geom_side_list_attach(&s->geom->cut_loops, geom_node_new(10, 1, 0, 0, 0, 0));
    geom_side_list_attach(&s->geom->removed, geom_node_new(10, 1, 0, 0, 0, 0));
    EXPECT_EQ(geom_side_lists_held(), held + 2);
    // In a chain between two others.
    list_node* before = seg(1, 0, 0, 1, 0);
    list_node* after = seg(1, 1, 0, 2, 0);
    chain({before, s, after});
    geom_node_free(s);  // ASan: nothing leaks
    EXPECT_EQ(geom_side_lists_held(), held);
    // Freeing a node from the middle joins its two neighbours.
    EXPECT_EQ(before->next, after);
    EXPECT_EQ(after->prev, before);
    before->next = nullptr;
    after->prev = nullptr;

    // Freeing a copy clears its original's link.
    list_node* t = seg(1, 0, 0, 1, 0);
    list_node* tc = geom_node_new(10, 1, 0, 0, 0, 0);
    t->geom->offset = tc;
    tc->geom->original = t;
    geom_node_free(tc);
    // t is still in made_. A link left to the freed copy would make TearDown free that copy a
    // second time.
    EXPECT_EQ(t->geom->offset, nullptr);
}

}  // namespace
