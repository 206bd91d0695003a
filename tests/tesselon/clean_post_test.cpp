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
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "shared/geo/alloc_track.h"
#include "shared/msg/tmsg.h"
#include "shared/pathm.h"
#include "shared/config/varnsetf.h"
#include "tesselon/clean_checks.h"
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

class CleanPost : public tsl_module_test {
protected:
    static void SetUpTestSuite() { tsl_catalogue_load(); }
    static void TearDownTestSuite() { tmsg_reset(); }
    CleanPost()
    {
        sett_alloc();
        tool_libraries_defaults();
        op_names_init();
        tsl_axis_count = 3;
        tsl_units_index = 0;
        tsl_coolant_code = 8;
        param(100, 1);
        param(103, 100);
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = e.h_number = static_cast<int16_t>(t);
            e.spindle_speed = 600;
            e.spindle_dir = 3;
            offset_lib->length_offset[t] = 0;
            offset_lib->diameter_offset[t] = t == 1 ? 0.25f : 0.125f;
        }
        std::snprintf(path_settings[PATH_TSL_POST], sizeof path_settings[PATH_TSL_POST], "C:\\VARN\\NCFILES\\");
        tsl_part_path_set("C:\\TESSELON\\POCKET.TSL");
        tsm_post_reset();
        tsm_core_reset();
        tsm_gen_reset();
        tsm_out_reset();
        tsm_clean_reset();
        post_capture_lines(&lines);
    }
    ~CleanPost() override
    {
        post_capture_lines(nullptr);
        tsm_clean_reset();
        tsm_post_reset();
        tsm_core_reset();
        alloc_track_reset();
    }
    static void param(int n, double v) { param_set(machine_info.get(), n, v); }
    tsl_op_node* add(int type)
    {
        tsl_op_node* n = op_node_new(type);
        op_link_after(n, tsl_slot(0)->prev);
        return n;
    }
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
    }
    std::string lines;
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

}  // namespace
