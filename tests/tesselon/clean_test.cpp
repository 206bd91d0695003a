// The pocket cleanout's geometry core: areas, the tool-centre boundary of
// small outlines, the rows of one level, and the tracker left empty.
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

// The spans of the rows at height y (the row nearest to it).
std::vector<std::pair<double, double>> spans_near(const std::vector<clean_row>& rows, double y)
{
    const clean_row* best = nullptr;
    for (const clean_row& r : rows)
        if (!best || std::fabs(r.y - y) < std::fabs(best->y - y)) best = &r;
    return best ? best->spans : std::vector<std::pair<double, double>>{};
}

TEST_F(CleanTest, RowsOfOneLevel)
{
    struct row {
        const char* name;
        clean_ring outline;
        double y;
        std::vector<std::pair<double, double>> spans;
    } rows[] = {
        {"rect", kRect, 0.5, {{0.125, 1.875}}},
        {"L foot", kL, 0.5, {{0.125, 2.875}}},
        {"L leg", kL, 2.5, {{0.125, 0.875}}},
        {"U base", kU, 0.3, {{0.125, 2.875}}},
        {"U legs", kU, 1.5, {{0.125, 0.875}, {2.125, 2.875}}},
        {"island sides", kIsland, 1.75, {{0.125, 0.875}, {2.125, 2.875}}},
        {"above island", kIsland, 2.5, {{0.125, 2.875}}},
    };
    for (const row& r : rows) {
        clean_ring b;
        std::string key;
        ASSERT_EQ(clean_boundary(r.outline, kHalf, kStep, &b, &key), 0) << r.name;
        std::vector<clean_row> out;
        ASSERT_EQ(clean_raster(b, kStep, &out, &key), 0) << r.name;
        for (size_t i = 1; i < out.size(); i++) EXPECT_NEAR(out[i].y - out[i - 1].y, kStep, 0.0011) << r.name;
        const auto got = spans_near(out, r.y);
        ASSERT_EQ(got.size(), r.spans.size()) << r.name << " at " << r.y;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i].first, r.spans[i].first, 1e-6) << r.name;
            EXPECT_NEAR(got[i].second, r.spans[i].second, 1e-6) << r.name;
        }
    }
}

TEST_F(CleanTest, RowTouchingAVertexIsMoved)
{
    // A vertex at y 0.3 exactly on the third row: the row moves up by 0.0002
    // steps until it is more than 0.0005 away.
    const clean_ring b = lines({{0, 0}, {2, 0}, {2, 0.3}, {3, 0.3}, {3, 1}, {0, 1}, {0, 0}});
    std::vector<clean_row> out;
    std::string key;
    ASSERT_EQ(clean_raster(b, kStep, &out, &key), 0);
    ASSERT_GE(out.size(), 3u);
    EXPECT_NEAR(out[2].y, 0.3006, 1e-9);
    ASSERT_EQ(out[2].spans.size(), 1u);
    EXPECT_NEAR(out[2].spans[0].second, 3, 1e-9);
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
    std::vector<clean_row> out;
    std::string key;
    EXPECT_EQ(clean_raster(lines(p), kStep, &out, &key), 320);
    EXPECT_EQ(key, CLEAN_TOO_COMPLEX);
    EXPECT_TRUE(out.empty());
}

}  // namespace
