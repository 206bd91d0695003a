// The pocket cleanout from outside: part files written from the stored
// layouts, posted by `tslfile post` in a prepared machine folder, and the
// posted program run whole by the program runner in the graph and on the
// co-simulated card; the traced path cut without a gouge, covering the
// pocket at both levels, 0.2 deep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "shared/config/varnsetf.h"
#include "shared/config/varnsetp.h"
#include "shared/config/varnsett.h"
#include "shared/config/varnsetw.h"
#include "support/prepared_machine.h"
#include "support/text_lines.h"
#include "tesselon/clean_checks.h"
#include "tesselon/post_parts.h"
#include "tesselon/trace_moves.h"
#include "tesselon/tsl_rec.h"

namespace {

namespace fs = std::filesystem;
using namespace post_parts;
using namespace clean_checks;

struct box {
    double x0, y0, x1, y1;
};

struct shape {
    const char* name;
    std::vector<clean_pt> outline;  // inch; empty: the circle of two arcs about (1, 1)
};

class CleanRun : public prepared_machine_test {
protected:
    void SetUp() override { make_inch_machine(); }
    double scale_ = 1;  // the part's units per inch
    int run(const std::string& program, const std::string& args)
    {
        const std::string cmd = "cd '" + root_.host("C/VARN") + "' && VARN_ROOT='" + root_.path() +
                                "' VARN_FRONT=headless VARN_CARD=none '" + program + "' " + args +
                                " > out.txt 2> err.txt";
        const int rc = std::system(cmd.c_str());
        out = text_lines(root_.read("C/VARN/out.txt"));
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The machine: the check's two tools (D1 0.25, D2 0.125, spindle 3 at
    // 600, lengths 0), comments on, P103 100; the G54 origin given; the
    // travel limits and G28 point set unless the sample's own stay.
    void machine(double ox, double oy, double oz, bool own_limits)
    {
        load_wcs_file("C:\\VARN\\");
        for (int a = 0; a < 3 && !own_limits; ++a) {
            travel_limit_table[0][a] = (a == 2 ? -10 : -20) * scale_;
            travel_limit_table[1][a] = (a == 2 ? 5 : 20) * scale_;
            return_point_table[0][a] = a == 2 ? 3 * scale_ : 0;
        }
        origin_table[0][0] = ox;
        origin_table[0][1] = oy;
        origin_table[0][2] = oz;
        wcs_limits_update();
        save_wcs_file("C:\\VARN\\");
        ASSERT_EQ(load_parameter_file("C:\\VARN\\"), 0);
        for (const auto& [n, v] : {std::pair<int, double>{100, 1}, {103, 100}, {6, 1}, {160, 2}})
            param_set(machine_info.get(), n, v);
        save_parameter_file("C:\\VARN\\");
        load_setup_file("C:\\VARN\\");
        for (int a = 0; a < 3; ++a) counts_[a] = axis_table[static_cast<size_t>(a)].counts_per_unit;
        tool_libraries_load("C:\\VARN\\");
        for (int t : {1, 2}) {
            mill_tool_entry& e = (*mill_tools)[static_cast<size_t>(t)];
            e.d_number = e.h_number = static_cast<int16_t>(t);
            e.spindle_speed = 600;
            e.spindle_dir = 3;
            e.coolant = 8;
            e.atc_bin = static_cast<int16_t>(t);
            offset_lib->length_offset[t] = 0;
            offset_lib->diameter_offset[t] = static_cast<float>((t == 1 ? 0.25 : 0.125) * scale_);
        }
        ASSERT_EQ(tool_file_save("C:\\VARN\\"), 1);
        ASSERT_EQ(offset_file_save("C:\\VARN\\"), 1);
        fs::create_directories(root_.host("C/TESSELON"));
    }
    static std::string tool_change(int tool)
    {
        rec_bytes r(static_cast<size_t>(tsl_record_size(OP_TOOL_CHANGE)));
        r.u8(TF_TOOL_CHANGE_TOOL, static_cast<uint8_t>(tool)).u8(TF_TOOL_CHANGE_ACTUAL, 'Y');
        return stored_op(OP_TOOL_CHANGE, r.b, false, ZH, ZH);
    }
    // The part: Header, Tool Change 1, Spindle CW, the cleanout (surface
    // 0, clearance 0.2 and rapid height 0.1 above it, 0.2 deep in steps of
    // 0.1, stepover 0.1, conventional) of the shape, End of Program.
    std::string part(const shape& s, double finish = 0, int finish_pass = 0, int finish_tool = 1) const
    {
        const double k = scale_;
        rec_bytes c(static_cast<size_t>(tsl_record_size(OP_CLEANOUT)));
        c.f64(TF_CLEANOUT_CLEARANCE, 0.2 * k).i32(TF_CLEANOUT_CLEARANCE_REL, 1);
        c.f64(TF_CLEANOUT_RAPID_HEIGHT, 0.1 * k).i32(TF_CLEANOUT_RAPID_REL, 1);
        c.f64(TF_CLEANOUT_DEPTH, 0.2 * k).f64(TF_CLEANOUT_DEPTH_PER_PASS, 0.1 * k).f64(TF_CLEANOUT_STEPOVER, 0.1 * k);
        c.f64(TF_CLEANOUT_ROUGH_FEED, 10 * k).f64(TF_CLEANOUT_FINISH_FEED, 8 * k).f64(TF_CLEANOUT_PLUNGE, 5 * k);
        c.i16(TF_CLEANOUT_ROUGH_FEED_MODE, 1).i16(TF_CLEANOUT_FINISH_FEED_MODE, 1).i16(TF_CLEANOUT_PLUNGE_MODE, 1);
        c.i32(TF_CLEANOUT_ROUGH_CUTS, 1).i32(TF_CLEANOUT_FINISH_PASS, finish_pass);
        c.f64(TF_CLEANOUT_FINISH_AMOUNT, finish * k).i32(TF_CLEANOUT_TOOL, 1).i32(TF_CLEANOUT_FINISH_TOOL, finish_tool);
        const int spindle_size = tsl_record_size(OP_SPINDLE_CW);
        std::string ops = header_op("POCKET") + tool_change(1) +
                          stored_op(OP_SPINDLE_CW, std::string(static_cast<size_t>(std::max(spindle_size, 0)), '\0')) +
                          stored_op(OP_CLEANOUT, c.b, false, ZH, {0, 0, 0.2 * k});
        const tsl_point start{0, 0, 0};
        tsl_point at = start;
        if (s.outline.empty()) {
            const tsl_point a{2 * k, k, 0}, b{0, k, 0}, m{k, k, 0};
            ops += linear_op(at, a, 10) + arc_op(a, m, b, 3, 10) + arc_op(b, m, a, 3, 10);
            at = a;
        } else {
            for (const clean_pt& p : s.outline) {
                const tsl_point to{p.x * k, p.y * k, 0};
                ops += linear_op(at, to, 10);
                at = to;
            }
        }
        ops += stored_op(OP_END_CLEANOUT, "", false, at, at) + end_op(at);
        return part_file("81", ops);
    }
    int post(const std::string& name, const std::string& bytes)
    {
        root_.write("C/TESSELON/" + name + ".TSL", bytes);
        return run(TSLFILE_PATH, "post 'C:\\TESSELON\\" + name + ".TSL'");
    }
    // The posted program through the runner: its end line and the path in
    // part coordinates.
    std::vector<pt3> run_posted(const std::string& name, const std::string& switches, std::string* end_line)
    {
        const std::string trace = root_.host("C/VARN/trace.txt");
        EXPECT_EQ(run(RUN_PROGRAM_BIN, switches + " --trace '" + trace + "' '" +
                                           root_.host("C/VARN/NCFILES/" + name + ".CNC") + "'"),
                  0)
            << testing::PrintToString(out);
        for (const std::string& l : out)
            if (l.rfind("end ", 0) == 0) *end_line = l;
        std::vector<pt3> p;
        for (const auto& e : trace_move_ends(root_.read("C/VARN/trace.txt"), counts_))
            p.push_back({e[0] - origin_table[0][0], e[1] - origin_table[0][1], e[2] - origin_table[0][2]});
        return p;
    }
    bool said(const std::string& line) const { return std::find(out.begin(), out.end(), line) != out.end(); }
    std::vector<std::string> out;
    double counts_[3] = {1, 1, 1};
};

clean_ring ring_of(const shape& s, double k)
{
    if (s.outline.empty()) return {{3, {2 * k, k}, {0, k}, {k, k}}, {3, {0, k}, {2 * k, k}, {k, k}}};
    clean_ring r;
    for (size_t i = 1; i < s.outline.size(); i++)
        r.push_back({1, {s.outline[i - 1].x * k, s.outline[i - 1].y * k}, {s.outline[i].x * k, s.outline[i].y * k}});
    return r;
}

// What every posted cleanout's path must hold (in inch, times k): no
// gouge (within 0.001), every point of the pocket within half a stepover
// of a cut at both levels, the lowest cut at -0.2.
void expect_cleared(const std::vector<pt3>& path, const shape& s, double tol, double k = 1)
{
    const clean_ring outline = ring_of(s, k);
    EXPECT_EQ(first_gouge(path, outline, 0.125 * k, 0.001 * k, 0), "");
    double deepest = 0;
    for (const pt3& q : path) deepest = std::min(deepest, q.z);
    EXPECT_NEAR(deepest, -0.2 * k, tol);
    for (double z : {-0.1 * k, -0.2 * k})
        EXPECT_EQ(first_uncovered(path, outline, 0.125 * k, z, 0.1 * k, 0.051 * k, tol), "") << z;
}

const std::vector<shape> kShapes = {
    {"RECT", {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}},
    {"RECTCW", {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}}},
    {"CIRCLE", {}},
    {"LSHAPE", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}}},
    {"UPOCK", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 0.5}, {1, 0.5}, {1, 2}, {0, 2}, {0, 0}}},
    {"ISLAND", {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 1.5}, {1, 1.5}, {1, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 1.5},
                {0, 1.5}, {0, 0}}},
    {"WIDENECK", {{0, 0}, {1, 0}, {1, 0.3}, {1.5, 0.3}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, 0.7},
                  {1, 0.7}, {1, 1}, {0, 1}, {0, 0}}},
};

// Every shape posts and runs whole in the graph on the check's machine.
TEST_F(CleanRun, ShapesRunInTheGraph)
{
    machine(0, 0, 0, false);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(post(s.name, part(s)), 0) << testing::PrintToString(out);
        EXPECT_TRUE(said("post 0")) << testing::PrintToString(out);
        std::string end;
        const auto graph = run_posted(s.name, "--graph --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        expect_cleared(graph, s, 2.5 / counts_[0]);
    }
}

// On the co-simulated card of the sample machine, the part at a G54 origin
// inside its travel: the same path rules.
TEST_F(CleanRun, ShapesRunOnTheCard)
{
    machine(2, 2, -5, true);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(post(s.name, part(s)), 0) << testing::PrintToString(out);
        std::string end;
        const auto card = run_posted(s.name, "--machine --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        expect_cleared(card, s, 2.5 / counts_[0]);
    }
}

// The finish pass: 0.02 on the rectangle with tool 2 (its own tool change,
// named by the first tool change's pre-fetch) runs whole in the graph; the
// roughing keeps the finish amount more, the finish contour runs on the
// outline less tool 2's radius.  With tool 1 no tool change is written.
TEST_F(CleanRun, FinishPassRunsInTheGraph)
{
    machine(0, 0, 0, false);
    const shape rect = kShapes[0];
    ASSERT_EQ(post("FINISH1", part(rect, 0.02, 1, 1)), 0) << testing::PrintToString(out);
    const std::string one = root_.read("C/VARN/NCFILES/FINISH1.CNC");
    EXPECT_EQ(one.find(" M6\r\n"), one.rfind(" M6\r\n")) << one;
    ASSERT_EQ(post("FINISH", part(rect, 0.02, 1, 2)), 0) << testing::PrintToString(out);
    const std::string text = root_.read("C/VARN/NCFILES/FINISH.CNC");
    const size_t prefetch = text.find("T2 M107 ; pre-fetch next tool"), change = text.find("  T2 M6\r\n");
    EXPECT_NE(prefetch, std::string::npos) << text;
    ASSERT_NE(change, std::string::npos) << text;
    EXPECT_LT(prefetch, text.find("--- Cleanout ---")) << text;
    EXPECT_GT(change, text.find("Z-0.2")) << text;  // after the roughing of the last level
    std::string end;
    const auto path = run_posted("FINISH", "--graph --homed", &end);
    EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
    const double tol = 2.5 / counts_[0];
    // The finish pass lies between the last two visits of Z home (the tool
    // change and the end of the program).
    size_t last = path.size(), before = path.size();
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i].z < 2.9) continue;
        if (last == path.size()) {
            last = i;
        } else if (i + 1 < path.size() && path[i + 1].z < 2.9 && i < last) {
            before = i;
            break;
        }
    }
    ASSERT_LT(before, last);
    const std::vector<pt3> rough(path.begin(), path.begin() + static_cast<long>(before));
    const std::vector<pt3> finish(path.begin() + static_cast<long>(before), path.begin() + static_cast<long>(last));
    EXPECT_EQ(first_gouge(rough, ring_of(rect, 1), 0.145, 0.001, 0), "");
    box b{1e9, 1e9, -1e9, -1e9};
    for (const pt3& q : rough)
        if (q.z < -tol) b = {std::min(b.x0, q.x), std::min(b.y0, q.y), std::max(b.x1, q.x), std::max(b.y1, q.y)};
    EXPECT_NEAR(b.x0, 0.145, tol);
    EXPECT_NEAR(b.y0, 0.145, tol);
    EXPECT_NEAR(b.x1, 1.855, tol);
    EXPECT_NEAR(b.y1, 0.855, tol);
    const std::vector<clean_pt> poly = polyline(ring_of(rect, 1));
    size_t on_contour = 0;
    for (const pt3& q : finish) {
        if (std::fabs(q.z + 0.2) > tol) continue;
        ++on_contour;
        EXPECT_NEAR(distance(poly, {q.x, q.y}), 0.0625, tol) << q.x << " " << q.y;
    }
    EXPECT_GE(on_contour, 4u);
}

// On the millimetre sample machine the same parts in millimetres.
class CleanRunMm : public CleanRun {
protected:
    void SetUp() override { scale_ = 25.4; }
};

TEST_F(CleanRunMm, ShapesRunInTheGraph)
{
    machine(0, 0, 0, false);
    for (const shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(post(s.name, part(s)), 0) << testing::PrintToString(out);
        std::string end;
        const auto graph = run_posted(s.name, "--graph --homed", &end);
        EXPECT_EQ(end, "end 1 Job finished") << testing::PrintToString(out);
        expect_cleared(graph, s, 2.5 / counts_[0], scale_);
    }
}

// The refused shapes post nothing: the End Pocket Cleanout's block named.
TEST_F(CleanRun, RefusedShapesPostNothing)
{
    machine(0, 0, 0, false);
    const struct {
        shape s;
        const char* box;
    } rows[] = {
        {{"NECK", {{0, 0}, {1, 0}, {1, 0.4}, {1.5, 0.4}, {1.5, 0}, {2.5, 0}, {2.5, 1}, {1.5, 1}, {1.5, 0.6}, {1, 0.6},
                   {1, 1}, {0, 1}, {0, 0}}},
         "box 2000 The tool is too large to pass a narrow part of the pocket defined in the cleanout, block N0180"},
        {{"NARROW", {{0, 0}, {0.2, 0}, {0.2, 1}, {0, 1}, {0, 0}}},
         "box 2000 The tool is too large for the pocket defined in the cleanout, block N0100"},
        {{"NOAREA", {{0, 0}, {1, 0}, {2, 0}, {0, 0}}},
         "box 2000 The pocket defined in the cleanout has no area, block N0090"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.s.name);
        EXPECT_EQ(post(r.s.name, part(r.s)), 1);
        EXPECT_TRUE(said("post 320")) << testing::PrintToString(out);
        EXPECT_TRUE(said(r.box)) << testing::PrintToString(out);
        EXPECT_FALSE(root_.exists(std::string("C/VARN/NCFILES/") + r.s.name + ".CNC"));
    }
}

}  // namespace
