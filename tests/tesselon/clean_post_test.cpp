// Posting a pocket cleanout in-process: parts of a Tool Change, a Pocket
// Cleanout, its outline and its End, posted into lines and read back as the
// tool's path; the refusals, the tracker and the interpreter's level after
// every cleanout, the finish pass's tool and the direction rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/interp/core_state.h"
#include "control/interp/varnctx.h"
#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/geo/alloc_track.h"
#include "shared/geo/geom_contour.h"
#include "tesselon/clean_checks.h"
#include "tesselon/post_fixture.h"
#include "tesselon/tsl_fixture.h"
#include "tesselon/tsl_names.h"
#include "tesselon/tsl_rec.h"
#include "tesselon/tsm_clean.h"
#include "tesselon/tsm_core.h"
#include "tesselon/tsm_gen.h"
#include "tesselon/tsm_out.h"
#include "tesselon/tsm_post.h"

namespace {

using namespace clean_checks;

constexpr double kHome = 5;  // where Z home stands in the read-back path

std::vector<clean_pt> pts(std::initializer_list<clean_pt> p) { return p; }

clean_ring ring_of(const std::vector<clean_pt>& p)
{
    clean_ring r;
    for (size_t i = 1; i < p.size(); i++) r.push_back({1, p[i - 1], p[i]});
    return r;
}

const std::vector<clean_pt> kRect = pts({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}});

class CleanPost : public posting_test {
protected:
    CleanPost()
    {
        param(103, 100);
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = e.h_number = static_cast<int16_t>(t);
            e.spindle_speed = 600;
            e.spindle_dir = 3;
            offset_lib->length_offset[t] = 0;
            offset_lib->diameter_offset[t] = t == 1 ? 0.25f : 0.125f;
        }
        tsl_part_path_set("C:\\TESSELON\\POCKET.TSL");
    }
    ~CleanPost() override { alloc_track_reset(); }
    // The cleanout's settings as the checks have them: surface 0,
    // clearance 0.2 and rapid height 0.1 above it, 0.2 deep in steps of
    // 0.1, stepover 0.1, conventional, tool 1.
    tsl_op_node* cleanout(double finish = 0, int finish_pass = 0, int finish_tool = 1)
    {
        tsl_op_node* n = add(OP_CLEANOUT);
        op_rec_set_f64(n, TF_CLEANOUT_CLEARANCE, 0.2);
        op_rec_set_i32(n, TF_CLEANOUT_CLEARANCE_REL, 1);
        op_rec_set_f64(n, TF_CLEANOUT_RAPID_HEIGHT, 0.1);
        op_rec_set_i32(n, TF_CLEANOUT_RAPID_REL, 1);
        op_rec_set_f64(n, TF_CLEANOUT_DEPTH, 0.2);
        op_rec_set_f64(n, TF_CLEANOUT_DEPTH_PER_PASS, 0.1);
        op_rec_set_f64(n, TF_CLEANOUT_STEPOVER, 0.1);
        op_rec_set_f64(n, TF_CLEANOUT_ROUGH_FEED, 10);
        op_rec_set_f64(n, TF_CLEANOUT_FINISH_FEED, 8);
        op_rec_set_f64(n, TF_CLEANOUT_PLUNGE, 5);
        op_rec_set_i32(n, TF_CLEANOUT_ROUGH_CUTS, 1);
        op_rec_set_i32(n, TF_CLEANOUT_FINISH_PASS, finish_pass);
        op_rec_set_f64(n, TF_CLEANOUT_FINISH_AMOUNT, finish);
        op_rec_set_i32(n, TF_CLEANOUT_TOOL, 1);
        op_rec_set_i32(n, TF_CLEANOUT_FINISH_TOOL, finish_tool);
        return n;
    }
    void linear(clean_pt to)
    {
        tsl_op_node* n = add(OP_LINEAR);
        op_rec_set_f64(n, TF_LINEAR_END_X, to.x);
        op_rec_set_f64(n, TF_LINEAR_END_Y, to.y);
        op_rec_set_f64(n, TF_LINEAR_FEED, 10);
        op_rec_set_i16(n, TF_LINEAR_FEED_MODE, 1);
    }
    void arc(clean_pt centre, clean_pt to, int direction)
    {
        tsl_op_node* n = add(OP_ARC);
        op_rec_set_u8(n, TF_ARC_ARC_TYPE, 2);
        op_rec_set_f64(n, TF_ARC_END_X, to.x);
        op_rec_set_f64(n, TF_ARC_END_Y, to.y);
        op_rec_set_f64(n, TF_ARC_CENTER_X, centre.x);
        op_rec_set_f64(n, TF_ARC_CENTER_Y, centre.y);
        op_rec_set_u8(n, TF_ARC_PLANE_DIR, static_cast<uint8_t>(17 | (direction << 5)));
        op_rec_set_f64(n, TF_ARC_FEED, 10);
        op_rec_set_i16(n, TF_ARC_FEED_MODE, 1);
    }
    void tool_change(int tool)
    {
        tsl_op_node* n = add(OP_TOOL_CHANGE);
        op_rec_set_u8(n, TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(tool));
        op_rec_set_u8(n, TF_TOOL_CHANGE_ACTUAL, 'Y');
    }
    // A part of a Header, Tool Change 1, Spindle CW, the cleanout of the
    // outline's Linears and End of Program, posted.
    int post_lines(const std::vector<clean_pt>& outline, double finish = 0, int finish_pass = 0, int finish_tool = 1)
    {
        begin();
        cleanout(finish, finish_pass, finish_tool);
        for (const clean_pt& p : outline) linear(p);
        return finish_part();
    }
    void begin()
    {
        tsl_slot_clear(0);
        lines.clear();
        add(OP_HEADER);
        tool_change(1);
        add(OP_SPINDLE_CW);
    }
    int finish_part()
    {
        add(OP_END_CLEANOUT);
        add(OP_END_PROGRAM);
        tsl_renumber(0, 10);
        return tsl_post();
    }
    std::vector<pt3> path() const { return gcode_path(lines, {0, 0, kHome}, kHome); }
    void expect_clean_end()
    {
        EXPECT_EQ(alloc_track_count(), 0u);
        EXPECT_FALSE(alloc_track_enabled());
        EXPECT_EQ(gen_capture_active, 0);
        EXPECT_EQ(cleanout_cross_mode, 0);
    }
};

const std::vector<clean_pt> kL = pts({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}});
const std::vector<clean_pt> kU = pts({{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0.5}, {1, 0.5}, {1, 2}, {0, 2}, {0, 0}});
const std::vector<clean_pt> kIsland = pts({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 1.5}, {1, 1.5}, {1, 2}, {2, 2}, {2, 1},
                                           {1, 1}, {1, 1.5}, {0, 1.5}, {0, 0}});
std::vector<clean_pt> neck(double y0, double y1)
{
    return {{0, 0}, {1, 0}, {1, y0}, {1.5, y0}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, y1}, {1, y1}, {1, 1}, {0, 1}, {0, 0}};
}
std::vector<clean_pt> reversed(std::vector<clean_pt> p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// The extent of the cuts at z within a box.
struct box {
    double x0, y0, x1, y1;
};
struct reach {
    box within;  // the cut points counted
    char what;   // x, y their least X, Y; X, Y their greatest
    double value;
};
box cut_extent(const std::vector<pt3>& p, double z, box within = {-1e9, -1e9, 1e9, 1e9})
{
    box b{1e9, 1e9, -1e9, -1e9};
    for (const auto& c : cuts_at(p, z, 1e-4))
        for (const clean_pt& q : {c.first, c.second}) {
            if (q.x < within.x0 || q.x > within.x1 || q.y < within.y0 || q.y > within.y1) continue;
            b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
        }
    return b;
}

// Every shape of the table: posted or refused with its message; a posted
// one cut without a gouge, covered at both levels, 0.2 deep and no deeper,
// reaching where the tool can reach; the tracker empty and the capture off
// after each.
TEST_F(CleanPost, ShapesPostOrAreRefused)
{
    struct row {
        const char* name;
        std::vector<clean_pt> outline;  // empty: the circle of two arcs
        const char* refusal;            // the message (block N0120 of the End) or null
        std::vector<reach> reaches;     // where the cuts reach at both levels
    };
    const double lo = 0.125, all = 9;
    const box any{-all, -all, all, all};
    auto bounds = [&](double x0, double y0, double x1, double y1) {
        return std::vector<reach>{{any, 'x', x0}, {any, 'y', y0}, {any, 'X', x1}, {any, 'Y', y1}};
    };
    const std::vector<row> rows = {
        {"rect", kRect, nullptr, bounds(lo, lo, 1.875, 0.875)},
        {"rect clockwise", reversed(kRect), nullptr, bounds(lo, lo, 1.875, 0.875)},
        {"circle", {}, nullptr, bounds(lo, lo, 1.875, 1.875)},
        {"L", kL, nullptr, {{{-all, -all, 0.99, all}, 'Y', 2.875}, {{-all, -all, all, 0.99}, 'X', 2.875}}},
        {"U", kU, nullptr, {{{-all, -all, 0.99, all}, 'Y', 1.875}, {{2.01, -all, all, all}, 'Y', 1.875}}},
        {"island", kIsland, nullptr, bounds(lo, lo, 2.875, 2.875)},
        {"wide neck", neck(0.3, 0.7), nullptr, bounds(lo, lo, 2.375, 0.875)},
        {"neck", neck(0.4, 0.6), "The tool is too large to pass a narrow part of the pocket defined in the cleanout", {}},
        {"narrow", pts({{0, 0}, {0.2, 0}, {0.2, 1}, {0, 1}, {0, 0}}), "The tool is too large for the pocket defined in the cleanout", {}},
        {"no area", pts({{0, 0}, {1, 0}, {2, 0}, {0, 0}}), "The pocket defined in the cleanout has no area", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        begin();
        cleanout();
        clean_ring outline;
        if (r.outline.empty()) {
            linear({2, 1});
            arc({1, 1}, {0, 1}, 3);
            arc({1, 1}, {2, 1}, 3);
            outline = {{3, {2, 1}, {0, 1}, {1, 1}}, {3, {0, 1}, {2, 1}, {1, 1}}};
        } else {
            for (const clean_pt& q : r.outline) linear(q);
            outline = ring_of(r.outline);
        }
        const int status = finish_part();
        expect_clean_end();
        if (r.refusal) {
            EXPECT_EQ(status, 320);
            char block[16];
            std::snprintf(block, sizeof block, "N%04d", 10 * (static_cast<int>(r.outline.size()) + 5));
            EXPECT_EQ(gen_error_text, std::string(r.refusal) + ", block " + block);
            continue;
        }
        ASSERT_EQ(status, 0) << gen_error_text;
        const auto p = path();
        EXPECT_EQ(first_gouge(p, outline, 0.125, 0.001, 0), "");
        double deepest = 0;
        for (const pt3& q : p) deepest = std::min(deepest, q.z);
        EXPECT_NEAR(deepest, -0.2, 1e-9);
        for (double z : {-0.1, -0.2}) {
            EXPECT_EQ(first_uncovered(p, outline, 0.125, z, 0.1, 0.051, 1e-4), "") << z;
            for (const reach& want : r.reaches) {
                const box got = cut_extent(p, z, want.within);
                const double v = want.what == 'x' ? got.x0 : want.what == 'y' ? got.y0 : want.what == 'X' ? got.x1 : got.y1;
                EXPECT_NEAR(v, want.value, 0.002) << want.what << " at " << z;
            }
        }
    }
}

// The rows of a rectangle: along X, a stepover apart, from the boundary's
// lowest point up.
TEST_F(CleanPost, RowsRunAlongXAStepoverApart)
{
    ASSERT_EQ(post_lines(kRect), 0) << gen_error_text;
    std::vector<double> ys;
    for (const auto& c : cuts_at(path(), -0.1, 1e-9))
        if (std::fabs(c.first.y - c.second.y) < 1e-9 && std::fabs(c.first.x - c.second.x) > 1.7) ys.push_back(c.first.y);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end(), [](double a, double b) { return std::fabs(a - b) < 1e-9; }), ys.end());
    // The rows from the boundary's lowest side (moved 0.0006 off its
    // ends), then its top side, cut along the boundary.
    ASSERT_EQ(ys.size(), 9u);
    EXPECT_NEAR(ys.front(), 0.1256, 1e-9);
    for (size_t i = 1; i < ys.size(); i++) EXPECT_NEAR(ys[i] - ys[i - 1], i + 1 == ys.size() ? 0.0494 : 0.1, 1e-9) << i;
}

// A finish pass of 0.02 on the rectangle: the roughing keeps the finish
// amount more, the finish contour runs on the outline less the finish
// tool's radius; a finish tool of its own is changed to (its pre-fetch
// named by the first tool change), the rough tool itself is not.
TEST_F(CleanPost, FinishPassWithItsOwnTool)
{
    param(6, 1);
    param(160, 2);
    struct row {
        int finish_tool;
        double finish_radius;
        int tool_changes;
    } rows[] = {{2, 0.0625, 2}, {1, 0.125, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.finish_tool);
        ASSERT_EQ(post_lines(kRect, 0.02, 1, r.finish_tool), 0) << gen_error_text;
        expect_clean_end();
        size_t changes = 0;
        for (size_t at = lines.find(" M6\n"); at != std::string::npos; at = lines.find(" M6\n", at + 1)) ++changes;
        EXPECT_EQ(changes, static_cast<size_t>(r.tool_changes)) << lines;
        EXPECT_EQ(lines.find("T2 M107 ; pre-fetch next tool") != std::string::npos, r.finish_tool == 2) << lines;
        // The roughing up to the finish pass's approach at the rapid height.
        const std::string finish_from = r.finish_tool == 2 ? "T2 M6" : "Z0.1\n";
        const size_t split = lines.rfind(finish_from);
        ASSERT_NE(split, std::string::npos) << lines;
        const auto rough = gcode_path(lines.substr(0, split), {0, 0, kHome}, kHome);
        const box b = cut_extent(rough, -0.2);
        EXPECT_NEAR(b.x0, 0.145, 1e-9);
        EXPECT_NEAR(b.y0, 0.145, 1e-9);
        EXPECT_NEAR(b.x1, 1.855, 1e-9);
        EXPECT_NEAR(b.y1, 0.855, 1e-9);
        EXPECT_EQ(first_gouge(rough, ring_of(kRect), 0.145, 1e-6, 0), "");
        const auto finish = gcode_path(lines.substr(split), rough.back(), kHome);
        const auto cuts = cuts_at(finish, -0.2, 1e-9);
        ASSERT_FALSE(cuts.empty()) << lines.substr(split);
        const std::vector<clean_pt> poly = polyline(ring_of(kRect));
        for (const auto& c : cuts)
            for (const clean_pt& q : {c.first, c.second}) EXPECT_NEAR(distance(poly, q), r.finish_radius, 1e-9);
        const box f = cut_extent(finish, -0.2);
        EXPECT_NEAR(f.x0, r.finish_radius, 1e-9);
        EXPECT_NEAR(f.y1, 1 - r.finish_radius, 1e-9);
    }
}

// After every cleanout, finished or refused, the tracker holds nothing
// and is off, the capture is off, the interpreter's level is the one before
// and the record's step down is as stored; out of memory at any allocation
// of the geometry gives 210 the same way.
TEST_F(CleanPost, EveryCleanoutEndsClean)
{
    ctx_free();
    ASSERT_EQ(ctx_init(), 0);
    ctx_select(1);
    ctx_select_level(1);
    std::vector<clean_pt> comb{{0, 0}};  // eleven teeth: 22 crossings on a row through them
    for (int i = 0; i < 11; i++) {
        for (const clean_pt& q : pts({{2.0 * i, 3}, {2.0 * i + 1, 3}, {2.0 * i + 1, 1.5}, {2.0 * i + 2, 1.5}})) comb.push_back(q);
    }
    comb.push_back({22, 0});
    comb.push_back({0, 0});
    struct row {
        const char* name;
        std::vector<clean_pt> outline;
        double depth;
        int status;
    };
    const std::vector<row> rows = {
        {"rect", kRect, 0.2, 0},
        {"shallower than a step", kRect, 0.05, 0},
        {"no area", pts({{0, 0}, {2, 0}, {0, 0}}), 0.2, 320},
        {"narrow", pts({{0, 0}, {0.2, 0}, {0.2, 1}, {0, 1}, {0, 0}}), 0.2, 320},
        {"neck", neck(0.4, 0.6), 0.2, 320},
        {"comb", comb, 0.2, 320},
    };
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        expect_clean_end();
        EXPECT_EQ(ctx_selection().level, 1);
        for (const tsl_op_node* n = tsl_slot(1)->next; n != tsl_slot(1); n = n->next)
            if (n->type == OP_CLEANOUT) {
                EXPECT_EQ(op_rec_f64(n, TF_CLEANOUT_DEPTH_PER_PASS), 0.1);
            }
    };
    for (const row& r : rows) {
        begin();
        op_rec_set_f64(cleanout(), TF_CLEANOUT_DEPTH, r.depth);
        for (const clean_pt& q : r.outline) linear(q);
        EXPECT_EQ(finish_part(), r.status) << r.name << " " << gen_error_text;
        check(r.name);
        if (r.depth < 0.1 && r.status == 0) {
            double deepest = 0;
            for (const pt3& q : path()) deepest = std::min(deepest, q.z);
            EXPECT_NEAR(deepest, -0.05, 1e-9);
        }
    }
    EXPECT_NE(gen_error_text.find("The pocket defined in the cleanout is too complex"), std::string::npos);
    // Out of memory at the n-th allocation, densely at first, until the
    // cleanout has all it needs.
    int failed = 0;
    bool posted = false;
    for (long n = 0; n < 100000 && !posted; n += 1 + n / 8) {
        begin();
        cleanout();
        for (const clean_pt& q : kL) linear(q);
        alloc_track_set_limit(n);
        const int status = finish_part();
        alloc_track_set_limit(-1);
        check("out of memory");
        posted = status == 0;
        if (posted) break;
        ASSERT_EQ(status, 210) << n;
        EXPECT_EQ(gen_error_text, "Out of memory, block N0120");
        ++failed;
    }
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(posted);
    ctx_free();
}

// The offsets carry their compensation code in the interpreter's modal
// level 3 (set to 40 at the End, then the pocket's side); the level the
// posting runs in keeps its own.
TEST_F(CleanPost, OffsetsCarryTheirCodeInLevelThree)
{
    ctx_free();
    ASSERT_EQ(ctx_init(), 0);
    ctx_select(1);
    ctx_select_level(1);
    cur.modal->comp_mode = 42;
    auto comp_of = [](int32_t level) {
        const int32_t left = ctx_swap_level(level);
        const int32_t c = cur.modal->comp_mode;
        ctx_swap_level(left);
        return c;
    };
    struct row {
        const char* name;
        std::vector<clean_pt> outline;
        int32_t side;
    } rows[] = {{"counter-clockwise", kRect, 41}, {"clockwise", reversed(kRect), 42}};
    for (const row& r : rows) {
        ASSERT_EQ(post_lines(r.outline), 0) << r.name << " " << gen_error_text;
        EXPECT_EQ(ctx_selection().level, 1) << r.name;
        EXPECT_EQ(comp_of(3), r.side) << r.name;
        EXPECT_EQ(comp_of(1), 42) << r.name;
    }
    ctx_free();
}

// A pocket whose bottom has two hollows of different depth: the areas
// split below the ridge between them and merge above it, all of it cut.
TEST_F(CleanPost, TwoHollowsOfDifferentDepth)
{
    const std::vector<clean_pt> w = pts({{0, 0}, {1, 0}, {1.5, 1.5}, {2, 0.6}, {3, 0.6}, {3, 3}, {0, 3}, {0, 0}});
    ASSERT_EQ(post_lines(w), 0) << gen_error_text;
    const auto p = path();
    EXPECT_EQ(first_gouge(p, ring_of(w), 0.125, 0.001, 0), "");
    for (double z : {-0.1, -0.2}) EXPECT_EQ(first_uncovered(p, ring_of(w), 0.125, z, 0.1, 0.051, 1e-4), "") << z;
}

// The side test and the direction rule: an outline and its reverse give
// the same pocket; the boundary is cut against its path by the spindle
// direction, the side and the cut direction.
TEST_F(CleanPost, SideAndDirectionRule)
{
    EXPECT_EQ(cleanout_region_prepare(ring_of(kRect)), 41);
    EXPECT_EQ(cleanout_region_prepare(clean_reverse(ring_of(kRect))), 42);
    EXPECT_EQ(cleanout_region_prepare(ring_of(reversed(kIsland))), 42);
    struct row {
        int spindle, side, direction;
        bool reversed;
    } rows[] = {
        {3, 41, 1, true},  {3, 41, 2, false}, {3, 42, 1, false}, {3, 42, 2, true},
        {5, 41, 1, true},  {5, 41, 2, false}, {5, 42, 1, false}, {5, 42, 2, true},
        {4, 41, 1, false}, {4, 41, 2, true},  {4, 42, 1, true},  {4, 42, 2, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(cleanout_reverse_wanted(r.spindle, r.side, r.direction), r.reversed)
            << r.spindle << " " << r.side << " " << r.direction;
}

// More pockets, each drawn both ways round: legs and hollows opening down,
// up and to either side, several at once, slanted and star-shaped walls;
// each cut without a gouge and covered at both levels.
TEST_F(CleanPost, MorePocketsCutWholeWithoutAGouge)
{
    struct row { const char* name; std::vector<clean_pt> o; };
    std::vector<row> rows = {
        {"n legs down", pts({{0, 0}, {1, 0}, {1, 1.5}, {2, 1.5}, {2, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}})},
        {"n legs down uneven", pts({{0, 0}, {1, 0}, {1, 1.5}, {2, 1.5}, {2, 0.7}, {3, 0.7}, {3, 3}, {0, 3}, {0, 0}})},
        {"hollows mirrored", pts({{0, 0.6}, {1, 0.6}, {1.5, 1.5}, {2, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0.6}})},
        {"E opening right", pts({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 1.5}, {3, 1.5}, {3, 2.5}, {1, 2.5}, {1, 3}, {3, 3}, {3, 4}, {0, 4}, {0, 0}})},
        {"E opening left", pts({{0, 0}, {3, 0}, {3, 4}, {0, 4}, {0, 3}, {2, 3}, {2, 2.5}, {0, 2.5}, {0, 1.5}, {2, 1.5}, {2, 1}, {0, 1}, {0, 0}})},
        // The ridge's top 0.0003 above a row: the nudge puts that row over
        // it, so the lobe behind it is split off a row earlier.
        {"hollows, ridge by a row", pts({{0, 0}, {1, 0}, {1.5, 1.5009}, {2, 0.6}, {3, 0.6}, {3, 3}, {0, 3}, {0, 0}})},
        {"W three hollows", pts({{0, 0}, {1, 0}, {1.5, 1.2}, {2, 0.3}, {3, 0.3}, {3.5, 1.0}, {4, 0.5}, {5, 0.5}, {5, 3}, {0, 3}, {0, 0}})},
        {"comb down", pts({{0, 0}, {0.6, 0}, {0.6, 1}, {1.2, 1}, {1.2, 0}, {1.8, 0}, {1.8, 1}, {2.4, 1}, {2.4, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}})},
        {"comb up", pts({{0, 0}, {3, 0}, {3, 2}, {2.4, 2}, {2.4, 1}, {1.8, 1}, {1.8, 2}, {1.2, 2}, {1.2, 1}, {0.6, 1}, {0.6, 2}, {0, 2}, {0, 0}})},
        {"spiral-ish", pts({{0, 0}, {4, 0}, {4, 4}, {1, 4}, {1, 2}, {2.5, 2}, {2.5, 3}, {3, 3}, {3, 1}, {0.5, 1}, {0.5, 4}, {0, 4}, {0, 0}})},
        {"diamond", pts({{1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 0}})},
        {"slanted", pts({{0, 0}, {3, 0.5}, {2.5, 2}, {1.5, 1.2}, {0.3, 2.5}, {0, 0}})},
        {"star", pts({{1.5, 0}, {2, 1.2}, {3, 1.3}, {2.2, 2}, {2.6, 3}, {1.5, 2.4}, {0.4, 3}, {0.8, 2}, {0, 1.3}, {1, 1.2}, {1.5, 0}})},
        // Lobes split off on a scan line that follows a split: the tool
        // goes to the path's end over the work, not to an older row's start.
        {"star of 15", pts({{4.731, 3.589}, {3.923, 3.727}, {4.274, 5.247}, {3.005, 3.907}, {2.461, 4.727}, {2.443, 3.624},
                            {1.119, 3.823}, {2.104, 2.958}, {0.650, 2.097}, {2.391, 2.506}, {2.212, 0.997}, {2.957, 2.221},
                            {3.904, 1.317}, {3.655, 2.438}, {5.402, 2.236}, {4.731, 3.589}})},
        {"star of 16", pts({{5.356, 3.473}, {3.947, 3.604}, {4.291, 4.924}, {3.131, 3.753}, {2.364, 5.435}, {2.482, 3.992},
                            {1.145, 4.311}, {2.210, 3.239}, {0.919, 2.387}, {2.368, 2.618}, {1.333, 1.310}, {2.743, 2.171},
                            {3.625, 0.842}, {3.637, 2.166}, {4.955, 1.293}, {3.688, 2.777}, {5.356, 3.473}})},
        // A thin slanted arm whose tip hangs below the row at which the
        // section holding it is paired off: that tip is scanned downwards.
        {"slanted arm below a pairing", pts({{-0.577254, -0.283455}, {-2.324599, -1.141473}, {-2.657033, -0.464474},
                                             {-1.223855, 0.239274}, {-1.562814, 0.929561}, {-3.084009, 0.182592},
                                             {-3.275741, 0.573053}, {-1.440378, 1.474290}, {-1.248646, 1.083829},
                                             {-0.966283, 1.222481}, {-0.627324, 0.532195}, {-0.909688, 0.393543},
                                             {-0.577254, -0.283455}})},
    };
    for (const row& r0 : rows) {
        for (int rev = 0; rev < 2; rev++) {
            std::vector<clean_pt> o = rev ? reversed(r0.o) : r0.o;
            SCOPED_TRACE(std::string(r0.name) + (rev ? " cw" : ""));
            const int st = post_lines(o);
            expect_clean_end();
            ASSERT_EQ(st, 0) << gen_error_text;
            const auto p = path();
            EXPECT_EQ(first_gouge(p, ring_of(o), 0.125, 0.001, 0), "");
            for (double z : {-0.1, -0.2}) EXPECT_EQ(first_uncovered(p, ring_of(o), 0.125, z, 0.1, 0.051, 1e-4), "") << z;
        }
    }
}

}  // namespace
