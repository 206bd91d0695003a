// The pocket cleanout's geometry core: areas, the tool-centre boundary of
// small outlines, the rows of one level, and the tracker left empty.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shared/geo/geo_fixture.h"
#include "tesselon/tsm_clean.h"

namespace {

constexpr double kHalf = 0.125;  // half of a 0.25 tool
constexpr double kStep = 0.1;

clean_ring lines(const std::vector<clean_pt>& p)
{
    clean_ring r;
    for (size_t i = 1; i < p.size(); i++) r.push_back({1, p[i - 1], p[i]});
    return r;
}

clean_ring circle()  // radius 1 about (1, 1), counter-clockwise
{
    return {{3, {2, 1}, {0, 1}, {1, 1}}, {3, {0, 1}, {2, 1}, {1, 1}}};
}

const clean_ring kRect = lines({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}});
const clean_ring kL = lines({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}});
const clean_ring kU = lines({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0.5}, {1, 0.5}, {1, 2}, {0, 2}, {0, 0}});
const clean_ring kIsland = lines({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 1.5}, {1, 1.5}, {1, 2}, {2, 2},
                                  {2, 1}, {1, 1}, {1, 1.5}, {0, 1.5}, {0, 0}});
clean_ring neck(double y0, double y1)
{
    return lines({{0, 0}, {1, 0}, {1, y0}, {1.5, y0}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, y1},
                  {1, y1}, {1, 1}, {0, 1}, {0, 0}});
}

class CleanTest : public GeoTest {
protected:
    void expect_tracker_empty()
    {
        EXPECT_EQ(alloc_track_count(), 0u);
        EXPECT_FALSE(alloc_track_enabled());
    }
};

TEST_F(CleanTest, SignedAreaOfLinesAndArcsInTheirSense)
{
    struct row {
        const char* name;
        clean_ring ring;
        double area;
    } rows[] = {
        {"rect", kRect, 2},
        {"rect reversed", clean_reverse(kRect), -2},
        {"circle", circle(), kPi},
        {"circle reversed", clean_reverse(circle()), -kPi},
        {"L", kL, 5},
        {"island keyhole", kIsland, 8},
        {"flat", lines({{0, 0}, {1, 0}, {2, 0}, {0, 0}}), 0},
    };
    for (const row& r : rows) {
        EXPECT_NEAR(clean_signed_area(r.ring), r.area, 1e-9) << r.name;
        EXPECT_NEAR(clean_signed_area(clean_split_quadrants(r.ring)), r.area, 1e-9) << r.name;
        EXPECT_NEAR(clean_signed_area(clean_open(r.ring)), r.area, 1e-9) << r.name;
    }
}

TEST_F(CleanTest, QuadrantSplitsAndOpening)
{
    // Two half circles split at 90 and 270 degrees: four quarter arcs.
    const clean_ring q = clean_split_quadrants(circle());
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[0].e.x, 1, 1e-12);
    EXPECT_NEAR(q[0].e.y, 2, 1e-12);
    clean_pt lo, hi;
    clean_extent(circle(), &lo, &hi);
    EXPECT_NEAR(lo.y, 0, 1e-12);
    EXPECT_NEAR(hi.y, 2, 1e-12);

    // Opened at the middle of the longest line, closed again there.
    const clean_ring o = clean_open(kL);
    ASSERT_EQ(o.size(), kL.size() + 1);
    EXPECT_NEAR(o.front().s.x, 1.5, 1e-12);
    EXPECT_NEAR(o.front().s.y, 0, 1e-12);
    EXPECT_NEAR(o.back().e.x, 1.5, 1e-12);

    // Arcs only: opened ahead of the longest arc.
    const clean_ring arcs = {{3, {2, 1}, {1, 2}, {1, 1}}, {3, {1, 2}, {2, 1}, {1, 1}}};
    const clean_ring a = clean_open(arcs);
    EXPECT_NEAR(a.front().s.x, 1, 1e-12);
    EXPECT_NEAR(a.front().s.y, 2, 1e-12);
}

TEST_F(CleanTest, ArcsOnlyOpenAheadOfTheLastSmoothJoin)
{
    // A half circle about (1, 1) and two quarters about it: the last arc
    // whose centre is that of the arc before it is the second quarter, not
    // the longest.
    const clean_ring joined = {{3, {2, 1}, {0, 1}, {1, 1}}, {3, {0, 1}, {1, 0}, {1, 1}}, {3, {1, 0}, {2, 1}, {1, 1}}};
    const clean_ring a = clean_open(joined);
    EXPECT_NEAR(a.front().s.x, 1, 1e-12);
    EXPECT_NEAR(a.front().s.y, 0, 1e-12);
    EXPECT_NEAR(clean_signed_area(a), clean_signed_area(joined), 1e-12);
    // No arc shares the centre of the one before it: left where it was.
    const clean_ring apart = {{3, {2, 1}, {0, 1}, {1, 1}}, {3, {0, 1}, {1, 1}, {0.5, 1}}, {3, {1, 1}, {2, 1}, {1.5, 1}}};
    EXPECT_NEAR(clean_open(apart).front().s.x, 2, 1e-12);
    EXPECT_NEAR(clean_open(apart).front().s.y, 1, 1e-12);
}

TEST_F(CleanTest, BoundaryOfTheToolCentre)
{
    struct row {
        const char* name;
        clean_ring outline;
        int status;
        const char* key;
        clean_pt lo, hi;
    } rows[] = {
        {"rect", kRect, 0, "", {0.125, 0.125}, {1.875, 0.875}},
        {"rect clockwise", clean_reverse(kRect), 0, "", {0.125, 0.125}, {1.875, 0.875}},
        {"circle", circle(), 0, "", {0.125, 0.125}, {1.875, 1.875}},
        {"L", kL, 0, "", {0.125, 0.125}, {2.875, 2.875}},
        {"U", kU, 0, "", {0.125, 0.125}, {2.875, 1.875}},
        {"island", kIsland, 0, "", {0.125, 0.125}, {2.875, 2.875}},
        {"wide neck", neck(0.3, 0.7), 0, "", {0.125, 0.125}, {2.375, 0.875}},
        {"neck", neck(0.4, 0.6), 320, CLEAN_NARROW, {}, {}},
        {"narrow", lines({{0, 0}, {0.2, 0}, {0.2, 1}, {0, 1}, {0, 0}}), 320, CLEAN_TOO_LARGE, {}, {}},
        {"no area", lines({{0, 0}, {1, 0}, {2, 0}, {0, 0}}), 320, CLEAN_NO_AREA, {}, {}},
    };
    for (const row& r : rows) {
        clean_ring b;
        std::string key;
        EXPECT_EQ(clean_boundary(r.outline, kHalf, kStep, &b, &key), r.status) << r.name;
        expect_tracker_empty();
        if (r.status) {
            EXPECT_EQ(key, r.key) << r.name;
            EXPECT_TRUE(b.empty()) << r.name;
            continue;
        }
        clean_pt lo, hi;
        clean_extent(b, &lo, &hi);
        EXPECT_NEAR(lo.x, r.lo.x, 1e-6) << r.name;
        EXPECT_NEAR(lo.y, r.lo.y, 1e-6) << r.name;
        EXPECT_NEAR(hi.x, r.hi.x, 1e-6) << r.name;
        EXPECT_NEAR(hi.y, r.hi.y, 1e-6) << r.name;
        EXPECT_GT(clean_signed_area(b) * clean_signed_area(r.outline), 0) << r.name;
        for (size_t i = 0; i < b.size(); i++) {  // a closed path
            const clean_seg& next = b[(i + 1) % b.size()];
            EXPECT_NEAR(b[i].e.x, next.s.x, 1e-6) << r.name << " " << i;
            EXPECT_NEAR(b[i].e.y, next.s.y, 1e-6) << r.name << " " << i;
        }
    }
}

TEST_F(CleanTest, OutOfMemoryAtEveryAllocationLeavesNothing)
{
    clean_ring b;
    std::string key;
    int ran = 0;
    for (long n = 0; n < 400; n++) {
        alloc_track_set_limit(n);
        const int r = clean_boundary(kL, kHalf, kStep, &b, &key);
        alloc_track_set_limit(-1);
        expect_tracker_empty();
        if (r == 0) break;
        EXPECT_EQ(r, 210) << n;
        ran++;
    }
    EXPECT_GT(ran, 0);
    EXPECT_EQ(clean_boundary(kL, kHalf, kStep, &b, &key), 0);
}

// A level's raster recorded: the moves, and each row as the segment it cuts.
struct recorded {
    std::vector<clean_move> moves;
    struct row {
        clean_pt from, to;
    };
    std::vector<row> rows;
};

int record_raster(const clean_ring& outline, recorded* out, std::string* key, double half = kHalf)
{
    clean_ring b;
    if (int r = clean_boundary(outline, half, kStep, &b, key)) return r;
    b = clean_open_lowest(clean_split_quadrants(b));
    clean_pt at = b.front().s;
    const clean_sink sink = [&](const clean_move& m) {
        out->moves.push_back(m);
        if (m.kind == CLEAN_ROW) out->rows.push_back({at, m.to});
        if (m.kind != CLEAN_UP_FEED && m.kind != CLEAN_UP_RAPID && m.kind != CLEAN_EVAL) at = m.to;
        return 0;
    };
    return cleanout_passes(b, kStep, clean_signed_area(outline) > 0 ? -1 : 1, sink, key);
}

// The X spans of the rows within half a stepover of y, from low X up.
std::vector<std::pair<double, double>> spans_near(const recorded& rec, double y)
{
    std::vector<std::pair<double, double>> out;
    for (const auto& r : rec.rows)
        if (std::fabs(r.from.y - y) < kStep / 2 && std::fabs(r.to.y - r.from.y) < 1e-12)
            out.push_back({std::min(r.from.x, r.to.x), std::max(r.from.x, r.to.x)});
    std::sort(out.begin(), out.end());
    return out;
}

// The rows of one level: every sub-area the scan line passes through gets
// its row, nothing across the material between them.
TEST_F(CleanTest, RowsOfOneLevel)
{
    struct row {
        const char* name;
        clean_ring outline;
        double y;
        std::vector<std::pair<double, double>> spans;
    } rows[] = {
        {"rect", kRect, 0.5, {{0.125, 1.875}}},
        {"rect clockwise", clean_reverse(kRect), 0.5, {{0.125, 1.875}}},
        {"L foot", kL, 0.5, {{0.125, 2.875}}},
        {"L leg", kL, 2.5, {{0.125, 0.875}}},
        {"U base", kU, 0.3, {{0.125, 2.875}}},
        {"U legs", kU, 1.5, {{0.125, 0.875}, {2.125, 2.875}}},
        {"island sides", kIsland, 1.75, {{0.125, 0.875}, {2.125, 2.875}}},
        {"above island", kIsland, 2.5, {{0.125, 2.875}}},
    };
    for (const row& r : rows) {
        recorded rec;
        std::string key;
        ASSERT_EQ(record_raster(r.outline, &rec, &key), 0) << r.name << " " << key;
        expect_tracker_empty();
        const auto got = spans_near(rec, r.y);
        ASSERT_EQ(got.size(), r.spans.size()) << r.name << " at " << r.y;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, r.spans[i].first, 1e-6) << r.name;
            EXPECT_NEAR(got[i].second, r.spans[i].second, 1e-6) << r.name;
        }
    }
}

// A rectangle: the rows a stepover apart from the boundary's lowest side
// (moved off its ends), each followed by the evaluation, the area ended
// over its start point (the boundary's first lowest end).
TEST_F(CleanTest, RowsOfARectangle)
{
    recorded rec;
    std::string key;
    ASSERT_EQ(record_raster(kRect, &rec, &key), 0) << key;
    ASSERT_EQ(rec.rows.size(), 8u);
    for (size_t i = 0; i < rec.rows.size(); i++) {
        EXPECT_NEAR(rec.rows[i].from.y, 0.1256 + 0.1 * static_cast<double>(i), 1e-9) << i;
        EXPECT_NEAR(std::fabs(rec.rows[i].to.x - rec.rows[i].from.x), 1.75, 1e-9) << i;
    }
    int evals = 0;
    for (const clean_move& m : rec.moves) evals += m.kind == CLEAN_EVAL;
    EXPECT_EQ(evals, 8);
    ASSERT_GE(rec.moves.size(), 3u);
    const size_t n = rec.moves.size();
    EXPECT_EQ(rec.moves[n - 3].kind, CLEAN_UP_FEED);
    EXPECT_EQ(rec.moves[n - 2].kind, CLEAN_OVER);
    EXPECT_EQ(rec.moves[n - 1].kind, CLEAN_DOWN);
    EXPECT_NEAR(rec.moves[n - 1].to.x, 1.875, 1e-9);
    EXPECT_NEAR(rec.moves[n - 1].to.y, 0.125, 1e-9);
}

// A scan line within 0.0005 (0.0127 mm) of a segment end moves by 0.0002
// (0.00508 mm) until it is clear of every one.
TEST_F(CleanTest, RowTouchingAVertexIsMoved)
{
    struct row {
        int units;
        double scale, nudge, first;
    } rows[] = {{GEO_UNITS_INCH, 1, 0.0002, 0.0006}, {GEO_UNITS_MM, 25.4, 0.00508, 0.01524}};
    for (const row& u : rows) {
        geo_set_machine_units(u.units);
        // A vertex at 0.3004: the fourth row (0.3006) lies 0.0002 from it.
        const double k = u.scale, v = 0.3004 * k;
        const clean_ring b = lines({{0, 0}, {2 * k, 0}, {2 * k, v}, {3 * k, v}, {3 * k, k}, {0, k}, {0, 0}});
        std::vector<double> ys;
        const clean_sink sink = [&](const clean_move& m) {
            if (m.kind == CLEAN_ROW) ys.push_back(m.to.y);
            return 0;
        };
        std::string key;
        clean_ring ring = clean_open_lowest(b);
        ASSERT_EQ(cleanout_passes(ring, kStep * k, -1, sink, &key), 0) << u.units;
        ASSERT_GE(ys.size(), 4u);
        EXPECT_NEAR(ys[0], u.first, 1e-9) << u.units;
        EXPECT_NEAR(ys[3], v + 3 * u.nudge, 1e-9) << u.units;
        for (double y : ys) EXPECT_GT(std::fabs(y - v), 0.0005 * k) << u.units;
    }
    geo_set_machine_units(GEO_UNITS_INCH);
}

// A U open upwards: on the first row through both legs the leg on the
// tool's side is paired off and cleared on its own from that row up, then
// the rows go on in the other leg from the same row.
TEST_F(CleanTest, LegOfAUPairedOff)
{
    recorded rec;
    std::string key;
    ASSERT_EQ(record_raster(kU, &rec, &key), 0) << key;
    auto leg = [](const recorded::row& r) {
        const double lo = std::min(r.from.x, r.to.x), hi = std::max(r.from.x, r.to.x);
        return hi < 1 ? 0 : lo > 2 ? 1 : -1;
    };
    std::vector<int> order;  // the legs of the rows above the base, in the order cut
    std::vector<double> first_y(2, 0);
    for (const auto& r : rec.rows) {
        if (std::fabs(r.to.x - r.from.x) < 0.5) continue;  // a move back along the scan line
        const int l = leg(r);
        if (l < 0) continue;
        if (order.empty() || order.back() != l) {
            order.push_back(l);
            first_y[static_cast<size_t>(l)] = r.from.y;
        }
    }
    ASSERT_EQ(order.size(), 2u) << "each leg cleared in one go";
    EXPECT_NEAR(first_y[0], first_y[1], 0.1 + 0.001);
}

// Two hollows of different depth: the rows clear the deeper one first; the
// lower part of the other is cleared by a call that scans downwards once
// the rows pass the ridge between them.
TEST_F(CleanTest, TwoHollowsOneScannedDownwards)
{
    const clean_ring w = lines({{0, 0}, {1, 0}, {1.5, 1.5}, {2, 0.6}, {3, 0.6}, {3, 3}, {0, 3}, {0, 0}});
    recorded rec;
    std::string key;
    ASSERT_EQ(record_raster(w, &rec, &key), 0) << key;
    bool down = false;
    double last = -1;
    for (const auto& r : rec.rows) {
        if (std::fabs(r.to.x - r.from.x) < 0.2) continue;
        if (r.from.x > 1.5 && r.to.x > 1.5 && last > 0 && last - r.from.y > kStep - 0.001 && last - r.from.y < kStep + 0.001)
            down = true;
        last = r.from.y;
    }
    EXPECT_TRUE(down);
    // The deeper hollow's rows come before any in the other one.
    ASSERT_FALSE(rec.rows.empty());
    EXPECT_LT(rec.rows.front().from.y, 0.6);
    EXPECT_LT(std::max(rec.rows.front().from.x, rec.rows.front().to.x), 1.5);
}

TEST_F(CleanTest, MoreThanTwentyCrossingsIsTooComplex)
{
    // A comb of eleven teeth: 22 crossings on a row through them.
    std::vector<clean_pt> p{{0, 0}};
    for (int i = 0; i < 11; i++) {
        p.push_back({2.0 * i, 1});
        p.push_back({2.0 * i + 1, 1});
        p.push_back({2.0 * i + 1, 0.5});
        p.push_back({2.0 * i + 2, 0.5});
    }
    p.push_back({22, 0});
    p.push_back({0, 0});
    std::string key;
    const clean_sink sink = [](const clean_move&) { return 0; };
    EXPECT_EQ(cleanout_passes(lines(p), kStep, -1, sink, &key), 320);
    EXPECT_EQ(key, CLEAN_TOO_COMPLEX);
    expect_tracker_empty();
}

// A failure of the sink ends the raster with it.
TEST_F(CleanTest, SinkFailureEndsTheRaster)
{
    int calls = 0;
    const clean_sink sink = [&](const clean_move&) { return ++calls == 3 ? 99 : 0; };
    std::string key;
    EXPECT_EQ(cleanout_passes(clean_open_lowest(kRect), kStep, -1, sink, &key), 99);
    EXPECT_EQ(calls, 3);
    expect_tracker_empty();
}

}  // namespace
