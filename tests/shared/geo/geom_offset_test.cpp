// The cutter-compensation offset contour on chains built as the motion
// queue builds them: corners, ramps, long arcs, Z-only moves, loops, the
// re-fit of an arc.
#include <cmath>
#include <string>
#include <vector>

#include "shared/geo/geo_fixture.h"
#include "shared/geo/geom_offset.h"

namespace {

constexpr double kRadius = 0.25 - 1e-8;  // D radius 0.25 as the queue stores it
constexpr double kTol = 1e-6;

struct move {
    int type;  // 1 line, 2 cw, 3 ccw
    int comp;
    double ex, ey, ez;
    double cx = 0, cy = 0;  // arcs
    int z_only = 0;
};

// One segment of the tool path as it comes out: the offset copy's values.
struct piece {
    int type;
    double sx, sy, ex, ey;
    double cx, cy, r;
    double sz, ez;
};

class OffsetTest : public GeoTest {
protected:
    void TearDown() override {
        for (list_node* n = first_; n;) {
            list_node* next = n->prev;
            geom_node_free(n);
            n = next;
        }
        GeoTest::TearDown();
    }
    // The moves of a path from (x0, y0, z0) as a chain: the oldest move at
    // the start of the path, each made as the queue's producer makes it.
    list_node* build(double x0, double y0, double z0, const std::vector<move>& moves,
                     double radius = kRadius) {
        double p[3] = {x0, y0, z0};
        list_node* last = nullptr;
        int seq = 0;
        for (const move& m : moves) {
            list_node* n = geom_node_new(10, 2 * seq + 1, 0, seq + 1, -1, 0);
            geom_record* r = n->geom;
            r->type = m.type;
            r->comp = m.comp;
            r->comp_radius = radius;
            r->start = {p[0], p[1], p[2]};
            r->end = {m.ex, m.ey, m.ez};
            r->centre = {m.cx, m.cy, 0};
            if (m.type >= 2) r->radius = std::hypot(p[0] - m.cx, p[1] - m.cy);
            r->z_only = m.z_only;
            r->seq = ++seq;
            if (last) {
                last->prev = n;
                n->next = last;
            } else {
                first_ = n;
            }
            last = n;
            p[0] = m.ex, p[1] = m.ey, p[2] = m.ez;
        }
        return first_;
    }
    int offset(int32_t* state) { return geom_offset_chain(first_, state); }
    std::vector<piece> path() const {
        std::vector<piece> out;
        for (const list_node* n = first_; n; n = n->prev) {
            const list_node* c = n->geom->offset ? n->geom->offset : n;
            const geom_record* r = c->geom;
            out.push_back({r->type, r->start[0], r->start[1], r->end[0], r->end[1], r->centre[0],
                           r->centre[1], r->radius, r->start[2], r->end[2]});
        }
        return out;
    }
    static std::string show(const std::vector<piece>& v) {
        std::string s;
        char buf[160];
        for (const piece& p : v) {
            std::snprintf(buf, sizeof buf, "%d (%.4f,%.4f)-(%.4f,%.4f) c(%.4f,%.4f) r%.4f\n", p.type,
                          p.sx, p.sy, p.ex, p.ey, p.cx, p.cy, p.r);
            s += buf;
        }
        return s;
    }
    // The path is continuous from its first start.
    static void expect_joined(const std::vector<piece>& v) {
        for (size_t i = 1; i < v.size(); i++) {
            EXPECT_NEAR(v[i].sx, v[i - 1].ex, kTol) << i << "\n" << show(v);
            EXPECT_NEAR(v[i].sy, v[i - 1].ey, kTol) << i << "\n" << show(v);
        }
    }
    list_node* first_ = nullptr;
};

void expect_piece(const piece& p, int type, double sx, double sy, double ex, double ey) {
    EXPECT_EQ(p.type, type);
    EXPECT_NEAR(p.sx, sx, kTol);
    EXPECT_NEAR(p.sy, sy, kTol);
    EXPECT_NEAR(p.ex, ex, kTol);
    EXPECT_NEAR(p.ey, ey, kTol);
}

const move lead_in{1, 41, 0, 0, 0};

}  // namespace

TEST_F(OffsetTest, OutsideCornerGetsAnArcOfTheRadiusAboutTheCorner) {
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, -1, 0}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    EXPECT_EQ(state, 41);
    const auto v = path();
    ASSERT_EQ(v.size(), 4u) << show(v);
    expect_piece(v[0], 1, -1, -1, 0, 0.25);  // the ramp from the uncompensated start
    expect_piece(v[1], 1, 0, 0.25, 1, 0.25);
    expect_piece(v[2], 2, 1, 0.25, 1.25, 0);  // clockwise about the corner
    EXPECT_NEAR(v[2].cx, 1, kTol);
    EXPECT_NEAR(v[2].cy, 0, kTol);
    EXPECT_NEAR(v[2].r, 0.25, 1e-7);
    expect_piece(v[3], 1, 1.25, 0, 1.25, -1);
}

TEST_F(OffsetTest, CornersByCaseForBothSides) {
    struct row {
        const char* what;
        int comp;
        double x2, y2;            // the second line's end after (0,0)-(1,0)
        size_t pieces;            // after the ramp
        double cx, cy;            // where the first copy ends
    } rows[] = {
        {"G41 inside corner trimmed", 41, 1, 1, 2, 0.75, 0.25},
        {"G42 inside corner trimmed", 42, 1, -1, 2, 0.75, -0.25},
        {"G42 outside corner", 42, 1, 1, 3, 1, -0.25},
        {"collinear, nothing inserted", 41, 2, 0, 2, 1, 0.25},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        build(-1, -1, 0, {{1, r.comp, 0, 0, 0}, {1, r.comp, 1, 0, 0}, {1, r.comp, r.x2, r.y2, 0}});
        int32_t state = 40;
        ASSERT_EQ(offset(&state), 0);
        auto v = path();
        ASSERT_EQ(v.size(), r.pieces + 1) << show(v);
        EXPECT_NEAR(v[1].ex, r.cx, kTol) << show(v);
        EXPECT_NEAR(v[1].ey, r.cy, kTol) << show(v);
        expect_joined(v);
        if (r.pieces == 3) {
            EXPECT_EQ(v[2].type, r.comp == 41 ? 2 : 3);
        }
        TearDown();
        SetUp();
        first_ = nullptr;
    }
}

TEST_F(OffsetTest, CancellingMoveStartsWhereTheLastCopyEndedAndEndsAtItsPoint) {
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 40, 2, -1, 0}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    EXPECT_EQ(state, 40);
    const auto v = path();
    ASSERT_EQ(v.size(), 3u) << show(v);
    expect_piece(v[2], 1, 1, 0.25, 2, -1);
}

TEST_F(OffsetTest, LongArcsSplitIntoQuartersWithZInProportion) {
    // A full counter-clockwise circle and a 270-degree clockwise arc, off.
    build(1, 0, 0, {{3, 40, 1, 0, -1, 0, 0}, {2, 40, -0.5, -1.5, -1.3, 1, -1.5}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    const auto v = path();
    ASSERT_EQ(v.size(), 4u + 3u) << show(v);
    const double circle[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].type, 3);
        EXPECT_NEAR(v[i].ex, circle[i][0], kTol);
        EXPECT_NEAR(v[i].ey, circle[i][1], kTol);
        EXPECT_NEAR(v[i].ez, -0.25 * (i + 1), kTol);
    }
    // 270 degrees clockwise from (1,0) about (1,-1.5): radius 1.5.
    EXPECT_NEAR(v[4].ex, 2.5, kTol);
    EXPECT_NEAR(v[4].ey, -1.5, kTol);
    EXPECT_NEAR(v[4].ez, -1.1, kTol);
    EXPECT_NEAR(v[5].ex, 1, kTol);
    EXPECT_NEAR(v[5].ey, -3, kTol);
    EXPECT_NEAR(v[5].ez, -1.2, kTol);
    EXPECT_NEAR(v[6].ex, -0.5, kTol);
    EXPECT_NEAR(v[6].ey, -1.5, kTol);
    EXPECT_NEAR(v[6].ez, -1.3, kTol);
    expect_joined(v);
}

TEST_F(OffsetTest, ProducerMarkedZOnlyMoveDoesNotStartCompensation) {
    build(0, 0, 0, {{1, 41, 0, 0, -1, 0, 0, 1}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    EXPECT_EQ(state, 40);
    // The next move with travel starts it.
    list_node* z = first_;
    list_node* n = geom_node_new(10, 3, 0, 2, -1, 0);
    n->geom->type = 1;
    n->geom->comp = 41;
    n->geom->comp_radius = kRadius;
    n->geom->start = {0, 0, -1};
    n->geom->end = {1, 0, -1};
    z->prev = n;
    n->next = z;
    ASSERT_EQ(geom_offset_contour(z, z, &state), 0);
    ASSERT_EQ(geom_offset_contour(n, nullptr, &state), 0);
    EXPECT_EQ(state, 41);
}

TEST_F(OffsetTest, SlotNarrowerThanTheToolLosesItsLoop) {
    // Along y = 0, down into a slot 0.3 wide and 1 deep, out and on.
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, -1, 0}, {1, 41, 1.3, -1, 0},
                      {1, 41, 1.3, 0, 0}, {1, 41, 2, 0, 0}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    const auto v = path();
    expect_joined(v);
    // What is left stays outside the slot, 0.25 from the contour.
    for (size_t i = 1; i < v.size(); i++) EXPECT_GE(v[i].ey, 0.2 - kTol) << show(v);
    bool cut = false;
    for (const list_node* n = first_; n; n = n->prev) cut |= n->geom->cut_loops != nullptr;
    EXPECT_TRUE(cut);
    EXPECT_NEAR(v.back().ex, 2, kTol);
    EXPECT_NEAR(v.back().ey, 0.25, kTol);
}

TEST_F(OffsetTest, ArcFixCentrePutsBothEndsAtTheMeanRadius) {
    // A quarter from (1,0) to (0,1.001) about the origin; and a semicircle
    // whose centre lies on its chord (no square root of a negative).
    struct row {
        double sx, sy, ex, ey, cx, cy;
    } rows[] = {{1, 0, 0, 1.001, 0, 0}, {0.1, 0.2, 0.7, 1.0, 0.4, 0.6}, {0.1, 0.3, 0.7, 0.3, 0.4, 0.3}};
    for (const row& r : rows) {
        list_node* a = geom_node_new(10, 1, 0, 1, -1, 0);
        a->geom->type = 3;
        a->geom->start = {r.sx, r.sy};
        a->geom->end = {r.ex, r.ey};
        a->geom->centre = {r.cx, r.cy};
        arc_fix_centre(a);
        const geom_record* g = a->geom;
        const double d1 = std::hypot(g->start[0] - g->centre[0], g->start[1] - g->centre[1]);
        const double d2 = std::hypot(g->end[0] - g->centre[0], g->end[1] - g->centre[1]);
        EXPECT_FALSE(std::isnan(g->centre[0]) || std::isnan(g->centre[1]));
        EXPECT_NEAR(d1, g->radius, 1e-9);
        EXPECT_NEAR(d2, g->radius, 1e-9);
        geom_node_free(a);
    }
}

TEST_F(OffsetTest, CornerWithoutCrossingOfTheOtherCopyIsAStraightLine) {
    // The radius drops from 0.25 to 0.1 on a short line: the corner arc of
    // the larger radius never meets the second copy.
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, -0.1, 0}});
    list_node* last = node_first(first_);
    last->geom->comp_radius = 0.1;
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    const auto v = path();
    ASSERT_EQ(v.size(), 4u) << show(v);
    expect_piece(v[2], 1, 1, 0.25, 1.1, 0);
    expect_joined(v);
}

TEST_F(OffsetTest, ReversedCornerArcHasTheBoxOfItsNewDirection) {
    // An inside corner on a line too short for the copies to cross: the
    // corner arc runs the short way, and its box says so.
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, 0.1, 0}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    const list_node* k = first_->prev->prev;
    ASSERT_TRUE(k && k->geom->inserted);
    const geom_record* c = k->geom->offset->geom;
    EXPECT_EQ(c->type, 3) << show(path());
    EXPECT_NEAR(c->box_min[0], 0.75, kTol);
    EXPECT_NEAR(c->box_max[0], 1, kTol);
    EXPECT_NEAR(c->box_min[1], 0, kTol);
    EXPECT_NEAR(c->box_max[1], 0.25, kTol);
}

TEST_F(OffsetTest, OutOfMemoryIs210) {
    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, -1, 0}});
    alloc_track_set_limit(2);
    int32_t state = 40;
    EXPECT_EQ(offset(&state), 210);
    alloc_track_set_limit(-1);
}

TEST_F(OffsetTest, HalfTurnTestByCrossProductAgreesWithTheAngles) {
    // Wherever the cross product alone says "under a half turn", the two
    // angles of arc_sweep say so too (near 0, a half and a whole turn, ends
    // near the centre); and it does say so for plain corner arcs.
    const double sweeps[] = {0,         1e-12, 1e-7,          1e-6,       2e-6,      0.5,
                             kPi / 2,   kPi - 2e-6, kPi - 1e-7, kPi,       kPi + 1e-7, kPi + 0.01,
                             1.5 * kPi, 2 * kPi - 2e-6, 2 * kPi - 1e-12};
    const double starts[] = {0, 0.3, kPi / 2, kPi, -kPi / 2 + 1e-13, 3.0};
    const double radii[] = {0.25, 1e-6, 5e-8, 2e-8};
    list_node* a = geom_node_new(10, 1, 0, 0, 0, 0);
    int fast = 0;
    for (int type : {GEOM_CW, GEOM_CCW})
        for (double r : radii)
            for (double a0 : starts)
                for (double sweep : sweeps) {
                    geom_record* g = a->geom;
                    g->type = type;
                    g->radius = r;
                    g->centre = {1, 2};
                    const double a1 = type == GEOM_CW ? a0 - sweep : a0 + sweep;
                    g->start = {1 + r * std::cos(a0), 2 + r * std::sin(a0)};
                    g->end = {1 + r * std::cos(a1), 2 + r * std::sin(a1)};
                    if (!arc_clearly_under_half_turn(a)) continue;
                    ++fast;
                    EXPECT_LT(arc_sweep(a, g->start, g->end), kPi)
                        << type << " r " << r << " from " << a0 << " sweep " << sweep;
                }
    EXPECT_GT(fast, 0);
    geom_node_free(a);

    build(-1, -1, 0, {lead_in, {1, 41, 1, 0, 0}, {1, 41, 1, -1, 0}});
    int32_t state = 40;
    ASSERT_EQ(offset(&state), 0);
    const list_node* k = first_->prev->prev;
    ASSERT_TRUE(k && k->geom->inserted && k->geom->offset);
    EXPECT_TRUE(arc_clearly_under_half_turn(k->geom->offset));
}
